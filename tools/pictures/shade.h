// Radiance along one ray of an island scene.
#pragma once

#include "tools/pictures/world.h"

namespace pictures {

// depth counts mirror and water bounces already taken.
Vec3 shade_ray(const Scene& scene, Vec3 origin, Vec3 dir, int depth);

}  // namespace pictures
