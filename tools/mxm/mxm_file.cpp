// Reading a module file whole.
#include <fstream>
#include <iterator>

#include "tools/mxm/mxm_commands.h"

bool mxm_read_file(const std::string& path, std::vector<uint8_t>& bytes) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}
