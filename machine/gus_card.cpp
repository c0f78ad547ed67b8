// The GF1 card in the PC's slot: port decode and the card's lifetime.
#include "machine/gus_card.h"

#include "machine/gus_mix_beside.h"

namespace pc {

namespace {

constexpr uint8_t kVoiceSelectMask = 0x1F;
constexpr uint8_t kNoPort = 0xFF;  // what an offset without a port reads

void gus_commit_data(GusCard& card, uint8_t high_byte, Clock now) {
    const uint8_t reg = card.register_select;
    const uint16_t value = gus_register_is_16bit(reg)
                               ? static_cast<uint16_t>((high_byte << 8) | card.data_low_latch)
                               : high_byte;
    gus_write_register(card, reg, value, now);
}

// Where a voice heard may read this byte, every frame before it is
// rendered first. Uploads go to bytes no voice reads. Out of line, so that
// the port writes that call it keep no registers.
[[gnu::noinline]] void gus_write_dram(GusCard& card, uint8_t value) {
    if (gus_backlog_hears_dram(card, card.dram_address)) {
        gus_render_due(card);
        if (card.beside) gus_beside_drain(*card.beside);
        card.still_valid = false;
    }
    card.dram[card.dram_address] = value;
    ++card.dram_writes;
}

void gus_write_mix_control(GusCard& card, uint8_t value) {
    gus_render_due(card);
    card.mix_control = value;
}

}  // namespace

// The state the boot-time initialisation leaves: the voices' defaults in
// GusVoice are stopped, volume 0, ramp stopped.
GusCard* gus_create(Clock now) {
    GusCard* card = new GusCard{};
    card->backlog_mix.assign(2 * static_cast<size_t>(kGusBacklogFrames), 0);
    card->controls_steady.fill(-1);
    card->last_due_clock = now;
    gus_rebase(*card, now);
    return card;
}

void gus_destroy(GusCard* card) {
    if (card) gus_beside_stop(card->beside);
    delete card;
}

namespace {

// The register data ports and the rest, out of line: a delay loop's DRAM
// reads, the commonest, then keep no registers.
[[gnu::noinline]] uint8_t gus_in8_other(GusCard& card, uint16_t offset) {
    const uint8_t reg = card.register_select;
    switch (offset) {
    case kGusPortVoiceSelect: return card.voice_select;
    case kGusPortRegisterSelect: return reg;
    case kGusPortDataLow:
        // 8-bit registers answer only at the high data port.
        return gus_register_is_16bit(reg) ? static_cast<uint8_t>(gus_read_register(card, reg)) : kNoPort;
    case kGusPortDataHigh: {
        const uint16_t value = gus_read_register(card, reg);
        return static_cast<uint8_t>(gus_register_is_16bit(reg) ? value >> 8 : value);
    }
    default: return kNoPort;
    }
}

uint8_t gus_in8_now(GusCard& card, uint16_t offset) {
    if (offset == kGusPortDram) return card.dram[card.dram_address];
    return gus_in8_other(card, offset);
}

[[gnu::noinline]] uint8_t gus_in8_due(GusCard& card, uint16_t offset, Clock now) {
    gus_catch_up(card, now);
    return gus_in8_now(card, offset);
}

}  // namespace

uint8_t gus_in8(GusCard& card, uint16_t offset, Clock now) {
    if (now >= card.next_due_clock) [[unlikely]] return gus_in8_due(card, offset, now);
    return gus_in8_now(card, offset);
}

uint16_t gus_in16(GusCard& card, uint16_t offset, Clock now) {
    const uint8_t low = gus_in8(card, offset, now);
    return static_cast<uint16_t>(low | (gus_in8(card, static_cast<uint16_t>(offset + 1), now) << 8));
}

namespace {

// The rarer ports, out of line so that the common writes below need no
// registers saved.
[[gnu::noinline]] void gus_out8_other(GusCard& card, uint16_t offset, uint8_t value) {
    switch (offset) {
    case kGusPortMixControl: gus_write_mix_control(card, value); break;
    case kGusPortVoiceSelect: card.voice_select = value & kVoiceSelectMask; break;
    case kGusPortDataLow: card.data_low_latch = value; break;
    default: break;
    }
}

// The write once the frames due before it are counted.
void gus_out8_now(GusCard& card, uint16_t offset, uint8_t value, Clock now) {
    // A driver's commonest writes first: a register number, its data, and
    // the bytes of an upload.
    if (offset == kGusPortRegisterSelect) {
        card.register_select = value;
        return;
    }
    if (offset == kGusPortDataHigh) return gus_commit_data(card, value, now);
    if (offset == kGusPortDram) return gus_write_dram(card, value);
    gus_out8_other(card, offset, value);
}

[[gnu::noinline]] void gus_out8_due(GusCard& card, uint16_t offset, uint8_t value, Clock now) {
    gus_catch_up(card, now);
    gus_out8_now(card, offset, value, now);
}

}  // namespace

void gus_out8(GusCard& card, uint16_t offset, uint8_t value, Clock now) {
    if (now >= card.next_due_clock) [[unlikely]] return gus_out8_due(card, offset, value, now);
    gus_out8_now(card, offset, value, now);
}

// One 16-bit access: low byte to the port, high byte to the port + 1; at
// the data port the register takes both bytes at once.
void gus_out16(GusCard& card, uint16_t offset, uint16_t value, Clock now) {
    if (offset == kGusPortDataLow) {
        gus_catch_up(card, now);
        card.data_low_latch = static_cast<uint8_t>(value);
        const uint8_t reg = card.register_select;
        return gus_write_register(card, reg, gus_register_is_16bit(reg) ? value : static_cast<uint16_t>(value >> 8), now);
    }
    gus_out8(card, offset, static_cast<uint8_t>(value), now);
    gus_out8(card, static_cast<uint16_t>(offset + 1), static_cast<uint8_t>(value >> 8), now);
}

void gus_flush(GusCard& card, Clock now) {
    gus_catch_up(card, now);
    gus_render_due(card);
    gus_hand_over(card);
}

// The frames counted so far are rendered for the sink they were due under.
void gus_set_audio_sink(GusCard& card, AudioSink sink) {
    gus_render_due(card);
    if (card.beside) gus_beside_drain(*card.beside);  // the thread calls the sink
    card.sink = std::move(sink);
    card.still_valid = false;  // the still voices' sum is made only for a sink
}

void gus_set_muted_voices(GusCard& card, uint32_t mask) {
    gus_render_due(card);
    card.muted_voices = mask;
    card.still_valid = false;
}

void gus_mix_beside(GusCard& card) {
    if (card.beside) return;
    card.beside_pending_frames = gus_pending_frames(card);
    card.beside = gus_beside_start(card);
}

void gus_wait_for_sink(GusCard& card) {
    if (!card.beside) return;
    if (card.rendered_frames == card.stretch_frames && card.beside_pending_frames == 0) {
        // The thread holds nothing of its own: it ends here, while it is
        // still awake, rather than being woken to end at the card's end.
        // A card that runs on mixes in place.
        gus_beside_stop(card.beside);
        card.beside = nullptr;
        return;
    }
    gus_beside_drain(*card.beside);
}

}  // namespace pc
