// Warning tally for imports.
#include "formats/import_warnings.h"

namespace formats {

// Losses are tallied by kind and turned into text only at the end, so each line carries its final
// count. One list, order_, keeps the order in which things were first met, and the first character
// of its text tells the sort: a newline marks a complete note, a carriage return a key into
// recurring_, anything else a key into kinds_. A kind passed to add must therefore begin with
// neither character.
void ImportWarnings::add(const std::string& kind, const WarningPlace& place) {
    auto [it, fresh] = kinds_.try_emplace(kind);
    if (fresh) {
        it->second.first = place;
        it->second.sequence = order_.size();
        order_.push_back({order_.size(), kind});
    }
    ++it->second.count;
}

void ImportWarnings::note(const std::string& text) { order_.push_back({order_.size(), "\n" + text}); }

void ImportWarnings::note_each(const std::string& kind, const std::string& first_text, const std::string& things) {
    auto [it, fresh] = recurring_.try_emplace(kind);
    if (fresh) {
        it->second.first_text = first_text;
        it->second.things = things;
        order_.push_back({order_.size(), "\r" + kind});
    }
    ++it->second.count;
}

std::vector<std::string> ImportWarnings::lines() const {
    std::vector<std::string> out;
    for (const auto& [sequence, key] : order_) {
        if (!key.empty() && key[0] == '\n') {
            out.push_back(key.substr(1));
            continue;
        }
        if (!key.empty() && key[0] == '\r') {
            const Recurring& r = recurring_.at(key.substr(1));
            // A single occurrence prints its sentence alone; three samples print it followed by
            // "(3 samples in all)".
            out.push_back(r.count == 1 ? r.first_text
                                       : r.first_text + " (" + std::to_string(r.count) + " " + r.things + " in all)");
            continue;
        }
        const Tally& t = kinds_.at(key);
        std::string where = t.first.order >= 0 ? "order " + std::to_string(t.first.order) + " (pattern " +
                                                     std::to_string(t.first.pattern) + ")"
                                               : "pattern " + std::to_string(t.first.pattern) + " (not in the order list)";
        out.push_back(key + ": " + std::to_string(t.count) +
                      (t.count == 1 ? " time" : " times") + ", first at " + where + ", row " +
                      std::to_string(t.first.row) + ", channel " + std::to_string(t.first.channel));
    }
    return out;
}

std::vector<int32_t> first_orders(const std::vector<uint8_t>& orders, uint32_t pattern_count) {
    std::vector<int32_t> first(pattern_count, -1);
    for (size_t i = 0; i < orders.size(); ++i) {
        // Only the first order of a pattern is stored, and order entries beyond the pattern count
        // are skipped. Patterns never played keep -1.
        if (orders[i] < pattern_count && first[orders[i]] < 0) first[orders[i]] = int32_t(i);
    }
    return first;
}

std::vector<uint32_t> playing_sequence(const std::vector<uint8_t>& orders, uint32_t pattern_count) {
    std::vector<uint32_t> sequence;
    std::vector<bool> seen(pattern_count, false);
    for (uint8_t p : orders) {
        if (p < pattern_count && !seen[p]) seen[p] = true, sequence.push_back(p);
    }
    // Orders 2, 0, 2 with four patterns give 2, 0, 1, 3: first plays in order, then the unplayed
    // patterns by number.
    for (uint32_t p = 0; p < pattern_count; ++p) {
        if (!seen[p]) sequence.push_back(p);
    }
    return sequence;
}

}  // namespace formats
