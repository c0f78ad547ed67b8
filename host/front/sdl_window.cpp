// SDL2 window, renderer and keyboard for the live show.
#include "host/front/sdl_window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "host/front/av_timing.h"

namespace front {

struct Window {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    std::string title;
    bool quit = false;
    bool paused = false;      // Space toggles it
    bool shows_paused = false;
    bool has_picture = false; // the texture holds the screen last shown
    int seek_steps = 0;       // Right +1, Left -1, until taken
    bool needs_redraw = true;
};

void WindowDeleter::operator()(Window* w) const {
    if (!w) return;
    if (w->texture) SDL_DestroyTexture(w->texture);
    if (w->renderer) SDL_DestroyRenderer(w->renderer);
    if (w->window) SDL_DestroyWindow(w->window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // The last one out releases SDL itself (its D-Bus connection too).
    if (SDL_WasInit(0) == 0) SDL_Quit();
    delete w;
}

namespace {

bool env_set(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

// SDL falls back to an invisible offscreen driver; that is no display to us
// unless asked for by name. With no X or Wayland session only a console
// (KMS/DRM) can show the window, and trying the others just prints noise.
bool open_video(std::string& error) {
    const bool chosen = env_set("SDL_VIDEODRIVER");
    if (!chosen && !env_set("DISPLAY") && !env_set("WAYLAND_DISPLAY")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "KMSDRM");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = SDL_GetError();
        return false;
    }
    const std::string driver = SDL_GetCurrentVideoDriver();
    if (!chosen && (driver == "offscreen" || driver == "dummy")) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        error = "no X11, Wayland or console video";
        return false;
    }
    return true;
}

}  // namespace

WindowPtr window_open(const char* title, int width, int height, std::string& error) {
    if (!open_video(error)) return nullptr;
    WindowPtr w(new Window);
    w->title = title;
    // Nearest-neighbour scaling keeps the VGA pixels sharp.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    w->window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                 SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (w->window) w->renderer = SDL_CreateRenderer(w->window, -1, 0);
    if (w->renderer) {
        w->texture = SDL_CreateTexture(w->renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, kScreenWidth,
                                       kScreenHeight);
    }
    if (!w->texture) {
        error = SDL_GetError();
        return nullptr;
    }
    SDL_SetWindowMinimumSize(w->window, kScreenWidth, kScreenHeight * 6 / 5);
    return w;
}

namespace {

// "PAUSED" in a 5 x 7 pixel font: one row of five bits per line, high bit left.
constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
constexpr uint8_t kPausedGlyphs[6][kGlyphHeight] = {
    {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10},  // P
    {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11},  // A
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},  // U
    {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E},  // S
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F},  // E
    {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E},  // D
};
// The word's height as a share of the picture's, and the band behind it.
constexpr int kPausedHeightDivisor = 10;
constexpr Uint8 kBandAlpha = 160;

void draw_paused(Window& w, const PictureRect& picture) {
    const int pixel = std::max(1, picture.height / kPausedHeightDivisor / kGlyphHeight);
    const int word_w = (6 * (kGlyphWidth + 1) - 1) * pixel, word_h = kGlyphHeight * pixel;
    const int x0 = picture.x + (picture.width - word_w) / 2, y0 = picture.y + (picture.height - word_h) / 2;
    SDL_SetRenderDrawBlendMode(w.renderer, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, kBandAlpha);
    const SDL_Rect band{picture.x, y0 - 2 * pixel, picture.width, word_h + 4 * pixel};
    SDL_RenderFillRect(w.renderer, &band);
    SDL_SetRenderDrawColor(w.renderer, 255, 255, 255, 255);
    for (int g = 0; g < 6; ++g) {
        for (int row = 0; row < kGlyphHeight; ++row) {
            for (int col = 0; col < kGlyphWidth; ++col) {
                if (!(kPausedGlyphs[g][row] >> (kGlyphWidth - 1 - col) & 1)) continue;
                const SDL_Rect dot{x0 + (g * (kGlyphWidth + 1) + col) * pixel, y0 + row * pixel, pixel, pixel};
                SDL_RenderFillRect(w.renderer, &dot);
            }
        }
    }
}

// rgb null: the black of a text screen. With `keep`, the texture's screen
// stays as it is (a redraw).
void draw(Window& w, const uint8_t* rgb, bool keep = false) {
    SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
    SDL_RenderClear(w.renderer);
    if (!keep) {
        w.has_picture = rgb != nullptr;
        if (rgb) SDL_UpdateTexture(w.texture, nullptr, rgb, kScreenWidth * 3);
    }
    int dw = 0, dh = 0;
    SDL_GetRendererOutputSize(w.renderer, &dw, &dh);
    const PictureRect r = window_picture_rect(dw, dh);
    if (w.has_picture) {
        const SDL_Rect dst{r.x, r.y, r.width, r.height};
        SDL_RenderCopy(w.renderer, w.texture, nullptr, &dst);
    }
    if (w.shows_paused) draw_paused(w, r);
}

}  // namespace

void window_present(Window& w, const uint8_t* rgb) {
    draw(w, rgb);
    SDL_RenderPresent(w.renderer);
    w.needs_redraw = false;
}

bool window_needs_redraw(const Window& w) { return w.needs_redraw; }

bool window_paused(const Window& w) { return w.paused; }

void window_redraw(Window& w) {
    draw(w, nullptr, true);
    SDL_RenderPresent(w.renderer);
    w.needs_redraw = false;
}

void window_show_paused(Window& w, bool paused) {
    w.shows_paused = paused;
    SDL_SetWindowTitle(w.window, paused ? (w.title + " (paused)").c_str() : w.title.c_str());
    window_redraw(w);
}

int window_take_seek_steps(Window& w) {
    const int steps = w.seek_steps;
    w.seek_steps = 0;
    return steps;
}

bool window_present_and_read(Window& w, const uint8_t* rgb, std::vector<uint8_t>& out, int& width, int& height) {
    draw(w, rgb);
    // Read before presenting: the back buffer is undefined afterwards.
    bool ok = SDL_GetRendererOutputSize(w.renderer, &width, &height) == 0;
    if (ok) {
        out.resize(static_cast<size_t>(width) * height * 3);
        ok = SDL_RenderReadPixels(w.renderer, nullptr, SDL_PIXELFORMAT_RGB24, out.data(), width * 3) == 0;
    }
    SDL_RenderPresent(w.renderer);
    w.needs_redraw = false;
    return ok;
}

namespace {

void toggle_fullscreen(Window& w) {
    const bool full = (SDL_GetWindowFlags(w.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(w.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void handle_key(Window& w, const SDL_KeyboardEvent& key) {
    const SDL_Keycode k = key.keysym.sym;
    if (k == SDLK_ESCAPE || k == SDLK_q) {
        w.quit = true;
    } else if (k == SDLK_RIGHT) {
        ++w.seek_steps;
    } else if (k == SDLK_LEFT) {
        --w.seek_steps;
    } else if (k == SDLK_SPACE && !key.repeat) {
        w.paused = !w.paused;
    } else if (k == SDLK_F11 && !key.repeat) {
        toggle_fullscreen(w);
    } else if ((k == SDLK_RETURN || k == SDLK_KP_ENTER) && (key.keysym.mod & KMOD_ALT) && !key.repeat) {
        toggle_fullscreen(w);
    }
}

void handle_window_event(Window& w, const SDL_WindowEvent& e) {
    switch (e.event) {
    case SDL_WINDOWEVENT_CLOSE: w.quit = true; break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED: w.needs_redraw = true; break;
    default: break;
    }
}

void handle_event(Window& w, const SDL_Event& e) {
    if (e.type == SDL_QUIT) w.quit = true;
    if (e.type == SDL_WINDOWEVENT) handle_window_event(w, e.window);
    if (e.type == SDL_KEYDOWN) handle_key(w, e.key);
    // The renderer's targets were lost: everything must be drawn again.
    if (e.type == SDL_RENDER_TARGETS_RESET || e.type == SDL_RENDER_DEVICE_RESET) w.needs_redraw = true;
}

}  // namespace

bool window_poll(Window& w) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle_event(w, e);
    return w.quit;
}

bool window_wait(Window& w, int timeout_ms) {
    SDL_Event e;
    if (timeout_ms > 0 && SDL_WaitEventTimeout(&e, timeout_ms)) handle_event(w, e);
    return window_poll(w);
}

}  // namespace front
