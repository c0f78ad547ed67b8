// The effect table: tick-0 and per-tick handlers of every effect number,
// then of every volume-column command. Entries that share a handler share
// its memory too.
#include "player/effect_handlers.h"

EFFECT_HANDLER(effect_none) {}

const EffectHandler effect_dispatch_table[kEffectTableSize] = {
    effect_arpeggio_setup,            // 0x00 0 arpeggio
    effect_porta_up_setup,            // 0x01 1 portamento up
    effect_porta_down_setup,          // 0x02 2 portamento down
    effect_tone_porta_setup,          // 0x03 3 tone portamento
    effect_vibrato_setup,             // 0x04 4 vibrato
    effect_volume_slide_setup,        // 0x05 5 tone portamento + volume slide
    effect_volume_slide_setup,        // 0x06 6 vibrato + volume slide
    effect_tremolo_setup,             // 0x07 7 tremolo
    effect_set_panning,               // 0x08 8 set panning
    effect_none,                      // 0x09 9 sample offset (trigger_note)
    effect_volume_slide_setup,        // 0x0A A volume slide
    effect_position_jump,             // 0x0B B position jump
    effect_set_volume,                // 0x0C C set volume
    effect_pattern_break,             // 0x0D D pattern break
    effect_none,                      // 0x0E E
    effect_speed_tempo,               // 0x0F F speed and tempo
    effect_set_global_volume,         // 0x10 G global volume
    effect_global_slide_setup,        // 0x11 H global volume slide
    effect_none,                      // 0x12 I
    effect_none,                      // 0x13 J
    effect_tick_param_store,          // 0x14 K key off
    effect_set_envelope_position,     // 0x15 L set envelope position
    effect_none,                      // 0x16 M
    effect_none,                      // 0x17 N
    effect_none,                      // 0x18 O
    effect_pan_slide_setup,           // 0x19 P panning slide
    effect_none,                      // 0x1A Q
    effect_multi_retrig_setup,        // 0x1B R multi retrigger
    effect_sync,                      // 0x1C S sync
    effect_tremor_setup,              // 0x1D T tremor
    effect_none,                      // 0x1E U
    effect_none,                      // 0x1F V
    effect_none,                      // 0x20 W
    effect_xfine_porta,               // 0x21 X extra-fine portamento
    effect_none,                      // 0x22 Y
    effect_none,                      // 0x23 Z
    effect_none,                      // 0x24 E0
    effect_fine_porta_up,             // 0x25 E1 fine portamento up
    effect_fine_porta_down,           // 0x26 E2 fine portamento down
    effect_glissando_control,         // 0x27 E3 glissando control
    effect_vibrato_waveform,          // 0x28 E4 vibrato waveform
    effect_none,                      // 0x29 E5
    effect_pattern_loop,              // 0x2A E6 pattern loop
    effect_tremolo_waveform,          // 0x2B E7 tremolo waveform
    effect_coarse_panning,            // 0x2C E8 coarse panning
    effect_tick_param_store,          // 0x2D E9 retrigger
    effect_fine_volume_up,            // 0x2E EA fine volume up
    effect_fine_volume_down,          // 0x2F EB fine volume down
    effect_tick_param_store,          // 0x30 EC note cut
    effect_tick_param_store,          // 0x31 ED note delay
    effect_pattern_delay,             // 0x32 EE pattern delay
    effect_sync,                      // 0x33 EF sync
    effect_arpeggio_step,             // 0x34 0 per tick
    effect_porta_up_step,             // 0x35 1 per tick
    effect_porta_down_step,           // 0x36 2 per tick
    effect_tone_porta_step,           // 0x37 3 per tick
    effect_vibrato_step,              // 0x38 4 per tick
    effect_tone_porta_slide_step,     // 0x39 5 per tick
    effect_vibrato_slide_step,        // 0x3A 6 per tick
    effect_tremolo_step,              // 0x3B 7 per tick
    effect_none,                      // 0x3C 8 per tick
    effect_none,                      // 0x3D 9 per tick
    effect_volume_slide_step,         // 0x3E A per tick
    effect_none,                      // 0x3F B per tick
    effect_none,                      // 0x40 C per tick
    effect_none,                      // 0x41 D per tick
    effect_none,                      // 0x42 E per tick
    effect_none,                      // 0x43 F per tick
    effect_none,                      // 0x44 G per tick
    effect_global_slide_step,         // 0x45 H per tick
    effect_none,                      // 0x46 I per tick
    effect_none,                      // 0x47 J per tick
    effect_key_off_step,              // 0x48 K per tick
    effect_none,                      // 0x49 L per tick
    effect_none,                      // 0x4A M per tick
    effect_none,                      // 0x4B N per tick
    effect_none,                      // 0x4C O per tick
    effect_pan_slide_step,            // 0x4D P per tick
    effect_none,                      // 0x4E Q per tick
    effect_multi_retrig_step,         // 0x4F R per tick
    effect_none,                      // 0x50 S per tick
    effect_tremor_step,               // 0x51 T per tick
    effect_none,                      // 0x52 U per tick
    effect_none,                      // 0x53 V per tick
    effect_none,                      // 0x54 W per tick
    effect_none,                      // 0x55 X per tick
    effect_none,                      // 0x56 Y per tick
    effect_none,                      // 0x57 Z per tick
    effect_none,                      // 0x58 E0 per tick
    effect_none,                      // 0x59 E1 per tick
    effect_none,                      // 0x5A E2 per tick
    effect_none,                      // 0x5B E3 per tick
    effect_none,                      // 0x5C E4 per tick
    effect_none,                      // 0x5D E5 per tick
    effect_none,                      // 0x5E E6 per tick
    effect_none,                      // 0x5F E7 per tick
    effect_none,                      // 0x60 E8 per tick
    effect_retrigger_step,            // 0x61 E9 per tick
    effect_none,                      // 0x62 EA per tick
    effect_none,                      // 0x63 EB per tick
    effect_note_cut_step,             // 0x64 EC per tick
    effect_note_delay_step,           // 0x65 ED per tick
    effect_none,                      // 0x66 EE per tick
    effect_none,                      // 0x67 EF per tick
    effect_none,                      // 0x68 volume column 0: none
    volcol_set_volume,                // 0x69 volume column 1: set volume 0..15
    volcol_set_volume,                // 0x6A volume column 2: set volume 16..31
    volcol_set_volume,                // 0x6B volume column 3: set volume 32..47
    volcol_set_volume,                // 0x6C volume column 4: set volume 48..63
    volcol_set_volume,                // 0x6D volume column 5: set volume 64
    volcol_param_store,               // 0x6E volume column 6: slide down
    volcol_param_store,               // 0x6F volume column 7: slide up
    volcol_fine_volume_down,          // 0x70 volume column 8: fine volume down
    volcol_fine_volume_up,            // 0x71 volume column 9: fine volume up
    volcol_vibrato_speed,             // 0x72 volume column A: vibrato speed
    volcol_vibrato_depth,             // 0x73 volume column B: vibrato depth
    volcol_coarse_panning,            // 0x74 volume column C: coarse panning
    volcol_param_store,               // 0x75 volume column D: panning slide left
    volcol_param_store,               // 0x76 volume column E: panning slide right
    volcol_tone_porta_speed,          // 0x77 volume column F: tone portamento
    effect_none,                      // 0x78 volume column 0 per tick
    effect_none,                      // 0x79 volume column 1 per tick
    effect_none,                      // 0x7A volume column 2 per tick
    effect_none,                      // 0x7B volume column 3 per tick
    effect_none,                      // 0x7C volume column 4 per tick
    effect_none,                      // 0x7D volume column 5 per tick
    volcol_slide_down_step,           // 0x7E volume column 6 per tick
    volcol_slide_up_step,             // 0x7F volume column 7 per tick
    effect_none,                      // 0x80 volume column 8 per tick
    effect_none,                      // 0x81 volume column 9 per tick
    effect_none,                      // 0x82 volume column A per tick
    effect_vibrato_step,              // 0x83 volume column B per tick
    effect_none,                      // 0x84 volume column C per tick
    volcol_pan_slide_left_step,       // 0x85 volume column D per tick
    volcol_pan_slide_right_step,      // 0x86 volume column E per tick
    effect_tone_porta_step,           // 0x87 volume column F per tick
};

static_assert(sizeof effect_dispatch_table / sizeof effect_dispatch_table[0] == kEffectTableSize);
