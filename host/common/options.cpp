// Command-line parsing for the slideshow executable.
#include "host/common/options.h"

#include <CLI/CLI.hpp>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "host/common/asked_alone.h"
#include "host/common/output_guard.h"
#include "host/common/usage_words.h"
#include "host/common/version.h"

namespace host {

namespace {

// Turns the command line into Options, then into settings for the software PC. build registers the
// options, keeping port, size, seconds and gain as text that a check function vets during the
// parse; options_parse converts those texts afterwards and relies on their checked form. It
// returns an exit code when the process should end and -1 when the show should run. After a -1,
// options_check_outputs compares the output paths with the input and with their file types, while
// options_config and options_limit_clocks produce the configuration and the clock limit.
constexpr int kUsageExitCode = 2;

// What a message may quote of a bad value: enough to recognise it.
std::string quoted(const std::string& text) {
    // A value of 40 characters is quoted whole; one of 41 becomes its first 40 and three dots.
    constexpr size_t kQuoteChars = 40;
    return "'" + (text.size() <= kQuoteChars ? text : text.substr(0, kQuoteChars) + "...") + "'";
}

// An empty result means accepted, here and in the other check functions. The first '=' ends the
// name, so A=B=C is A with the value B=C, and A= is valid with an empty value; =B has no name and
// is refused.
std::string check_env(const std::string& entry) {
    size_t eq = entry.find('=');
    if (eq == std::string::npos || eq == 0) return "expected NAME=VALUE, got '" + entry + "'";
    return {};
}

std::string check_hex_port(const std::string& text) {
    // Four hex digits cannot exceed FFFF, so the later cast to uint16_t loses nothing. A 0x prefix
    // is refused, as x is not a digit.
    if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return "expected a hexadecimal port from 0 to FFFF such as 240, got " + quoted(text);
    return {};
}

std::string check_seconds(const std::string& text) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // strtod stops at the first character it cannot use, so 12s leaves end on the s and is
    // refused, while 1e3 passes as 1000. isfinite is needed for nan, which both range comparisons
    // would let through.
    if (text.empty() || *end != '\0' || !std::isfinite(value) || value <= 0 || value > kMaxLimitSeconds) {
        return "expected seconds above 0 and at most 1000000, got " + quoted(text);
    }
    return {};
}

// The recording kinds, by extension in any case.
constexpr const char* kRecordExtensions[] = {".mp4", ".mkv", ".wav", ".flac"};

// ext must be lower case, since only the path's characters are folded: SHOW.MP4 matches .mp4. The
// path must be longer than ext, so .wav alone does not match.
bool has_extension(const std::string& path, const std::string& ext) {
    if (path.size() <= ext.size()) return false;
    for (size_t i = 0; i < ext.size(); ++i) {
        // tolower is undefined for negative values other than EOF, which a plain char may hold for
        // non-ASCII bytes; hence the cast.
        if (std::tolower(static_cast<unsigned char>(path[path.size() - ext.size() + i])) != ext[i]) return false;
    }
    return true;
}

// Called by options_parse after the parse instead of being attached to --record: a name such as -
// is acceptable when --format gives the kind, and that is known only once the whole line is read.
std::string check_record(const std::string& path) {
    for (const char* ext : kRecordExtensions) {
        if (has_extension(path, ext)) return {};
    }
    return "unknown file type " + quoted(path) + ": use .mp4, .mkv, .wav or .flac, or name the kind with --format";
}

std::string check_format(const std::string& kind) {
    for (const char* ext : kRecordExtensions) {
        // ext + 1 skips the dot. The match is exact, so MP4 is refused here although .MP4 is
        // accepted as an extension.
        if (kind == ext + 1) return {};
    }
    return "expected mp4, mkv, wav or flac, got " + quoted(kind);
}

// Louder or softer by at most this much: beyond it the sound is all clipping or all silence.
constexpr double kMaxGainDb = 60;

std::string check_gain(const std::string& text) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // Empty text needs its own test: strtod returns 0 with end on the terminator, which would
    // otherwise pass as 0 dB.
    if (text.empty() || *end != '\0' || !std::isfinite(value) || std::fabs(value) > kMaxGainDb) {
        return "expected decibels from -60 to 60, got " + quoted(text);
    }
    return {};
}

std::string check_size(const std::string& text) {
    int w = 0, h = 0;
    char x = 0, extra = 0;
    // The fourth conversion catches trailing text: 960x720 fills three fields and passes, 960x720p
    // fills four and is refused.
    if (std::sscanf(text.c_str(), "%d%c%d%c", &w, &x, &h, &extra) != 3 || (x != 'x' && x != 'X') || w < 16 ||
        h < 16 || w > 7680 || h > 4320 || w % 2 || h % 2) {
        return "expected an even WIDTHxHEIGHT from 16x16 to 7680x4320 such as 960x720, got " + quoted(text);
    }
    return {};
}

// CLI11 validators without a name, so that the help shows only the type.
CLI::Validator check(std::string (*function)(const std::string&)) {
    // CLI11 lets a validator rewrite the text it gets; the checks take it as const, so the
    // option's value stays as typed.
    return CLI::Validator([function](std::string& text) { return function(text); }, "");
}

constexpr const char* kHelpFooter = R"(With no options the show plays in a window with sound, in real time. Keys:
Space pauses and resumes, Left and Right seek 5 s back and forward (by
replaying the PC from power-on), F11 or Alt+Enter toggles fullscreen, q,
Escape or closing the window ends it. Without a display it records the show to
slideshow.mp4 in the working directory instead; with --trace or
--screenshot alone it then runs headless. Without an audio device the
pictures play silently, timed by the host's clock.

The DOS environment starts as ULTRASND=240,3,3,7,7 (the card at port 240).
--gus-port moves it to the card's port. A host ULTRASND variable or an
--env ULTRASND=... replaces it; an empty one removes it, and the show plays
in silence with the same timing.

Exit codes: 0 the show ended (the program always exits with 0), 1 an output
could not be written or the --module file was refused, 2 a usage error,
124 the --max-seconds limit was reached, 125 the program faulted, 128+N
ended by signal N (130 for Ctrl+C).)";

// An option that is not given leaves its text empty, which options_parse takes as keeping the
// default. CLI11 holds references to the strings and to options, so they must outlive the parse.
void build(CLI::App& app, Options& options, std::string& port_text, std::string& size_text,
           std::string& seconds_text, std::string& gain_text) {
    app.footer(kHelpFooter);
    app.set_version_flag("--version", std::string("slideshow ") + slideshow_version());
    CLI::Option* headless = app.add_flag("--headless", options.headless,
                                         "Run without window or audio, as fast as possible");
    app.add_option("--trace", options.trace_path, "Write the trace of port accesses, interrupts and frames to FILE")
        ->type_name("FILE");
    app.add_option("--screenshot", options.screenshot_path, "Write the screen at the end of the run to FILE.png")
        ->type_name("FILE.png");
    app.add_option("--max-seconds", seconds_text,
                   "Stop after N seconds of virtual time, up to 1000000 (exit code 124)")
        ->check(check(check_seconds))->type_name("N");
    app.add_option("--gus-port", port_text,
                   "The card's base port in hexadecimal (default 240); the default ULTRASND moves with it")
        ->check(check(check_hex_port))->type_name("HEX");
    app.add_flag("--no-gus", options.no_gus, "Leave the card slot empty");
    // An option bound to a list would go on taking the words after it as values;
    // allow_extra_args(false) gives each --env exactly one.
    app.add_option("--env", options.environment, "A DOS environment string NAME=VALUE (repeatable)")
        ->check(check(check_env))->allow_extra_args(false)->type_name("NAME=VALUE");
    app.add_option("--dpmi-memory", options.dpmi_memory_bytes, "Bytes of DPMI extended memory (default 16777216)")
        ->check(host::usage_number(0, 4294967295.0, true))->type_name("BYTES");
    // Kept for the options that refer to it: --format and --gain without --record are usage
    // errors.
    CLI::Option* record = app.add_option("--record", options.record_path,
                   "Record the show headless, as fast as possible: .mp4 (H.264, AAC), .mkv (lossless, FLAC), "
                   ".wav or .flac (sound only); - for standard output, with --format")
        ->type_name("FILE");
    app.add_option("--format", options.record_format,
                   "The recording's kind whatever its file's name: mp4, mkv, wav or flac (for -, a device or a FIFO)")
        ->check(check(check_format))->type_name("KIND")->needs(record);
    app.add_option("--gain", gain_text, "Make the recording's sound louder or softer by DB decibels (default 0)")
        ->check(check(check_gain))->type_name("DB")->needs(record);
    CLI::Option* frames = app.add_option("--frames", options.frames_dir,
                                         "Write a PNG into DIR each time the screen changes, headless")
        ->type_name("DIR");
    CLI::Option* timeline = app.add_option("--timeline", options.timeline_path,
                   "Draw the show's waveform with its picture changes into FILE.png, headless")
        ->type_name("FILE.png");
    // The four excluded options run without a window, so there would be nothing to save; CLI11
    // refuses the pair in either order.
    app.add_option("--window-shot", options.window_shot_path,
                   "Save the window's contents to FILE.png once the first picture is up (window only)")
        ->type_name("FILE.png")
        ->excludes(headless)->excludes(record)->excludes(frames)->excludes(timeline);
    app.add_option("--size", size_text,
                   "Size of the window and of recorded video, even, 16x16 to 7680x4320 (default 960x720, 4:3)")
        ->check(check(check_size))->type_name("WxH");
    app.add_option("--module", options.module_path,
                   "Play another song in place of the embedded one: an MXM module, or an XM, S3M, IT or MOD song "
                   "imported in memory (checked before the show starts)")
        ->type_name("FILE");
}

// rfind from position 0 can match only at the start, which makes this a prefix test; the '=' keeps
// longer names such as ULTRASNDX out.
bool sets_ultrasnd(const std::string& entry) { return entry.rfind("ULTRASND=", 0) == 0; }

// The default ULTRASND with its port field replaced by the card's port.
void move_default_ultrasnd(pc::Config& config, const Options& options) {
    // An --env ULTRASND, even an empty one, is the user's own setting and stops the move.
    for (const std::string& entry : options.environment) {
        if (sets_ultrasnd(entry)) return;
    }
    // The default comes from a fresh Config, which the range-for keeps alive through its reference
    // to the member.
    for (const std::string& entry : pc::Config{}.environment) {
        if (!sets_ultrasnd(entry)) continue;
        const std::string value = entry.substr(entry.find('=') + 1);
        char port[8];
        std::snprintf(port, sizeof port, "%X", options.gus_port);
        const size_t rest = value.find(',');
        // With port 260 the default 240,3,3,7,7 becomes 260,3,3,7,7: the text from the first comma
        // on is kept. A value without a comma becomes the port alone.
        pc::config_set_environment(config, "ULTRASND", port + (rest == std::string::npos ? "" : value.substr(rest)));
    }
}

}  // namespace

int options_parse(int argc, const char* const* argv, Options& options) {
    // The same words as the parser's answer, without building it.
    if (version_asked_alone(argc, argv)) {
        std::printf("slideshow %s\n", slideshow_version());
        return 0;
    }
    CLI::App app{"The picture show with music, on a software PC", "slideshow"};
    std::string port_text, size_text, seconds_text, gain_text;
    build(app, options, port_text, size_text, seconds_text, gain_text);
    // The help text is made from the registered options, so this has to follow build; it still
    // avoids the exception that the parser raises for help.
    if (help_asked_alone(argc, argv)) {
        std::cout << app.help();
        return 0;
    }
    // CLI11 reports help and version as exceptions derived from ParseError. Their handlers must
    // come first, or both would end as usage errors with code 2.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << "slideshow: " << usage_words(app, e) << "\n";
        return kUsageExitCode;
    }
    if (!port_text.empty()) {
        options.gus_port = static_cast<uint16_t>(std::stoul(port_text, nullptr, 16));
        // Recorded apart from the number, so that typing the default port still counts as given in
        // options_config.
        options.gus_port_given = true;
    }
    // %*c skips the x without storing it, so 960x720 gives width 960 and height 720.
    if (!size_text.empty()) std::sscanf(size_text.c_str(), "%d%*c%d", &options.width, &options.height);
    if (!seconds_text.empty()) options.max_seconds = std::strtod(seconds_text.c_str(), nullptr);
    if (!gain_text.empty()) options.gain_db = std::strtod(gain_text.c_str(), nullptr);
    // The file's name tells its kind unless --format does.
    if (!options.record_path.empty() && options.record_format.empty()) {
        if (const std::string why = check_record(options.record_path); !why.empty()) {
            std::cerr << "slideshow: --record: " << why << "\n";
            return kUsageExitCode;
        }
    }
    return -1;
}

// Returns the first complaint, or an empty string when there is none. Overwriting the input is
// tested for the listed outputs before any extension, so a path with both problems is reported as
// the overwrite.
std::string options_check_outputs(const Options& options) {
    std::vector<std::string> inputs;
    if (!options.module_path.empty()) inputs.push_back(options.module_path);
    for (const std::string* output : {&options.record_path, &options.screenshot_path, &options.timeline_path,
                                      &options.window_shot_path, &options.trace_path}) {
        if (std::string why = output_over_input(*output, inputs); !why.empty()) return why;
    }
    // The recording is left out, since --format allows it any name.
    for (const std::string* png : {&options.screenshot_path, &options.timeline_path, &options.window_shot_path}) {
        if (std::string why = output_extension_mismatch(*png, "PNG"); !why.empty()) return why;
    }
    return output_extension_mismatch(options.trace_path, "text");
}

pc::Config options_config(const Options& options, const char* host_ultrasnd) {
    pc::Config config;
    // The host's variable goes in before the --env entries, so that an --env ULTRASND replaces it.
    pc::config_apply_host_ultrasnd(config, host_ultrasnd);
    for (const std::string& entry : options.environment) {
        size_t eq = entry.find('=');
        // check_env has ensured an '=' in each parsed entry. Without one, eq + 1 would wrap to 0
        // and the whole entry would become its own value.
        pc::config_set_environment(config, std::string_view(entry).substr(0, eq), std::string_view(entry).substr(eq + 1));
    }
    // A host variable counts as set even when empty, since only nullptr means absent; the port is
    // then not moved into it.
    if (options.gus_port_given && !options.no_gus && host_ultrasnd == nullptr) move_default_ultrasnd(config, options);
    // --no-gus wins over a port given with --gus-port.
    config.gus_port = options.no_gus ? std::nullopt : std::optional<uint16_t>(options.gus_port);
    if (options.dpmi_memory_bytes) config.dpmi_memory_bytes = *options.dpmi_memory_bytes;
    return config;
}

std::optional<pc::Clock> options_limit_clocks(const Options& options) {
    if (!options.max_seconds) return std::nullopt;
    // The cast applies to the seconds first, so the multiplication and division both run in long
    // double and no fraction is lost before floor. At the limit of 1000000 seconds the PIT's
    // roughly 1.19 MHz gives about 1.19e12 clocks, more than 32 bits hold.
    long double clocks = static_cast<long double>(*options.max_seconds) * pc::kPitHzNumerator / pc::kPitHzDenominator;
    return static_cast<pc::Clock>(std::floor(clocks));
}

}  // namespace host
