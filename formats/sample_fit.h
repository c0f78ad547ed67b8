// Songs whose samples need more memory than the card has, brought down the
// way GUS players did: every 16-bit sample made 8-bit first, then the
// largest samples resampled to a lower rate, their relative pitch lowered
// by as much so that every note keeps its pitch.
#pragma once

#include <string>
#include <vector>

#include "formats/import_song.h"

namespace formats {

// Leaves a song that fits as it is; otherwise changes its samples until
// they fit and appends one note saying what was done. A song that cannot be
// brought down is left for the writer to refuse.
void fit_samples(Song& song, std::vector<std::string>& notes);

// The frames of sample resampled to frames_wanted frames (averaging the
// frames each new one covers), with its loop and relative pitch moved to
// match. Returns false, leaving it unchanged, when its relative pitch has
// no room left to fall.
bool resample_to(SongSample& sample, size_t frames_wanted);

}  // namespace formats
