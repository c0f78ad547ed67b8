// Loading the media module.
#include "host/front/media_module.h"

#include "host/common/module_loader.h"

namespace front {

const MediaModule* media_module(std::string& error) {
    return host::module_table<MediaModule>(kMediaModuleFile, kMediaModuleEntry, error);
}

}  // namespace front
