#include "window/menu_choice.h"

#include "window/canvas.h"

namespace orvendal {

void MenuChoice::setMarked(bool marked, platform::Invalidator& window)
{
    if (marked == marked_)
        return;
    marked_ = marked;
    window.invalidate(focusArea(), true);
}

void MenuChoice::paint(platform::Graphics& graphics, const Canvas& canvas) const
{
    // A disabled item keeps its grey picture: the mark must not suggest it
    // can be chosen while a run goes.
    if (!marked_ || disabled()) {
        ImageButton::paint(graphics, canvas);
        return;
    }
    if (!label().empty())
        graphics.drawString(label(), canvas.baseFont, canvas.whiteBrush, labelBox(),
                            platform::StringFormat{platform::StringAlignment::Near, platform::StringAlignment::Center});
    if (const platform::CachedImage& lit = images().hover)
        graphics.drawCachedBitmap(*lit, x(), y());
}

} // namespace orvendal
