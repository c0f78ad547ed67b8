// Value noise and fractal sums, built on an integer hash so every run gives
// the same numbers.
#pragma once

#include <cstdint>

namespace pictures {

// Uniform in [0, 1) for an integer lattice point.
double noise_hash(int32_t x, int32_t y, int32_t z, uint32_t seed);
// Smooth value noise in [0, 1).
double noise_value2(double x, double y, uint32_t seed);
double noise_value3(double x, double y, double z, uint32_t seed);
// Fractal sum, normalised to [0, 1).
double noise_fbm2(double x, double y, int octaves, uint32_t seed);
double noise_fbm3(double x, double y, double z, int octaves, uint32_t seed);
// Ridged fractal sum for mountain crests, in [0, 1].
double noise_ridged2(double x, double y, int octaves, uint32_t seed);

}  // namespace pictures
