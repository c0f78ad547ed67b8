// Surface colours of the island and of the shapes.
#pragma once

#include "tools/pictures/world.h"

namespace pictures {

struct SurfaceLook {
  Vec3 albedo;
  double occlusion = 1;  // how much sky light reaches the point
  double shininess = 0;
  double mirror = 0;
  Vec3 emission;
};

SurfaceLook terrain_look(const Scene& scene, Vec3 p, Vec3 n);
SurfaceLook material_look(const Scene& scene, const Shape& shape, Vec3 p);

}  // namespace pictures
