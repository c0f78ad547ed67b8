// SDL2 window, renderer and keyboard for the live show.
#include "host/front/sdl_window.h"

#include <SDL.h>

#include <cstdlib>

#include "host/front/av_timing.h"

namespace front {

struct Window {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    bool quit = false;
    bool paused = false;      // Space toggles it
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

void draw(Window& w, const uint8_t* rgb) {
    SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
    SDL_RenderClear(w.renderer);
    if (!rgb) return;
    SDL_UpdateTexture(w.texture, nullptr, rgb, kScreenWidth * 3);
    int dw = 0, dh = 0;
    SDL_GetRendererOutputSize(w.renderer, &dw, &dh);
    const PictureRect r = window_picture_rect(dw, dh);
    const SDL_Rect dst{r.x, r.y, r.width, r.height};
    SDL_RenderCopy(w.renderer, w.texture, nullptr, &dst);
}

}  // namespace

void window_present(Window& w, const uint8_t* rgb) {
    draw(w, rgb);
    SDL_RenderPresent(w.renderer);
    w.needs_redraw = false;
}

bool window_needs_redraw(const Window& w) { return w.needs_redraw; }

bool window_paused(const Window& w) { return w.paused; }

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
    if (k == SDLK_ESCAPE) {
        w.quit = true;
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
