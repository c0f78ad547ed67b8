// The bounds check's fault in plain words, for the tools and the host.
#include "player/module_check.h"

#include <string>

#include "player/module_fault_text.h"

ModuleCheck module_check(const uint8_t* data, size_t length) {
    const ModuleFault fault = module_find_fault(data, length);
    char text[kModuleFaultTextBytes];
    module_fault_text(fault, text, sizeof text);
    return {fault.code == ModuleFaultCode::none, text};
}
