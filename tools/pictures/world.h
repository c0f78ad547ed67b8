// The island world the pictures are rendered from: sky, sea, terrain and a
// list of solid shapes, plus the lights that glow in the air.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/pictures/vec3.h"

namespace pictures {

enum class ShapeKind {
  kSphere,    // centre a, radius ra
  kCapsule,   // segment a..b, radius ra at a and rb at b
  kColumn,    // vertical: base centre a, height b.y, radius ra at the base, rb at the top
  kBox,       // centre a, half sizes b, rounded by ra
  kEllipsoid, // centre a, radii b
  kTriangle,  // corners a, b, c, half thickness ra
};

struct Shape {
  ShapeKind kind = ShapeKind::kSphere;
  Vec3 a, b, c;
  double ra = 0, rb = 0;
  int material = 0;
  double bumps = 0;        // amplitude of a noise displacement of the surface, metres
  double bump_scale = 1;   // its frequency, per metre
};

enum class Pattern {
  kPlain,
  kStripes,  // albedo and albedo2 in horizontal bands of `period` metres
  kRock,     // noisy strata between albedo and albedo2
  kLeaves,   // dappled foliage between albedo and albedo2
  kBricks,   // stone courses of `period` metres
  kRipples,  // wind ripples in sand, `period` metres apart
};

struct Material {
  Vec3 albedo{0.5, 0.5, 0.5};
  Vec3 albedo2{0.5, 0.5, 0.5};
  Pattern pattern = Pattern::kPlain;
  double period = 1;
  double mirror = 0;     // share of light that is reflected like a mirror
  double shininess = 0;  // strength of a sun highlight
  Vec3 emission{};       // light of its own (lit windows, the lantern)
};

struct Sky {
  Vec3 sun_dir{0, 1, 0};
  Vec3 sun_colour{};
  Vec3 light_dir{0, 1, 0};  // what lights the ground: the sun by day, the moon by night
  Vec3 light_colour{};
  Vec3 zenith{};
  Vec3 horizon{};
  double sun_size = 1;     // disk radius in degrees
  double cloud_cover = 0;  // 0 clear .. 1 overcast
  double cloud_height = 1; // scale of the cloud layer
  uint32_t cloud_seed = 1;
  double stars = 0;        // brightness of the star field
  double milky_way = 0;
  Vec3 moon_dir{0, 1, 0};
  double moon = 0;         // brightness of the moon, 0 for none
};

struct Terrain {
  bool enabled = false;
  Vec3 centre{};           // island centre (y unused)
  double radius = 400;     // metres to the shore
  double peak = 120;       // metres
  double feature = 180;    // metres per noise unit
  uint32_t seed = 7;
};

// A light seen in the air: a halo around a point, or a beam from it.
struct Glow {
  Vec3 pos;
  Vec3 colour;
  double radius = 1;
  Vec3 beam_dir{};  // zero for a plain halo
  double beam_spread = 0.05;
};

struct Scene {
  int width = 0, height = 0;
  Vec3 eye, target;
  double fov_deg = 50;
  double exposure = 0.75;
  int samples = 2;           // per axis, per pixel
  Sky sky;
  Terrain terrain;
  bool sea = true;
  Vec3 water{0.02, 0.07, 0.09};
  double wave_height = 0.25;
  double fog_per_m = 0.0004;
  double mist_per_m = 0;     // extra fog at sea level, thinning with height
  double mist_height_m = 20; // height over which the mist thins by e
  std::vector<Shape> shapes;
  std::vector<Material> materials;
  std::vector<Glow> glows;
};

// Sky colour from the sun's height in degrees (negative below the horizon),
// so that one day runs through the set with one look.
Sky sky_at(double sun_elevation_deg, double sun_azimuth_deg);
Vec3 direction_from(double elevation_deg, double azimuth_deg);

// Stars are left out of reflections, where they would only read as noise.
Vec3 sky_radiance(const Sky& sky, Vec3 dir, bool with_stars);
double terrain_height(const Terrain& t, double x, double z);
double shape_distance(const Shape& s, Vec3 p);

}  // namespace pictures
