/*
 * Declares the accessor for the version string, a literal callers never free.
 */
#pragma once

const char* slideshow_version();
