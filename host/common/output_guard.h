// Refusals before any output is opened, so that no run loses an input: an
// output that is one of the run's inputs (the same file through any path
// or link), and an output whose name says another format than it holds.
#pragma once

#include <string>
#include <vector>

namespace host {

// The stand-in for standard input in an inputs list.
constexpr const char* kStandardInput = "-";

// One sentence when output is the same file as one of inputs (device and
// inode, links followed; "-" is standard input), else empty. An output that
// does not exist yet is no input.
std::string output_over_input(const std::string& output, const std::vector<std::string>& inputs);

// One sentence when output's extension names a known format other than
// `format` (".xm" for an MXM module, ".jpg" for a PNG), else empty. Names
// without an extension, or with one no format claims, are taken as given.
// format is one of "PNG", "MXM", "WAV", "FLAC", "MP4", "MKV", or "text",
// which every known extension contradicts.
std::string output_extension_mismatch(const std::string& output, const std::string& format);

}  // namespace host
