// The 60x60 icons of the window's small buttons.
#pragma once

#include "surface.h"

namespace orvendal::art {

enum class IconShape { Close, Minimize, Gear, Wrench, Page, Arrow, Retry };

// Outline: thin white strokes (normal state). White: the bold or filled form
// (hover). Grey: the bold form in grey (pressed and disabled).
enum class IconStyle { Outline, White, Grey };

// Draws one icon, centred on a transparent 60x60 picture. Axis-aligned edges
// lie on even pixel coordinates so that the icon stays crisp at half size.
Surface drawIcon(IconShape shape, IconStyle style);

}  // namespace orvendal::art
