/*
 * Fits a news entry's texts to the panel and draws them over its picture. setTexts stores the
 * texts and drops the earlier fit; the next drawPanel has fit measure them again, because
 * measuring needs a Graphics, and later draws reuse the result. fit and drawPanel each work out
 * the same column split and margins, so a change to one must be made in the other.
 */
#include "window/news_panel.h"

#include "window/canvas.h"
#include "window/text_fitting.h"

#include <cmath>

namespace orvendal {

void NewsPanel::setTexts(std::wstring large, std::wstring upper, std::wstring lower, std::wstring link,
                         platform::Invalidator& window)
{
    // The link is compared too, though it is not drawn. Equal texts return here and keep the fit
    // already made.
    if (large == largeText_ && upper == upperText_ && lower == lowerText_ && link == linkTarget_)
        return;
    largeText_ = std::move(large);
    upperText_ = std::move(upper);
    lowerText_ = std::move(lower);
    linkTarget_ = std::move(link);
    // drawPanel fits only when this is empty, so without the reset the old texts would stay on
    // screen.
    shown_.reset();
    invalidate(window);
}

NewsPanel::Shown NewsPanel::fit(platform::Graphics& graphics, const Canvas& canvas) const
{
    auto measure = [&](const platform::Font& font) {
        return [&graphics, &font](std::wstring_view text) { return graphics.measureString(text, font).width; };
    };
    // drawString keeps a sixth of the font size from either side of its box.
    auto room = [](float box, const platform::Font& font) { return box - font.pixels() / 3.0f; };
    const auto w = static_cast<float>(width());
    const auto h = static_cast<float>(height());
    // The headline's column, cut to whole pixels: a width of 300 gives 139, leaving 161 for the
    // smaller texts.
    const auto k = static_cast<float>(static_cast<std::int32_t>(0.465 * width()));

    Shown result;
    result.large = fitLine(largeText_, room(k, canvas.largeBoldFont), measure(canvas.largeBoldFont));
    result.lower = fitLine(lowerText_, room((w - k) - 0.017f * w, canvas.smallFont), measure(canvas.smallFont));
    // The upper text takes the lines above the lower one. They are drawn
    // as one text, so they are measured one by one in the font the whole
    // text is drawn in: a line measured in another would not fit.
    const platform::Font upperFont = canvas.smallFont.forText(upperText_);
    result.upperFont = upperFont;
    // Line feeds become spaces first, so the height is that of a single line.
    const float line = graphics.measureString(asOneLine(upperText_), upperFont).height;
    const float lowerLine = graphics.measureString(asOneLine(lowerText_), canvas.smallFont).height;
    const auto lines = static_cast<std::size_t>(std::max(0.0f, std::floor((h - lowerLine) / line)));
    for (const std::wstring& text : fitLines(upperText_, room(w - k, upperFont), lines, measure(upperFont))) {
        if (!result.upper.empty())
            result.upper += L'\n';
        result.upper += text;
    }
    return result;
}

void NewsPanel::drawPanel(platform::Graphics& graphics, const Canvas& canvas) const
{
    draw(graphics);
    const auto w = static_cast<float>(width());
    const auto h = static_cast<float>(height());
    const auto fx = static_cast<float>(x());
    const auto fy = static_cast<float>(y());
    const auto k = static_cast<float>(static_cast<std::int32_t>(0.465 * width()));
    if (!shown_)
        shown_ = fit(graphics, canvas);
    const platform::StringFormat oneLine{centreLeftFormat_.alignment, centreLeftFormat_.lineAlignment, true};
    const platform::StringFormat topLeftLines{platform::StringAlignment::Near, platform::StringAlignment::Near, true};
    const platform::StringFormat bottomRightLine{bottomRightFormat_.alignment, bottomRightFormat_.lineAlignment, true};
    graphics.drawString(shown_->large, canvas.largeBoldFont, canvas.lightGreyBrush, {fx, fy, k, h}, oneLine);
    // The box has the panel's full height; only the line count from fit keeps this text off the
    // lower one. fit always sets upperFont, so it can be dereferenced here.
    graphics.drawString(shown_->upper, *shown_->upperFont, canvas.whiteBrush, {fx + k, fy, w - k, h}, topLeftLines);
    graphics.drawString(shown_->lower, canvas.smallFont, canvas.dimWhiteBrush, {fx + k, fy, (w - k) - 0.017f * w, h},
                        bottomRightLine);
}

} // namespace orvendal
