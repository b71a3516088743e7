// A point of a traced outline, in picture pixels.
#pragma once

namespace orvendal::art {

struct Point {
    double x, y;
};

}  // namespace orvendal::art
