// The project's version, for --version.
#include "host/common/version.h"

const char* slideshow_version() { return "1.0.0"; }
