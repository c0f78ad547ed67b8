// Reading a module file whole.
#include "host/common/input_file.h"
#include "tools/mxm/mxm_commands.h"

bool mxm_read_file(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    return host::input_file_read(path, kMaxInputBytes, bytes, error);
}
