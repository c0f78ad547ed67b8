// Ray marcher for the island scenes: true-colour, supersampled, tone mapped.
#pragma once

#include "tools/pictures/image.h"
#include "tools/pictures/world.h"

namespace pictures {

// Pixels do not depend on one another, so rows are shared among threads;
// the result is the same for any thread count.
RgbImage render_scene(const Scene& scene);

// Filmic curve then display gamma, for one linear radiance.
Vec3 render_tone_map(Vec3 radiance, double exposure);

}  // namespace pictures
