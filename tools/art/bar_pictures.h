// The pictures laid under and behind the window's text: the progress marker
// and the two news panel backgrounds.
#pragma once

#include "surface.h"

namespace orvendal::art {

// 112x112: a bright vertical line with a soft glow to both sides. The bar
// draws the picture at head - height / 2.35, so the line's core sits at
// x = 112 / 2.35 (about 48) to land on the progress head.
Surface drawProgressMarker();

// 680x208: black with opacity `leftAlpha`/255 over the left 35 % of the
// width, falling linearly to `rightAlpha`/255 at 43 % and flat from there to
// the right edge.
Surface drawNewsPanel(int leftAlpha, int rightAlpha);

}  // namespace orvendal::art
