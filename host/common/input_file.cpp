// Input files through POSIX calls: the checks are made on the open file, so
// that what was checked is what is read.
#include "host/common/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host {

namespace {

bool fail(std::string& error, const std::string& path, const std::string& why) {
    error = path + ": " + why;
    return false;
}

}  // namespace

bool input_file_read(const std::string& path, size_t max_bytes, std::vector<uint8_t>& bytes, std::string& error) {
    // Non-blocking, so that opening a FIFO with no writer cannot hang.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return fail(error, path, std::strerror(errno));
    struct stat info {};
    bool ok = true;
    if (::fstat(fd, &info) != 0) {
        ok = fail(error, path, std::strerror(errno));
    } else if (S_ISDIR(info.st_mode)) {
        ok = fail(error, path, "is a directory, not a file");
    } else if (!S_ISREG(info.st_mode)) {
        ok = fail(error, path, "not a regular file");
    } else if (static_cast<uintmax_t>(info.st_size) > max_bytes) {
        ok = fail(error, path,
                  std::to_string(info.st_size) + " bytes, more than the " + std::to_string(max_bytes) + " allowed");
    }
    if (ok) {
        bytes.resize(static_cast<size_t>(info.st_size));
        size_t done = 0;
        while (ok && done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) ok = fail(error, path, std::strerror(errno));
            else if (n == 0) bytes.resize(done);  // shrank while we read
            else done += static_cast<size_t>(n);
        }
    }
    ::close(fd);
    return ok;
}

}  // namespace host
