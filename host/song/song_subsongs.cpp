// Subsongs found by playing: what the player reaches is what its jumps and
// breaks do at run time, loops and all, which no reading of the patterns
// alone can tell as surely.
#include "host/song/song_subsongs.h"

#include <cstring>
#include <set>

#include "player/mxm_format.h"

namespace host {

SubsongList song_subsongs(const std::vector<uint8_t>& module, const pc::Config& config) {
    SubsongList list;
    if (module.size() < sizeof(ModuleHeader)) {
        list.error = "too short for an MXM header";
        return list;
    }
    ModuleHeader header;
    std::memcpy(&header, module.data(), sizeof header);
    std::set<uint32_t> reached;
    auto rows = std::make_shared<std::set<SongRow>>();
    for (uint32_t start = 0; start < header.order_count && start < 256; ++start) {
        if (reached.count(start)) continue;
        Subsong subsong;
        subsong.start_order = start;
        list.subsongs.push_back(subsong);
        list.rows_before.push_back(std::make_shared<const std::set<SongRow>>(*rows));
        SongRunSettings settings;
        settings.config = config;
        song_subsong_settings(list, list.subsongs.size() - 1, settings);
        SongRunCallbacks callbacks;
        std::set<SongRow> own_rows;
        callbacks.tick = [&subsong, &reached, &own_rows](const SongTick& tick) {
            if (reached.insert(tick.order).second) subsong.orders.push_back(tick.order);
            if (tick.row_start) own_rows.insert({tick.order, tick.row});
        };
        const SongRunResult run = song_run(module, settings, callbacks);
        if (!run.ok) {
            list.error = run.error;
            return list;
        }
        reached.insert(start);  // even a start that jumps away at once is this subsong's
        subsong.ticks = run.pass_ticks ? run.pass_ticks : run.ticks;
        subsong.song_clocks = run.song_clocks;
        subsong.no_end = run.no_end;
        list.subsongs.back() = std::move(subsong);
        rows->insert(own_rows.begin(), own_rows.end());
    }
    list.ok = true;
    return list;
}

void song_subsong_settings(const SubsongList& list, size_t index, SongRunSettings& settings) {
    settings.start_order = list.subsongs[index].start_order;
    settings.heard_before = nullptr;
    if (list.rows_before[index]->empty()) return;
    settings.heard_before = [rows = list.rows_before[index]](uint32_t order, uint32_t row) {
        return rows->count({order, row}) != 0;
    };
}

}  // namespace host
