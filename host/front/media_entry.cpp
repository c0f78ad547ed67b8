// The media module's one exported symbol: its table of entry points.
#include "host/front/media_module.h"
#include "host/front/rate_converter.h"

namespace {

// Gathers the recorder, rate converter, live session and audio device functions into one constant
// table, which the exported function at the bottom hands out. The entries are plain function
// pointers, so opening calls that return owning pointers are wrapped to release them, and the
// closing entries run the matching deleters. Initialisers are positional: their order must follow
// MediaModule's fields, and a swap of two with one signature, such as the recorder's error and
// temp path, still compiles.
const front::MediaModule kTable = {
    [](const front::RecorderSettings& settings, std::string& error) {
        // Ownership passes to the caller here, who must give the pointer back through
        // recorder_close.
        return front::recorder_open(settings, error).release();
    },
    [](front::Recorder* r) { front::RecorderDeleter{}(r); },
    front::recorder_write_video,
    front::recorder_repeat_video,
    front::recorder_last_video_retrace,
    front::recorder_write_audio,
    front::recorder_audio_frames,
    front::recorder_finish,
    front::recorder_error,
    front::recorder_temp_path,
    front::converter_open,
    front::converter_close,
    front::converter_push,
    [](const front::LiveOptions& options, std::string& error) {
        return front::live_session_open(options, error).release();
    },
    [](front::LiveSession* s) { front::LiveSessionDeleter{}(s); },
    front::live_session_silent,
    front::live_session_audio_error,
    front::live_session_attach,
    front::live_session_quit,
    front::live_session_error,
    front::live_session_drain,
    front::live_session_seek_pending,
    [](int wanted_rate_hz, std::string& error) { return front::audio_open(wanted_rate_hz, error).release(); },
    [](front::AudioDevice* d) { front::AudioDeviceDeleter{}(d); },
    front::audio_rate_hz,
    front::audio_queue,
    front::audio_pause,
    front::audio_queued_frames,
};

}  // namespace

// C linkage keeps the name unmangled, so it matches the kMediaModuleEntry string.
extern "C" __attribute__((visibility("default"))) const front::MediaModule* slideshow_media_module() { return &kTable; }
