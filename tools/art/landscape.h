// The 1920x1280 window background: a dusk landscape painted from code.
#pragma once

#include "surface.h"

namespace orvendal::art {

// Paints the whole artwork. Every random choice comes from fixed seeds, so
// the picture is the same on every run.
Surface drawBackground();

}  // namespace orvendal::art
