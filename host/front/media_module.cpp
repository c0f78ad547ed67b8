// Loading the media module.
#include "host/front/media_module.h"

#include "host/common/module_loader.h"

namespace front {

const MediaModule* media_module(std::string& error) {
    using Entry = const MediaModule* (*)();
    static const MediaModule* table = nullptr;
    static std::string failure;
    if (!table && failure.empty()) {
        if (void* entry = host::module_entry(kMediaModuleFile, kMediaModuleEntry, failure)) {
            table = reinterpret_cast<Entry>(entry)();
        }
    }
    if (!table) error = failure;
    return table;
}

}  // namespace front
