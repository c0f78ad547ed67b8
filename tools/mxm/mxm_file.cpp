// Reading a module file whole, or standard input for "-".
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/common/input_file.h"
#include "tools/mxm/mxm_commands.h"

namespace {

// Reads a module into memory under one size limit, from a named file or, for "-", from standard
// input. A pipe has no size to ask for beforehand, so the input is taken in blocks until read
// returns 0.
bool read_standard_input(std::vector<uint8_t>& bytes, std::string& error) {
    bytes.clear();
    uint8_t block[65536];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = std::string("standard input: ") + std::strerror(errno);
            return false;
        }
        if (n == 0) return true;
        // Tested before the block is appended, so bytes never grows past the limit; exactly
        // kMaxInputBytes is still accepted.
        if (bytes.size() + size_t(n) > kMaxInputBytes) {
            error = "standard input: more than the " + std::to_string(kMaxInputBytes) + " bytes allowed";
            return false;
        }
        bytes.insert(bytes.end(), block, block + n);
    }
}

}  // namespace

bool mxm_read_file(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    if (path == "-") return read_standard_input(bytes, error);
    return host::input_file_read(path, kMaxInputBytes, bytes, error);
}
