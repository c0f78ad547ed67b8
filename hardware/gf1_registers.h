// GF1 synthesizer: port offsets, register numbers and bit fields that the
// driver uses, shared by its register access and voice code.
#pragma once

#include <cstdint>

// Port offsets from the card's base port.
constexpr uint16_t kGf1MixControl = 0x000;     // mix control register
constexpr uint16_t kGf1VoiceSelect = 0x102;    // voice the voice registers address
constexpr uint16_t kGf1RegisterSelect = 0x103; // register of the next data access
constexpr uint16_t kGf1DataWord = 0x104;       // 16-bit register data
constexpr uint16_t kGf1DataHigh = 0x105;       // 8-bit register data
constexpr uint16_t kGf1DramData = 0x107;       // the DRAM byte at the DRAM address

// Register numbers; a register reads back at its number OR 0x80.
constexpr uint8_t kRegVoiceControl = 0x00;     // voice mode, stopped and direction bits
constexpr uint8_t kRegFrequency = 0x01;        // frequency control word
constexpr uint8_t kRegLoopStartHigh = 0x02;    // loop start, pair 0x02/0x03
constexpr uint8_t kRegLoopEndHigh = 0x04;      // loop end, pair 0x04/0x05
constexpr uint8_t kRegRampRate = 0x06;         // volume ramp rate
constexpr uint8_t kRegRampStart = 0x07;        // ramp lower bound, high byte of a volume
constexpr uint8_t kRegRampEnd = 0x08;          // ramp upper bound, high byte of a volume
constexpr uint8_t kRegVolume = 0x09;           // current log volume
constexpr uint8_t kRegPositionHigh = 0x0A;     // current position, pair 0x0A/0x0B
constexpr uint8_t kRegPan = 0x0C;              // pan position 0..15
constexpr uint8_t kRegRampControl = 0x0D;      // volume ramp control
constexpr uint8_t kRegActiveVoices = 0x0E;     // number of active voices - 1
constexpr uint8_t kRegDramAddressLow = 0x43;   // DRAM address bits 0..15
constexpr uint8_t kRegDramAddressHigh = 0x44;  // DRAM address bits 16..19
constexpr uint8_t kRegReset = 0x4C;            // run, DAC on, master IRQ enable
constexpr uint8_t kRegReadBack = 0x80;         // OR'ed into a number to read the register

// Voice control bits.
constexpr uint8_t kVoiceStopped = 0x01;        // read: the voice has stopped
constexpr uint8_t kVoiceStopBits = 0x03;       // stopped and stop: hold the voice
constexpr uint8_t kVoiceBackwards = 0x40;      // direction: 1 = backwards

// Ramp control bits.
constexpr uint8_t kRampStopped = 0x01;         // read: the ramp has arrived
constexpr uint8_t kRampStopBits = 0x03;        // stopped and stop: hold the ramp
constexpr uint8_t kRampUp = 0x00;              // direction towards the ramp end
constexpr uint8_t kRampDown = 0x40;            // direction towards the ramp start

// Reset register values.
constexpr uint8_t kResetHold = 0x00;           // chip held in reset
constexpr uint8_t kResetRun = 0x01;            // running, DAC off
constexpr uint8_t kResetRunOutputIrq = 0x07;   // running, DAC on, interrupts on

// Mix control values.
constexpr uint8_t kMixLineInOn = 0x08;         // latches on, line input and output on
constexpr uint8_t kMixLineInOff = 0x09;        // the same with the line input off

constexpr uint8_t kActiveVoicesFixedBits = 0xC0; // bits 7..6 of 0x0E, set as written
constexpr uint8_t kRampRateFastest = 0x3F;     // increment 63 every frame
constexpr uint32_t kGf1Voices = 32;            // voices on the chip
constexpr uint32_t kGf1LeastVoices = 14;       // fewest active voices the card runs
constexpr uint32_t kGf1DelayReads = 7;         // DRAM port reads that make one pause
