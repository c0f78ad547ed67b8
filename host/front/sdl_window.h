// The window that shows the PC's screen (SDL2): the 320 x 200 picture at a
// VGA monitor's 4:3 shape, sharp pixels, letterboxed, resizable, fullscreen
// on F11 or Alt+Enter.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/front/picture_rect.h"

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
// (q, Escape or closing the window). Space toggles window_paused; Left and
// Right add seek steps for window_take_seek_steps.
bool window_poll(Window& window);

// Sleeps until an event comes or timeout_ms pass, then handles the events
// like window_poll.
bool window_wait(Window& window, int timeout_ms);

// True while the user holds the show (Space pauses and resumes).
bool window_paused(const Window& window);

// Says "paused" in the title and over the picture, or takes it away, and
// draws the window again with the screen it last showed.
void window_show_paused(Window& window, bool paused);

// Seek steps asked since the last call: Right adds one, Left takes one.
int window_take_seek_steps(Window& window);

// Draws the window again with the screen it last showed.
void window_redraw(Window& window);

// True when the window lost what it showed (exposed, resized, shown) since
// the last present: it must be drawn again even if the screen is the same.
bool window_needs_redraw(const Window& window);

}  // namespace front
