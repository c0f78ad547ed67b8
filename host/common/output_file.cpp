// Temporary-then-rename outputs through POSIX calls.
#include "host/common/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "host/common/signals.h"

namespace host {

namespace {

// Links followed before giving up, as the kernel's own limit.
constexpr int kMaxLinks = 40;
// The temporary's name: "." + the target's name + this (+ its extension).
constexpr char kTemporarySuffix[] = ".XXXXXX";
constexpr size_t kTemporaryExtraBytes = 1 + sizeof kTemporarySuffix - 1;
// How often a FIFO without a reader is tried again.
constexpr auto kReaderPoll = std::chrono::milliseconds(20);

// The temporaries of this process not yet committed or abandoned.
std::vector<std::string>& live_temporaries() {
    static std::vector<std::string> paths;
    return paths;
}

void forget_temporary(const std::string& path) {
    auto& live = live_temporaries();
    live.erase(std::remove(live.begin(), live.end(), path), live.end());
}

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

// The longest name the directory takes (255 on the usual file systems).
size_t name_max(const std::string& directory) {
    const long n = ::pathconf(directory.c_str(), _PC_NAME_MAX);
    return n > 0 ? size_t(n) : size_t{NAME_MAX};
}

// The part of a name that says its type: ".wav" of "show.wav", none for
// a name without a dot or with one only at its start.
std::string extension_of(const std::string& base) {
    const size_t dot = base.rfind('.');
    return dot == std::string::npos || dot == 0 ? std::string() : base.substr(dot);
}

// ".NAME.XXXXXX" (".NAME.XXXXXX.EXT" for a file, so that whatever writes it
// still knows its type) in the target's directory, NAME cut short (at a
// character's start, never inside a UTF-8 sequence) where the whole would
// not fit. `suffix` receives the bytes after the Xs.
std::string temporary_template(const std::string& target, bool keep_extension, std::string& suffix) {
    const std::string directory = directory_of(target);
    std::string base = base_of(target);
    suffix = keep_extension ? extension_of(base) : std::string();
    const size_t limit = name_max(directory);
    if (suffix.size() + kTemporaryExtraBytes >= limit) suffix.clear();
    const size_t room = limit - kTemporaryExtraBytes - suffix.size();
    if (base.size() > room) {
        size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
        base.resize(cut);
    }
    return directory + "/." + base + kTemporarySuffix + suffix;
}

std::string interrupted_error(const std::string& requested) {
    return requested + ": interrupted by " + signals_name(signals_caught());
}

// Opens a FIFO or device without blocking: a FIFO's open waits for a
// reader, and a signal that came just before the call would never end that
// wait, so it is tried again until a reader comes or a signal has come.
bool hold_in_place(const std::string& target, OutputPath& out, std::string& error) {
    for (;;) {
        const int fd = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            out.held_fd = fd;
            out.write_path = target;
            return true;
        }
        if (errno != ENXIO && errno != EINTR) {
            error = output_error(out.requested, errno);
            return false;
        }
        if (signals_caught()) {
            error = interrupted_error(out.requested);
            return false;
        }
        std::this_thread::sleep_for(kReaderPoll);
    }
}

void release_in_place(OutputPath& out) {
    if (out.held_fd >= 0) ::close(out.held_fd);
    out.held_fd = -1;
}

void set_usual_mode(const std::string& path, mode_t mode) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(path.c_str(), mode & ~mask);
}

// Moves each entry of the finished folder into the target folder, which
// already holds files of its own. Nothing moves when any name would land
// on a folder.
bool merge_folder(const OutputPath& out, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<fs::path> names;
    for (const auto& entry : fs::directory_iterator(out.write_path, ec)) names.push_back(entry.path().filename());
    if (ec) {
        error = out.requested + ": " + ec.message();
        return false;
    }
    for (const fs::path& name : names) {
        if (fs::is_directory(fs::symlink_status(fs::path(out.final_path) / name))) {
            error = (fs::path(out.requested) / name).string() + ": is a directory";
            return false;
        }
    }
    for (const fs::path& name : names) {
        const fs::path from = fs::path(out.write_path) / name, to = fs::path(out.final_path) / name;
        if (::rename(from.c_str(), to.c_str()) != 0) {
            error = output_error((fs::path(out.requested) / name).string(), errno);
            return false;
        }
    }
    ::rmdir(out.write_path.c_str());
    return true;
}

}  // namespace

std::string output_error(const std::string& path, int errno_value) { return path + ": " + std::strerror(errno_value); }

bool output_begin(const std::string& requested, OutputPath& out, std::string& error) {
    out = OutputPath{requested, {}, {}, false, -1};
    if (requested.empty()) {
        error = "an empty output path";
        return false;
    }
    if (requested == "-") {
        out.write_path = "/dev/stdout";  // written in place, whatever stands behind it
        return true;
    }
    // A device, FIFO or pipe is written as it is, through the path as given:
    // the kernel resolves links such as /dev/stdout's to a pipe, which name
    // no file.
    struct stat info {};
    if (::stat(requested.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
        return hold_in_place(requested, out, error);
    std::string target;
    if (!follow_links(requested, target, error, requested)) return false;
    if (::stat(target.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        error = requested + ": is a directory";
        return false;
    }
    std::string suffix;
    std::string name = temporary_template(target, true, suffix);
    const int fd = ::mkstemps(name.data(), int(suffix.size()));
    if (fd < 0) {
        error = output_error(requested, errno);
        return false;
    }
    ::close(fd);
    // mkstemp makes the file private; an output gets the usual mode.
    set_usual_mode(name, 0666);
    live_temporaries().push_back(name);
    out.write_path = name;
    out.final_path = target;
    return true;
}

bool output_folder_begin(const std::string& requested, OutputPath& out, std::string& error) {
    out = OutputPath{requested, {}, {}, true, -1};
    if (requested.empty()) {
        error = "an empty folder path";
        return false;
    }
    std::string target;
    if (!follow_links(requested, target, error, requested)) return false;
    while (target.size() > 1 && target.back() == '/') target.pop_back();
    struct stat info {};
    if (::stat(target.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) {
        error = requested + ": not a folder";
        return false;
    }
    std::string suffix;
    std::string name = temporary_template(target, false, suffix);
    if (!::mkdtemp(name.data())) {
        error = output_error(requested, errno);
        return false;
    }
    set_usual_mode(name, 0777);
    live_temporaries().push_back(name);
    out.write_path = name;
    out.final_path = target;
    return true;
}

bool output_commit(OutputPath& out, std::string& error) {
    if (signals_caught()) {
        error = interrupted_error(out.requested);
        output_abandon(out);
        return false;
    }
    release_in_place(out);
    if (out.final_path.empty()) return true;
    if (::rename(out.write_path.c_str(), out.final_path.c_str()) != 0) {
        // A folder already there, with files in it, takes the new ones in.
        const bool merge = out.folder && (errno == ENOTEMPTY || errno == EEXIST);
        if (!merge) error = output_error(out.requested, errno);
        if (!merge || !merge_folder(out, error)) {
            output_abandon(out);
            return false;
        }
    }
    forget_temporary(out.write_path);
    out.write_path.clear();
    out.final_path.clear();
    return true;
}

void output_abandon(OutputPath& out) {
    release_in_place(out);
    if (!out.final_path.empty() && !out.write_path.empty()) {
        if (out.folder) {
            std::error_code ignored;
            std::filesystem::remove_all(out.write_path, ignored);
        } else {
            ::unlink(out.write_path.c_str());
        }
        forget_temporary(out.write_path);
    }
    out.write_path.clear();
    out.final_path.clear();
}

void output_abandon_all() {
    for (const std::string& path : live_temporaries()) {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    live_temporaries().clear();
}

}  // namespace host
