// Installs a dispatch table that records every handler call the sequencer
// makes (index, channel, the cell and the tick as the handler sees them) and
// can run a small behaviour per index, such as a pattern break.
#pragma once

#include <array>
#include <utility>
#include <vector>

#include "player/sequencer_seam.h"
#include "tests/player/player_fixture.h"

struct HandlerCall {
    uint32_t index;
    uint32_t channel;
    uint8_t first_tick, tick;
    uint8_t note, instrument, volume, effect, param;  // the PatternCell
    uint8_t channel_effect, volume_command;           // the channel's fields at the call
};

inline std::vector<HandlerCall> recorded_calls;
inline std::array<EffectHandler, kEffectTableSize> recorder_behaviour{};

template <uint32_t I>
void record_call(PlayerState& s, ChannelState& c, uint32_t channel) {
    recorded_calls.push_back({I, channel, s.first_tick, s.tick, s.cell_note, s.cell_instrument, s.cell_volume,
                              s.cell_effect, s.cell_param, c.effect, c.volume_command});
    if (recorder_behaviour[I]) recorder_behaviour[I](s, c, channel);
}

template <size_t... I>
constexpr std::array<EffectHandler, kEffectTableSize> make_recording_table(std::index_sequence<I...>) {
    return {&record_call<uint32_t(I)>...};
}
inline const std::array<EffectHandler, kEffectTableSize> recording_table =
    make_recording_table(std::make_index_sequence<kEffectTableSize>{});

// Pattern break as the effect does it: the pending order or the next one,
// entered at the parameter's decimal row.
inline void minimal_break(PlayerState& s, ChannelState&, uint32_t) {
    if (s.next_order == kNone32) s.next_order = s.order + 1;
    s.next_row = 10u * (s.cell_param >> 4) + (s.cell_param & 0x0F);
}

class RecordingFixture : public PlayerFixture {
protected:
    void SetUp() override {
        recorded_calls.clear();
        recorder_behaviour.fill(nullptr);
        sequencer_dispatch_table = recording_table.data();
    }
    void TearDown() override {
        sequencer_dispatch_table = effect_dispatch_table;
        recorder_behaviour.fill(nullptr);
    }
    // The handler calls made by one tick.
    std::vector<HandlerCall> tick_calls() {
        recorded_calls.clear();
        player_tick();
        return recorded_calls;
    }
};
