// Dispatch of a recording: WAV in the core, FLAC to the sndfile module,
// video to the media module.
#include "host/front/record_output.h"

#include "host/common/module_loader.h"
#include "host/front/audio_file.h"
#include "host/front/media_module.h"
#include "host/front/wav_file.h"

namespace front {

// Routes a recording to one of three writers: the media module's recorder, the built-in WAV writer
// or the sndfile module. A successful record_output_open sets exactly one of recorder, wav and
// file, and the other calls pick their target by testing recorder first, then wav, and taking file
// for what remains. A further writer therefore needs its branch in each of them and in the
// deleter. Frames of sound alone are counted here, while the video recorder keeps its own count.
struct RecordOutput {
    const MediaModule* media = nullptr;     // video kinds
    Recorder* recorder = nullptr;
    WavFile* wav = nullptr;                 // sound alone
    const SndfileModule* sound = nullptr;
    AudioFile* file = nullptr;
    int channels = 2;
    int64_t audio_frames = 0;
};

// Also runs on half-built objects when opening fails, so any handle may still be null. A set
// recorder or file implies that its module table is set, because the table is loaded first.
void RecordOutputDeleter::operator()(RecordOutput* o) const {
    if (!o) return;
    if (o->recorder) o->media->recorder_close(o->recorder);
    if (o->file) o->sound->close(o->file);
    wav_file_close(o->wav);
    delete o;
}

namespace {

const SndfileModule* sndfile_module(std::string& error) {
    return host::module_table<SndfileModule>(kSndfileModuleFile, kSndfileModuleEntry, error);
}

}  // namespace

RecordOutputPtr record_output_open(const RecorderSettings& settings, std::string& error) {
    const std::optional<RecordKind> kind = record_settings_kind(settings);
    if (!kind) {
        error = settings.path + ": unknown file type (use .mp4, .mkv, .wav or .flac)";
        return nullptr;
    }
    RecordOutputPtr o(new RecordOutput);
    o->channels = settings.audio_channels;
    if (record_kind_has_video(*kind)) {
        o->media = media_module(error);
        if (!o->media) return nullptr;
        o->recorder = o->media->recorder_open(settings, error);
        // On failure o stays here and its deleter cleans up, while error keeps the module's
        // reason.
        return o->recorder ? std::move(o) : nullptr;
    }
    // Tested after the video branch, so this limit covers only sound files, and before any module
    // is loaded or file opened for them.
    if (settings.audio_channels != 1 && settings.audio_channels != 2) {
        error = settings.path + ": sound is mono or stereo";
        return nullptr;
    }
    if (*kind == RecordKind::audio_wav) {
        o->wav = wav_file_open(settings.path, settings.audio_rate_hz, settings.audio_channels, error);
        return o->wav ? std::move(o) : nullptr;
    }
    o->sound = sndfile_module(error);
    if (!o->sound) return nullptr;
    o->file = o->sound->open(settings.path, true, settings.audio_rate_hz, settings.audio_channels, settings.tags, error);
    return o->file ? std::move(o) : nullptr;
}

bool record_output_write_video(RecordOutput& o, const uint8_t* rgb, int64_t retrace_index, bool keyframe) {
    // Sound alone has no picture to write, so the result only tells whether an earlier error
    // stands.
    return o.recorder ? o.media->recorder_write_video(*o.recorder, rgb, retrace_index, keyframe)
                      : record_output_error(o).empty();
}

bool record_output_repeat_video(RecordOutput& o, int64_t retrace_index) {
    return o.recorder ? o.media->recorder_repeat_video(*o.recorder, retrace_index) : record_output_error(o).empty();
}

// Gives -1 when there is no video stream.
int64_t record_output_last_video_retrace(const RecordOutput& o) {
    return o.recorder ? o.media->recorder_last_video_retrace(*o.recorder) : -1;
}

bool record_output_write_audio(RecordOutput& o, const int16_t* samples, size_t frames) {
    if (o.recorder) return o.media->recorder_write_audio(*o.recorder, samples, frames);
    if (!(o.wav ? wav_file_write(*o.wav, samples, frames) : o.sound->write(*o.file, samples, frames))) return false;
    // Counted only after a successful write. The session pads silence by the difference between
    // the frames due and this count, so counting failed blocks would shorten the padding.
    o.audio_frames += static_cast<int64_t>(frames);
    return true;
}

int64_t record_output_audio_frames(const RecordOutput& o) {
    return o.recorder ? o.media->recorder_audio_frames(*o.recorder) : o.audio_frames;
}

bool record_output_finish(RecordOutput& o) {
    if (o.recorder) return o.media->recorder_finish(*o.recorder);
    return o.wav ? wav_file_finish(*o.wav) : o.sound->finish(*o.file);
}

// The last branch dereferences file unchecked, so this needs an object from a successful open.
const std::string& record_output_error(const RecordOutput& o) {
    if (o.recorder) return o.media->recorder_error(*o.recorder);
    return o.wav ? wav_file_error(*o.wav) : o.sound->error(*o.file);
}

const std::string& record_output_temp_path(const RecordOutput& o) {
    if (o.recorder) return o.media->recorder_temp_path(*o.recorder);
    return o.wav ? wav_file_temp_path(*o.wav) : o.sound->temp_path(*o.file);
}

}  // namespace front
