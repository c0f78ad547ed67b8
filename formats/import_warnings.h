// Warnings gathered while converting patterns: one line per kind of loss,
// naming where it was first met (in playing order) and how often it occurs.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace formats {

struct WarningPlace {
    int32_t order = -1;  // -1: the pattern is not in the order list
    uint32_t pattern = 0;
    uint32_t row = 0;
    uint32_t channel = 0;
};

class ImportWarnings {
public:
    // One more occurrence of kind, a whole phrase such as "effect E5x (set
    // finetune) has no counterpart and was dropped".
    void add(const std::string& kind, const WarningPlace& place);
    // A warning that is not tied to a pattern cell.
    void note(const std::string& text);
    // One more of a loss that can recur for every sample or instrument (a
    // sample cut short): one line for the kind, the first one's sentence
    // with the count of `things` (such as "samples") when there are more.
    void note_each(const std::string& kind, const std::string& first_text, const std::string& things);
    // The lines, each kind once with its count, in the order first met.
    std::vector<std::string> lines() const;

private:
    struct Tally {
        WarningPlace first;
        uint32_t count = 0;
        size_t sequence = 0;
    };
    struct Recurring {
        std::string first_text;
        std::string things;
        uint32_t count = 0;
    };
    std::map<std::string, Tally> kinds_;
    std::map<std::string, Recurring> recurring_;
    std::vector<std::string> notes_;
    std::vector<std::pair<size_t, std::string>> order_;  // (sequence, text or kind)
};

// Orders at which each pattern is first played, for placing warnings.
std::vector<int32_t> first_orders(const std::vector<uint8_t>& orders, uint32_t pattern_count);
// Pattern numbers in the order they are first played, then those never played.
std::vector<uint32_t> playing_sequence(const std::vector<uint8_t>& orders, uint32_t pattern_count);

}  // namespace formats
