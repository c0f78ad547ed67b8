// The player's whole state: one caller-supplied 16384-byte block, reached
// only through state_anchor.
#pragma once

#include <cstdint>

#include "player/mxm_format.h"

constexpr uint32_t kPlayerBlockBytes = 16384;
constexpr uint32_t kChannels = 32;
constexpr uint32_t kNone32 = 0xFFFFFFFF;  // no pending order change, no voice start
constexpr uint8_t kNoEffect = 0xFF;

struct ChannelState {
    uint8_t voice_on;         // a sample has been assigned since player_start
    uint32_t sample_start;    // card addresses, 24 bits used
    uint32_t sample_end;
    uint32_t loop_start;
    uint8_t voice_mode;       // GF1 voice-control bits of the sample
    uint8_t restart;          // stop the voice before it starts again
    uint8_t set_loop;         // write loop start and end to the card
    uint32_t start_offset;    // frames past sample_start to (re)start at; kNone32 = none
    uint16_t gf1_frequency;   // card frequency word for this tick
    uint16_t gf1_volume;      // card log volume for this tick
    uint8_t gf1_pan;          // card pan 0..15
    uint8_t volume;           // 0..64
    uint8_t out_volume;       // this tick's volume: 0..64, 0..128 after the final step
    uint8_t panning;          // 0..255, 128 = centre
    uint8_t out_panning;
    int32_t pitch;            // in the module's frequency mode
    int32_t out_pitch;
    uint8_t instrument;       // 1-based, 0 = none
    const InstrumentRecord* instrument_ptr;
    int16_t relative_pitch;
    uint8_t key_on;
    uint16_t fade_volume;     // 32768 at note start
    uint8_t autovib_pos;
    uint8_t autovib_sweep;
    uint32_t vol_env_point;
    uint16_t vol_env_tick;
    uint32_t pan_env_point;
    uint16_t pan_env_tick;
    uint8_t default_volume;
    uint8_t default_panning;
    uint8_t effect;           // effect active on this row, kNoEffect = none
    uint8_t volume_command;   // high nibble of the last volume-column byte
    int32_t porta_target;
    int32_t porta_speed;
    uint8_t vol_slide_mem;
    uint8_t global_slide_mem;
    uint8_t volcol_param;
    uint8_t pan_slide_mem;
    uint8_t fine_vol_up_mem;
    uint8_t fine_vol_down_mem;
    uint32_t porta_up_mem;    // 16 x parameter
    uint32_t porta_down_mem;
    uint8_t fine_porta_up_mem;
    uint8_t fine_porta_down_mem;
    uint8_t xfine_up_mem;
    uint8_t xfine_down_mem;
    uint8_t vibrato_speed;
    uint8_t vibrato_pos;
    uint8_t vibrato_wave;
    uint8_t vibrato_depth;
    uint8_t tremolo_speed;
    uint8_t tremolo_pos;
    uint8_t tremolo_wave;
    uint8_t tremolo_depth;
    uint8_t loop_count;
    uint8_t loop_row;
    uint8_t arp_step;
    uint8_t arp_offsets[3];
    uint8_t tick_param;
    uint8_t retrig_count;
    uint8_t retrig_interval;
    uint8_t retrig_volume;
    uint8_t last_note;
    uint8_t offset_mem;
    uint8_t glissando;
    uint8_t tremor_count;
    uint8_t tremor_cycle;
    uint8_t tremor_on;
};

struct PlayerState {
    uint8_t global_volume;    // 0..64
    uint8_t master_volume;    // 0..64
    uint8_t sync_value;
    uint8_t tick;             // 0..speed-1
    uint8_t speed;            // ticks per row
    uint8_t first_tick;       // 1 during a tick that decoded a row
    uint32_t row;
    const uint8_t* pattern_pos;  // next row's packed data
    uint32_t pattern_rows;
    uint32_t order;
    uint32_t next_order;      // kNone32 = no change pending
    uint32_t next_row;
    uint8_t pattern_delay;
    // The PatternCell being processed.
    uint8_t cell_note;
    uint8_t cell_instrument;
    uint8_t cell_volume;
    uint8_t cell_effect;
    uint8_t cell_param;
    uint8_t delayed_trigger;
    uint8_t timer_method;     // 0 DPMI, 1 DOS, 2 INT 61h
    uint32_t old_timer_offset;
    uint16_t old_timer_selector;
    uint32_t saved_stack_offset;
    uint16_t saved_stack_selector;
    uint32_t bios_accumulator; // PIT clocks since the previous handler last ran
    uint32_t pit_period;       // reload now programmed, 1..65536
    uint32_t time_base;        // PIT clocks up to the start of the running period
    uint32_t in_tick;
    uint32_t tick_period;      // PIT clocks per tick, 2983615 / BPM
    uint32_t tick_countdown;
    uint16_t data_selector;
    uint32_t max_pit_period;
    uint32_t gus_port;         // 0 = no card
    uint32_t active_voices;
    uint8_t portamento_note;
    LoadedHeader header;
    uint16_t volume_table[257];
    ChannelState channels[kChannels];
    uint8_t isr_stack[1024];
    int8_t waveform_table[1024];
    // Kept past the block's documented members: the module's extent, so that
    // the sequencer reads only inside it, and what the slideshow needs so
    // that no song holds it forever.
    const uint8_t* module;      // the loaded module's first byte
    const uint8_t* module_end;  // one past its last byte
    uint32_t pattern_starts;    // patterns entered since player_start
    uint32_t longest_pattern;   // rows of the longest pattern the order list names
};

static_assert(sizeof(PlayerState) <= kPlayerBlockBytes, "PlayerState must fit its 16384-byte block");

// The one pointer through which every player operation and the timer
// interrupt reach the state.
extern PlayerState* state_anchor;

// 2983615 / BPM: PIT clocks per tick.
constexpr uint32_t kTickPeriodDividend = 2983615;
