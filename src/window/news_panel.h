#pragma once
// One news entry: an image button carrying a headline, two smaller lines and
// a link. Window thread only.

#include <optional>
#include <string>

#include "platform/gui/graphics.h"
#include "platform/gui/string_format.h"
#include "window/image_button.h"

namespace orvendal {

class Canvas;

class NewsPanel : public ImageButton {
public:
    using ImageButton::ImageButton;

    std::wstring linkTarget; // fourth line; opened when the panel is clicked
    std::wstring largeText;  // first line
    std::wstring upperText;  // second line
    std::wstring lowerText;  // third line
    platform::StringFormat centreLeftFormat{platform::StringAlignment::Near, platform::StringAlignment::Center};
    platform::StringFormat bottomRightFormat{platform::StringAlignment::Far, platform::StringAlignment::Far};

    void setTexts(std::wstring large, std::wstring upper, std::wstring lower, std::wstring link);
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
        std::wstring lower;
    };
    Shown fit(platform::Graphics& graphics, const Canvas& canvas) const;
    // Fitted on the first draw after setTexts (the panel's size never changes).
    mutable std::optional<Shown> shown_;
};

} // namespace orvendal
