// Writes pictures as PNG files.
#pragma once

#include "surface.h"

#include <string>
#include <vector>

namespace orvendal::art {

// Writes an ARGB32 picture as an 8-bit RGBA, non-interlaced PNG, even when
// every pixel is opaque (cairo's own writer drops the alpha channel then, and
// the window expects RGBA throughout). The file holds pixels only, no time
// stamp, so equal pictures give equal bytes. Returns false with the reason in
// `error` when the file cannot be written.
bool writePng(const Surface& surface, const std::string& path, std::string& error);

// The same PNG in memory.
bool encodePng(const Surface& surface, std::vector<unsigned char>& png, std::string& error);

// Writes `bytes` as the whole file at `path`.
bool writeFileBytes(const std::vector<unsigned char>& bytes, const std::string& path, std::string& error);

}  // namespace orvendal::art
