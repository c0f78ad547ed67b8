// Runs the real show on a fresh PC and collects what the show tests check.
#include "tests/show/show_run.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "assets/assets.h"
#include "machine/gus_card.h"
#include "machine/pc_internal.h"
#include "player/player_state.h"
#include "slideshow/slideshow.h"

namespace show_test {

namespace {

constexpr uint64_t kFnvOffset = 1469598103934665603ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;

// Takes the running hash and returns the new one, so calls can be chained over pieces of text. The
// cast to uint8_t matters: a signed char above 0x7F would otherwise be sign-extended and flip the
// upper bits too. The product wraps modulo 2^64.
uint64_t fnv(uint64_t hash, std::string_view bytes) {
    for (char c : bytes) {
        hash = (hash ^ uint8_t(c)) * kFnvPrime;
    }
    return hash;
}

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// The PCX stream decoded the plain way: runs of (code & 0x3F) or single bytes.
std::vector<uint8_t> decode_pixels(const uint8_t* file, size_t size, int pixels) {
    std::vector<uint8_t> out;
    // The PCX header takes the first 128 bytes; the pixel stream follows it directly.
    size_t at = 128;
    while (int(out.size()) < pixels && at < size) {
        uint8_t b = file[at++];
        int count = 1;
        // Both top bits set mark a run: 0xC5 0x20 gives five pixels of colour 0x20. A single pixel
        // of colour 0xC0 or above therefore has to be stored as a run of one, 0xC1 and then the
        // colour.
        if ((b & 0xC0) == 0xC0) {
            count = b & 0x3F;
            b = file[at++];
        }
        for (int i = 0; i < count && int(out.size()) < pixels; ++i) out.push_back(b);
    }
    return out;
}

struct Expected {
    std::vector<uint8_t> index;        // 320 x 200 colour indexes
    std::array<uint8_t, 768> dac6{};   // the palette as the DAC keeps it
    std::vector<uint8_t> rgb;          // 320 x 200 x 3
};

Expected build_expected(int picture) {
    const uint8_t* file = PictureTable[picture];
    const size_t size = picture_sizes[picture];
    // The size is read from the words at 12 and 14, which are the header's resolution fields, not
    // worked out from the window corners at 4 to 11. A picture must carry its width and height
    // there, and its rows must have no padding, since width * height pixels are decoded in one go.
    const int width = le16(file + 12);
    const int height = le16(file + 14);
    const std::vector<uint8_t> pixels = decode_pixels(file, size, width * height);
    const uint8_t* palette = file + size - 768;
    // The DAC keeps 6 bits; the screen shows them scaled to 0..255.
    auto colour = [&](uint8_t index) {
        std::array<uint8_t, 3> c{};
        // The low two bits are lost before scaling, as in the DAC: 200 becomes 50, and 50 * 255 /
        // 63 rounds to 202, not back to 200. 255 becomes 63 and returns to 255.
        for (int i = 0; i < 3; ++i) c[i] = uint8_t(std::lround((palette[3 * index + i] >> 2) * 255.0 / 63.0));
        return c;
    };
    Expected e;
    for (int i = 0; i < 768; ++i) e.dac6[size_t(i)] = uint8_t(palette[i] >> 2);
    e.index.resize(320 * 200);
    e.rgb.resize(pc::kScreenRgbBytes);
    // Centres the picture: 300 x 180 would start at column 10, row 10. An odd remainder puts the
    // extra column or row at the right or bottom.
    const int left = (320 - width) / 2;
    const int top = (200 - height) / 2;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            // The border is colour index 0 and so takes on the picture's own palette entry 0,
            // which need not be black.
            uint8_t index = 0;
            if (x >= left && x < left + width && y >= top && y < top + height) {
                index = pixels.at(size_t((y - top) * width + (x - left)));
            }
            e.index[size_t(y * 320 + x)] = index;
            const std::array<uint8_t, 3> c = colour(index);
            std::memcpy(&e.rgb[size_t(3 * (y * 320 + x))], c.data(), 3);
        }
    }
    return e;
}

// Built on the first call and kept for the rest of the program, because frame() asks for it at
// every retrace.
const std::vector<Expected>& all_expected() {
    static const std::vector<Expected> pictures = [] {
        std::vector<Expected> v;
        for (int k = 0; k < kPictures; ++k) v.push_back(build_expected(k));
        return v;
    }();
    return pictures;
}

bool uniform(const uint8_t* screen) {
    for (int i = 1; i < 320 * 200; ++i) {
        if (screen[i] != screen[0]) return false;
    }
    return true;
}

// Reads the trace as it comes: hash, hook and unhook, tick interrupts and
// the PIT programming that follows each.
struct TraceReader {
    ShowRun& run;
    pc::Pc& machine;
    bool snapshots;
    // 0 before the player takes vector 8, 1 while the show plays, 2 once the vector is given back.
    // Tick interrupts count only at 1.
    int hooks_seen = 0;
    // In both counters -1 means not counting; 0 arms them and the third PIT write disarms them
    // again.
    int pit_bytes_after_hook = -1;   // counts the PIT writes after the hook
    int pit_bytes_after_irq = -1;    // counts them after a tick interrupt
    std::string last_line;
    int current = -1;                // the picture last seen on a frame
    std::vector<uint8_t> rgb = std::vector<uint8_t>(pc::kScreenRgbBytes);

    // The screen at a retrace: video memory and DAC against each picture's
    // indexes and palette; a picture's first frame also through the DAC as RGB.
    void frame(pc::Clock clock) {
        const std::vector<Expected>& expected = all_expected();
        FrameInfo info;
        info.clock = clock;
        info.text_mode = machine.vga.text_mode;
        const uint8_t* screen = machine.mem.low.get() + pc::kVideoMemoryAddress;
        const uint8_t* dac = &machine.vga.dac[0][0];
        std::memcpy(info.first_pixel.data(), machine.vga.dac[screen[0]], 3);
        if (state_anchor) {
            info.row = uint8_t(state_anchor->row);
            info.order = uint8_t(state_anchor->order);
        }
        // Tries only the picture last seen and the one after it, which keeps the comparison cheap
        // and demands the right order: if a picture never appeared, the later ones would all stay
        // kOtherFrame.
        for (int k = std::max(current, 0); !info.text_mode && k <= current + 1 && k < kPictures; ++k) {
            const Expected& e = expected[size_t(k)];
            // Pixels and palette must both match, so a picture shown through the palette of its
            // predecessor does not count as that picture.
            if (std::memcmp(screen, e.index.data(), e.index.size()) == 0 && std::memcmp(dac, e.dac6.data(), 768) == 0) {
                if (k != current) {
                    pc::pc_screen_rgb(machine, rgb.data());
                    info.rgb_matches = rgb == e.rgb;
                }
                info.label = current = k;
                break;
            }
        }
        // Comes after the search, so a picture match always wins over the uniform label. Text mode
        // frames keep kOtherFrame.
        if (info.label == kOtherFrame && !info.text_mode && uniform(screen)) info.label = kUniformFrame;
        run.frames.push_back(info);
    }

    // Needs state_anchor to be set; line() calls this only for tick interrupts between hook and
    // unhook.
    void snapshot(pc::Clock clock) {
        TickSnap s;
        s.irq_clock = clock;
        const PlayerState& st = *state_anchor;
        s.active_voices = st.active_voices;
        for (int c = 0; c < kWatchedChannels; ++c) {
            const ChannelState& ch = st.channels[c];
            s.channels[size_t(c)] = {ch.gf1_volume, ch.gf1_pan, ch.gf1_frequency, ch.fade_volume,
                                     ch.key_on, ch.instrument, ch.volume};
            // Without a card the voices keep their zeros, while the channel values are still
            // recorded.
            if (machine.slot.card) {
                const pc::GusVoice& v = machine.slot.card->voices[size_t(c)];
                s.voices[size_t(c)] = {v.frequency, v.pan, v.volume12, v.ramp_start, v.ramp_end, v.control};
            }
        }
        run.ticks.push_back(s);
    }

    void line(std::string_view text) {
        // The newline is hashed as well, so the same characters split into lines differently give
        // another hash.
        run.trace_hash = fnv(fnv(run.trace_hash, text), "\n");
        ++run.trace_lines;
        const size_t sp = text.find(' ');
        pc::Clock clock = 0;
        std::from_chars(text.data(), text.data() + sp, clock);
        const std::string_view rest = text.substr(sp + 1);
        // Only an exit line may stand last.
        if (rest.substr(0, 5) == "exit ") {
            last_line.assign(text);
        } else if (!last_line.empty()) {
            // Any line after an exit line wipes it, so last_line is non-empty at the end only if
            // the exit was the very last thing traced.
            last_line.clear();
        }
        // DOS function 25h with AL = 08 sets interrupt vector 8. The first such call installs the
        // player's handler, the second puts the old one back.
        if (rest == "int 21 00002508") {
            ++hooks_seen;
            if (hooks_seen == 1) {
                run.hook_clock = clock;
                pit_bytes_after_hook = 0;
            } else if (hooks_seen == 2) {
                run.unhook_clock = clock;
            }
        } else if (rest.substr(0, 10) == "out8 0043 " || rest.substr(0, 10) == "out8 0040 ") {
            // Keeps a sliding window of the last three bytes, oldest first, so that after the run
            // it holds the final control, low and high byte. The value starts at column 10 of the
            // line, in hex.
            run.last_pit_bytes[0] = run.last_pit_bytes[1];
            run.last_pit_bytes[1] = run.last_pit_bytes[2];
            std::from_chars(rest.data() + 10, rest.data() + rest.size(), run.last_pit_bytes[2], 16);
            // Programming the timer takes three writes: control to port 43, then low and high byte
            // to port 40. The clock of the third is kept, since the new period starts with the
            // high byte.
            if (pit_bytes_after_hook >= 0 && ++pit_bytes_after_hook == 3) {
                run.hook_pit_high_clock = clock;
                pit_bytes_after_hook = -1;
            }
            if (pit_bytes_after_irq >= 0 && ++pit_bytes_after_irq == 3) {
                run.isr_pit_high.push_back(clock);
                pit_bytes_after_irq = -1;
            }
        } else if (rest.substr(0, 6) == "frame ") {
            frame(clock);
        } else if (rest == "irq 0" && hooks_seen == 1) {
            run.tick_irqs.push_back(clock);
            // Arms the counter for the reprogramming done by this tick's handler, so
            // isr_pit_high[i] belongs to tick_irqs[i] as long as each tick writes its three bytes.
            pit_bytes_after_irq = 0;
            if (snapshots) snapshot(clock);
        }
    }
};

}  // namespace

std::vector<uint32_t> pattern_start_calls() {
    // Four ticks a row: 64-row patterns take 256 calls, pattern 2 takes 64.
    const uint32_t rows[20] = {64, 64, 64, 64, 64, 16, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 16, 64};
    std::vector<uint32_t> calls;
    // Calls count from 1, so order 1 starts at 257. Order 5 starts at 1281 and has only 16 rows,
    // which puts order 6 at 1345; order 19 ends up at 4481.
    uint32_t call = 1;
    for (uint32_t r : rows) {
        calls.push_back(call);
        call += 4 * r;
    }
    return calls;
}

std::array<uint8_t, 3> expected_colour0(int picture) {
    const Expected& e = all_expected()[size_t(picture)];
    return {e.dac6[0], e.dac6[1], e.dac6[2]};
}

pc::Config setup_config(Setup setup) {
    pc::Config config;
    // The card stays in the machine here and only the variable is gone; no_card is the reverse,
    // with the variable set and nothing at the port.
    if (setup == Setup::no_setting) pc::config_remove_environment(config, "ULTRASND");
    if (setup == Setup::no_card) config.gus_port.reset();
    return config;
}

const ShowRun& shared_run(Setup setup) {
    // Indexed by the value of Setup, so the array must grow with that enum. The returned reference
    // stays valid until the program ends.
    static std::unique_ptr<ShowRun> runs[3];
    std::unique_ptr<ShowRun>& slot = runs[int(setup)];
    if (!slot) {
        RunOptions options;
        options.config = setup_config(setup);
        options.audio = true;
        options.snapshots = true;
        slot = std::make_unique<ShowRun>(run_show(options));
    }
    return *slot;
}

ShowRun run_show(const RunOptions& options) {
    ShowRun run;
    run.trace_hash = kFnvOffset;
    auto machine = pc::pc_create(options.config);
    // Copied before the run, because the show overwrites this entry.
    const FarPointer vector8_at_power_on = machine->vectors.vectors[8];
    // Filled by position up to last_line, so the first seven fields of TraceReader must keep their
    // order; current and rgb use their defaults.
    TraceReader reader{run, *machine, options.snapshots, 0, -1, -1, {}};
    pc::pc_attach_trace(*machine, [&reader](std::string_view text) { reader.line(text); });
    if (options.audio) {
        pc::pc_attach_audio_sink(*machine, [&run](const pc::AudioBlock& block) {
            // A block holds two samples per frame, left and right, hence 2 * frames.
            run.audio.insert(run.audio.end(), block.samples, block.samples + 2 * block.frames);
            run.audio_end_clock = block.end_clock;
        });
    }
    run.result = pc::pc_run(*machine, slideshow_main);
    // The leading space is the one after the clock, so "exit 10" or any other code does not match.
    run.exit_line_last = reader.last_line.ends_with(" exit 0");
    run.pit_period_at_exit = machine->pit.period_clocks;
    run.vector8_restored = pc::far_equal(machine->vectors.vectors[8], vector8_at_power_on);
    run.text_mode_at_exit = pc::pc_text_mode(*machine);
    return run;
}

}  // namespace show_test
