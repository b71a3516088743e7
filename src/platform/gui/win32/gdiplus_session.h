#pragma once
// GDI+ and COM for the window layer's Windows implementation. Internal to
// src/platform/gui/win32.

#include <windows.h>
#include <objidl.h>

// The GDI+ headers use the min and max macros, which NOMINMAX (set for the
// whole build) removes.
#include <algorithm>
namespace Gdiplus {
using std::max;
using std::min;
} // namespace Gdiplus
#include <gdiplus.h>

namespace orvendal::platform {

// Starts GDI+ once per process (version 1, no debug callback, its own
// background thread); later calls do nothing. It is never shut down: its
// objects live until the process ends. Throws std::runtime_error
// ("GdiplusStartup failed: " + status) when it cannot start. Any thread.
void ensureGdiplus();

// Joins the calling thread to a single-threaded COM apartment once; PNG
// decoding goes through COM. Any thread; never undone.
void ensureComApartment();

} // namespace orvendal::platform
