// Prefabricated parts of the island pictures.
#include "tools/pictures/scene_kit.h"

#include <cmath>

namespace pictures {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Turns +z towards +x: at 90 degrees (0, 0, 1) becomes (1, 0, 0), and (1, 0, 0) becomes (0, 0,
// -1).
Vec3 rotate_y(Vec3 v, double deg) {
  const double a = deg * kPi / 180, c = std::cos(a), s = std::sin(a);
  return {v.x * c + v.z * s, v.y, -v.x * s + v.z * c};
}

}  // namespace

// The returned index is valid only for this scene, and stays valid as long as materials are only
// appended.
int kit_material(Scene& scene, const Material& material) {
  scene.materials.push_back(material);
  return static_cast<int>(scene.materials.size()) - 1;
}

// Takes the shape by value and stamps the material index into that copy, so one shape can be added
// repeatedly with different materials.
void kit_add(Scene& scene, Shape shape, int material) {
  shape.material = material;
  scene.shapes.push_back(shape);
}

void kit_lighthouse(Scene& scene, Vec3 base, double h, bool lit) {
  // The fittings are dimensioned for a tower of height 24 and scaled by k, so the proportions hold
  // at any height.
  const double k = h / 24;
  const int stripes = kit_material(scene, {{0.62, 0.07, 0.05}, {0.85, 0.84, 0.8}, Pattern::kStripes, h / 6, 0, 0.2, {}});
  const int iron = kit_material(scene, {{0.06, 0.06, 0.07}, {}, Pattern::kPlain, 1, 0, 0.4, {}});
  const Vec3 glow = lit ? Vec3{3.0, 2.3, 1.2} : Vec3{0.05, 0.04, 0.02};
  const int glass = kit_material(scene, {{0.2, 0.22, 0.2}, {}, Pattern::kPlain, 1, lit ? 0.0 : 0.5, 0.8, glow});
  const int roof = kit_material(scene, {{0.35, 0.05, 0.04}, {}, Pattern::kPlain, 1, 0, 0.5, {}});
  // A column takes its foot and an extent from there, whereas a capsule takes two end points;
  // mixing them up misplaces a part whenever base is not the origin. With h = 24 and base at y =
  // 0, the gallery spans 24 to 24.5, the glass 24.5 to 27.1 and the roof 27.1 to 28.8.
  kit_add(scene, {ShapeKind::kColumn, base, {0, h, 0}, {}, 3.1 * k, 2.1 * k}, stripes);
  kit_add(scene, {ShapeKind::kColumn, base + Vec3{0, h, 0}, {0, 0.5 * k, 0}, {}, 3.0 * k, 3.0 * k}, iron);
  kit_add(scene, {ShapeKind::kColumn, base + Vec3{0, h + 0.5 * k, 0}, {0, 2.6 * k, 0}, {}, 1.6 * k, 1.6 * k}, glass);
  kit_add(scene, {ShapeKind::kCapsule, base + Vec3{0, h + 3.1 * k, 0}, base + Vec3{0, h + 4.8 * k, 0}, {}, 2.0 * k, 0.15 * k}, roof);
  // The railing of the gallery, one ring.
  kit_add(scene, {ShapeKind::kColumn, base + Vec3{0, h + 1.4 * k, 0}, {0, 0.12 * k, 0}, {}, 2.95 * k, 2.95 * k}, iron);
  // Placed halfway up the glass: it starts at 0.5 k and is 2.6 k high, which puts the middle at
  // 1.8 k.
  if (lit) scene.glows.push_back({base + Vec3{0, h + 1.8 * k, 0}, {2.5, 1.9, 1.0}, 1.6 * k, {}, 0});
}

void kit_boat(Scene& scene, double x, double z, double heading, double k) {
  const int hull = kit_material(scene, {{0.75, 0.74, 0.7}, {}, Pattern::kPlain, 1, 0, 0.6, {}});
  const int wood = kit_material(scene, {{0.30, 0.18, 0.09}, {}, Pattern::kPlain, 1, 0, 0, {}});
  const int sail = kit_material(scene, {{0.86, 0.8, 0.66}, {}, Pattern::kPlain, 1, 0, 0.1, {}});
  const int band = kit_material(scene, {{0.05, 0.15, 0.35}, {}, Pattern::kPlain, 1, 0, 0.3, {}});
  const Vec3 at{x, 0, z};
  // Maps boat coordinates to the world: scale, turn, then move. The bow lies along +z, so heading
  // 0 points to +z and 90 to +x.
  const auto place = [&](Vec3 v) { return at + rotate_y(v * k, heading); };
  // The hull is an axis-aligned ellipsoid, so headings are multiples of 90 degrees.
  const auto radii = [&](Vec3 r) {
    // At 90 degrees the radii 1.3 and 4.2 swap places and one turns negative, hence the fabs. At
    // 45 degrees they would blend to about 3.9 and 2.1, which is no longer the same hull.
    const Vec3 turned = rotate_y(r * k, heading);
    return Vec3{std::fabs(turned.x), r.y * k, std::fabs(turned.z)};
  };
  kit_add(scene, {ShapeKind::kEllipsoid, at + Vec3{0, 0.15 * k, 0}, radii({1.3, 0.9, 4.2}), {}}, hull);
  // Slightly wider than the hull's largest section, and set above its middle where the hull
  // already narrows, so the band stands out from the surface.
  kit_add(scene, {ShapeKind::kEllipsoid, at + Vec3{0, 0.55 * k, 0}, radii({1.32, 0.12, 4.25}), {}}, band);
  kit_add(scene, {ShapeKind::kBox, place({0, 1.15, -0.8}), Vec3{0.6, 0.35, 0.9} * k, {}, 0.1 * k}, wood);
  kit_add(scene, {ShapeKind::kCapsule, place({0, 0.9, 0.9}), place({0, 10.5, 0.9}), {}, 0.09 * k, 0.06 * k}, wood);
  kit_add(scene, {ShapeKind::kTriangle, place({0, 1.7, 1.1}), place({0, 10.2, 1.0}), place({0.25, 1.7, -3.4}), 0.03 * k}, sail);
  kit_add(scene, {ShapeKind::kTriangle, place({0, 1.3, 1.4}), place({0, 9.0, 1.1}), place({0.15, 1.0, 4.1}), 0.03 * k}, sail);
}

void kit_rock(Scene& scene, Vec3 centre, Vec3 radii, uint32_t seed) {
  // The seed affects only this pattern scale, giving 3, 4 or 5. Each call adds a material of its
  // own.
  const int rock = kit_material(scene, {{0.16, 0.15, 0.15}, {0.42, 0.39, 0.35}, Pattern::kRock, 3.0 + seed % 3, 0, 0.05, {}});
  Shape s{ShapeKind::kEllipsoid, centre, radii, {}};
  // The bump height follows the smallest radius, so flat rocks are not swallowed by their bumps:
  // radii 12, 6.5, 12 give 2.275.
  s.bumps = std::min(radii.x, std::min(radii.y, radii.z)) * 0.35;
  s.bump_scale = 1.2 / std::min(radii.x, radii.z);
  kit_add(scene, s, rock);
}

void kit_tree(Scene& scene, Vec3 base, double h) {
  const int bark = kit_material(scene, {{0.22, 0.15, 0.10}, {0.12, 0.09, 0.06}, Pattern::kRock, 0.6, 0, 0, {}});
  const int leaves = kit_material(scene, {{0.05, 0.13, 0.04}, {0.24, 0.42, 0.12}, Pattern::kLeaves, h * 0.06, 0, 0.05, {}});
  // The trunk ends at 0.55 h, and the two branches start at 0.4 h and 0.45 h on its axis, so their
  // lower ends are hidden in the wood.
  kit_add(scene, {ShapeKind::kCapsule, base, base + Vec3{0.1, h * 0.55, 0}, {}, h * 0.045, h * 0.03}, bark);
  kit_add(scene, {ShapeKind::kCapsule, base + Vec3{0, h * 0.4, 0}, base + Vec3{h * 0.18, h * 0.62, 0.05 * h}, {}, h * 0.022, h * 0.012}, bark);
  kit_add(scene, {ShapeKind::kCapsule, base + Vec3{0, h * 0.45, 0}, base + Vec3{-h * 0.16, h * 0.66, -0.05 * h}, {}, h * 0.022, h * 0.012}, bark);
  // Centres as fractions of the height, paired by index with the radii in sizes. For h = 12 the
  // first ball is centred 8.4 above the base with radius 3.12; the highest reaches 1.03 h.
  const Vec3 crowns[] = {{0, 0.7, 0}, {0.2, 0.62, 0.08}, {-0.2, 0.64, -0.06}, {0.05, 0.86, 0.02}, {-0.08, 0.58, 0.18}};
  const double sizes[] = {0.26, 0.2, 0.2, 0.17, 0.16};
  for (int i = 0; i < 5; ++i) {
    Shape s{ShapeKind::kSphere, base + crowns[i] * h, {}, {}, sizes[i] * h};
    s.bumps = h * 0.05;
    s.bump_scale = 4.0 / h;
    kit_add(scene, s, leaves);
  }
}

void kit_palm(Scene& scene, Vec3 base, double h, double lean_deg) {
  const int bark = kit_material(scene, {{0.36, 0.28, 0.18}, {0.22, 0.16, 0.1}, Pattern::kStripes, h * 0.03, 0, 0, {}});
  const int frond = kit_material(scene, {{0.08, 0.22, 0.06}, {0.22, 0.4, 0.1}, Pattern::kLeaves, h * 0.02, 0, 0.15, {}});
  // A lean of 0 degrees points to +x and 90 to -z, following rotate_y.
  const Vec3 lean = rotate_y({1, 0, 0}, lean_deg);
  Vec3 prev = base;
  constexpr int kSegments = 6;
  for (int i = 1; i <= kSegments; ++i) {
    const double t = static_cast<double>(i) / kSegments;
    // The sideways shift grows with t squared, so the trunk leaves the ground almost upright and
    // bends further up: h / 16 at half height, h / 4 at the top.
    const Vec3 next = base + Vec3{0, h * t, 0} + lean * (h * 0.25 * t * t);
    kit_add(scene, {ShapeKind::kCapsule, prev, next, {}, h * (0.035 - 0.012 * t), h * (0.035 - 0.012 * t)}, bark);
    // Each segment starts where the last one ended. After the loop prev is the top of the trunk,
    // from which the fronds and nuts are placed.
    prev = next;
  }
  constexpr int kFronds = 9;
  for (int f = 0; f < kFronds; ++f) {
    // Nine fronds 40 degrees apart, with the odd ones turned 13 further to break the regularity:
    // 0, 53, 80, 133 and so on.
    const Vec3 out = rotate_y({1, 0, 0}, lean_deg + f * 360.0 / kFronds + 13 * (f % 2));
    Vec3 p = prev;
    for (int j = 1; j <= 4; ++j) {
      const double s = j / 4.0;
      // Measured from the trunk top, not from the previous point. The cubic term makes the frond
      // rise first and then droop: for f = 0 the height goes from about 0.012 h at s = 0.25 to
      // -0.14 h at the tip. The f % 3 term sets neighbouring fronds at different heights.
      const Vec3 q = prev + out * (h * 0.3 * s) + Vec3{0, h * (0.06 * s - 0.2 * s * s * s) + h * 0.02 * (f % 3), 0};
      // Both radii shrink with s but stay above zero, ending at 0.0056 h and 0.0042 h on the last
      // piece.
      kit_add(scene, {ShapeKind::kCapsule, p, q, {}, h * 0.028 * (1.2 - s), h * 0.028 * (1.05 - s * 0.9)}, frond);
      p = q;
    }
  }
  const int nut = kit_material(scene, {{0.25, 0.18, 0.06}, {}, Pattern::kPlain, 1, 0, 0.2, {}});
  // The offsets are meant for a palm of height 10 and scaled from there.
  kit_add(scene, {ShapeKind::kSphere, prev + Vec3{0.3, -0.5, 0.2} * (h / 10), {}, {}, h * 0.03}, nut);
  kit_add(scene, {ShapeKind::kSphere, prev + Vec3{-0.2, -0.55, 0.3} * (h / 10), {}, {}, h * 0.03}, nut);
}

Scene kit_scene(int width, int height, double sun_elevation_deg, double sun_azimuth_deg) {
  Scene s;
  s.width = width;
  s.height = height;
  s.sky = sky_at(sun_elevation_deg, sun_azimuth_deg);
  s.sky.cloud_cover = 0.4;
  // Land is off unless a scene switches it on and sets its own centre and peak.
  s.terrain.enabled = false;
  s.terrain.centre = {0, 0, 0};
  return s;
}

// Call it after kit_scene, since it replaces the light direction and colour set there. The light
// direction is copied from the moon here, so moving the moon later means updating both.
void kit_night(Scene& s, double moon_elevation_deg, double moon_azimuth_deg, double moon_brightness) {
  s.sky.moon_dir = direction_from(moon_elevation_deg, moon_azimuth_deg);
  s.sky.moon = moon_brightness;
  s.sky.stars = 1;
  s.sky.light_dir = s.sky.moon_dir;
  s.sky.light_colour = Vec3{0.06, 0.075, 0.13} * moon_brightness;
}

}  // namespace pictures
