#pragma once
// A rectangle with four state pictures and, beside it, an optional label.
// The button keeps its state to itself: pointer events and the setters
// change it, compare first and invalidate the button's own rectangle when
// what it shows changed; paint draws it from that state. Window thread only.

#include <cstdint>
#include <string>

#include "platform/gui/bitmap.h"
#include "platform/gui/geometry.h"
#include "platform/gui/graphics.h"
#include "platform/gui/invalidator.h"
#include "platform/gui/string_format.h"
#include "window/layout.h"

namespace orvendal {

class Canvas;

// The four state pictures of a button, cached for drawing unscaled.
struct ButtonImages {
    platform::CachedImage normal;
    platform::CachedImage hover;
    platform::CachedImage pressed;
    platform::CachedImage disabled;
};

class ImageButton {
public:
    // An empty button: zero rectangle, no pictures (draws nothing).
    ImageButton() = default;
    virtual ~ImageButton() = default;
    ImageButton(const ImageButton&) = default;
    ImageButton& operator=(const ImageButton&) = default;
    // Shares cached images made before (several buttons may show one
    // picture). The rectangle starts at zero; every flag false.
    explicit ImageButton(ButtonImages images);

    // Layout, once, before the button is shown: its rectangle, hit margin and
    // label box. Invalidates nothing.
    void place(const WidgetPlace& place);

    std::int32_t x() const { return rect_.left; }
    std::int32_t y() const { return rect_.top; }
    std::int32_t width() const { return rect_.width(); }
    std::int32_t height() const { return rect_.height(); }
    platform::Rect rect() const { return rect_; }
    // Hit width around the left edge, for a label drawn right-aligned
    // against it: a point (inside the rows) fewer than this many pixels from
    // x counts as at x, on either side. So the margin reaches M - 1 pixels
    // left of the button, and a margin wider than the button also reaches
    // M - 1 pixels right of x, beyond the picture.
    std::int32_t hitMarginLeft() const { return hitMarginLeft_; }
    bool hovered() const { return hovered_; }
    // The left button went down on it and has not left it.
    bool pressed() const { return pressed_; }
    // Ignores pointer events and shows the disabled picture.
    bool disabled() const { return disabled_; }
    // A release on the button (or a key) clicked it; takeClick consumes it.
    bool clickPending() const { return clicked_; }
    const std::wstring& label() const { return label_; }
    const platform::RectF& labelBox() const { return labelBox_; }
    const ButtonImages& images() const { return images_; }
    // The picture of the current state.
    const platform::CachedImage& picture() const;

    // Hit test in window pixels, hit margin included.
    bool contains(std::int32_t px, std::int32_t py) const;

    // Pointer events in window pixels. All three do nothing while disabled.
    void onMouseMove(platform::Invalidator& window, std::int32_t px, std::int32_t py);
    void onMouseDown(platform::Invalidator& window, std::int32_t px, std::int32_t py);
    void onMouseUp(platform::Invalidator& window, std::int32_t px, std::int32_t py);
    // The pointer has left the window: hover and press end.
    void onPointerLeft(platform::Invalidator& window) { onMouseMove(window, -1, -1); }
    // A click by key (Enter or Space on the focused button). Changes no picture.
    void click() { clicked_ = true; }
    // Consumes a pending click: true when there was one. Clears the click and
    // the hover with it, so that the pointer's next move over the button
    // hovers it afresh. Invalidates nothing: the picture on the screen stays
    // that of the pointer over the button until the pointer moves (repainting
    // it now would flash the plain picture under a pointer that has not moved).
    bool takeClick();

    // Compare, assign, invalidate: the disabled state (the rectangle), the
    // label (the rectangle and the label's box).
    void setDisabled(bool disabled, platform::Invalidator& window);
    // Another set of pictures for the same button; invalidates it.
    void setImages(ButtonImages images, platform::Invalidator& window);
    void setLabel(std::wstring label, platform::Invalidator& window);

    // The picture of the current state, unscaled at (x, y).
    void draw(platform::Graphics& graphics) const;
    // The picture and the label.
    virtual void paint(platform::Graphics& graphics, const Canvas& canvas) const;
    // `label` as this button's box shows it: in the canvas's base font, or
    // smaller where it would not fit, and cut with "…" only where it does
    // not fit even so.
    struct ShownLabel {
        std::wstring text;
        platform::Font font;
    };
    ShownLabel fitLabel(std::wstring_view label, platform::Graphics& graphics, const Canvas& canvas) const;
    // Where the keyboard focus ring goes: around the picture and the label's
    // text as fitLabel shows it.
    platform::RectF focusRect(platform::Graphics& graphics, const Canvas& canvas) const;
    // Everything focusRect can cover, whatever the label's length: the
    // picture's and the label box's rectangles together, one pixel wider.
    platform::Rect focusArea() const;
    // Marks the rectangle for repaint, without erasing.
    void invalidate(platform::Invalidator& window) const;

private:
    platform::Rect rect_;
    std::int32_t hitMarginLeft_ = 0;
    bool hovered_ = false;
    bool pressed_ = false;
    bool clicked_ = false;
    bool disabled_ = false;
    ButtonImages images_;
    std::wstring label_;
    platform::RectF labelBox_;
    platform::StringFormat labelFormat_;
};

} // namespace orvendal
