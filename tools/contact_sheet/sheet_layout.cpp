// Cells in reading order, left to right, top to bottom.
#include "tools/contact_sheet/sheet_layout.h"

#include <cstring>

namespace sheet {

// Sizes the sheet from the picture count, then copies screens into its cells; sheet_place checks
// no bounds, so index must lie within the rows made here.
Sheet sheet_create(int pictures) {
    // Rounds up: 5 pictures in 4 columns need 2 rows.
    const int rows = (pictures + kColumns - 1) / kColumns;
    Sheet s;
    s.width = kGap + kColumns * (kScreenWidth + kGap);
    s.height = kGap + rows * (kScreenHeight + kGap);
    s.rgb.assign(size_t(s.width) * size_t(s.height) * 3, kBackground);
    return s;
}

void sheet_place(Sheet& sheet, int index, const uint8_t* screen_rgb) {
    // Index 5 is column 1, row 1: left 336, top 216.
    const int left = kGap + (index % kColumns) * (kScreenWidth + kGap);
    const int top = kGap + (index / kColumns) * (kScreenHeight + kGap);
    for (int y = 0; y < kScreenHeight; ++y) {
        std::memcpy(&sheet.rgb[(size_t(top + y) * size_t(sheet.width) + size_t(left)) * 3],
                    screen_rgb + size_t(y) * kScreenWidth * 3, size_t(kScreenWidth) * 3);
    }
}

}  // namespace sheet
