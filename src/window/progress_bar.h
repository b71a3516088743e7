#pragma once
// A dim bar with a glowing marker at the progress point, a label at its left
// and the percentage at its right. The tick writes the fields; paint draws.
// Window thread only.

#include <cstdint>
#include <string>

#include "platform/gui/bitmap.h"
#include "platform/gui/geometry.h"
#include "platform/gui/fonts.h"
#include "platform/gui/graphics.h"

namespace orvendal {

class ProgressBar {
public:
    // A bar without a marker picture.
    ProgressBar() = default;
    // Takes a cached copy of `marker`.
    explicit ProgressBar(const platform::Bitmap& marker);
    // Shares a cached marker made before.
    explicit ProgressBar(platform::CachedImage marker);

    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    std::wstring label = L"Loading...";
    // Where in `label` a file's path stands (length 0: none). When the label
    // does not fit beside the percentage, that path loses its middle first
    // (keeping the file's own name), then the label its end.
    std::size_t labelPathStart = 0;
    std::size_t labelPathLength = 0;
    std::int64_t value = 0;
    std::int64_t maximum = 100;
    bool visible = false;
    platform::CachedImage markerImage;

    platform::Rect rect() const { return {left, top, right, bottom}; }
    void setRect(const platform::Rect& rect)
    {
        left = rect.left;
        top = rect.top;
        right = rect.right;
        bottom = rect.bottom;
    }
    // The bar widened on both sides by a quarter of its height: the marker
    // reaches that far beyond either end, so this is what a change repaints.
    platform::Rect markerArea() const;

    // The share of the bar that is done, within [0, 1]: a value beyond the
    // maximum shows a full bar, never more; a maximum of 0 or less an empty one.
    double fraction() const;
    // Where drawBar puts the marker's left edge (the marker stops at 0.995 of
    // the span).
    std::int32_t markerX() const;
    // The whole percentage drawText shows, 0 to 100.
    std::int32_t percent() const;

    // Nothing while hidden. The marker, then `brush` over the whole bar.
    void drawBar(platform::Graphics& graphics, const platform::SolidBrush& brush) const;
    // Nothing while hidden. The label at the left and "<percent>%" at the right.
    void drawText(platform::Graphics& graphics, const platform::Font& font, const platform::SolidBrush& brush) const;

    // The label as drawText shows it in `font` beside `percentText`.
    std::wstring shownLabel(platform::Graphics& graphics, const platform::Font& font,
                            std::wstring_view percentText) const;
};

} // namespace orvendal
