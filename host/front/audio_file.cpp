// WAV and FLAC through libsndfile.
#include "host/front/audio_file.h"

#include <sndfile.h>

#include <cerrno>

#include "host/common/output_file.h"

namespace front {

// One recording in progress. file is null before opening succeeds and again after finishing; error
// keeps the first failure and blocks later writes; finished tells the close whether the temporary
// is still to be dropped.
struct AudioFile {
    std::string path;
    host::OutputPath output;   // the temporary, renamed over the target when finished
    std::string error;
    SNDFILE* file = nullptr;
    bool finished = false;
};

namespace {

// Returns false so that callers can record a failure and return in one statement.
bool fail(AudioFile& f, const std::string& what) {
    if (f.error.empty()) f.error = what;
    return false;
}

// The reason a call into libsndfile failed, in the project's words: the
// system's, when a write of the file's own failed (a full disk shows as
// the FLAC encoder's "initialization" otherwise), libsndfile's otherwise.
std::string failure(const AudioFile& f, int errno_value, const char* library_reason) {
    if (errno_value != 0) return host::output_error(f.path, errno_value);
    return f.path + ": the encoder stopped (" + library_reason + ")";
}

}  // namespace

// The caller owns the result and gives it back to audio_file_close. On failure the reason goes to
// error, as there is no AudioFile left to ask.
AudioFile* audio_file_open(const std::string& path, bool flac, int rate_hz, int channels, const RecordTags& tags,
                           std::string& error) {
    auto* f = new AudioFile;
    f->path = path;
    if (!host::output_begin(path, f->output, error)) {
        audio_file_close(f);
        return nullptr;
    }
    SF_INFO info{};
    info.samplerate = rate_hz;
    info.channels = channels;
    info.format = (flac ? SF_FORMAT_FLAC : SF_FORMAT_WAV) | SF_FORMAT_PCM_16;
    f->file = sf_open(f->output.write_path.c_str(), SFM_WRITE, &info);
    if (!f->file) {
        // With no handle to ask, a null one makes libsndfile give the reason of the failed open.
        error = path + ": " + sf_strerror(nullptr);
        audio_file_close(f);
        return nullptr;
    }
    // Tags are set before any samples, since FLAC keeps its metadata ahead of the audio. A WAV
    // gets none.
    if (flac) {
        if (!tags.title.empty()) sf_set_string(f->file, SF_STR_TITLE, tags.title.c_str());
        if (!tags.software.empty()) sf_set_string(f->file, SF_STR_SOFTWARE, tags.software.c_str());
    }
    return f;
}

// Closing without a successful finish abandons the output, so this also serves as the cancel path.
void audio_file_close(AudioFile* f) {
    if (!f) return;
    if (f->file) sf_close(f->file);
    if (!f->finished) host::output_abandon(f->output);
    delete f;
}

bool audio_file_write(AudioFile& f, const int16_t* samples, size_t frames) {
    if (!f.error.empty()) return false;
    const sf_count_t n = static_cast<sf_count_t>(frames);
    // Cleared first, so that a nonzero errno afterwards comes from this call and not from an older
    // failure.
    errno = 0;
    if (sf_writef_short(f.file, samples, n) != n) return fail(f, failure(f, errno, sf_strerror(f.file)));
    return true;
}

bool audio_file_finish(AudioFile& f) {
    if (!f.error.empty()) return false;
    errno = 0;
    // Closing writes out what the encoder still holds, so it can fail like a write. errno is saved
    // at once, before another call changes it.
    const int rc = sf_close(f.file);
    const int close_errno = errno;
    // The handle is gone even if the close failed; null keeps audio_file_close from closing it
    // twice.
    f.file = nullptr;
    if (rc != 0) return fail(f, failure(f, close_errno, sf_error_number(rc)));
    std::string error;
    if (!host::output_commit(f.output, error)) return fail(f, error);
    // Set only after the commit, so a failed one still has its temporary abandoned at close.
    f.finished = true;
    return true;
}

const std::string& audio_file_error(const AudioFile& f) { return f.error; }
const std::string& audio_file_temp_path(const AudioFile& f) { return f.output.write_path; }

}  // namespace front

namespace {

// The entries are matched by position and must follow the order of SndfileModule's fields.
const front::SndfileModule kTable = {
    front::audio_file_open,  front::audio_file_close, front::audio_file_write,
    front::audio_file_finish, front::audio_file_error, front::audio_file_temp_path,
};

}  // namespace

// C linkage and default visibility let a loader find this by its plain name; the table is static
// and lives as long as the module stays loaded.
extern "C" __attribute__((visibility("default"))) const front::SndfileModule* slideshow_sndfile_module() { return &kTable; }
