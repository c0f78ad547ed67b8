// GF1 voice output, once per player tick: stop the voices that restart,
// wait for their ramps, then program every channel's voice.
#include "hardware/gf1.h"
#include "hardware/gf1_registers.h"
#include "player/player_state.h"

namespace {

// The wait for a ramp runs inside the timer interrupt. Without a limit it
// hangs the machine for good if a card never reports a ramp as finished;
// this bound (600000 port accesses, about half a second,
// far beyond the few milliseconds of the slowest ramp the driver starts)
// gives up on that voice instead.
constexpr uint32_t kRampWaitReads = 300000;

void gf1_stop_restarting(ChannelState& channel, uint8_t voice) {
    if (channel.voice_on == 0 || channel.restart == 0) return;
    gf1_select_voice(voice);
    gf1_write_byte_twice(kRegVoiceControl, static_cast<uint8_t>(channel.voice_mode | kVoiceStopBits));
    gf1_stop_voice();
    channel.restart = 0;
}

void gf1_wait_ramp(uint8_t voice) {
    gf1_select_voice(voice);
    for (uint32_t reads = 0; reads < kRampWaitReads; ++reads) {
        if (gf1_read_byte(kRegRampControl | kRegReadBack) & kRampStopped) return;
    }
}

// The voice keeps the direction it had; the sample's own mode bits set the
// rest, which also clears the stop bits and sets it running.
void gf1_start_voice(const ChannelState& channel) {
    uint32_t position = channel.start_offset + channel.sample_start;
    if (position >= channel.sample_end) position = channel.sample_end - 1;
    gf1_write_address(kRegPositionHigh, position);
    const uint8_t control = gf1_read_byte(kRegVoiceControl | kRegReadBack);
    gf1_write_byte(kRegVoiceControl, static_cast<uint8_t>((control & kVoiceBackwards) | channel.voice_mode));
}

void gf1_program_voice(ChannelState& channel) {
    if (channel.voice_on == 0) {
        gf1_stop_voice();
        return;
    }
    if (channel.set_loop != 0) {
        gf1_write_address(kRegLoopStartHigh, channel.loop_start);
        gf1_write_address(kRegLoopEndHigh, channel.sample_end);
    }
    if (channel.start_offset != kNone32) gf1_start_voice(channel);
    // Stopped: a sample without a loop has played out, or pass 1 stopped the
    // voice and no start followed.
    if (gf1_read_byte(kRegVoiceControl | kRegReadBack) & kVoiceStopped) {
        gf1_stop_voice();
        return;
    }
    gf1_write_byte(kRegPan, channel.gf1_pan);
    gf1_write_word(kRegFrequency, channel.gf1_frequency);
    gf1_ramp_volume(channel.gf1_volume);
}

}  // namespace

void gf1_update_voices() {
    PlayerState& state = *state_anchor;
    if (state.gus_port == 0) return;
    // A header claiming more than 32 channels would run past the channel
    // records otherwise.
    const uint32_t song_channels = state.header.channel_count;  // packed header: read by value
    const uint32_t channels = song_channels < kChannels ? song_channels : kChannels;
    for (uint32_t i = 0; i < channels; ++i) gf1_stop_restarting(state.channels[i], static_cast<uint8_t>(i));
    // Every voice of the song: the ramps of the previous tick's last pass too.
    for (uint32_t i = 0; i < channels; ++i) gf1_wait_ramp(static_cast<uint8_t>(i));
    for (uint32_t i = 0; i < channels; ++i) {
        ChannelState& channel = state.channels[i];
        gf1_select_voice(static_cast<uint8_t>(i));
        gf1_program_voice(channel);
        channel.set_loop = 0;
        channel.start_offset = kNone32;
    }
}
