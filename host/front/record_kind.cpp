// Output kinds by file name, without loading any library.
#include <algorithm>
#include <cctype>
#include <iterator>

#include "host/front/recorder.h"

namespace front {

namespace {
// In RecordKind order.
constexpr std::string_view kExtensions[] = {".mp4", ".mkv", ".wav", ".flac"};
}  // namespace

// Only the path's letters are folded, as the table is already lower case: "Talk.MP4" matches
// ".mp4". The path must be longer than the extension, so a bare ".wav" has no kind.
std::optional<RecordKind> record_kind_for_path(std::string_view path) {
    for (size_t i = 0; i < std::size(kExtensions); ++i) {
        const std::string_view ext = kExtensions[i];
        if (path.size() > ext.size() && std::equal(ext.begin(), ext.end(), path.end() - ext.size(), [](char a, char b) {
                return a == std::tolower(static_cast<unsigned char>(b));
            })) {
            return static_cast<RecordKind>(i);
        }
    }
    return std::nullopt;
}

// Exact match without the dot: "flac" is found, "FLAC" and ".flac" are not.
std::optional<RecordKind> record_kind_named(std::string_view name) {
    for (size_t i = 0; i < std::size(kExtensions); ++i) {
        if (kExtensions[i].substr(1) == name) return static_cast<RecordKind>(i);
    }
    return std::nullopt;
}

// An explicit kind wins over the file name; the result is empty when neither gives one.
std::optional<RecordKind> record_settings_kind(const RecorderSettings& settings) {
    return settings.kind ? settings.kind : record_kind_for_path(settings.path);
}

bool record_kind_has_video(RecordKind kind) {
    return kind == RecordKind::video_mp4 || kind == RecordKind::video_mkv;
}

}  // namespace front
