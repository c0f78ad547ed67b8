// Temporary-then-rename outputs through POSIX calls.
#include "host/common/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace host {

namespace {

// Links followed before giving up, as the kernel's own limit.
constexpr int kMaxLinks = 40;

std::string directory_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path that a chain of symlinks ends at, existing or not.
bool follow_links(std::string path, std::string& out, std::string& error, const std::string& requested) {
    for (int hops = 0; hops < kMaxLinks; ++hops) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            out = path;
            return true;
        }
        std::vector<char> target(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size() - 1);
        if (n < 0) {
            error = output_error(requested, errno);
            return false;
        }
        const std::string link(target.data(), static_cast<size_t>(n));
        path = link.front() == '/' ? link : directory_of(path) + "/" + link;
    }
    error = output_error(requested, ELOOP);
    return false;
}

}  // namespace

std::string output_error(const std::string& path, int errno_value) { return path + ": " + std::strerror(errno_value); }

bool output_begin(const std::string& requested, OutputPath& out, std::string& error) {
    out = OutputPath{requested, {}, {}};
    if (requested.empty()) {
        error = "an empty output path";
        return false;
    }
    if (requested == "-") {
        out.write_path = "/dev/stdout";  // written in place, whatever stands behind it
        return true;
    }
    std::string target;
    if (!follow_links(requested, target, error, requested)) return false;
    struct stat info {};
    if (::stat(target.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            error = requested + ": is a directory";
            return false;
        }
        if (!S_ISREG(info.st_mode)) {
            out.write_path = target;  // a device or FIFO: written as it is
            return true;
        }
    }
    std::string name = directory_of(target) + "/." + base_of(target) + ".XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        error = output_error(requested, errno);
        return false;
    }
    // mkstemp makes the file private; an output gets the usual mode.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    ::close(fd);
    out.write_path = name;
    out.final_path = target;
    return true;
}

bool output_commit(OutputPath& out, std::string& error) {
    if (out.final_path.empty()) return true;
    if (::rename(out.write_path.c_str(), out.final_path.c_str()) != 0) {
        error = output_error(out.requested, errno);
        output_abandon(out);
        return false;
    }
    out.write_path.clear();
    out.final_path.clear();
    return true;
}

void output_abandon(OutputPath& out) {
    if (!out.final_path.empty() && !out.write_path.empty()) ::unlink(out.write_path.c_str());
    out.write_path.clear();
    out.final_path.clear();
}

}  // namespace host
