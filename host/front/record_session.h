// A headless run's outputs, fed by the PC's sinks: the recording (video
// with sound, or sound alone), PNG frames of every screen change, and the
// progress line. Sound covers power-on to exit: silence where the card is
// absent or quiet-by-absence, so the file always has a full audio track.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/front/recorder.h"
#include "machine/pc.h"

namespace front {

struct RecordOptions {
    std::string record_path;   // .mp4, .mkv, .wav or .flac ("-": standard output); empty for none
    std::string frames_dir;    // a PNG per screen change; empty for none
    int video_width = 960;
    int video_height = 720;
    bool card_present = true;  // false: silence timed by the PC's clock
    bool show_progress = true; // on stderr, when it is a terminal
    std::optional<RecordKind> record_kind{};  // else by the path's extension
    RecordTags tags{};
    double gain_db = 0;        // on the recording's sound
};

struct RecordSession;
struct RecordSessionDeleter {
    void operator()(RecordSession* session) const;  // unfinished: leaves no file
};
using RecordSessionPtr = std::unique_ptr<RecordSession, RecordSessionDeleter>;

RecordSessionPtr record_session_open(const RecordOptions& options, std::string& error);

// The run's end, when known, as the progress line's total.
void record_session_set_end(RecordSession& session, pc::Clock end_clock);

// The PC's sinks. After a failure they do nothing; record_session_failed says so.
void record_session_frame(RecordSession& session, const pc::Frame& frame);
void record_session_audio(RecordSession& session, const pc::AudioBlock& block);
bool record_session_failed(const RecordSession& session);
// Sound alone, from a card, and no picture files: the audio sink may then
// run on a thread of its own (pc_mix_audio_beside) beside the frame sink.
bool record_session_sound_only(const RecordSession& session);

// Pads the sound to end_clock, completes and renames the file.
bool record_session_finish(RecordSession& session, pc::Clock end_clock, std::string& error);

// "000012.345678.png": the frame's virtual time in seconds and microseconds.
std::string frame_file_name(pc::Clock clock);

}  // namespace front
