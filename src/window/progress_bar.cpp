/*
 * Turns a value and its maximum into a drawn bar. The marker position and the percentage both come
 * from fraction(), so its clamping holds for both. drawBar paints the marker and the fill;
 * drawText paints the percentage and the label, which shownLabel first shortens to the room left
 * beside the percentage.
 */
#include "window/progress_bar.h"

#include "window/resource_loading.h"
#include "window/text_fitting.h"

#include <algorithm>
#include <utility>
#include <string>

namespace orvendal {

ProgressBar::ProgressBar(const platform::Bitmap& marker) : ProgressBar(makeCachedImage(marker)) {}

ProgressBar::ProgressBar(platform::CachedImage marker) : markerImage(std::move(marker)) {}

double ProgressBar::fraction() const
{
    // Testing the maximum first keeps the division below from ever seeing zero; a negative value
    // also counts as an empty bar.
    if (maximum <= 0 || value <= 0)
        return 0.0;
    return value >= maximum ? 1.0 : static_cast<double>(value) / static_cast<double>(maximum);
}

std::int32_t ProgressBar::markerX() const
{
    const std::int32_t w = right - left;
    const std::int32_t h = bottom - top;
    const auto span = static_cast<std::int32_t>(w - 0.1 * h);
    const float shown = std::min(static_cast<float>(fraction()), 0.995f);
    const std::int32_t head = std::min(span, static_cast<std::int32_t>(static_cast<float>(span) * shown));
    return static_cast<std::int32_t>(static_cast<float>(left + head) - static_cast<float>(h) / 2.35f);
}

std::int32_t ProgressBar::percent() const
{
    // The cast truncates, so 199 of 200 shows 99, not 100.
    return static_cast<std::int32_t>(fraction() * 100.0);
}

void ProgressBar::drawBar(platform::Graphics& graphics, const platform::SolidBrush& brush) const
{
    if (!visible)
        return;
    // A default-constructed bar has no picture and draws only its fill.
    if (markerImage)
        graphics.drawCachedBitmap(*markerImage, markerX(), top);
    // Over the marker: the half-transparent fill lets the glow show through.
    graphics.fillRectangle(brush, {static_cast<float>(left), static_cast<float>(top), static_cast<float>(right - left),
                                   static_cast<float>(bottom - top)});
}

void ProgressBar::drawText(platform::Graphics& graphics, const platform::Font& font,
                           const platform::SolidBrush& brush) const
{
    if (!visible)
        return;
    const std::int32_t w = right - left;
    const auto inset = static_cast<std::int32_t>(0.02 * w);
    const platform::RectF box{static_cast<float>(left + inset), static_cast<float>(top),
                              static_cast<float>(w - 2 * inset), static_cast<float>(bottom - top)};
    // At most seven characters, as the fixed-size text it replaces allowed.
    std::wstring text = std::to_wstring(percent()) + L"%";
    // percent() stays within 0 to 100, so the text has at most four characters; the min keeps
    // resize from padding it to seven.
    text.resize(std::min<std::size_t>(text.size(), 7));

    const platform::StringFormat labelFormat{platform::StringAlignment::Near, platform::StringAlignment::Center, true};
    graphics.drawString(shownLabel(graphics, font, text), font, brush, box, labelFormat);
    const platform::StringFormat percentFormat{platform::StringAlignment::Far, platform::StringAlignment::Center, true};
    graphics.drawString(text, font, brush, box, percentFormat);
}

// The inset must match drawText's, or the label is fitted to a different box than it is drawn in.
// With width 420, a 12 pixel font and a percentage 30 wide, the room is 404 - 4 - 30 - 12 = 358.
std::wstring ProgressBar::shownLabel(platform::Graphics& graphics, const platform::Font& font,
                                     std::wstring_view percentText) const
{
    const std::int32_t w = right - left;
    const auto inset = static_cast<std::int32_t>(0.02 * w);
    // Both texts keep a sixth of the font size from the box's sides, and a
    // font size apart from each other.
    const float room = static_cast<float>(w - 2 * inset) - font.pixels() / 3.0f -
                       graphics.measureString(percentText, font).width - font.pixels();
    const MeasureText measure = [&](std::wstring_view text) { return graphics.measureString(text, font).width; };
    if (measure(label) <= room)
        return label;
    std::wstring shown = label;
    // A path range reaching past the label's end is ignored, since substr throws when its start
    // lies beyond the text; the label then only loses its end.
    if (labelPathLength > 0 && labelPathStart + labelPathLength <= label.size()) {
        const std::wstring head = label.substr(0, labelPathStart);
        const std::wstring tail = label.substr(labelPathStart + labelPathLength);
        // Negative when the words around the path already fill the room; the final fitLine still
        // limits the whole label.
        const float pathRoom = room - measure(head + tail);
        shown = head + fitPath(std::wstring_view(label).substr(labelPathStart, labelPathLength), pathRoom, measure) + tail;
    }
    return fitLine(shown, room, measure);
}

platform::Rect ProgressBar::markerArea() const
{
    // A height of 20 gives 5, so a bar from 10 to 410 repaints from 5 to 415.
    double q = 0.25 * (bottom - top);
    return {static_cast<std::int32_t>(left - q), top, static_cast<std::int32_t>(right + q), bottom};
}

} // namespace orvendal
