// The window that shows the PC's screen (SDL2): the 320 x 200 picture at a
// VGA monitor's 4:3 shape, sharp pixels, letterboxed, resizable, fullscreen
// on F11 or Alt+Enter.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace front {

struct Window;
struct WindowDeleter {
    void operator()(Window* window) const;
};
using WindowPtr = std::unique_ptr<Window, WindowDeleter>;

// Null when there is no display; error says why.
WindowPtr window_open(const char* title, int width, int height, std::string& error);

// Shows one 320 x 200 RGB24 screen; null shows the black of an empty text screen.
void window_present(Window& window, const uint8_t* rgb);

// Presents like window_present and reads back what the window shows, as
// RGB24 rows of the drawable's size.
bool window_present_and_read(Window& window, const uint8_t* rgb, std::vector<uint8_t>& out, int& width, int& height);

// Handles pending input and window events. True once the user asked to end
// (Escape or closing the window).
bool window_poll(Window& window);

// Where the picture lands inside a drawable of that size (letterboxed 4:3).
struct PictureRect {
    int x = 0, y = 0, width = 0, height = 0;
};
PictureRect window_picture_rect(int drawable_width, int drawable_height);

}  // namespace front
