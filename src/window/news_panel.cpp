#include "window/news_panel.h"

#include "window/canvas.h"

namespace orvendal {

void NewsPanel::setTexts(std::wstring large, std::wstring upper, std::wstring lower, std::wstring link)
{
    largeText = std::move(large);
    upperText = std::move(upper);
    lowerText = std::move(lower);
    linkTarget = std::move(link);
}

void NewsPanel::drawPanel(platform::Graphics& graphics, const Canvas& canvas) const
{
    draw(graphics);
    const auto w = static_cast<float>(width);
    const auto h = static_cast<float>(height);
    const auto fx = static_cast<float>(x);
    const auto fy = static_cast<float>(y);
    const auto k = static_cast<float>(static_cast<std::int32_t>(0.465 * width));
    graphics.drawString(largeText, canvas.largeBoldFont, canvas.lightGreyBrush, {fx, fy, w, h}, centreLeftFormat);
    graphics.drawString(upperText, canvas.smallFont, canvas.whiteBrush, {fx + k, fy, w - k, h}, platform::StringFormat{});
    graphics.drawString(lowerText, canvas.smallFont, canvas.dimWhiteBrush, {fx + k, fy, (w - k) - 0.017f * w, h},
                        bottomRightFormat);
}

} // namespace orvendal
