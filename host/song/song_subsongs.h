// The subsongs of a song: the first starts at order 0, and every order that
// no subsong so far reaches starts another, in order-list order (a song
// that keeps tunes for several places behind one order list).
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/song/song_run.h"

namespace host {

struct Subsong {
    uint32_t start_order = 0;
    std::vector<uint32_t> orders;  // the orders it plays, in first-heard order
    uint64_t ticks = 0;            // one pass
    pc::Clock song_clocks = 0;
    bool no_end = false;           // no end within the run's hour
};

// Order and row.
using SongRow = std::pair<uint32_t, uint32_t>;

struct SubsongList {
    bool ok = false;
    std::string error;             // why not, from the run
    std::vector<Subsong> subsongs;
    std::vector<std::shared_ptr<const std::set<SongRow>>> rows_before;  // per subsong: the rows of those before it
};

// Plays each subsong once, silently, to find the orders it reaches; a
// subsong ends where it comes back to its own rows or reaches one that an
// earlier subsong plays. The config is the PC's, as song_run takes it.
SubsongList song_subsongs(const std::vector<uint8_t>& module, const pc::Config& config = {});

// The settings' start order and end rule for subsong `index` (from 0).
void song_subsong_settings(const SubsongList& list, size_t index, SongRunSettings& settings);

}  // namespace host
