// Reading an input file whole, refusing what is not a regular file or is
// larger than the caller can take, with the reason in plain words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

// Reads path into bytes. On failure false, with error naming the path and
// the reason ("song.xm: No such file or directory", "/dev/zero: not a
// regular file", "big.mxm: 9000000 bytes, more than the 4194304 allowed").
bool input_file_read(const std::string& path, size_t max_bytes, std::vector<uint8_t>& bytes, std::string& error);

}  // namespace host
