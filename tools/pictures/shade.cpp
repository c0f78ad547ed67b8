// Hitting, lighting and colouring: terrain, shapes, sea, glows and fog.
#include "tools/pictures/shade.h"

#include <cmath>

#include "tools/pictures/materials.h"
#include "tools/pictures/noise.h"

namespace pictures {

namespace {

// Finds what a ray meets and turns it into a colour. shade_ray works out where the ray would cross
// the flat sea at y = 0, marches terrain and shapes up to that point, and then shades a solid, the
// water or the sky. Mirrors and water call shade_ray again with depth + 1, and kMaxBounces ends
// that recursion. Fog is mixed in after shading and glows are added last.
constexpr double kFar = 9000;        // metres
constexpr int kMarchSteps = 420;
constexpr int kShadowSteps = 70;
constexpr int kMaxBounces = 2;
constexpr int kNoShape = -1;
constexpr int kTerrain = -2;

struct Hit {
  double t = kFar;
  int what = kNoShape;  // a shape index, kTerrain, or kNoShape for sky or sea
};

double terrain_step(const Scene& s, Vec3 p) {
  // High above the land this returns the drop to a ceiling at 1.3 times the peak, which costs no
  // noise. With a peak of 150 the ceiling is 195, so a point at 260 gets 65. The extra 5 metres
  // keep the step from shrinking to nothing there and counting as a hit.
  if (!s.terrain.enabled || p.y > s.terrain.peak * 1.3 + 5) return p.y - s.terrain.peak * 1.3;
  // A vertical gap overstates the distance to a steep slope, so it is cut to 0.45 to keep the
  // march from stepping through a ridge.
  return (p.y - terrain_height(s.terrain, p.x, p.z)) * 0.45;
}

double scene_distance(const Scene& s, Vec3 p, int& what) {
  double best = s.terrain.enabled ? terrain_step(s, p) : kFar;
  // This stands even with no terrain and no shapes, so what means something only once the returned
  // distance has passed the hit test.
  what = kTerrain;
  for (size_t i = 0; i < s.shapes.size(); ++i) {
    const double d = shape_distance(s.shapes[i], p);
    if (d < best) {
      best = d;
      what = static_cast<int>(i);
    }
  }
  return best;
}

Hit march(const Scene& s, Vec3 o, Vec3 d, double t_max) {
  double t = 0.02;
  for (int i = 0; i < kMarchSteps && t < t_max; ++i) {
    int what = kNoShape;
    const double dist = scene_distance(s, o + d * t, what);
    // The tolerance grows with distance: about 0.4 metres at t = 1000. A negative distance, inside
    // a solid, also counts as a hit. Running out of steps counts as a miss.
    if (dist < 0.0004 * t + 0.002) return {t, what};
    t += std::max(dist, 0.0008 * t);
  }
  return {kFar, kNoShape};
}

double soft_shadow(const Scene& s, Vec3 o, Vec3 l) {
  double res = 1, t = 0.05;
  for (int i = 0; i < kShadowSteps && t < 1500; ++i) {
    int what = kNoShape;
    const double d = scene_distance(s, o + l * t, what);
    if (d < 0.001) return 0;
    // The closest near miss, measured against the distance travelled, sets the penumbra. Passing
    // 0.5 metres from a solid at t = 12 leaves half the light.
    res = std::min(res, 12 * d / t);
    t += std::clamp(d, 0.05, 40.0);
  }
  return clamp01(res);
}

Vec3 shape_normal(const Scene& s, Vec3 p, double t) {
  const double e = 0.0005 * t + 0.0015;
  int w = 0;
  const auto f = [&](Vec3 q) { return scene_distance(s, q, w); };
  return normalize(Vec3{f(p + Vec3{e, 0, 0}) - f(p - Vec3{e, 0, 0}), f(p + Vec3{0, e, 0}) - f(p - Vec3{0, e, 0}),
                        f(p + Vec3{0, 0, e}) - f(p - Vec3{0, 0, e})});
}

Vec3 terrain_normal(const Terrain& tr, Vec3 p, double t) {
  const double e = std::max(0.08, 0.0015 * t);
  const double hx = terrain_height(tr, p.x + e, p.z) - terrain_height(tr, p.x - e, p.z);
  const double hz = terrain_height(tr, p.x, p.z + e) - terrain_height(tr, p.x, p.z - e);
  // These are the height differences across 2 * e, scaled so that no division is needed before
  // normalizing.
  return normalize(Vec3{-hx, 2 * e, -hz});
}

Vec3 fog_colour(const Scene& s, Vec3 d) {
  const double side = std::pow(std::max(0.0, 0.5 + 0.5 * dot(d, s.sky.sun_dir)), 3);
  return s.sky.horizon * 0.9 + s.sky.sun_colour * (0.2 * side);
}

Vec3 ambient(const Scene& s, Vec3 n) {
  return mix(s.sky.horizon, s.sky.zenith, 0.5 + 0.5 * n.y) * (0.55 + 0.2 * n.y);
}

Vec3 light_surface(const Scene& s, Vec3 p, Vec3 n, Vec3 d, const SurfaceLook& look, int depth) {
  const Vec3 l = s.sky.light_dir;
  const double lambert = std::max(0.0, dot(n, l));
  // The start is lifted off the surface along the normal so that the point does not shadow itself.
  // Faces turned away from the light skip the march.
  const double shadow = lambert > 0 ? soft_shadow(s, p + n * 0.06, l) : 0;
  Vec3 c = look.albedo * (s.sky.light_colour * (lambert * shadow) + ambient(s, n) * look.occlusion);
  if (look.shininess > 0) {
    const double highlight = std::pow(std::max(0.0, dot(reflect(d, n), l)), 48);
    c += s.sky.light_colour * (look.shininess * highlight * shadow);
  }
  // At the bounce limit the surface keeps its own lit colour instead of a reflection.
  if (look.mirror > 0 && depth < kMaxBounces) {
    const Vec3 r = reflect(d, n);
    c = mix(c, shade_ray(s, p + n * 0.02, r, depth + 1) * Vec3{0.92, 0.94, 0.97}, look.mirror);
  }
  return c + look.emission;
}

Vec3 sea_normal(const Scene& s, Vec3 p, double t) {
  const double e = 0.06, a = s.wave_height;
  const auto h = [&](double x, double z) {
    return a * (noise_fbm2(x * 0.08, z * 0.22, 5, 61) + 0.35 * noise_fbm2(x * 0.5, z * 0.8, 3, 67));
  };
  const double hx = h(p.x + e, p.z) - h(p.x - e, p.z), hz = h(p.x, p.z + e) - h(p.x, p.z - e);
  const Vec3 n = normalize(Vec3{-hx, 2 * e, -hz});
  // Ripples fade to a flat normal between 150 and 3000 metres, where they would be finer than a
  // pixel and turn to noise.
  return normalize(mix(n, Vec3{0, 1, 0}, smoothstep(150, 3000, t)));
}

Vec3 shade_sea(const Scene& s, Vec3 p, Vec3 d, double t, int depth) {
  const Vec3 n = sea_normal(s, p, t);
  Vec3 r = reflect(d, n);
  // A wave facing away can reflect the ray downwards, straight back into the sea. Folding it up
  // turns r.y = -0.05 into 0.06 before normalizing.
  if (r.y < 0.01) r = normalize(Vec3{r.x, 0.01 + std::fabs(r.y), r.z});
  const double cosi = std::max(0.0, -dot(d, n));
  // Schlick's approximation: 0.02 looking straight down, about 0.05 at cosi = 0.5, and 1 at
  // grazing angles.
  const double fresnel = 0.02 + 0.98 * std::pow(1 - cosi, 5);
  const Vec3 reflected = depth < kMaxBounces ? shade_ray(s, p + Vec3{0, 0.01, 0}, r, depth + 1)
                                             : fog_colour(s, r);
  Vec3 body = s.water * (s.sky.light_colour * (0.25 * std::max(0.0, s.sky.light_dir.y)) + ambient(s, n));
  if (s.terrain.enabled) {
    const double depth_m = -terrain_height(s.terrain, p.x, p.z);
    // The edges are given high to low, so the result falls as depth grows: 1 at the shore, 0.5 at
    // 2.5 metres and 0 from 5 metres down.
    const double shallow = smoothstep(5, 0, depth_m);
    body = mix(body, Vec3{0.12, 0.32, 0.3} * (s.sky.light_colour * 0.3 + ambient(s, n)), shallow * 0.7);
    const double foam = smoothstep(0.9, 0.1, depth_m) * smoothstep(0.45, 0.7, noise_fbm2(p.x * 0.4, p.z * 0.4, 3, 71));
    body = mix(body, (s.sky.light_colour * 0.5 + ambient(s, n)) * 0.8, foam);
  }
  return mix(body, reflected, std::min(1.0, fresnel));
}

Vec3 add_glows(const Scene& s, Vec3 o, Vec3 d, double t_hit, Vec3 c) {
  for (const Glow& g : s.glows) {
    if (length(g.beam_dir) == 0) {
      const double along = dot(g.pos - o, d);
      // Halos behind the ray's start, or well beyond the surface it hit, are skipped. The margin
      // of four radii lets a halo spill past a nearby surface.
      if (along < 0 || along > t_hit + g.radius * 4) continue;
      const double dist2 = dot(o + d * along - g.pos, o + d * along - g.pos);
      const double r2 = g.radius * g.radius;
      c += g.colour * (std::exp(-dist2 / r2) + 0.08 * r2 / (dist2 + r2));
      continue;
    }
    const Vec3 e = g.beam_dir, w = o - g.pos;
    const double b = dot(d, e), dd = dot(d, w), ee = dot(e, w);
    const double den = std::max(1e-9, 1 - b * b);
    double s_beam = std::max(0.0, (ee - b * dd) / den);
    const double s_ray = std::clamp((b * ee - dd) / den, 0.0, t_hit);
    // s_ray was clamped so that a surface cuts the beam off, so the nearest beam point is taken
    // again from there. The floor of 0 stops the beam from shining backwards.
    s_beam = std::max(0.0, dot(o + d * s_ray - g.pos, e));
    const Vec3 gap = (o + d * s_ray) - (g.pos + e * s_beam);
    const double width = g.radius + s_beam * g.beam_spread;
    c += g.colour * (std::exp(-dot(gap, gap) / (width * width)) * g.radius / width);
  }
  return c;
}

}  // namespace

Vec3 shade_ray(const Scene& s, Vec3 o, Vec3 d, int depth) {
  double t_sea = kFar;
  if (s.sea && d.y < 0 && o.y > 0) t_sea = -o.y / d.y;
  // Stopping at the sea plane keeps the island's underwater slopes from being hit.
  const Hit hit = march(s, o, d, std::min(t_sea, kFar));
  Vec3 c;
  double t = hit.t;
  if (hit.what != kNoShape) {
    const Vec3 p = o + d * t;
    const bool terrain = hit.what == kTerrain;
    const Vec3 n = terrain ? terrain_normal(s.terrain, p, t) : shape_normal(s, p, t);
    const SurfaceLook look = terrain ? terrain_look(s, p, n)
                                     : material_look(s, s.shapes[static_cast<size_t>(hit.what)], p);
    c = light_surface(s, p, n, d, look, depth);
  } else if (t_sea < kFar) {
    t = t_sea;
    c = shade_sea(s, o + d * t, d, t, depth);
  } else {
    return add_glows(s, o, d, kFar, sky_radiance(s.sky, d, depth == 0));
  }
  double optical = t * s.fog_per_m;
  if (s.mist_per_m > 0) {
    // Density mist * exp(-y / height), integrated along the ray in closed form.
    const double b = 1 / s.mist_height_m, k = b * d.y;
    // A level ray makes k zero, so plain length replaces the division. With a mist height of 10,
    // d.y = 0.1 and t = 100, k is 0.01 and the path counts as about 63 metres. mist_height_m must
    // not be zero when mist is on.
    const double along = std::fabs(k) < 1e-7 ? t : (1 - std::exp(-k * t)) / k;
    optical += s.mist_per_m * std::exp(-b * o.y) * along;
  }
  const double fog = 1 - std::exp(-optical);
  c = mix(c, fog_colour(s, d), fog);
  return add_glows(s, o, d, t, c);
}

}  // namespace pictures
