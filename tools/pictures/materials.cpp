// Procedural colouring: beach, grass, forest and rock on the island;
// stripes, stone and foliage on the shapes.
#include "tools/pictures/materials.h"

#include <cmath>

#include "tools/pictures/noise.h"

namespace pictures {

namespace {

// Works out the colour and light response of a surface point from its position, using noise and a
// few thresholds. The island's look is layered: grass, then forest, rock over that, and beach
// last, so each layer covers the ones before. Shapes start from their material's plain values, and
// the pattern then changes the albedo and, for some, the occlusion. Nothing is stored, so the same
// point gets the same look each time.
const Vec3 kSand{0.62, 0.53, 0.38};
const Vec3 kWetSand{0.42, 0.36, 0.27};
const Vec3 kGrass{0.20, 0.33, 0.10};
const Vec3 kDryGrass{0.46, 0.42, 0.20};
const Vec3 kForest{0.06, 0.15, 0.06};
const Vec3 kRock{0.40, 0.37, 0.34};
const Vec3 kDarkRock{0.22, 0.20, 0.19};

}  // namespace

SurfaceLook terrain_look(const Scene& s, Vec3 p, Vec3 n) {
  const Terrain& tr = s.terrain;
  const double grain = noise_fbm2(p.x * 0.05, p.z * 0.05, 5, 201);
  const double fine = noise_fbm2(p.x * 0.6, p.z * 0.6, 3, 203);
  // 0 on level ground and 1 on a vertical wall, given a normal of unit length.
  const double steep = 1 - n.y;
  Vec3 grass = mix(kGrass, kDryGrass, smoothstep(0.45, 0.7, grain));
  grass = mix(grass, kForest, smoothstep(0.52, 0.62, noise_fbm2(p.x * 0.012, p.z * 0.012, 4, 207)) *
                                   smoothstep(tr.peak * 0.75, tr.peak * 0.35, p.y));
  grass = grass * (0.8 + 0.4 * fine);
  const Vec3 rock = mix(kDarkRock, kRock, smoothstep(0.3, 0.7, noise_fbm3(p.x * 0.08, p.y * 0.3, p.z * 0.08, 4, 209)));
  // Either steepness or height is enough for rock, hence the clamped sum. With grain at 0.5, rock
  // starts at a steepness of 0.28 and is full at 0.45; grain shifts both limits so the border is
  // ragged.
  const double rockiness = clamp01(smoothstep(0.28, 0.45, steep + 0.2 * (grain - 0.5)) +
                                   smoothstep(tr.peak * 0.8, tr.peak * 1.1, p.y + 20 * grain));
  Vec3 c = mix(grass, rock, rockiness);
  // The edges are given high first, so the weight falls with height and with slope: sand needs low
  // and fairly level ground.
  const double beach = smoothstep(3.5 + 2 * grain, 1.5, p.y) * smoothstep(0.5, 0.3, steep);
  c = mix(c, mix(kWetSand, kSand, smoothstep(0.1, 0.9, p.y)), beach);
  const double cavity = clamp01(0.55 + 0.9 * (fine - 0.5) + 0.4 * n.y);
  return {c, cavity, 0, 0, {}};
}

SurfaceLook material_look(const Scene& s, const Shape& shape, Vec3 p) {
  const Material& m = s.materials[static_cast<size_t>(shape.material)];
  SurfaceLook look{m.albedo, 1, m.shininess, m.mirror, m.emission};
  switch (m.pattern) {
    case Pattern::kPlain: break;
    case Pattern::kStripes: {
      // Two bands per cycle: with period 2, height 5 gives 2.5, then 0.5 after the modulo, so the
      // first colour. Because of fabs, the band around height 0 is two periods thick.
      const double band = std::fmod(std::fabs(p.y) / m.period, 2.0);
      look.albedo = band < 1 ? m.albedo : m.albedo2;
      break;
    }
    case Pattern::kRock: {
      const double k = 1.0 / m.period;
      // Layers follow height, and the noise bends them by up to 3 radians of phase.
      const double strata = 0.5 + 0.5 * std::sin(p.y * k * 6 + 3 * noise_fbm3(p.x * k, p.y * k, p.z * k, 3, 401));
      const double spot = noise_fbm3(p.x * k * 4, p.y * k * 4, p.z * k * 4, 4, 403);
      look.albedo = mix(m.albedo, m.albedo2, clamp01(0.2 + 0.3 * strata + 1.2 * (spot - 0.5)));
      look.occlusion = 0.6 + 0.4 * spot;
      break;
    }
    case Pattern::kLeaves: {
      const double k = 1.0 / m.period;
      const double leaf = noise_fbm3(p.x * k, p.y * k, p.z * k, 4, 407);
      look.albedo = mix(m.albedo, m.albedo2, smoothstep(0.35, 0.7, leaf));
      // The same noise drives colour and occlusion, so the gaps between leaves are also the darker
      // places.
      look.occlusion = 0.45 + 0.55 * smoothstep(0.3, 0.7, leaf);
      break;
    }
    case Pattern::kBricks: {
      const double row = std::floor(p.y / m.period);
      const double ang = std::atan2(p.z - shape.a.z, p.x - shape.a.x);
      // Arc length around the vertical axis through shape.a, in bricks two periods long. Each
      // course is shifted by half a brick.
      const double along = ang * std::hypot(p.x - shape.a.x, p.z - shape.a.z) / (m.period * 2) + 0.5 * row;
      const double fy = p.y / m.period - row, fx = along - std::floor(along);
      // A tenth of the height and a twentieth of the double length are both 0.1 period, so the
      // joints are equally thick.
      const double mortar = (fy < 0.1 || fx < 0.05) ? 1 : 0;
      // Hashed from course and brick number, so a whole brick shares one shade.
      const double tone = noise_hash(static_cast<int32_t>(row), static_cast<int32_t>(std::floor(along)), 0, 409);
      look.albedo = mix(m.albedo * (0.8 + 0.35 * tone), m.albedo2, mortar);
      break;
    }
    case Pattern::kRipples: {
      const double k = 6.2831853 / m.period;
      const double wobble = 2.5 * noise_fbm2(p.x * 0.3, p.z * 0.3, 3, 411);
      const double ridge = 0.5 + 0.5 * std::sin(p.z * k + p.x * k * 0.3 + wobble);
      const double grain = noise_fbm2(p.x * 8, p.z * 8, 2, 413);
      look.albedo = mix(m.albedo2, m.albedo, clamp01(0.25 + 0.6 * ridge * ridge + 0.3 * (grain - 0.5)));
      break;
    }
  }
  return look;
}

}  // namespace pictures
