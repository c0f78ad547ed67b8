// Palette choice and dithering for 256-colour pictures.
#include "tools/pictures/quantise.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pictures {

namespace {

// The refinement runs this many passes in full; there is no test for early convergence.
constexpr int kMeansIterations = 10;
// Applies to each Oklab component separately, after the dither strength has been multiplied in.
constexpr double kErrorLimit = 0.06;
constexpr double kBusyWeight = 25;  // per unit of summed Oklab difference to the four neighbours  // keeps a dither error from smearing across edges

double srgb_to_linear(double c) {
  c = clamp01(c);
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double linear_to_srgb(double c) {
  c = clamp01(c);
  return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
}

// Works on display values from 0 to 1. Plain Euclidean distance in the result follows perceived
// difference, which is why the matching, the averaging and the dithering in this code all happen
// in Oklab.
Vec3 to_oklab(Vec3 display) {
  const double r = srgb_to_linear(display.x), g = srgb_to_linear(display.y),
               b = srgb_to_linear(display.z);
  const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
  const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
  const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
  return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
          1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
          0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

// Cubing undoes the cube roots of to_oklab. A mean can land outside what sRGB can show;
// linear_to_srgb clamps such channels to 0..1.
Vec3 from_oklab(Vec3 lab) {
  const double l = std::pow(lab.x + 0.3963377774 * lab.y + 0.2158037573 * lab.z, 3);
  const double m = std::pow(lab.x - 0.1055613458 * lab.y - 0.0638541728 * lab.z, 3);
  const double s = std::pow(lab.x - 0.0894841775 * lab.y - 1.2914855480 * lab.z, 3);
  return {linear_to_srgb(4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s),
          linear_to_srgb(-1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s),
          linear_to_srgb(-0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s)};
}

double axis(Vec3 v, int a) { return a == 0 ? v.x : (a == 1 ? v.y : v.z); }

double distance2(Vec3 a, Vec3 b) {
  const Vec3 d = a - b;
  return dot(d, d);
}

// A pixel for palette choice, weighted down where the picture is busy:
// dither noise hides in texture but shows on smooth gradients.
struct Sample {
  Vec3 lab;
  // Lies above 0 and reaches 1 where a pixel equals its four neighbours.
  double weight;
};

struct Box {
  // Half-open range into the sample vector. The boxes together cover every sample exactly once.
  size_t begin, end;
  double error;  // weighted sum of squared distances to the mean
  // Axis with the largest variance, numbered as in axis(); the box is split along it.
  int widest;
};

Box box_measure(const std::vector<Sample>& samples, size_t begin, size_t end) {
  Vec3 mean{}, sq{};
  double n = 0;
  for (size_t i = begin; i < end; ++i) {
    mean += samples[i].lab * samples[i].weight;
    sq += samples[i].lab * samples[i].lab * samples[i].weight;
    n += samples[i].weight;
  }
  mean = mean * (1 / n);
  const Vec3 var = sq * (1 / n) - mean * mean;
  int widest = 0;
  // Strict comparisons, so on a tie the lower axis wins.
  if (var.y > axis(var, widest)) widest = 1;
  if (var.z > axis(var, widest)) widest = 2;
  return {begin, end, (var.x + var.y + var.z) * n, widest};
}

Vec3 box_mean(const std::vector<Sample>& samples, const Box& box) {
  Vec3 mean{};
  double n = 0;
  for (size_t i = box.begin; i < box.end; ++i) {
    mean += samples[i].lab * samples[i].weight;
    n += samples[i].weight;
  }
  return mean * (1 / n);
}

// Median cut: split the box with the largest error at its median.
std::vector<Vec3> median_cut(std::vector<Sample> samples, int count) {
  // The vector is a copy owned by this function, so the splits can reorder it while the caller
  // keeps its samples in pixel order.
  std::vector<Box> boxes{box_measure(samples, 0, samples.size())};
  while (static_cast<int>(boxes.size()) < count) {
    auto worst = std::max_element(boxes.begin(), boxes.end(),
                                  [](const Box& a, const Box& b) { return a.error < b.error; });
    // When even the worst box cannot be split usefully, the loop ends early and the caller gets
    // fewer than count colours. A picture of one flat colour yields a single box.
    if (worst->end - worst->begin < 2 || worst->error <= 0) break;
    // Copied out because the slot behind worst is overwritten with the lower half before the upper
    // half is measured, and push_back may then move the whole vector.
    const Box box = *worst;
    // The median goes by number of samples, not by weight. With at least two samples both halves
    // are non-empty: 4 to 7 splits at 5 into one and two samples.
    const size_t mid = (box.begin + box.end) / 2;
    const int a = box.widest;
    // A full sort is not needed: it is enough that nothing before mid is greater on the chosen
    // axis than anything from mid on. Only this box's range is reordered, so the other boxes stay
    // valid.
    std::nth_element(samples.begin() + static_cast<long>(box.begin), samples.begin() + static_cast<long>(mid),
                     samples.begin() + static_cast<long>(box.end),
                     [a](const Sample& p, const Sample& q) { return axis(p.lab, a) < axis(q.lab, a); });
    *worst = box_measure(samples, box.begin, mid);
    boxes.push_back(box_measure(samples, mid, box.end));
  }
  std::vector<Vec3> means;
  for (const Box& box : boxes) means.push_back(box_mean(samples, box));
  return means;
}

// Linear search in which the first of equally near entries wins, so a duplicate of an earlier
// entry is never chosen.
int nearest(const std::vector<Vec3>& palette, Vec3 lab) {
  int best = 0;
  double best_d = std::numeric_limits<double>::max();
  for (int i = 0; i < static_cast<int>(palette.size()); ++i) {
    const double d = distance2(palette[static_cast<size_t>(i)], lab);
    if (d < best_d) {
      best_d = d;
      best = i;
    }
  }
  return best;
}

// Lloyd iterations; entries below `fixed_count` stay where they are.
void kmeans_refine(const std::vector<Sample>& samples, std::vector<Vec3>& palette, size_t fixed_count) {
  for (int iter = 0; iter < kMeansIterations; ++iter) {
    // Sums are collected for all samples against the unchanged palette, and the entries move only
    // afterwards, so the result of a pass does not depend on sample order beyond rounding.
    std::vector<Vec3> sum(palette.size());
    std::vector<double> n(palette.size(), 0);
    for (const Sample& p : samples) {
      const auto k = static_cast<size_t>(nearest(palette, p.lab));
      sum[k] += p.lab * p.weight;
      n[k] += p.weight;
    }
    // Fixed entries still attract samples in the loop above, which keeps the free entries from
    // being drawn to colours already covered. An entry that attracted nothing keeps its place,
    // which also avoids dividing by zero.
    for (size_t k = fixed_count; k < palette.size(); ++k)
      if (n[k] > 0) palette[k] = sum[k] * (1 / n[k]);
  }
}

std::vector<Sample> weighted_samples(const RgbImage& image, const std::vector<Vec3>& lab) {
  std::vector<Sample> out(lab.size());
  const int w = image.width, h = image.height;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(y) * w + x;
      double busy = 0;
      // At the border a missing neighbour is replaced by the pixel itself and adds a difference of
      // 0.
      const int nx[4] = {std::max(x - 1, 0), std::min(x + 1, w - 1), x, x};
      const int ny[4] = {y, y, std::max(y - 1, 0), std::min(y + 1, h - 1)};
      for (int k = 0; k < 4; ++k) busy += length(lab[static_cast<size_t>(ny[k]) * w + nx[k]] - lab[i]);
      // A summed difference of 0 gives weight 1, 0.04 gives 1/2 and 0.12 gives 1/4.
      out[i] = {lab[i], 1 / (1 + kBusyWeight * busy)};
    }
  return out;
}

Vec3 dac_colour(Vec3 display) {
  return {quantise_dac_byte(display.x) / 255.0, quantise_dac_byte(display.y) / 255.0,
          quantise_dac_byte(display.z) / 255.0};
}

Vec3 clamp_error(Vec3 e) {
  return {std::clamp(e.x, -kErrorLimit, kErrorLimit), std::clamp(e.y, -kErrorLimit, kErrorLimit),
          std::clamp(e.z, -kErrorLimit, kErrorLimit)};
}

// Serpentine Floyd-Steinberg in Oklab against what the DAC will show.
std::vector<uint8_t> dither(const RgbImage& image, const std::vector<Vec3>& lab_palette,
                            double strength) {
  const int w = image.width, h = image.height;
  // Holds each pixel's colour plus the errors passed to it so far, so a pixel is final only once
  // the scan reaches it.
  std::vector<Vec3> work(image.pixels.size());
  for (size_t i = 0; i < work.size(); ++i) work[i] = to_oklab(image.pixels[i]);
  std::vector<uint8_t> out(work.size());
  for (int y = 0; y < h; ++y) {
    // Odd rows run from right to left, so the error is not pushed the same way on every row, which
    // would show as slanted patterns.
    const bool rtl = (y & 1) != 0;
    for (int step = 0; step < w; ++step) {
      const int x = rtl ? w - 1 - step : step;
      const size_t i = static_cast<size_t>(y) * w + x;
      const int k = nearest(lab_palette, work[i]);
      out[i] = static_cast<uint8_t>(k);
      // At strength 0.85 an error of 0.04 passes on 0.034, while 0.1 would pass on 0.085 and is
      // cut to 0.06.
      const Vec3 err = clamp_error((work[i] - lab_palette[static_cast<size_t>(k)]) * strength);
      const int dx = rtl ? -1 : 1;
      auto spread = [&](int px, int py, double weight) {
        // Error that would leave the picture is dropped. The row needs no lower check, since the
        // calls below pass only y and y + 1.
        if (px < 0 || px >= w || py >= h) return;
        work[static_cast<size_t>(py) * w + px] += err * weight;
      };
      // The four weights add up to 1. Using dx mirrors the pattern with the scan direction, so
      // error goes only to pixels that have not been visited yet.
      spread(x + dx, y, 7 / 16.0);
      spread(x - dx, y + 1, 3 / 16.0);
      spread(x, y + 1, 5 / 16.0);
      spread(x + dx, y + 1, 1 / 16.0);
    }
  }
  return out;
}

}  // namespace

// Out-of-range input is clamped first. For 0.5 the level is 31.5, rounded to 32, and the byte is
// 128 | 2 = 130.
uint8_t quantise_dac_byte(double v) {
  const int level = static_cast<int>(std::lround(clamp01(v) * kDacLevels));
  return static_cast<uint8_t>((level << 2) | (level >> 4));
}

IndexedImage quantise_image(const RgbImage& image, const std::vector<Vec3>& fixed,
                            double dither_strength) {
  std::vector<Vec3> lab(image.pixels.size());
  for (size_t i = 0; i < lab.size(); ++i) lab[i] = to_oklab(image.pixels[i]);

  std::vector<Vec3> palette;
  // The order is kept, so the first fixed colour becomes entry 0. Duplicates are kept too, and
  // each takes up a slot.
  for (const Vec3& c : fixed)
    if (palette.size() < kPaletteColours) palette.push_back(to_oklab(dac_colour(c)));
  const size_t fixed_count = palette.size();
  // Must be skipped when the fixed colours fill the palette: median_cut returns at least one
  // colour even for a count of 0, and entry 256 would lie beyond the palette array.
  if (fixed_count < kPaletteColours) {
    const std::vector<Sample> samples = weighted_samples(image, lab);
    for (const Vec3& m : median_cut(samples, kPaletteColours - static_cast<int>(fixed_count)))
      palette.push_back(m);
    kmeans_refine(samples, palette, fixed_count);
  }

  // Snap every entry to the DAC's levels before dithering against it.
  IndexedImage out{image.width, image.height, {}, {}};
  // The Oklab values of the colours as displayed, in palette order, so an index found in this list
  // is valid for out.palette.
  std::vector<Vec3> shown;
  // The palette may hold fewer than 256 colours. The remaining entries stay black, and no pixel
  // refers to them because dither searches only the shown list.
  for (size_t k = 0; k < palette.size(); ++k) {
    const Vec3 display = from_oklab(palette[k]);
    const Vec3 dac = dac_colour(display);
    out.palette[k * 3 + 0] = quantise_dac_byte(display.x);
    out.palette[k * 3 + 1] = quantise_dac_byte(display.y);
    out.palette[k * 3 + 2] = quantise_dac_byte(display.z);
    shown.push_back(to_oklab(dac));
  }
  out.pixels = dither(image, shown, dither_strength);
  return out;
}

}  // namespace pictures
