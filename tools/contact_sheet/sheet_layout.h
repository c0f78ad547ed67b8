// The contact sheet's grid: every picture as the 320x200 screen shows it.
#pragma once

#include <cstdint>
#include <vector>

namespace sheet {

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
constexpr int kColumns = 4;
constexpr int kGap = 8;  // pixels between screens and around the sheet
constexpr uint8_t kBackground = 0x30;

struct Sheet {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

Sheet sheet_create(int pictures);
// Copies one screen (320 x 200 x 3 bytes) into cell index.
void sheet_place(Sheet& sheet, int index, const uint8_t* screen_rgb);

}  // namespace sheet
