#pragma once
// A menu item that may be marked as the choice in effect (the branch in
// use): marked, its picture is the lit one and its label bright, whatever
// the pointer does. Otherwise an ImageButton. Window thread only.

#include "platform/gui/graphics.h"
#include "platform/gui/invalidator.h"
#include "window/image_button.h"

namespace orvendal {

class Canvas;

class MenuChoice : public ImageButton {
public:
    using ImageButton::ImageButton;

    bool marked() const { return marked_; }
    // Compare, assign, invalidate the item and its label.
    void setMarked(bool marked, platform::Invalidator& window);

    void paint(platform::Graphics& graphics, const Canvas& canvas) const override;

private:
    bool marked_ = false;
};

} // namespace orvendal
