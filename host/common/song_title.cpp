// Song titles from XM and MOD headers.
#include "host/common/song_title.h"

#include <cstring>
#include <filesystem>
#include <fstream>

namespace host {

namespace {

constexpr char kXmSignature[] = "Extended Module: ";
constexpr size_t kXmSignatureBytes = sizeof kXmSignature - 1;
constexpr size_t kXmNameOffset = 17;     // after the signature
constexpr size_t kModNameOffset = 0;     // the MOD's title leads the file
constexpr size_t kNameBytes = 20;        // both pad the name with spaces or NULs
constexpr size_t kModTagOffset = 1080;   // "M.K." and its kin: the 31-sample MOD

// The header's bytes up to the first NUL, printable ASCII only, trimmed.
std::string clean_name(const char* bytes) {
    std::string name;
    for (size_t i = 0; i < kNameBytes && bytes[i] != '\0'; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        name += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : ' ';
    }
    const size_t first = name.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return name.substr(first, name.find_last_not_of(' ') - first + 1);
}

bool mod_tag(const char* tag) {
    for (size_t i = 0; i < 4; ++i) {
        const auto c = static_cast<unsigned char>(tag[i]);
        if (c < 0x20 || c >= 0x7F) return false;
    }
    return true;
}

}  // namespace

std::string song_title(const std::string& path) {
    char header[kModTagOffset + 4] = {};
    std::ifstream in(path, std::ios::binary);
    in.read(header, sizeof header);
    const auto got = static_cast<size_t>(in.gcount());
    std::string name;
    if (got >= kXmNameOffset + kNameBytes && std::memcmp(header, kXmSignature, kXmSignatureBytes) == 0) {
        name = clean_name(header + kXmNameOffset);
    } else if (got == sizeof header && mod_tag(header + kModTagOffset)) {
        name = clean_name(header + kModNameOffset);
    }
    return name.empty() ? std::filesystem::path(path).stem().string() : name;
}

}  // namespace host
