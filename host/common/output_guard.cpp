// Output refusals by stat(2) and by name.
#include "host/common/output_guard.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>

namespace host {

namespace {

// Two independent checks return a sentence for the first conflict found, or an empty string when
// there is none. One compares what stat reports for the output with each input in turn. The other
// looks the output's lowered extension up in the table below, then reuses the same extension
// helper to suggest a fitting name. Neither keeps state or opens a file, so they can run in any
// order.
struct KnownExtension {
    const char* extension;  // lower case, with the dot
    const char* format;
};

// What a user's file manager and players take each name to be.
constexpr KnownExtension kKnownExtensions[] = {
    {".png", "PNG"},   {".jpg", "JPEG"},  {".jpeg", "JPEG"}, {".gif", "GIF"},   {".bmp", "BMP"},
    {".webp", "WebP"}, {".tif", "TIFF"},  {".tiff", "TIFF"}, {".pcx", "PCX"},   {".ppm", "PPM"},
    {".mxm", "MXM"},   {".xm", "XM"},     {".mod", "MOD"},   {".s3m", "S3M"},   {".it", "IT"},
    {".wav", "WAV"},   {".flac", "FLAC"}, {".mp3", "MP3"},   {".ogg", "Ogg"},   {".opus", "Opus"},
    {".aac", "AAC"},   {".m4a", "M4A"},   {".mp4", "MP4"},   {".mkv", "MKV"},   {".webm", "WebM"},
    {".avi", "AVI"},   {".mov", "QuickTime"},
};

std::string lower_extension(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    // The last dot may belong to a folder, as in "takes.v2/show", or end the name with nothing
    // after it.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot + 1 == path.size() ||
        dot == (slash == std::string::npos ? 0 : slash + 1)) {
        return {};  // no extension, or a dot file's leading dot
    }
    std::string ext = path.substr(dot);
    // Bytes above 127, as in UTF-8 names, may be negative as char, which tolower does not accept.
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// Inode numbers are unique only within one device, so both must match.
bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

std::string output_over_input(const std::string& output, const std::vector<std::string>& inputs) {
    struct stat out {};
    if (output.empty() || output == "-" || ::stat(output.c_str(), &out) != 0) return {};
    for (const std::string& input : inputs) {
        struct stat in {};
        // Standard input has no path, so its descriptor is queried: "< song.xm" is still
        // recognised by its inode.
        const bool found = input == kStandardInput ? ::fstat(STDIN_FILENO, &in) == 0 : ::stat(input.c_str(), &in) == 0;
        // A device (a terminal, /dev/null) may be read and written at once.
        if (!found || !S_ISREG(in.st_mode) || !same_file(in, out)) continue;
        const std::string named = input == kStandardInput ? "standard input" : "the input " + input;
        return output + ": is " + named + "; refusing to write over it";
    }
    return {};
}

std::string output_extension_mismatch(const std::string& output, const std::string& format) {
    const std::string ext = lower_extension(output);
    for (const KnownExtension& known : kKnownExtensions) {
        if (ext != known.extension || known.format == format) continue;
        // The "x" keeps the dot from leading the name, which would give an empty extension:
        // "x.FLAC" yields ".flac".
        const std::string fitting = format == "text" ? ".txt" : lower_extension("x." + format);
        return output + ": the name says " + known.format + " but the file would hold " + format + "; name it " +
               fitting;
    }
    return {};
}

}  // namespace host
