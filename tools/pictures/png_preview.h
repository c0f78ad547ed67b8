// PNG previews of the indexed pictures, as the DAC shows them.
#pragma once

#include <string>
#include <vector>

#include "tools/pictures/quantise.h"

namespace pictures {

// Writes `image` enlarged `scale` times; false when the file cannot be written.
bool png_write_preview(const std::string& path, const IndexedImage& image, int scale);

// Writes all pictures centred on 320x200 black screens, four to a row.
bool png_write_sheet(const std::string& path, const std::vector<IndexedImage>& images);

}  // namespace pictures
