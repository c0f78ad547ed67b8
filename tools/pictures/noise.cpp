// Value noise over a hashed integer lattice.
#include "tools/pictures/noise.h"

#include <algorithm>
#include <cmath>

namespace pictures {

namespace {

// Produces repeatable pseudo-random fields from integer hashing alone, with no tables or stored
// state. Lattice corners are hashed to numbers, blended smoothly inside each cell, and the fractal
// functions sum such layers at rising frequency and halving weight. They divide by the sum of the
// weights, so they need at least one octave.
uint32_t hash_mix(uint32_t h) {
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  h ^= h >> 16;
  return h;
}

// Slope and curvature are zero at 0 and 1, so neighbouring cells join without visible creases.
double fade(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }

}  // namespace

double noise_hash(int32_t x, int32_t y, int32_t z, uint32_t seed) {
  uint32_t h = hash_mix(seed ^ 0x9E3779B9u);
  // Coordinates are mixed in one after another, so (1, 2) and (2, 1) hash differently.
  h = hash_mix(h ^ static_cast<uint32_t>(x));
  h = hash_mix(h ^ static_cast<uint32_t>(y));
  h = hash_mix(h ^ static_cast<uint32_t>(z));
  // Keeps the top 24 bits, so the largest result is 16777215/16777216, just below 1.
  return (h >> 8) * (1.0 / 16777216.0);
}

double noise_value2(double x, double y, uint32_t seed) {
  // Floor, not truncation: -0.3 belongs to cell -1 at fraction 0.7.
  const double fx = std::floor(x), fy = std::floor(y);
  const auto ix = static_cast<int32_t>(fx), iy = static_cast<int32_t>(fy);
  const double u = fade(x - fx), v = fade(y - fy);
  const double a = noise_hash(ix, iy, 0, seed), b = noise_hash(ix + 1, iy, 0, seed);
  const double c = noise_hash(ix, iy + 1, 0, seed), d = noise_hash(ix + 1, iy + 1, 0, seed);
  return (a + (b - a) * u) + ((c + (d - c) * u) - (a + (b - a) * u)) * v;
}

double noise_value3(double x, double y, double z, uint32_t seed) {
  const double fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
  const auto ix = static_cast<int32_t>(fx), iy = static_cast<int32_t>(fy),
             iz = static_cast<int32_t>(fz);
  const double u = fade(x - fx), v = fade(y - fy), w = fade(z - fz);
  double layer[2];
  for (int k = 0; k < 2; ++k) {
    const double a = noise_hash(ix, iy, iz + k, seed), b = noise_hash(ix + 1, iy, iz + k, seed);
    const double c = noise_hash(ix, iy + 1, iz + k, seed);
    const double d = noise_hash(ix + 1, iy + 1, iz + k, seed);
    const double ab = a + (b - a) * u, cd = c + (d - c) * u;
    layer[k] = ab + (cd - ab) * v;
  }
  return layer[0] + (layer[1] - layer[0]) * w;
}

double noise_fbm2(double x, double y, int octaves, uint32_t seed) {
  double sum = 0, amp = 0.5, norm = 0;
  for (int i = 0; i < octaves; ++i) {
    sum += amp * noise_value2(x, y, seed + static_cast<uint32_t>(i) * 131u);
    norm += amp;
    // Rotate between octaves so lattice lines do not stack up.
    const double nx = 1.6 * x + 1.2 * y, ny = -1.2 * x + 1.6 * y;
    // The matrix above also doubles the frequency, as its rows have length 2. The offset moves the
    // origin, which would otherwise be a lattice point in all octaves.
    x = nx + 17.3;
    y = ny - 9.1;
    amp *= 0.5;
  }
  return sum / norm;
}

double noise_fbm3(double x, double y, double z, int octaves, uint32_t seed) {
  double sum = 0, amp = 0.5, norm = 0;
  for (int i = 0; i < octaves; ++i) {
    sum += amp * noise_value3(x, y, z, seed + static_cast<uint32_t>(i) * 131u);
    norm += amp;
    // Slightly more than doubling keeps the lattices of successive octaves from lining up.
    x = x * 2.03 + 5.1;
    y = y * 2.03 - 3.7;
    z = z * 2.03 + 1.3;
    amp *= 0.5;
  }
  return sum / norm;
}

double noise_ridged2(double x, double y, int octaves, uint32_t seed) {
  double sum = 0, amp = 0.5, norm = 0, weight = 1;
  for (int i = 0; i < octaves; ++i) {
    // Folds the noise so that 0.5 becomes a crest of 1, and 0 or 1 a valley of 0.
    double n = 1 - std::fabs(2 * noise_value2(x, y, seed + static_cast<uint32_t>(i) * 71u) - 1);
    n *= n * weight;
    // Detail follows the octave before: a folded value of 0.5 squares to 0.25 and halves the next
    // octave, so valleys stay smooth while crests get rough.
    weight = std::clamp(n * 2, 0.0, 1.0);
    sum += amp * n;
    norm += amp;
    const double nx = 1.6 * x + 1.2 * y, ny = -1.2 * x + 1.6 * y;
    x = nx + 3.7;
    y = ny + 11.9;
    amp *= 0.5;
  }
  return sum / norm;
}

}  // namespace pictures
