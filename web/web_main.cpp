// The page's entry points: one run at a time, whose stack is put aside
// (Asyncify) each time a slice is ready and taken up again when the page
// resumes it. The page reads the slice through the getters below.
#include <emscripten.h>

#include "slideshow/slideshow.h"
#include "web/web_session.h"

namespace {

// Calls the page's slice handler with the function that resumes the run.
EM_JS(void, web_suspend_run, (), {
    return Asyncify.handleSleep(function(resume) { Module.onSlice(resume); });
});

// The page's one run.
web::Session& session() {
    static web::Session s;
    return s;
}

const web::Screen* screen_at(int i) {
    const auto& screens = session().slice.screens;
    return i >= 0 && size_t(i) < screens.size() ? &screens[size_t(i)] : nullptr;
}

const web::AudioSpan* span_at(int i) {
    const auto& spans = session().slice.spans;
    return i >= 0 && size_t(i) < spans.size() ? &spans[size_t(i)] : nullptr;
}

}  // namespace

extern "C" {

// Runs the show from power-on, handing out nothing before seek_clock.
// Returns (to the page's promise) when the run has ended.
EMSCRIPTEN_KEEPALIVE int web_show_run(double seek_clock, int goal_frames) {
    web::Session& s = session();
    s.config = pc::Config{};
    s.entry = slideshow_main;
    s.prepare = nullptr;
    s.seek_clock = static_cast<pc::Clock>(seek_clock);
    s.goal_frames = static_cast<size_t>(goal_frames);
    s.suspend = [] { web_suspend_run(); };
    s.host_ms = [] { return emscripten_get_now(); };
    web::session_run(s);
    return s.result.exit_code;
}

EMSCRIPTEN_KEEPALIVE void web_set_goal(int goal_frames) { session().goal_frames = size_t(goal_frames); }
EMSCRIPTEN_KEEPALIVE void web_abandon() { session().abandon = true; }
EMSCRIPTEN_KEEPALIVE void web_take_slice() { web::session_take_slice(session()); }

EMSCRIPTEN_KEEPALIVE int web_landed() { return session().landed; }
EMSCRIPTEN_KEEPALIVE int web_finished() { return session().finished; }
EMSCRIPTEN_KEEPALIVE int web_fault() { return session().result.fault; }
EMSCRIPTEN_KEEPALIVE double web_first_frame() { return double(session().first_frame); }
EMSCRIPTEN_KEEPALIVE double web_slice_clock() { return double(session().slice.clock); }

EMSCRIPTEN_KEEPALIVE const int16_t* web_slice_audio() { return session().slice.audio.data(); }
EMSCRIPTEN_KEEPALIVE int web_slice_audio_frames() { return int(session().slice.audio.size() / 2); }
EMSCRIPTEN_KEEPALIVE int web_slice_span_count() { return int(session().slice.spans.size()); }
EMSCRIPTEN_KEEPALIVE int web_slice_span_frames(int i) { return span_at(i) ? int(span_at(i)->frames) : 0; }
EMSCRIPTEN_KEEPALIVE int web_slice_span_voices(int i) { return span_at(i) ? int(span_at(i)->voices) : 0; }
EMSCRIPTEN_KEEPALIVE double web_slice_span_end_clock(int i) {
    return span_at(i) ? double(span_at(i)->end_clock) : 0;
}

EMSCRIPTEN_KEEPALIVE int web_slice_screen_count() { return int(session().slice.screens.size()); }
EMSCRIPTEN_KEEPALIVE const uint8_t* web_slice_screen_rgb(int i) {
    return screen_at(i) ? screen_at(i)->rgb.data() : nullptr;
}
EMSCRIPTEN_KEEPALIVE double web_slice_screen_clock(int i) {
    return screen_at(i) ? double(screen_at(i)->clock) : 0;
}

}  // extern "C"
