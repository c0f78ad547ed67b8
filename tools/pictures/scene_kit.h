// Building blocks shared by the pictures: the island's lighthouse, boats,
// rocks and trees, placed into a scene.
#pragma once

#include "tools/pictures/world.h"

namespace pictures {

int kit_material(Scene& scene, const Material& material);
void kit_add(Scene& scene, Shape shape, int material);

// The red and white lighthouse, its foot at `base`; lit at night.
void kit_lighthouse(Scene& scene, Vec3 base, double height_m, bool lit);
// A small sailing boat floating at (x, z), bow towards heading_deg (a
// multiple of 90).
void kit_boat(Scene& scene, double x, double z, double heading_deg, double scale);
// A knobbly rock or sea stack.
void kit_rock(Scene& scene, Vec3 centre, Vec3 radii, uint32_t seed);
// A round-crowned broadleaf tree standing at `base`.
void kit_tree(Scene& scene, Vec3 base, double height_m);
// A palm whose trunk leans towards lean_deg.
void kit_palm(Scene& scene, Vec3 base, double height_m, double lean_deg);

// Day scenes start from this: sun, sky, sea and island defaults.
Scene kit_scene(int width, int height, double sun_elevation_deg, double sun_azimuth_deg);
// Night: the moon lights the ground and the stars come out.
void kit_night(Scene& scene, double moon_elevation_deg, double moon_azimuth_deg, double moon_brightness);

}  // namespace pictures
