// The page's entry points: one run at a time, whose stack is put aside
// (Asyncify) each time a slice is ready and taken up again when the page
// resumes it. The page reads the slice through the getters below.
#include <emscripten.h>

#include <string>

#include "machine/pc.h"
#include "player/mxm_format.h"
#include "slideshow/slideshow.h"
#include "web/web_session.h"
#include "web/web_song.h"

namespace {

// Calls the page's slice handler with the function that resumes the run.
EM_JS(void, web_suspend_run, (), {
    return Asyncify.handleSleep(function(resume) { Module.onSlice(resume); });
});

// The page's one run: the show, or a dropped song.
web::Session& session() {
    static web::Session s;
    return s;
}
web::SongSession& song() {
    static web::SongSession s;
    return s;
}
bool song_mode = false;
std::string message;  // why the last dropped file was refused

web::Slice& slice() { return song_mode ? song().slice : session().slice; }

const web::Screen* screen_at(int i) {
    const auto& screens = slice().screens;
    return i >= 0 && size_t(i) < screens.size() ? &screens[size_t(i)] : nullptr;
}

const web::AudioSpan* span_at(int i) {
    const auto& spans = slice().spans;
    return i >= 0 && size_t(i) < spans.size() ? &spans[size_t(i)] : nullptr;
}

const web::SongPoint* point_at(int i) {
    const auto& points = song().points;
    return song_mode && i >= 0 && size_t(i) < points.size() ? &points[size_t(i)] : nullptr;
}

}  // namespace

extern "C" {

// Runs the show from power-on, handing out nothing before seek_clock.
// Returns (to the page's promise) when the run has ended.
EMSCRIPTEN_KEEPALIVE int web_show_run(double seek_clock, int goal_frames) {
    song_mode = false;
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

// Takes a dropped file (copied from bytes): 1 when it is a song the player
// takes, 0 with the tools' sentence in web_message.
EMSCRIPTEN_KEEPALIVE int web_song_load(const uint8_t* bytes, int length, const char* name) {
    message.clear();
    std::vector<uint8_t> data(bytes, bytes + length);
    return web::song_session_load(song(), name, std::move(data), message) ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE const char* web_message() { return message.c_str(); }

// Plays the loaded song from seek_clock (replaying up to it), or with a
// negative seek_clock only measures it (web_song_length); returns (to the
// page's promise) when the run has ended.
EMSCRIPTEN_KEEPALIVE int web_song_run(double seek_clock, int goal_frames) {
    song_mode = true;
    web::SongSession& s = song();
    s.seek_clock = seek_clock < 0 ? web::kMeasureOnly : static_cast<pc::Clock>(seek_clock);
    s.goal_frames = static_cast<size_t>(goal_frames);
    s.suspend = [] { web_suspend_run(); };
    s.host_ms = [] { return emscripten_get_now(); };
    web::song_session_run(s);
    if (!s.result.ok) message = s.result.error;
    return s.result.ok ? 0 : 1;
}
// The length of the song's last run, in PIT clocks.
EMSCRIPTEN_KEEPALIVE double web_song_length() { return double(song().result.song_clocks); }

EMSCRIPTEN_KEEPALIVE void web_set_goal(int goal_frames) {
    if (song_mode) song().goal_frames = size_t(goal_frames); else session().goal_frames = size_t(goal_frames);
}
EMSCRIPTEN_KEEPALIVE void web_abandon() {
    if (song_mode) song().abandon = true; else session().abandon = true;
}
EMSCRIPTEN_KEEPALIVE void web_take_slice() {
    if (song_mode) web::song_session_take_slice(song()); else web::session_take_slice(session());
}

EMSCRIPTEN_KEEPALIVE int web_landed() { return song_mode ? song().landed : session().landed; }
EMSCRIPTEN_KEEPALIVE int web_finished() { return song_mode ? song().finished : session().finished; }
EMSCRIPTEN_KEEPALIVE int web_fault() { return song_mode ? 0 : session().result.fault; }
EMSCRIPTEN_KEEPALIVE double web_first_frame() { return double(song_mode ? song().first_frame : session().first_frame); }
EMSCRIPTEN_KEEPALIVE double web_slice_clock() {
    if (!song_mode) return double(session().slice.clock);
    const auto& spans = song().slice.spans;
    return spans.empty() ? 0 : double(spans.back().end_clock);
}

EMSCRIPTEN_KEEPALIVE const int16_t* web_slice_audio() { return slice().audio.data(); }
EMSCRIPTEN_KEEPALIVE int web_slice_audio_frames() { return int(slice().audio.size() / 2); }
EMSCRIPTEN_KEEPALIVE int web_slice_span_count() { return int(slice().spans.size()); }
EMSCRIPTEN_KEEPALIVE int web_slice_span_frames(int i) { return span_at(i) ? int(span_at(i)->frames) : 0; }
EMSCRIPTEN_KEEPALIVE int web_slice_span_voices(int i) { return span_at(i) ? int(span_at(i)->voices) : 0; }
EMSCRIPTEN_KEEPALIVE double web_slice_span_end_clock(int i) {
    return span_at(i) ? double(span_at(i)->end_clock) : 0;
}

// The clocks that many card frames span at that many voices, as the PC's
// own timing rounds them, so the page places its frames as the PC did.
EMSCRIPTEN_KEEPALIVE double web_frames_to_clocks(double frames, int voices) {
    return double(pc::gus_frames_to_clocks(int64_t(frames), voices));
}

// The highest note value a cell holds (key off): the song view names 0 to it.
EMSCRIPTEN_KEEPALIVE int web_note_key_off() { return kNoteKeyOff; }

EMSCRIPTEN_KEEPALIVE int web_slice_screen_count() { return int(slice().screens.size()); }
EMSCRIPTEN_KEEPALIVE const uint8_t* web_slice_screen_rgb(int i) {
    return screen_at(i) ? screen_at(i)->rgb.data() : nullptr;
}
EMSCRIPTEN_KEEPALIVE double web_slice_screen_clock(int i) {
    return screen_at(i) ? double(screen_at(i)->clock) : 0;
}

// The show's picture changes so far in this run, as the timeline counts them.
EMSCRIPTEN_KEEPALIVE int web_picture_count() { return song_mode ? 0 : int(session().pictures.change_clocks.size()); }
EMSCRIPTEN_KEEPALIVE double web_picture_clock(int i) {
    const auto& clocks = session().pictures.change_clocks;
    return !song_mode && i >= 0 && size_t(i) < clocks.size() ? double(clocks[size_t(i)]) : 0;
}

// A song's ticks in the slice: where it is and what each channel has.
EMSCRIPTEN_KEEPALIVE int web_slice_point_count() { return song_mode ? int(song().points.size()) : 0; }
EMSCRIPTEN_KEEPALIVE double web_slice_point_clock(int i) { return point_at(i) ? double(point_at(i)->song_clock) : 0; }
EMSCRIPTEN_KEEPALIVE double web_slice_point_tick(int i) { return point_at(i) ? double(point_at(i)->tick) : 0; }
EMSCRIPTEN_KEEPALIVE int web_slice_point_order(int i) { return point_at(i) ? int(point_at(i)->order) : 0; }
EMSCRIPTEN_KEEPALIVE int web_slice_point_row(int i) { return point_at(i) ? int(point_at(i)->row) : 0; }
EMSCRIPTEN_KEEPALIVE int web_slice_point_channels(int i) { return point_at(i) ? int(point_at(i)->channels.size()) : 0; }
// Six fields per channel: note, instrument, volume, panning, frequency word, voice on.
EMSCRIPTEN_KEEPALIVE const int32_t* web_slice_point_channel_fields(int i) {
    static std::vector<int32_t> fields;
    fields.clear();
    if (const web::SongPoint* p = point_at(i)) {
        for (const host::SongChannel& c : p->channels) {
            fields.insert(fields.end(), {c.note, c.instrument, c.volume, c.panning, c.frequency, c.voice_on ? 1 : 0});
        }
    }
    return fields.data();
}

// The card's voices at a tick: their count (-1 when no longer kept), with
// web_voice_fields and web_voice_scopes filled for them.
static std::vector<int32_t> voice_fields;
static std::vector<int8_t> voice_scopes;
EMSCRIPTEN_KEEPALIVE int web_song_voices(double tick) {
    const web::TickVoices* kept = web::song_session_voices(song(), uint64_t(tick));
    if (!kept) return -1;
    voice_fields.clear();
    voice_scopes.clear();
    for (const web::VoiceShot& v : kept->voices) {
        voice_fields.insert(voice_fields.end(), {v.number, v.voice.frequency, v.voice.volume12, v.voice.pan,
                                                 int32_t(v.voice.pos_frac9 >> 9), v.sample});
        voice_scopes.insert(voice_scopes.end(), v.scope, v.scope + web::kScopeFrames);
    }
    return int(kept->voices.size());
}
EMSCRIPTEN_KEEPALIVE const int32_t* web_voice_fields() { return voice_fields.data(); }
EMSCRIPTEN_KEEPALIVE const int8_t* web_voice_scopes() { return voice_scopes.data(); }
EMSCRIPTEN_KEEPALIVE int web_scope_frames() { return web::kScopeFrames; }

// The loaded song's names and patterns.
EMSCRIPTEN_KEEPALIVE const char* web_song_title() { return song().view.title.c_str(); }
EMSCRIPTEN_KEEPALIVE int web_song_channels() { return int(song().view.channels); }
EMSCRIPTEN_KEEPALIVE int web_song_order_count() { return int(song().view.orders.size()); }
EMSCRIPTEN_KEEPALIVE int web_song_order(int i) {
    const auto& orders = song().view.orders;
    return i >= 0 && size_t(i) < orders.size() ? orders[size_t(i)] : 0;
}
EMSCRIPTEN_KEEPALIVE int web_song_pattern_count() { return int(song().view.patterns.size()); }
// Pattern p as the view prints it: rows on lines, cells split by '|'.
EMSCRIPTEN_KEEPALIVE const char* web_song_pattern_text(int p) {
    static std::string text;
    text = p >= 0 ? web::song_view_pattern_text(song().view, uint32_t(p)) : "";
    return text.c_str();
}
EMSCRIPTEN_KEEPALIVE const char* web_note_name(int note) {
    static std::string name;
    name = web::song_view_note_name(uint8_t(note));
    return name.c_str();
}
EMSCRIPTEN_KEEPALIVE int web_song_instrument_count() { return int(song().view.instrument_names.size()); }
EMSCRIPTEN_KEEPALIVE const char* web_song_instrument_name(int i) {
    const auto& names = song().view.instrument_names;
    return i >= 0 && size_t(i) < names.size() ? names[size_t(i)].c_str() : "";
}
EMSCRIPTEN_KEEPALIVE int web_song_sample_count() { return int(song().view.samples.size()); }
EMSCRIPTEN_KEEPALIVE const char* web_song_sample_name(int i) {
    const auto& samples = song().view.samples;
    return i >= 0 && size_t(i) < samples.size() ? samples[size_t(i)].name.c_str() : "";
}
EMSCRIPTEN_KEEPALIVE int web_song_sample_instrument(int i) {
    const auto& samples = song().view.samples;
    return i >= 0 && size_t(i) < samples.size() ? int(samples[size_t(i)].instrument) : 0;
}
EMSCRIPTEN_KEEPALIVE int web_song_sample_index(int i) {
    const auto& samples = song().view.samples;
    return i >= 0 && size_t(i) < samples.size() ? int(samples[size_t(i)].index) : 0;
}

}  // extern "C"
