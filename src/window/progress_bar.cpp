/*
 * Turns a value and its maximum into a marker position and a percentage, and makes the label fit
 * beside that percentage. fraction does the clamping, and markerX and percent both build on it.
 * drawBar and drawText are separate passes over the same rectangle. drawText forms the percentage
 * first, since its width decides the room left for the label; labelFont then tries sizes through
 * shownLabel, which also gives the final text in the size chosen.
 */
#include "window/progress_bar.h"

#include "window/text_fitting.h"

#include <algorithm>
#include <utility>
#include <string>

namespace orvendal {

ProgressBar::ProgressBar(platform::CachedImage marker) : markerImage_(std::move(marker)) {}

void ProgressBar::setRect(const platform::Rect& rect, platform::Invalidator& window)
{
    if (rect == rect_)
        return;
    // Both places: the one it leaves and the one it takes.
    window.invalidate(markerArea(), false);
    rect_ = rect;
    // markerArea reads rect_, so this call has to follow the assignment and the earlier one has to
    // precede it.
    window.invalidate(markerArea(), false);
}

void ProgressBar::setVisible(bool visible, platform::Invalidator& window)
{
    if (visible == visible_)
        return;
    visible_ = visible;
    // Needed when hiding as well, so that the area the bar covered is painted again without it.
    window.invalidate(markerArea(), false);
}

void ProgressBar::setLabel(BarLabel label, platform::Invalidator& window)
{
    // The path's position counts in the comparison: the same text with another path range may be
    // shortened differently.
    if (label == label_)
        return;
    label_ = std::move(label);
    window.invalidate(markerArea(), false);
}

void ProgressBar::setProgress(std::int64_t value, std::int64_t maximum, platform::Invalidator& window)
{
    // Both are compared because either moves the marker: 50 of 100 and 50 of 200 are different
    // fractions.
    if (value == value_ && maximum == maximum_)
        return;
    value_ = value;
    maximum_ = maximum;
    window.invalidate(markerArea(), false);
}

double ProgressBar::fraction() const
{
    // Also keeps a zero maximum away from the division below.
    if (maximum_ <= 0 || value_ <= 0)
        return 0.0;
    return value_ >= maximum_ ? 1.0 : static_cast<double>(value_) / static_cast<double>(maximum_);
}

// For a bar 400 wide and 20 high with its left at 10, span is 398. Half done gives head 199 and a
// marker at 209 - 8.51, cut to 200; when full, the 0.995 limit gives head 396 and a marker at 397.
std::int32_t ProgressBar::markerX() const
{
    const std::int32_t w = rect_.width();
    const std::int32_t h = rect_.height();
    const auto span = static_cast<std::int32_t>(w - 0.1 * h);
    const float shown = std::min(static_cast<float>(fraction()), 0.995f);
    const std::int32_t head = std::min(span, static_cast<std::int32_t>(static_cast<float>(span) * shown));
    return static_cast<std::int32_t>(static_cast<float>(rect_.left + head) - static_cast<float>(h) / 2.35f);
}

std::int32_t ProgressBar::percent() const
{
    // The conversion drops the fraction instead of rounding, so 999 of 1000 shows 99.
    return static_cast<std::int32_t>(fraction() * 100.0);
}

void ProgressBar::drawBar(platform::Graphics& graphics, const platform::SolidBrush& brush) const
{
    if (!visible_)
        return;
    // A bar built without a marker picture draws just the fill.
    if (markerImage_)
        graphics.drawCachedBitmap(*markerImage_, markerX(), rect_.top);
    // Over the marker: the half-transparent fill lets the glow show through.
    graphics.fillRectangle(brush, {static_cast<float>(rect_.left), static_cast<float>(rect_.top),
                                   static_cast<float>(rect_.width()), static_cast<float>(rect_.height())});
}

void ProgressBar::drawText(platform::Graphics& graphics, const platform::Font& font,
                           const platform::SolidBrush& brush) const
{
    if (!visible_)
        return;
    const std::int32_t w = rect_.width();
    // shownLabel repeats this inset to work out its room, so the two must stay equal. A width of
    // 420 gives 8, and a box 404 wide.
    const auto inset = static_cast<std::int32_t>(0.02 * w);
    const platform::RectF box{static_cast<float>(rect_.left + inset), static_cast<float>(rect_.top),
                              static_cast<float>(w - 2 * inset), static_cast<float>(rect_.height())};
    // At most seven characters, as the fixed-size text it replaces allowed.
    std::wstring text = std::to_wstring(percent()) + L"%";
    // The minimum keeps resize from lengthening a shorter text with null characters. percent stops
    // at 100, so the text has at most four characters here.
    text.resize(std::min<std::size_t>(text.size(), 7));

    const platform::StringFormat labelFormat{platform::StringAlignment::Near, platform::StringAlignment::Center, true};
    const platform::Font labelIn = labelFont(graphics, font, text);
    graphics.drawString(shownLabel(graphics, labelIn, text), labelIn, brush, box, labelFormat);
    const platform::StringFormat percentFormat{platform::StringAlignment::Far, platform::StringAlignment::Center, true};
    // Drawn in the label's font, even when that was made smaller, because the label's room was
    // reckoned with the percentage measured in it.
    graphics.drawString(text, labelIn, brush, box, percentFormat);
}

platform::Font ProgressBar::labelFont(platform::Graphics& graphics, const platform::Font& font,
                                     std::wstring_view percentText) const
{
    // A size passes when shownLabel returns the label unchanged. fittingFont steps down by 5
    // percent of the original size and returns its smallest size even if that fails, in which case
    // shownLabel shortens the text.
    return fittingFont(font, platform::FontStyle::Regular, [&](const platform::Font& f) {
        return shownLabel(graphics, f, percentText) == label_.text;
    });
}

std::wstring ProgressBar::shownLabel(platform::Graphics& graphics, const platform::Font& font,
                                     std::wstring_view percentText) const
{
    const std::int32_t w = rect_.width();
    const auto inset = static_cast<std::int32_t>(0.02 * w);
    // Both texts keep a sixth of the font size from the box's sides, and a
    // font size apart from each other.
    const float room = static_cast<float>(w - 2 * inset) - font.pixels() / 3.0f -
                       graphics.measureString(percentText, font).width - font.pixels();
    // With a box 404 wide, a 15 pixel font and a percentage 30 wide, room is 404 - 5 - 30 - 15 =
    // 354.
    const MeasureText measure = [&](std::wstring_view text) { return graphics.measureString(text, font).width; };
    const std::wstring& label = label_.text;
    if (measure(label) <= room)
        return label;
    std::wstring shown = label;
    const std::size_t pathStart = label_.pathStart;
    const std::size_t pathLength = label_.pathLength;
    // A path range reaching past the label's end is ignored, and the label is then shortened only
    // at its end.
    if (pathLength > 0 && pathStart + pathLength <= label.size()) {
        const std::wstring head = label.substr(0, pathStart);
        const std::wstring tail = label.substr(pathStart + pathLength);
        // The text around the path is kept whole at this step, and the path gets what remains. In
        // "Checking data/maps/big.bin (2)", with start 9 and length 17, the path may become
        // "data/…/big.bin".
        const float pathRoom = room - measure(head + tail);
        shown = head + fitPath(std::wstring_view(label).substr(pathStart, pathLength), pathRoom, measure) + tail;
    }
    // Returns the text unchanged if shortening the path was enough; otherwise it cuts the end,
    // which can reach into the path.
    return fitLine(shown, room, measure);
}

platform::Rect ProgressBar::markerArea() const
{
    const double q = 0.25 * rect_.height();
    // A bar from 10 to 410 with height 20 gives 5 to 415. The texts lie inside the bar's own box,
    // so this area covers their changes too.
    return {static_cast<std::int32_t>(rect_.left - q), rect_.top, static_cast<std::int32_t>(rect_.right + q),
            rect_.bottom};
}

} // namespace orvendal
