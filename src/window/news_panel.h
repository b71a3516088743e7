#pragma once
// One news entry: an image button carrying a headline, two smaller lines and
// a link, which it keeps to itself like the button its state. Window thread
// only.

#include <optional>
#include <string>

#include "platform/gui/graphics.h"
#include "platform/gui/invalidator.h"
#include "platform/gui/string_format.h"
#include "window/image_button.h"

namespace orvendal {

class Canvas;

class NewsPanel : public ImageButton {
public:
    using ImageButton::ImageButton;

    const std::wstring& largeText() const { return largeText_; }  // first line
    const std::wstring& upperText() const { return upperText_; }  // second line
    const std::wstring& lowerText() const { return lowerText_; }  // third line
    const std::wstring& linkTarget() const { return linkTarget_; } // fourth line; opened when the panel is clicked

    // Takes the four lines of an entry and invalidates the panel when they
    // differ from those it shows.
    void setTexts(std::wstring large, std::wstring upper, std::wstring lower, std::wstring link,
                  platform::Invalidator& window);
    // The panel picture and its three texts, each kept to its own lines: the
    // headline to one line left of the smaller texts, the upper text to the
    // lines above the lower one, the lower text to the bottom line; what
    // does not fit ends with "…".
    void drawPanel(platform::Graphics& graphics, const Canvas& canvas) const;
    void paint(platform::Graphics& graphics, const Canvas& canvas) const override { drawPanel(graphics, canvas); }

private:
    struct Shown {
        std::wstring large;
        std::wstring upper; // its lines, joined by line feeds
        std::optional<platform::Font> upperFont; // its lines were measured in it
        std::wstring lower;
    };
    Shown fit(platform::Graphics& graphics, const Canvas& canvas) const;

    std::wstring linkTarget_;
    std::wstring largeText_;
    std::wstring upperText_;
    std::wstring lowerText_;
    platform::StringFormat centreLeftFormat_{platform::StringAlignment::Near, platform::StringAlignment::Center};
    platform::StringFormat bottomRightFormat_{platform::StringAlignment::Far, platform::StringAlignment::Far};
    // Fitted on the first draw after setTexts (the panel's size never
    // changes): a cache of what the texts give, not state of its own.
    mutable std::optional<Shown> shown_;
};

} // namespace orvendal
