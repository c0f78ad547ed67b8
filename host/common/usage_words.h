// Command-line errors in the project's own words: the parser finds the
// fault, these functions say it, naming the option's limits and the
// nearest known word for a misspelt option or command.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace host {

// The known word nearest to `word` by edits (a swap of neighbours counts
// as one), or a word that `word` begins uniquely; empty when none is close.
std::string usage_nearest(const std::string& word, const std::vector<std::string>& known);

// One sentence for a parse error of `app` (the whole command line's app,
// after its parse threw), without the program's name.
std::string usage_words(const CLI::App& app, const CLI::ParseError& error);

}  // namespace host

namespace host {

// A validator for a number from low to high (a whole one when `whole`;
// above low, not at it, when `above_low`) whose message states the limits:
// "expected a whole number from 1 to 100, got '0'". No name, so that the
// help shows only the option's type.
CLI::Validator usage_number(double low, double high, bool whole, bool above_low = false);

}  // namespace host
