// The program's icon, shown by Windows for the executable and its window.
#pragma once

#include "surface.h"

#include <string>
#include <vector>

namespace orvendal::art {

// The sizes the icon file holds, in pixels.
inline const std::vector<int> appIconSizes = {16, 32, 48, 256};

// A night sky over a dark ridge with a pale moon, on a rounded square of
// `size` pixels: the background's scene in small.
Surface drawAppIcon(int size);

// Writes an icon file holding each picture as a PNG entry (the form Windows
// reads since Vista). Returns false with the reason in `error`.
bool writeIcon(const std::vector<Surface>& pictures, const std::string& path, std::string& error);

}  // namespace orvendal::art
