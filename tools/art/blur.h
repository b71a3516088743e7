// Soft halos: a separable box blur over a coverage mask.
#pragma once

#include <vector>

namespace orvendal::art {

// Blurs `mask` (width x height values, row by row) in place with `passes`
// box blurs of the given radius in both directions; three passes are close
// to a gaussian. Values outside the picture count as 0, so a halo fades out
// at the edges instead of smearing them.
void blurMask(std::vector<float>& mask, int width, int height, int radius, int passes);

}  // namespace orvendal::art
