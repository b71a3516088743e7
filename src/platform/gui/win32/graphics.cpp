#include "platform/gui/graphics.h"

#include "platform/gui/win32/bitmap_data.h"
#include "platform/gui/win32/font_data.h"

#include <algorithm>
#include <string>
#include <vector>

namespace orvendal::platform {

struct GraphicsData {
    std::unique_ptr<Gdiplus::Graphics> graphics;
};

namespace {

Gdiplus::Color colour(Argb argb)
{
    return Gdiplus::Color(static_cast<Gdiplus::ARGB>(argb));
}

Gdiplus::StringAlignment gdiplusAlignment(StringAlignment alignment)
{
    switch (alignment) {
    case StringAlignment::Near:
        return Gdiplus::StringAlignmentNear;
    case StringAlignment::Center:
        return Gdiplus::StringAlignmentCenter;
    case StringAlignment::Far:
        return Gdiplus::StringAlignmentFar;
    }
    return Gdiplus::StringAlignmentNear;
}

// A line end at the very end of a text (news lines keep the CR of a CR LF
// document) starts no empty last line, so that centred texts stay centred.
std::wstring_view withoutFinalLineEnd(std::wstring_view text)
{
    if (text.ends_with(L"\r\n"))
        text.remove_suffix(2);
    else if (text.ends_with(L'\n') || text.ends_with(L'\r'))
        text.remove_suffix(1);
    return text;
}

// `text` with a blank on each empty line: Wine's GDI+ ends a line only
// after a character, so a line feed right after another starts no line and
// the empty lines between paragraphs vanish. A blank draws nothing, on
// Windows too.
std::wstring withEmptyLinesKept(std::wstring_view text)
{
    std::wstring kept;
    kept.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\n' && (i == 0 || text[i - 1] == L'\n'))
            kept += L' ';
        kept += text[i];
    }
    return kept;
}

Gdiplus::RectF rectF(const RectF& r)
{
    return Gdiplus::RectF(r.x, r.y, r.width, r.height);
}

} // namespace

Graphics::Graphics(Bitmap& target) : data_(std::make_unique<GraphicsData>())
{
    data_->graphics.reset(Gdiplus::Graphics::FromImage(target.data().bitmap.get()));
    data_->graphics->SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
}

Graphics::~Graphics() = default;
Graphics::Graphics(Graphics&&) noexcept = default;
Graphics& Graphics::operator=(Graphics&&) noexcept = default;

void Graphics::drawCachedBitmap(const CachedBitmap& image, std::int32_t x, std::int32_t y)
{
    Gdiplus::Graphics& graphics = *data_->graphics;
    if (!image.data().opaque) {
        graphics.DrawCachedBitmap(image.data().cached.get(), x, y);
        return;
    }
    // An opaque picture covers what lies below: copying it gives the same
    // pixels as blending it, for less work.
    graphics.SetCompositingMode(Gdiplus::CompositingModeSourceCopy);
    graphics.DrawCachedBitmap(image.data().cached.get(), x, y);
    graphics.SetCompositingMode(Gdiplus::CompositingModeSourceOver);
}

void Graphics::drawImage(const Bitmap& image, const RectF& destination)
{
    if (destination.width <= 0 || destination.height <= 0)
        return;
    // Edge pixels repeat outwards (mirrored) so that a scaled picture keeps
    // solid edges instead of fading into transparency.
    Gdiplus::ImageAttributes attributes;
    attributes.SetWrapMode(Gdiplus::WrapModeTileFlipXY);
    data_->graphics->DrawImage(image.data().bitmap.get(), rectF(destination), 0.0f, 0.0f,
                               static_cast<Gdiplus::REAL>(image.width()), static_cast<Gdiplus::REAL>(image.height()),
                               Gdiplus::UnitPixel, &attributes);
}

void Graphics::fillRectangle(const SolidBrush& brush, const RectF& rect)
{
    Gdiplus::SolidBrush solid(colour(brush.colour));
    data_->graphics->FillRectangle(&solid, rectF(rect));
}

void Graphics::fillPolygon(const SolidBrush& brush, std::span<const PointF> points, FillMode mode)
{
    if (points.size() < 3)
        return;
    std::vector<Gdiplus::PointF> corners;
    corners.reserve(points.size());
    for (const PointF& p : points)
        corners.emplace_back(p.x, p.y);
    Gdiplus::SolidBrush solid(colour(brush.colour));
    data_->graphics->FillPolygon(&solid, corners.data(), static_cast<INT>(corners.size()),
                                 mode == FillMode::Alternate ? Gdiplus::FillModeAlternate : Gdiplus::FillModeWinding);
}

void Graphics::drawLine(const Pen& pen, Point from, Point to)
{
    Gdiplus::Pen line(colour(pen.colour), pen.width);
    data_->graphics->DrawLine(&line, from.x, from.y, to.x, to.y);
}

void Graphics::drawRectangle(const Pen& pen, const RectF& rect)
{
    Gdiplus::Pen line(colour(pen.colour), pen.width);
    data_->graphics->DrawRectangle(&line, rectF(rect));
}

void Graphics::drawString(std::wstring_view text, const Font& font, const SolidBrush& brush, const RectF& layout,
                          const StringFormat& format)
{
    text = withoutFinalLineEnd(text);
    if (text.empty() || layout.width <= 0 || layout.height <= 0)
        return;
    // The default format wraps, trims at characters and clips to the box;
    // GDI+ keeps its own sixth of an em from the box's sides.
    Gdiplus::StringFormat gdiplusFormat;
    gdiplusFormat.SetAlignment(gdiplusAlignment(format.alignment));
    gdiplusFormat.SetLineAlignment(gdiplusAlignment(format.lineAlignment));
    if (format.noWrap)
        gdiplusFormat.SetFormatFlags(Gdiplus::StringFormatFlagsNoWrap);
    Gdiplus::SolidBrush solid(colour(brush.colour));
    // Clipped to the box whatever the drawing library does with a line that
    // only partly fits (Wine's draws it whole).
    Gdiplus::Graphics& graphics = *data_->graphics;
    const Gdiplus::GraphicsState state = graphics.Save();
    graphics.IntersectClip(rectF(layout));
    const Gdiplus::Font* drawn = font.data().fontFor(text);
    if (format.noWrap && text.find(L'\n') != std::wstring_view::npos) {
        // Lines the caller fitted, drawn one by one: Wine's GDI+ stops at
        // the first line of a no-wrap text that its own measure (GDI's,
        // wider than GDI+'s for some fonts) finds too wide, and at the first
        // that its line height (GDI's too) puts past the box, dropping every
        // line after it. One line at a time, the worst is a line cut at the
        // box's edge. Lines lie a line height apart, as measureString says.
        std::vector<std::wstring_view> lines;
        for (std::wstring_view rest = text;;) {
            const std::size_t end = rest.find(L'\n');
            std::wstring_view line = rest.substr(0, end);
            if (line.ends_with(L'\r'))
                line.remove_suffix(1);
            lines.push_back(line);
            if (end == std::wstring_view::npos)
                break;
            rest.remove_prefix(end + 1);
        }
        const float lineHeight = drawn->GetHeight(&graphics);
        const float total = lineHeight * static_cast<float>(lines.size());
        float top = layout.y;
        if (format.lineAlignment == StringAlignment::Center)
            top += (layout.height - total) / 2;
        else if (format.lineAlignment == StringAlignment::Far)
            top += layout.height - total;
        gdiplusFormat.SetLineAlignment(Gdiplus::StringAlignmentNear);
        const float bottom = layout.y + layout.height;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const float y = top + lineHeight * static_cast<float>(i);
            if (lines[i].empty() || y >= bottom)
                continue;
            const Gdiplus::RectF box(layout.x, y, layout.width, std::max(lineHeight, bottom - y));
            graphics.DrawString(lines[i].data(), static_cast<INT>(lines[i].size()), drawn, box, &gdiplusFormat,
                                &solid);
        }
    } else {
        const std::wstring kept = withEmptyLinesKept(text);
        graphics.DrawString(kept.c_str(), static_cast<INT>(kept.size()), drawn, rectF(layout), &gdiplusFormat, &solid);
    }
    graphics.Restore(state);
}

SizeF Graphics::measureString(std::wstring_view text, const Font& font)
{
    text = withoutFinalLineEnd(text);
    const Gdiplus::Font* drawn = font.data().fontFor(text);
    const float lineHeight = drawn->GetHeight(data_->graphics.get());
    if (text.empty())
        return {0, lineHeight};
    // The typographic format measures the glyphs alone, without the padding
    // the default format adds at either side; trailing blanks count.
    Gdiplus::StringFormat format(Gdiplus::StringFormat::GenericTypographic());
    format.SetFormatFlags(format.GetFormatFlags() | Gdiplus::StringFormatFlagsMeasureTrailingSpaces |
                          Gdiplus::StringFormatFlagsNoWrap);
    Gdiplus::RectF bounds;
    data_->graphics->MeasureString(text.data(), static_cast<INT>(text.size()), drawn, Gdiplus::PointF(0, 0), &format,
                                   &bounds);
    return {bounds.Width, lineHeight};
}

void Graphics::drawString(std::wstring_view text, const Font& font, const SolidBrush& brush, PointF origin)
{
    text = withoutFinalLineEnd(text);
    if (text.empty())
        return;
    Gdiplus::SolidBrush solid(colour(brush.colour));
    data_->graphics->DrawString(text.data(), static_cast<INT>(text.size()), font.data().fontFor(text),
                                Gdiplus::PointF(origin.x, origin.y), &solid);
}

} // namespace orvendal::platform
