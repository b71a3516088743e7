#pragma once
// A dim bar with a glowing marker at the progress point, a label at its left
// and the percentage at its right. The bar keeps its state to itself: the
// setters compare, assign and invalidate what the bar covers (its marker
// area) when what it shows changed; paint draws it from that state. Window
// thread only.

#include <cstdint>
#include <string>

#include "settings/translation.h"
#include "platform/gui/bitmap.h"
#include "platform/gui/fonts.h"
#include "platform/gui/geometry.h"
#include "platform/gui/graphics.h"
#include "platform/gui/invalidator.h"

namespace orvendal {

// A bar's label and where in it a file's path stands, which the bar may
// shorten in its middle to fit (pathLength 0: no path).
struct BarLabel {
    std::wstring text;
    std::size_t pathStart = 0;
    std::size_t pathLength = 0;
    friend bool operator==(const BarLabel&, const BarLabel&) = default;
};

class ProgressBar {
public:
    // A bar without a marker picture.
    ProgressBar() = default;
    // Shares a cached marker made before.
    explicit ProgressBar(platform::CachedImage marker);

    // Layout, once, before the bar is shown. Invalidates nothing.
    void place(const platform::Rect& rect) { rect_ = rect; }

    platform::Rect rect() const { return rect_; }
    const std::wstring& label() const { return label_.text; }
    // Where in the label a file's path stands (length 0: none). When the
    // label does not fit beside the percentage, that path loses its middle
    // first (keeping the file's own name), then the label its end.
    std::size_t labelPathStart() const { return label_.pathStart; }
    std::size_t labelPathLength() const { return label_.pathLength; }
    std::int64_t value() const { return value_; }
    std::int64_t maximum() const { return maximum_; }
    bool visible() const { return visible_; }

    // Compare, assign, invalidate.
    void setRect(const platform::Rect& rect, platform::Invalidator& window);
    void setVisible(bool visible, platform::Invalidator& window);
    void setLabel(BarLabel label, platform::Invalidator& window);
    void setProgress(std::int64_t value, std::int64_t maximum, platform::Invalidator& window);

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

    // The font drawText shows the label in: `font`, or smaller where the
    // label would not fit beside `percentText` whole.
    platform::Font labelFont(platform::Graphics& graphics, const platform::Font& font,
                             std::wstring_view percentText) const;
    // The label as drawText shows it in `font` beside `percentText`.
    std::wstring shownLabel(platform::Graphics& graphics, const platform::Font& font,
                            std::wstring_view percentText) const;

private:
    platform::Rect rect_;
    BarLabel label_{std::wstring(translate(L"Loading..."))};
    std::int64_t value_ = 0;
    std::int64_t maximum_ = 100;
    bool visible_ = false;
    platform::CachedImage markerImage_;
};

} // namespace orvendal
