// Marching rays through sky, sea, island and shapes.
#include "tools/pictures/render.h"

#include <cmath>
#include <thread>

#include "tools/pictures/noise.h"
#include "tools/pictures/shade.h"

namespace pictures {

namespace {

constexpr double kPi = 3.14159265358979323846;

// px and py are pixel coordinates with fractions, from the top left. Looking along +z,
// cross(forward, y) points to -x, so subtracting right puts +x on the right of the picture. The
// view must not be straight up or down, where that cross product vanishes.
Vec3 camera_ray(const Scene& s, double px, double py) {
  const Vec3 forward = normalize(s.target - s.eye);
  const Vec3 right = normalize(cross(forward, Vec3{0, 1, 0}));
  const Vec3 up = cross(right, forward);
  // fov_deg is the full vertical angle; dividing by 360 halves it and converts it to radians in
  // one step.
  const double half = std::tan(s.fov_deg * kPi / 360);
  const double aspect = static_cast<double>(s.width) / s.height;
  const double u = (2 * px / s.width - 1) * half * aspect;
  const double v = (1 - 2 * py / s.height) * half;
  return normalize(forward - right * u + up * v);
}

double aces(double x) {
  return clamp01((x * (2.51 * x + 0.03)) / (x * (2.43 * x + 0.59) + 0.14));
}

double to_display(double c) {
  return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
}

// Each thread takes every step-th row: with 8 threads, thread 2 draws rows 2, 10, 18 and so on. No
// row is shared, so no lock is needed.
void render_rows(const Scene& s, RgbImage& out, int first, int step) {
  const int n = s.samples;
  for (int y = first; y < s.height; y += step) {
    for (int x = 0; x < s.width; ++x) {
      Vec3 sum{};
      for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
          // Samples sit at the centres of an n by n grid: for n = 2 at 0.25 and 0.75.
          const Vec3 d = camera_ray(s, x + (i + 0.5) / n, y + (j + 0.5) / n);
          // Tone mapping comes before averaging, so one very bright sample counts as at most full
          // white and edges against highlights stay smooth.
          sum += render_tone_map(shade_ray(s, s.eye, d, 0), s.exposure);
        }
      out.at(x, y) = sum * (1.0 / (n * n));
    }
  }
}

}  // namespace

Vec3 render_tone_map(Vec3 radiance, double exposure) {
  return {to_display(aces(radiance.x * exposure)), to_display(aces(radiance.y * exposure)),
          to_display(aces(radiance.z * exposure))};
}

RgbImage render_scene(const Scene& scene) {
  RgbImage out = image_make(scene.width, scene.height);
  // hardware_concurrency may return 0 when the count is unknown.
  const int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  std::vector<std::thread> pool;
  for (int k = 0; k < threads; ++k)
    pool.emplace_back(render_rows, std::cref(scene), std::ref(out), k, threads);
  // The threads hold references to scene and out, so all must finish before this function returns.
  for (std::thread& t : pool) t.join();
  return out;
}

}  // namespace pictures
