// Tick lines: plain decimal fields separated by single spaces.
#include "host/song/song_ticks.h"

#include <charconv>

namespace host {

namespace {

// Builds the header and the lines of a tick listing, five tick columns first and then six per
// channel. Both builders must keep the same column order, since only position links a number to
// its name.
void field(std::string& out, int64_t value) {
    // A 64-bit value needs at most 20 characters with its sign, so the conversion always fits; it
    // writes no terminator.
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    if (!out.empty()) out += ' ';
    out.append(text, end);
}

}  // namespace

std::string song_ticks_header(uint32_t channels) {
    std::string text = "# tick clock order row tick";
    for (uint32_t c = 0; c < channels; ++c) {
        const std::string n = std::to_string(c);
        text += " note" + n + " instrument" + n + " volume" + n + " panning" + n + " pitch" + n + " frequency" + n;
    }
    return text;
}

std::string song_ticks_line(const SongTick& t) {
    std::string out;
    out.reserve(24 + 28 * t.channels.size());
    field(out, int64_t(t.number));
    field(out, t.song_clock);
    field(out, t.order);
    field(out, t.row);
    field(out, t.tick_in_row);
    for (const SongChannel& c : t.channels) {
        field(out, c.note);
        field(out, c.instrument);
        field(out, c.volume);
        field(out, c.panning);
        field(out, c.pitch);
        field(out, c.frequency);
    }
    return out;
}

}  // namespace host
