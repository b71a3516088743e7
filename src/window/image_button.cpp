/*
 * Turns pointer events into four flags and the flags into a picture. The mouse handlers change
 * hover, press and click and mark the button for repaint; picture then picks the image that draw
 * puts on the screen. A click is only recorded here and stays pending until the owner collects it
 * with takeClick. place has to come before events and painting, since hit test, label and focus
 * ring all work from its rectangles. Both paint and focusRect go through fitLabel, so the ring
 * encloses the text as it is drawn.
 */
#include "window/image_button.h"

#include "window/canvas.h"
#include "window/text_fitting.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace orvendal {

ImageButton::ImageButton(ButtonImages images) : images_(std::move(images)) {}

void ImageButton::place(const WidgetPlace& place)
{
    rect_ = place.rect;
    hitMarginLeft_ = place.hitMarginLeft;
    labelBox_ = place.labelBox;
    // The layout chooses only the horizontal alignment; vertically the label is centred in its
    // box.
    labelFormat_ = {place.labelAlignment, platform::StringAlignment::Center};
}

const platform::CachedImage& ImageButton::picture() const
{
    // The order is the priority: disabled hides a press, and a press hides the hover that usually
    // comes with it.
    return disabled_ ? images_.disabled : pressed_ ? images_.pressed : hovered_ ? images_.hover : images_.normal;
}

bool ImageButton::contains(std::int32_t px, std::int32_t py) const
{
    const std::int32_t left = rect_.left;
    // Snapping px to the edge leaves the decision to the one test below, rows included. With left
    // 100 and a margin of 30, px 71 is 29 away and becomes 100, a hit; px 70 is 30 away and
    // misses. A margin of 0 never snaps.
    if (std::abs(left - px) < hitMarginLeft_)
        px = left;
    return left <= px && px < rect_.right && rect_.top <= py && py < rect_.bottom;
}

// Repaints only on a change between inside and outside. Leaving ends the press too, so a pointer
// dragged out and back in shows hover, not pressed.
void ImageButton::onMouseMove(platform::Invalidator& window, std::int32_t px, std::int32_t py)
{
    if (disabled_)
        return;
    const bool inside = contains(px, py);
    if (inside && !hovered_ && !pressed_) {
        hovered_ = true;
        invalidate(window);
    } else if (!inside && (hovered_ || pressed_)) {
        hovered_ = false;
        pressed_ = false;
        invalidate(window);
    }
}

void ImageButton::onMouseDown(platform::Invalidator& window, std::int32_t px, std::int32_t py)
{
    if (disabled_)
        return;
    if (contains(px, py) && !pressed_) {
        pressed_ = true;
        invalidate(window);
    }
}

void ImageButton::onMouseUp(platform::Invalidator& window, std::int32_t px, std::int32_t py)
{
    if (disabled_)
        return;
    // A release on the button clicks it wherever the press began.
    if (contains(px, py)) {
        // The pointer is still over the button, so it falls back to hover. A release elsewhere
        // changes nothing, because onMouseMove is what ends a press.
        hovered_ = true;
        pressed_ = false;
        invalidate(window);
        clicked_ = true;
    }
}

bool ImageButton::takeClick()
{
    if (!clicked_)
        return false;
    // The click is a flag, not a count: two releases before this call give one click.
    clicked_ = false;
    hovered_ = false;
    return true;
}

void ImageButton::setDisabled(bool disabled, platform::Invalidator& window)
{
    if (disabled == disabled_)
        return;
    // Hover, press and a pending click are kept; only the events that would change them are
    // ignored.
    disabled_ = disabled;
    invalidate(window);
}

void ImageButton::setImages(ButtonImages images, platform::Invalidator& window)
{
    images_ = std::move(images);
    invalidate(window);
}

void ImageButton::setLabel(std::wstring label, platform::Invalidator& window)
{
    if (label == label_)
        return;
    label_ = std::move(label);
    // The text can lie outside rect_, so the picture's rectangle alone would leave the old label
    // standing.
    window.invalidate(focusArea(), true);
}

void ImageButton::draw(platform::Graphics& graphics) const
{
    if (const platform::CachedImage& shown = picture())
        graphics.drawCachedBitmap(*shown, rect_.left, rect_.top);
}

void ImageButton::paint(platform::Graphics& graphics, const Canvas& canvas) const
{
    if (!label_.empty()) {
        const ShownLabel shown = fitLabel(label_, graphics, canvas);
        graphics.drawString(shown.text, shown.font, canvas.dimWhiteBrush, labelBox_, labelFormat_);
    }
    draw(graphics);
}

ImageButton::ShownLabel ImageButton::fitLabel(std::wstring_view label, platform::Graphics& graphics,
                                              const Canvas& canvas) const
{
    // drawString keeps a sixth of the font size from either side.
    const float room = labelBox_.width - canvas.baseFont.pixels() / 3.0f;
    // The room stays the one worked out for the base font, even when a smaller font is chosen.
    platform::Font font = fittingFont(canvas.baseFont, platform::FontStyle::Regular, [&](const platform::Font& f) {
        return graphics.measureString(label, f).width <= room;
    });
    const MeasureText measure = [&](std::wstring_view text) { return graphics.measureString(text, font).width; };
    // Braced initialisers run left to right, so fitLine still measures with font before it is
    // moved out.
    return {fitLine(label, room, measure), std::move(font)};
}

platform::RectF ImageButton::focusRect(platform::Graphics& graphics, const Canvas& canvas) const
{
    float left = static_cast<float>(rect_.left);
    float right = static_cast<float>(rect_.right);
    if (!label_.empty()) {
        // The text keeps a sixth of the font size from the box's sides.
        const float inset = canvas.baseFont.pixels() / 6.0f;
        const ShownLabel shown = fitLabel(label_, graphics, canvas);
        // The cap keeps the ring inside the label box, which focusArea relies on.
        const float text = std::min(graphics.measureString(shown.text, shown.font).width, labelBox_.width - 2 * inset);
        float textLeft = labelBox_.x + inset;
        if (labelFormat_.alignment == platform::StringAlignment::Far)
            textLeft = labelBox_.x + labelBox_.width - inset - text;
        else if (labelFormat_.alignment == platform::StringAlignment::Center)
            textLeft = labelBox_.x + (labelBox_.width - text) / 2;
        // With a font of 18 the inset is 3. In a box at x 100, 200 wide, a text of 80 aligned Far
        // starts at 217 and the ring reaches 300, the box's edge; centred it starts at 160 and the
        // ring needs 157 to 243.
        left = std::min(left, textLeft - inset);
        right = std::max(right, textLeft + text + inset);
    }
    // Rounding outwards keeps the text inside. One is taken off the height so that the bottom edge
    // falls on the picture's last row: rows 10 to 40 give 10 + 29 = 39.
    return {std::floor(left), static_cast<float>(rect_.top), std::ceil(right) - std::floor(left),
            static_cast<float>(rect_.height() - 1)};
}

// Needs no text measuring, so setLabel and LauncherWindow::setFocus can mark a ring for repaint
// without a Graphics.
platform::Rect ImageButton::focusArea() const
{
    platform::Rect area = rect_;
    if (!label_.empty()) {
        area.left = std::min(area.left, static_cast<std::int32_t>(std::floor(labelBox_.x)));
        area.top = std::min(area.top, static_cast<std::int32_t>(std::floor(labelBox_.y)));
        area.right = std::max(area.right, static_cast<std::int32_t>(std::ceil(labelBox_.x + labelBox_.width)));
        area.bottom = std::max(area.bottom, static_cast<std::int32_t>(std::ceil(labelBox_.y + labelBox_.height)));
    }
    return {area.left - 1, area.top - 1, area.right + 1, area.bottom + 1};
}

void ImageButton::invalidate(platform::Invalidator& window) const
{
    window.invalidate(rect_, false);
}

} // namespace orvendal
