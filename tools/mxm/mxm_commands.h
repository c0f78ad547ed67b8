// The subcommands of the mxm tool. Each adds itself to the command line and
// hands back what to run when it is chosen.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/song/song_source.h"

constexpr int kExitValid = 0;
constexpr int kExitInvalidModule = 1;
constexpr int kExitUsage = 2;

using MxmRun = std::function<int()>;
// Adds one subcommand to app; when it is chosen, parsing sets run to its action.
using MxmAddCommand = void (*)(CLI::App& app, MxmRun& run);

// info FILE: header, orders, instruments and the check's verdict.
void mxm_add_info(CLI::App& app, MxmRun& run);

// import SONG -o OUT: an XM, S3M, IT or MOD song converted into an MXM module.
void mxm_add_import(CLI::App& app, MxmRun& run);

// render FILE -o OUT: the song through the program's player to WAV or FLAC.
void mxm_add_render(CLI::App& app, MxmRun& run);

// play FILE: the song in real time on the audio device.
void mxm_add_play(CLI::App& app, MxmRun& run);

// The longest run of a song: a song without an end stops here, and
// --seconds asks for at most this much.
constexpr double kMaxSongSeconds = 3600;
// Said when a run stopped at the hour before the passes asked for:
// "SONG: 23 of the 100 passes within an hour; the render stops there".
std::string mxm_hour_message(const std::string& input, uint32_t passes_done, uint32_t passes_asked, const char* verb);

// The largest input file the tools read, as for a song everywhere.
constexpr size_t kMaxInputBytes = host::kMaxSongFileBytes;

// Reads a whole regular file of at most kMaxInputBytes; false with the
// path and the reason in error when it cannot.
bool mxm_read_file(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);

// A song to play: an MXM module as it is, other formats imported in memory.
// On failure error holds one sentence naming the file and the fault.
bool mxm_load_song(const std::string& path, std::vector<uint8_t>& module, std::string& error);
