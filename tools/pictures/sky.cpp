// Sky: a day-long colour model, sun, clouds, moon and stars.
#include <array>
#include <cmath>

#include "tools/pictures/noise.h"
#include "tools/pictures/world.h"

namespace pictures {

namespace {

// Computes the colour of the sky in a given direction, from a table of colours keyed by the sun's
// height. sky_at blends two neighbouring rows into a Sky; clouds, stars and moon stay at their
// defaults until a scene sets them. sky_radiance then layers gradient, clouds, sun, moon and stars
// for one unit direction. Brightness may go above 1, so the result still needs exposure.
constexpr double kPi = 3.14159265358979323846;

// Rows must rise strictly in elevation: sky_at searches them in order and divides by the gap
// between neighbours.
struct SkyKey {
  double elevation_deg;
  Vec3 zenith, horizon, sun;
};

// Radiance keys from deep night through sunrise to noon.
constexpr std::array<SkyKey, 7> kSkyKeys = {{
    {-14, {0.004, 0.006, 0.020}, {0.010, 0.016, 0.040}, {0, 0, 0}},
    {-6, {0.015, 0.025, 0.085}, {0.20, 0.10, 0.12}, {0, 0, 0}},
    {-1, {0.08, 0.11, 0.30}, {0.95, 0.38, 0.20}, {1.3, 0.35, 0.10}},
    {3, {0.14, 0.22, 0.50}, {1.15, 0.62, 0.36}, {1.9, 0.85, 0.35}},
    {10, {0.18, 0.34, 0.72}, {0.95, 0.80, 0.65}, {2.0, 1.45, 0.9}},
    {30, {0.14, 0.34, 0.85}, {0.62, 0.76, 0.92}, {1.9, 1.75, 1.5}},
    {70, {0.10, 0.30, 0.85}, {0.55, 0.72, 0.92}, {2.0, 1.9, 1.75}},
}};

Vec3 stars(const Sky& sky, Vec3 d) {
  if (sky.stars <= 0 || d.y <= 0) return {};
  constexpr double kCells = 260;
  const double fx = d.x * kCells, fy = d.y * kCells, fz = d.z * kCells;
  // The scaled direction falls in one cell of a fixed grid, and the cell's hash decides whether it
  // holds a star. Stars therefore stay put when the camera moves or turns.
  const auto cx = static_cast<int32_t>(std::floor(fx)), cy = static_cast<int32_t>(std::floor(fy)),
             cz = static_cast<int32_t>(std::floor(fz));
  const double h = noise_hash(cx, cy, cz, 991);
  const double density = 0.007 + 0.012 * sky.milky_way;
  if (h > density) return {};
  // A star sits at a hashed point inside its cell; it is a tiny soft dot.
  const double sx = cx + noise_hash(cx, cy, cz, 17), sy = cy + noise_hash(cx, cy, cz, 23),
               sz = cz + noise_hash(cx, cy, cz, 29);
  const double dist2 = (fx - sx) * (fx - sx) + (fy - sy) * (fy - sy) + (fz - sz) * (fz - sz);
  const double bright = std::pow(noise_hash(cx, cy, cz, 31), 3.0) * 6 + 0.3;
  const double tint = noise_hash(cx, cy, cz, 37);
  const Vec3 colour = tint < 0.3 ? Vec3{1.0, 0.8, 0.6} : (tint > 0.8 ? Vec3{0.7, 0.8, 1.0} : Vec3{1, 1, 1});
  // The dot falls to about a tenth half a cell from its centre, and stars fade out near the
  // horizon.
  return colour * (sky.stars * bright * std::exp(-dist2 * 9) * smoothstep(0.0, 0.15, d.y));
}

Vec3 milky_way(const Sky& sky, Vec3 d) {
  if (sky.milky_way <= 0 || d.y <= 0) return {};
  // A band along a tilted great circle.
  const Vec3 pole = normalize(Vec3{0.35, 0.45, -0.82});
  const double off = dot(d, pole);
  // off is zero on the circle itself. At 0.2 to either side the band is down to about 0.41.
  const double band = std::exp(-off * off * 22);
  const double dust = noise_fbm3(d.x * 9, d.y * 9, d.z * 9, 5, 404);
  const double glow = band * smoothstep(0.35, 0.75, dust) * (0.6 + 0.4 * noise_fbm3(d.x * 30, d.y * 30, d.z * 30, 3, 405));
  return Vec3{0.55, 0.6, 0.8} * (sky.milky_way * 0.12 * glow);
}

Vec3 moon(const Sky& sky, Vec3 d) {
  if (sky.moon <= 0) return {};
  const double mu = dot(d, sky.moon_dir);
  const double radius = 1.6 * kPi / 180;
  // Rounding can push the dot product just past 1, where acos would return NaN.
  const double ang = std::acos(std::clamp(mu, -1.0, 1.0));
  Vec3 out = Vec3{0.5, 0.55, 0.7} * (sky.moon * 0.04 * std::exp(-ang * 9) + sky.moon * 0.3 * std::exp(-ang * 40));
  if (ang < radius) {
    const Vec3 up{0, 1, 0};
    // This gives the disk its own axes, so its markings stay fixed to it. The moon must not stand
    // straight overhead, where the cross product has no length.
    const Vec3 right = normalize(cross(sky.moon_dir, up)), top = cross(right, sky.moon_dir);
    const double u = dot(d, right) / radius, v = dot(d, top) / radius;
    const double maria = noise_fbm2(u * 2.2 + 3, v * 2.2 - 1, 4, 77);
    const double limb = std::sqrt(std::max(0.0, 1 - u * u - v * v));
    // Reversed edges again: full brightness up to 92 percent of the radius, then a soft rim.
    const double edge = smoothstep(radius, radius * 0.92, ang);
    out += Vec3{1.0, 0.97, 0.9} * (sky.moon * (0.55 + 0.45 * limb) * (1.15 - 0.55 * smoothstep(0.45, 0.7, maria)) * edge);
  }
  return out;
}

Vec3 clouds(const Sky& sky, Vec3 d, Vec3 base) {
  if (sky.cloud_cover <= 0 || d.y <= 0.005) return base;
  // Projects the view onto a flat layer overhead. At d.y = 0.1 and height 1 the ray meets it 10
  // units out, so clouds crowd together towards the horizon, and the check above avoids dividing
  // by zero.
  const double k = sky.cloud_height / d.y;
  const double u = d.x * k, v = d.z * k;
  const double n = noise_fbm2(u * 0.9, v * 0.9, 6, sky.cloud_seed);
  // More cover lowers the noise level at which cloud begins. A cover of 0.5 gives 0.69, so density
  // climbs from 0.57 to 0.87.
  const double threshold = 1.0 - sky.cloud_cover * 0.62;
  const double density = smoothstep(threshold - 0.12, threshold + 0.18, n) * smoothstep(0.005, 0.12, d.y);
  if (density <= 0) return base;
  // Thinner towards the sun: sample the noise a step sunwards.
  const double ns = noise_fbm2((u + sky.sun_dir.x * 0.15) * 0.9, (v + sky.sun_dir.z * 0.15) * 0.9, 6, sky.cloud_seed);
  const double lit = clamp01(0.5 + (n - ns) * 4);
  const double mu = std::max(0.0, dot(d, sky.sun_dir));
  const Vec3 shade = sky.zenith * 0.8 + sky.horizon * 0.4;
  const Vec3 bright = sky.sun_colour * (0.45 + 0.9 * std::pow(mu, 6)) + sky.horizon * 0.5;
  const Vec3 cloud = mix(shade, bright, lit * 0.8 + 0.2);
  return mix(base, cloud, density * 0.9);
}

}  // namespace

Vec3 direction_from(double elevation_deg, double azimuth_deg) {
  // Azimuth 0 points along +z and 90 along +x; the result has unit length.
  const double e = elevation_deg * kPi / 180, a = azimuth_deg * kPi / 180;
  return {std::cos(e) * std::sin(a), std::sin(e), std::cos(e) * std::cos(a)};
}

Sky sky_at(double sun_elevation_deg, double sun_azimuth_deg) {
  Sky sky;
  sky.sun_dir = direction_from(sun_elevation_deg, sun_azimuth_deg);
  const double e = std::clamp(sun_elevation_deg, kSkyKeys.front().elevation_deg, kSkyKeys.back().elevation_deg);
  // The search stops at the last pair at the latest, so i + 1 is always a valid row. A sun at 20
  // degrees lands between the rows for 10 and 30, with t = 0.5.
  size_t i = 0;
  while (i + 2 < kSkyKeys.size() && kSkyKeys[i + 1].elevation_deg < e) ++i;
  const SkyKey& lo = kSkyKeys[i];
  const SkyKey& hi = kSkyKeys[i + 1];
  const double t = smoothstep(lo.elevation_deg, hi.elevation_deg, e);
  sky.zenith = mix(lo.zenith, hi.zenith, t);
  sky.horizon = mix(lo.horizon, hi.horizon, t);
  sky.sun_colour = mix(lo.sun, hi.sun, t);
  // The ground light starts as the sun. A moonlit scene has to replace both light fields
  // afterwards.
  sky.light_dir = sky.sun_dir;
  sky.light_colour = sky.sun_colour;
  return sky;
}

Vec3 sky_radiance(const Sky& sky, Vec3 d, bool with_stars) {
  const double up = std::max(d.y, 0.0);
  // The power below 1 leaves the horizon colour quickly: at up = 0.1 the mix is already about 0.35
  // zenith.
  Vec3 colour = mix(sky.horizon, sky.zenith, std::pow(up, 0.45));
  // Warm the horizon on the sun's side.
  const double mu = dot(d, sky.sun_dir);
  const double side = std::pow(std::max(0.0, 0.5 + 0.5 * mu), 3);
  colour += sky.sun_colour * (0.22 * side * std::exp(-up * 5));
  colour = clouds(sky, d, colour);
  const double m = std::max(mu, 0.0);
  // Glare, disk, moon and stars are added after the clouds, so cloud cover does not dim them.
  colour += sky.sun_colour * (0.10 * std::pow(m, 12) + 0.35 * std::pow(m, 200));
  // Compares cosines, so a larger value means closer to the sun's centre.
  const double disk = std::cos(sky.sun_size * kPi / 180);
  if (mu > disk) colour += sky.sun_colour * (25 * smoothstep(disk, disk + 0.00003, mu));
  colour += moon(sky, d);
  if (with_stars) colour += stars(sky, d) + milky_way(sky, d);
  return colour;
}

}  // namespace pictures
