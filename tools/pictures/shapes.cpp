// Distance functions of the solid shapes and the island's height field.
#include <cmath>

#include "tools/pictures/noise.h"
#include "tools/pictures/world.h"

namespace pictures {

namespace {

// Measures how far a point is from each kind of solid, and how high the island stands at a given x
// and z. The results are negative inside closed solids, and shape_distance chooses the formula by
// kind and then roughens the surface with noise. A ray marcher uses these values as step lengths,
// so a formula that overstates the distance can make rays jump through a surface.
double capsule(Vec3 p, Vec3 a, Vec3 b, double ra, double rb) {
  const Vec3 pa = p - a, ba = b - a;
  const double h = clamp01(dot(pa, ba) / dot(ba, ba));
  return length(pa - ba * h) - mix(ra, rb, h);
}

double column(Vec3 p, Vec3 base, double height, double r_base, double r_top) {
  const double y = p.y - base.y;
  const double t = clamp01(y / height);
  const double radial = std::hypot(p.x - base.x, p.z - base.z) - mix(r_base, r_top, t);
  // Zero at either end of the column and negative between them, so one value covers both caps.
  const double vertical = std::fabs(y - height / 2) - height / 2;
  const double outside = std::hypot(std::max(radial, 0.0), std::max(vertical, 0.0));
  return outside + std::min(std::max(radial, vertical), 0.0);
}

double box(Vec3 p, Vec3 centre, Vec3 half, double round) {
  // The rounding is taken off the half sizes here and given back on return, so the outer size
  // stays the same. It should not exceed the smallest half size.
  const Vec3 q{std::fabs(p.x - centre.x) - half.x + round, std::fabs(p.y - centre.y) - half.y + round,
               std::fabs(p.z - centre.z) - half.z + round};
  const Vec3 pos{std::max(q.x, 0.0), std::max(q.y, 0.0), std::max(q.z, 0.0)};
  return length(pos) + std::min(std::max(q.x, std::max(q.y, q.z)), 0.0) - round;
}

double ellipsoid(Vec3 p, Vec3 centre, Vec3 r) {
  const Vec3 q = p - centre;
  const double k0 = length(Vec3{q.x / r.x, q.y / r.y, q.z / r.z});
  const double k1 = length(Vec3{q.x / (r.x * r.x), q.y / (r.y * r.y), q.z / (r.z * r.z)});
  // An estimate that is exact for a sphere: radii of 2 and a point 3 from the centre give 1.5 *
  // 0.5 / 0.75 = 1. At the centre k1 is zero, so the smallest radius is used instead.
  return k1 > 0 ? k0 * (k0 - 1) / k1 : -std::min(r.x, std::min(r.y, r.z));
}

double triangle(Vec3 p, Vec3 a, Vec3 b, Vec3 c) {
  const Vec3 ba = b - a, pa = p - a, cb = c - b, pb = p - b, ac = a - c, pc = p - c;
  const Vec3 n = cross(ba, ac);
  const auto sgn = [](double v) { return v < 0 ? -1.0 : 1.0; };
  // A point over the face scores 3, and one edge on the wrong side already brings the sum down to
  // 1.
  const bool outside = sgn(dot(cross(ba, n), pa)) + sgn(dot(cross(cb, n), pb)) +
                           sgn(dot(cross(ac, n), pc)) < 2;
  if (outside) {
    const auto edge = [](Vec3 e, Vec3 q) {
      const Vec3 d = e * clamp01(dot(e, q) / dot(e, e)) - q;
      return dot(d, d);
    };
    return std::sqrt(std::min(edge(ba, pa), std::min(edge(cb, pb), edge(ac, pc))));
  }
  return std::fabs(dot(n, pa)) / length(n);
}

}  // namespace

double shape_distance(const Shape& s, Vec3 p) {
  double d = 0;
  switch (s.kind) {
    case ShapeKind::kSphere: d = length(p - s.a) - s.ra; break;
    case ShapeKind::kCapsule: d = capsule(p, s.a, s.b, s.ra, s.rb); break;
    case ShapeKind::kColumn: d = column(p, s.a, s.b.y, s.ra, s.rb); break;
    case ShapeKind::kBox: d = box(p, s.a, s.b, s.ra); break;
    case ShapeKind::kEllipsoid: d = ellipsoid(p, s.a, s.b); break;
    case ShapeKind::kTriangle: d = triangle(p, s.a, s.b, s.c) - s.ra; break;
  }
  // Only pay for the noise close to the surface.
  if (s.bumps > 0 && d < s.bumps * 3) {
    const double k = s.bump_scale;
    // A noise value of 0.5 leaves the surface in place; higher values carve it in and lower ones
    // push it out.
    d += s.bumps * (2 * noise_fbm3(p.x * k, p.y * k, p.z * k, 4, 313) - 1);
    d *= 0.7;  // the noise steepens the field; shorter steps keep rays from tunnelling
  }
  return d;
}

double terrain_height(const Terrain& t, double x, double z) {
  const double dx = x - t.centre.x, dz = z - t.centre.z;
  // A coastline that wanders, so the island is not a disc.
  const double wobble = 0.75 + 0.5 * noise_fbm2(x / 350, z / 350, 3, t.seed + 5);
  const double r = std::hypot(dx, dz) / (t.radius * wobble);
  // The mask is 1 near the centre and 0 beyond 1.15 times the wandering radius.
  const double mask = smoothstep(1.15, 0.15, r);
  const double u = x / t.feature, v = z / t.feature;
  const double ridges = noise_ridged2(u, v, 7, t.seed);
  const double hills = noise_fbm2(u * 2, v * 2, 6, t.seed + 1);
  const double land = t.peak * mask * (0.75 * ridges + 0.45 * hills) * (0.35 + 0.9 * mask);
  // Open water has its floor at -6, deeper than the 5 metres at which the sea's shallow tint ends,
  // so that tint keeps to the coast.
  return land - 6 + 4 * mask;
}

}  // namespace pictures
