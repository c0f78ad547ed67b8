// Parse errors of CLI11 restated: the parser's exception says what kind of
// fault it met and on which option; the sentence is ours.
#include "host/common/usage_words.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace host {

namespace {

// Edits between two words: insertions, deletions, changes, and swaps of
// neighbouring letters (the commonest slip at a keyboard).
size_t edit_distance(const std::string& a, const std::string& b) {
    // d[i][j] is the fewest edits that turn the first i letters of a into the first j letters of
    // b, so the answer ends up in the last cell. The first row and column are distances from an
    // empty word.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            // The last two letters of both prefixes are the same pair crosswise. For "recrod" and
            // "record" this makes the "ro" and "or" step cost 1 on top of d[3][3] = 0, where two
            // changes would cost 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

// A word of dashes alone, or an empty one, gives npos; the min turns that into the word's length,
// so substr returns an empty string and does not throw.
std::string without_dashes(const std::string& word) { return word.substr(std::min(word.find_first_not_of('-'), word.size())); }

// Follows the subcommands the parse met, down to the innermost one, so that messages speak of the
// command the user was in. With none given it is the app itself.
const CLI::App& chosen_command(const CLI::App& app) {
    const CLI::App* at = &app;
    while (!at->get_subcommands().empty()) at = at->get_subcommands().back();
    return *at;
}

// The command's path for messages: "mxm render".
std::string command_path(const CLI::App& command) {
    std::string path = command.get_name();
    for (const CLI::App* up = command.get_parent(); up; up = up->get_parent()) path = up->get_name() + " " + path;
    return path;
}

// Parents' options are included, so a slip in an option of the outer command finds its match too.
// The dashes stay on, so that a suggestion can be typed as shown.
std::vector<std::string> option_words(const CLI::App& command) {
    std::vector<std::string> words;
    for (const CLI::App* at = &command; at; at = at->get_parent()) {
        for (const CLI::Option* option : at->get_options()) {
            for (const std::string& name : option->get_lnames()) words.push_back("--" + name);
            for (const std::string& name : option->get_snames()) words.push_back("-" + name);
        }
    }
    return words;
}

std::vector<std::string> command_words(const CLI::App& app) {
    std::vector<std::string> words;
    // With a filter, CLI11 walks the subcommands that are defined; without one it returns only
    // those met in the parse. The filter that accepts everything is therefore needed here.
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) words.push_back(sub->get_name());
    return words;
}

std::string did_you_mean(const std::string& word, const std::vector<std::string>& known) {
    const std::string near = usage_nearest(word, known);
    return near.empty() ? "" : " (did you mean " + near + "?)";
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

std::string unknown_word(const CLI::App& app, const CLI::App& command, const std::string& word) {
    if (!word.empty() && word[0] == '-') {
        // The value is cut off before the comparison: "--siez=3" is looked up and reported as
        // "--siez". Without '=' find gives npos and the whole word stays.
        const std::string name = word.substr(0, word.find('='));
        return "unknown option " + quoted(name) + did_you_mean(name, option_words(command));
    }
    const std::vector<std::string> commands = command_words(app);
    // A stray word can be a misspelt command only while no command has been chosen. After one, it
    // is reported as an argument too many.
    if (&command == &app && !commands.empty()) {
        return "unknown command " + quoted(word) + did_you_mean(word, commands);
    }
    return "unexpected argument " + quoted(word);
}

// The option a message names first ("--record: ..."), if it is one.
const CLI::Option* named_option(const CLI::App& command, const std::string& name) {
    // The command's own options are searched before its parents', so the innermost one wins when a
    // name occurs at both levels.
    for (const CLI::App* at = &command; at; at = at->get_parent()) {
        for (const CLI::Option* option : at->get_options()) {
            if (option->get_name() == name || option->check_name(name)) return option;
        }
    }
    return nullptr;
}

// "--output FILE" or "FILE": how the help names what the user must give.
std::string shown_as(const CLI::Option& option) {
    const std::string type = option.get_type_name();
    // An option with neither long nor short names is positional: its name stands alone, without
    // dashes or type.
    if (option.get_lnames().empty() && option.get_snames().empty()) return option.get_name();
    const std::string name = option.get_lnames().empty() ? "-" + option.get_snames()[0] : "--" + option.get_lnames()[0];
    return type.empty() ? name : name + " " + type;
}

std::string missing_words(const CLI::App& app, const CLI::App& command, const std::string& what) {
    // CLI11 words a missing command as "A subcommand is required", and the caller has cut off the
    // end. If words were left over, the first one was probably meant as the command, so it is
    // reported as unknown instead.
    if (what.rfind("A subcommand", 0) == 0) {
        const std::vector<std::string> extras = app.remaining();
        if (!extras.empty()) return unknown_word(app, app, extras.front());
        std::string list;
        const std::vector<std::string> commands = command_words(app);
        for (size_t i = 0; i < commands.size(); ++i) {
            // Three commands a, b and c read "a, b or c", two read "a or b"; the test for the
            // first comes before the test for the last, so a single one gets no separator.
            list += (i == 0 ? "" : i + 1 == commands.size() ? " or " : ", ") + commands[i];
        }
        return "no command given: " + list;
    }
    const CLI::Option* option = named_option(command, what);
    if (!option) return what + " is missing";
    return "missing " + shown_as(*option) + ": " + option->get_description();
}

std::string mismatch_words(const CLI::App& command, const std::string& message) {
    // The text before the first colon is taken as the option's name; it appears in the sentence
    // even when no such option is found, with "value" as its type.
    const std::string name = message.substr(0, message.find(':'));
    const CLI::Option* option = named_option(command, name);
    const std::string type = option && !option->get_type_name().empty() ? option->get_type_name() : "value";
    if (message.find("At Most") != std::string::npos) return name + " is given more than once; it takes one " + type;
    return name + " needs a " + type;
}

}  // namespace

std::string usage_nearest(const std::string& word, const std::vector<std::string>& known) {
    const std::string bare = without_dashes(word);
    if (bare.empty()) return {};
    std::string best;
    // One more than the largest distance accepted, since the comparison below is strict. A third
    // of the word's length is allowed, held between 1 and 3: 6 letters allow 2 edits, 3 letters
    // allow 1, and 9 or more allow 3.
    size_t best_distance = std::max<size_t>(1, std::min<size_t>(3, bare.size() / 3)) + 1;
    std::vector<std::string> extending;
    for (const std::string& candidate : known) {
        const std::string name = without_dashes(candidate);
        if (name.size() <= 1) continue;  // one letter is too short to guess at
        if (name.rfind(bare, 0) == 0) extending.push_back(candidate);
        const size_t distance = edit_distance(bare, name);
        // On a tie the candidate that comes first in known is kept.
        if (distance < best_distance) {
            best_distance = distance;
            best = candidate;
        }
    }
    // The beginning of a word counts only if nothing was near by edits. "vol" is 3 edits from
    // "volume" with 1 allowed, yet finds it here, unless a second known word begins with "vol"
    // too.
    if (best.empty() && extending.size() == 1) return extending.front();
    return best;
}

// The exception's type picks the rewriting, and its text is then taken apart by CLI11's own
// phrases. Where an expected phrase is absent, the branches fall back on the text they have, so a
// changed wording still gives a message.
std::string usage_words(const CLI::App& app, const CLI::ParseError& error) {
    const CLI::App& command = chosen_command(app);
    const std::string message = error.what();
    std::string words;
    if (dynamic_cast<const CLI::ExtrasError*>(&error)) {
        // A misspelt option is the mistake; a word after it is only its value.
        const std::vector<std::string> extras = app.remaining(true);
        // A lone "-" does not count as an option. Without any option among the leftovers, the
        // first word is reported.
        const auto option = std::find_if(extras.begin(), extras.end(),
                                         [](const std::string& e) { return e.size() > 1 && e[0] == '-'; });
        words = extras.empty() ? message : unknown_word(app, command, option != extras.end() ? *option : extras.front());
    } else if (dynamic_cast<const CLI::RequiredError*>(&error)) {
        const size_t end = message.rfind(" is required");
        words = missing_words(app, command, message.substr(0, end));
    } else if (dynamic_cast<const CLI::ArgumentMismatch*>(&error)) {
        words = mismatch_words(command, message);
    } else if (dynamic_cast<const CLI::ExcludesError*>(&error)) {
        // The phrase with its two spaces is 10 characters, hence the offset: "--a excludes --b"
        // becomes "--a and --b cannot go together".
        const size_t at = message.find(" excludes ");
        words = at == std::string::npos ? message
                                        : message.substr(0, at) + " and " + message.substr(at + 10) + " cannot go together";
    } else if (dynamic_cast<const CLI::ConversionError*>(&error) && message.rfind("Could not convert: ", 0) == 0) {
        // "Could not convert: NAME = VALUE": a value that passed our check
        // and still does not convert (our checks keep this rare).
        const std::string rest = message.substr(19);
        // "--size = abc" becomes "--size: cannot take 'abc'"; the 3 skips the separator.
        const size_t eq = rest.find(" = ");
        words = eq == std::string::npos ? rest : rest.substr(0, eq) + ": cannot take '" + rest.substr(eq + 3) + "'";
    } else {
        words = message;  // our own validators' sentences: "--size: expected ..."
    }
    // The hint follows the chosen command: one with subcommands of its own points to its commands,
    // any other to its options.
    const bool has_commands = !command_words(command).empty();
    return words + "\n'" + command_path(command) + " --help' lists the " + (has_commands ? "commands" : "options");
}

namespace {

std::string limit_text(double value) {
    char text[32];
    // Fifteen significant digits print 100 as "100" and 0.1 as "0.1", without trailing zeros or
    // binary rounding noise.
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

}  // namespace

// The limits and the sentence are captured by value, since the validator is run long after this
// call has returned. By CLI11's convention an empty result means the text is accepted.
CLI::Validator usage_number(double low, double high, bool whole, bool above_low) {
    const std::string expected = std::string("expected ") + (whole ? "a whole number" : "a number") +
                                 (above_low ? " above " : " from ") + limit_text(low) + (above_low ? " up to " : " to ") +
                                 limit_text(high);
    return CLI::Validator(
        [=](std::string& text) -> std::string {
            char* end = nullptr;
            const double value = std::strtod(text.c_str(), &end);
            // The whole text must be used up, so "12x" fails, and the result must be finite, which
            // refuses "nan", "inf" and an overflowing "1e999".
            const bool number = !text.empty() && *end == '\0' && std::isfinite(value);
            // A whole number must also be spelled as one: "3.0" and "3e2" are refused although
            // their values are whole. With above_low and a low of 0, "0" is refused and "0.001"
            // passes if whole is off.
            const bool fits = number && (above_low ? value > low : value >= low) && value <= high &&
                              (!whole || (value == std::floor(value) && text.find_first_of(".eE") == std::string::npos));
            if (fits) return {};
            constexpr size_t kQuoteChars = 40;
            // Longer input is cut to 40 characters plus dots, which keeps the message readable.
            return expected + ", got '" + (text.size() <= kQuoteChars ? text : text.substr(0, kQuoteChars) + "...") + "'";
        },
        "");
}

}  // namespace host
