/*
 * Draws pictures, shapes and text onto a Bitmap through one cairo context that lives as long as
 * its Graphics. The context carries its source, line width and fill rule from call to call, so a
 * drawing method sets its own source before it paints. Changes to the transform or the clip sit
 * between cairo_save and cairo_restore and do not leak into the next call. Measuring and drawing
 * text both start from makeLayout, which builds a pango layout from the text and the font.
 */
#include "platform/gui/graphics.h"

#include "platform/gui/sdl/bitmap_data.h"
#include "platform/gui/sdl/font_data.h"
#include "platform/text_encoding.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>

namespace orvendal::platform {

// Sole owner of the cairo context; a copy would destroy it a second time.
struct GraphicsData {
    explicit GraphicsData(cairo_t* context) : context(context) {}
    ~GraphicsData() { cairo_destroy(context); }
    GraphicsData(const GraphicsData&) = delete;
    GraphicsData& operator=(const GraphicsData&) = delete;

    cairo_t* context;
};

namespace {

// Splits 0xAARRGGBB into cairo's range of 0 to 1. The alpha is straight, as cairo premultiplies by
// itself: 0x80FF0000 becomes red 1.0, green and blue 0, alpha 128 / 255, about 0.5.
void setColour(cairo_t* cr, Argb colour)
{
    cairo_set_source_rgba(cr, ((colour >> 16) & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0, (colour & 0xFF) / 255.0,
                          ((colour >> 24) & 0xFF) / 255.0);
}

// With room 100 and extent 40, Near gives 0, Center 30 and Far 60. Content larger than the room
// gives a negative offset for Center and Far, so it starts before the box.
double alignedOffset(StringAlignment alignment, double room, double extent)
{
    switch (alignment) {
    case StringAlignment::Near:
        return 0;
    case StringAlignment::Center:
        return (room - extent) / 2;
    case StringAlignment::Far:
        return room - extent;
    }
    return 0;
}

PangoAlignment pangoAlignment(StringAlignment alignment)
{
    switch (alignment) {
    case StringAlignment::Near:
        return PANGO_ALIGN_LEFT;
    case StringAlignment::Center:
        return PANGO_ALIGN_CENTER;
    case StringAlignment::Far:
        return PANGO_ALIGN_RIGHT;
    }
    return PANGO_ALIGN_LEFT;
}

struct LayoutRelease {
    void operator()(PangoLayout* layout) const { g_object_unref(layout); }
};
using LayoutPtr = std::unique_ptr<PangoLayout, LayoutRelease>;

LayoutPtr makeLayout(std::wstring_view text, const Font& font)
{
    // A line end at the very end of a text (news lines keep the CR of a CR LF
    // document) starts no empty last line, so centred texts stay centred.
    if (text.ends_with(L"\r\n"))
        text.remove_suffix(2);
    else if (text.ends_with(L'\n') || text.ends_with(L'\r'))
        text.remove_suffix(1);
    // The font picks the context by the characters of the trimmed text: if the added fonts lack
    // one of them, the layout uses the fallback font map.
    LayoutPtr layout(pango_layout_new(font.data().contextFor(text)));
    pango_layout_set_font_description(layout.get(), font.data().description);
    const std::string utf8 = toUtf8(text);
    pango_layout_set_text(layout.get(), utf8.data(), static_cast<int>(utf8.size()));
    return layout;
}

} // namespace

// cairo_create takes its own reference to the surface, so the pixels stay alive while this
// Graphics exists.
Graphics::Graphics(Bitmap& target) : data_(std::make_unique<GraphicsData>(cairo_create(target.data().surface))) {}

Graphics::~Graphics() = default;
Graphics::Graphics(Graphics&&) noexcept = default;
Graphics& Graphics::operator=(Graphics&&) noexcept = default;

void Graphics::drawCachedBitmap(const CachedBitmap& image, std::int32_t x, std::int32_t y)
{
    cairo_t* cr = data_->context;
    // The source needs the same offset as the rectangle; without it the picture would stay
    // anchored at the target's origin and the rectangle would show the wrong part of it.
    cairo_set_source_surface(cr, image.pixels().data().surface, x, y);
    cairo_rectangle(cr, x, y, image.width(), image.height());
    cairo_fill(cr);
}

void Graphics::drawImage(const Bitmap& image, const RectF& destination)
{
    // A scale of zero cannot be inverted and would put the cairo context into a lasting error
    // state, which stops all later drawing.
    if (destination.width <= 0 || destination.height <= 0)
        return;
    cairo_t* cr = data_->context;
    cairo_save(cr);
    cairo_translate(cr, destination.x, destination.y);
    // From here on one unit is one pixel of the image, so the rectangle below has the image's
    // size. An image 200 wide drawn into a width of 50 is scaled by 0.25.
    cairo_scale(cr, destination.width / image.width(), destination.height / image.height());
    cairo_set_source_surface(cr, image.data().surface, 0, 0);
    // Setting the source creates a new pattern, so filter and extend can only be set after it.
    cairo_pattern_t* pattern = cairo_get_source(cr);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
    // Edge pixels repeat outwards so that a stretched picture keeps solid edges.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_rectangle(cr, 0, 0, image.width(), image.height());
    cairo_fill(cr);
    cairo_restore(cr);
}

void Graphics::fillRectangle(const SolidBrush& brush, const RectF& rect)
{
    cairo_t* cr = data_->context;
    setColour(cr, brush.colour);
    cairo_rectangle(cr, rect.x, rect.y, rect.width, rect.height);
    cairo_fill(cr);
}

void Graphics::fillPolygon(const SolidBrush& brush, std::span<const PointF> points, FillMode mode)
{
    if (points.size() < 3)
        return;
    cairo_t* cr = data_->context;
    setColour(cr, brush.colour);
    cairo_move_to(cr, points[0].x, points[0].y);
    for (std::size_t i = 1; i < points.size(); ++i)
        cairo_line_to(cr, points[i].x, points[i].y);
    cairo_close_path(cr);
    // Matters where an outline crosses itself: in a five-pointed star drawn in one stroke,
    // even-odd leaves the middle empty and winding fills it.
    cairo_set_fill_rule(cr, mode == FillMode::Alternate ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr);
}

void Graphics::drawLine(const Pen& pen, Point from, Point to)
{
    cairo_t* cr = data_->context;
    setColour(cr, pen.colour);
    cairo_set_line_width(cr, pen.width);
    // Through pixel centres, with square caps reaching half a pixel beyond
    // each end: exactly the pixels from `from` to `to`.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
    // With width 1, a line from (2, 5) to (4, 5) runs from 2.5 to 4.5 and the caps stretch it to
    // 2.0 and 5.0, which covers pixels 2, 3 and 4 of row 5.
    cairo_move_to(cr, from.x + 0.5, from.y + 0.5);
    cairo_line_to(cr, to.x + 0.5, to.y + 0.5);
    cairo_stroke(cr);
}

void Graphics::drawRectangle(const Pen& pen, const RectF& rect)
{
    cairo_t* cr = data_->context;
    setColour(cr, pen.colour);
    cairo_set_line_width(cr, pen.width);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    // The half pixel puts a pen of width 1 on whole pixels. With x = 0 and width = 10 the vertical
    // sides fall on columns 0 and 10, so the outline spans one pixel more than the width.
    cairo_rectangle(cr, rect.x + 0.5, rect.y + 0.5, rect.width, rect.height);
    cairo_stroke(cr);
}

void Graphics::drawString(std::wstring_view text, const Font& font, const SolidBrush& brush, const RectF& layout,
                          const StringFormat& format)
{
    if (text.empty() || layout.width <= 0 || layout.height <= 0)
        return;
    // Text keeps a sixth of an em from the box's left and right edges, as
    // the layouts were measured with; the clip is still the whole box.
    const double padding = font.pixels() / 6.0;
    const double innerX = layout.x + padding;
    // A font of 12 pixels has a padding of 2, so a box 100 wide leaves 96. The lower bound keeps
    // the width positive in very narrow boxes, as pango takes a negative width to mean no
    // wrapping.
    const double innerWidth = std::max(layout.width - 2 * padding, 1.0);
    LayoutPtr pango = makeLayout(text, font);
    pango_layout_set_alignment(pango.get(), pangoAlignment(format.alignment));
    if (!format.noWrap) {
        // pango counts in units of PANGO_SCALE to the pixel. Lines break between words, and inside
        // a word only when it does not fit on a line by itself.
        pango_layout_set_width(pango.get(), static_cast<int>(innerWidth * PANGO_SCALE));
        pango_layout_set_wrap(pango.get(), PANGO_WRAP_WORD_CHAR);
    }
    // The logical rectangle covers whole line heights, not just inked pixels, so the vertical
    // position does not depend on which letters the text has. dx takes off logical.x so that the
    // text's edge, not the layout's origin, gets aligned.
    PangoRectangle logical;
    pango_layout_get_extents(pango.get(), nullptr, &logical);
    const double textWidth = static_cast<double>(logical.width) / PANGO_SCALE;
    const double textHeight = static_cast<double>(logical.height) / PANGO_SCALE;
    // A wrapping layout already aligns its lines within the box's width.
    const double dx = format.noWrap ? alignedOffset(format.alignment, innerWidth, textWidth) -
                                          static_cast<double>(logical.x) / PANGO_SCALE
                                    : 0.0;
    // A text 16 high centred in a box 40 high starts 12 below its top. A text taller than the box
    // starts above it, and the clip cuts both ends.
    const double dy = alignedOffset(format.lineAlignment, layout.height, textHeight);

    cairo_t* cr = data_->context;
    cairo_save(cr);
    cairo_rectangle(cr, layout.x, layout.y, layout.width, layout.height);
    cairo_clip(cr);
    setColour(cr, brush.colour);
    // pango takes the current point as the layout's top-left corner, not as the baseline.
    cairo_move_to(cr, innerX + dx, layout.y + dy);
    pango_cairo_show_layout(cr, pango.get());
    cairo_restore(cr);
}

// Measures without wrapping and without the padding that drawString keeps at the sides.
SizeF Graphics::measureString(std::wstring_view text, const Font& font)
{
    // An empty text still has the height of a line.
    LayoutPtr pango = makeLayout(text.empty() ? std::wstring_view(L" ") : text, font);
    PangoRectangle logical;
    pango_layout_get_extents(pango.get(), nullptr, &logical);
    return {text.empty() ? 0.0f : static_cast<float>(logical.width) / PANGO_SCALE,
            static_cast<float>(logical.height) / PANGO_SCALE};
}

// Neither wraps nor clips. The shift by a sixth of an em starts the text at the same distance from
// origin.x as the other drawString keeps from its box.
void Graphics::drawString(std::wstring_view text, const Font& font, const SolidBrush& brush, PointF origin)
{
    if (text.empty())
        return;
    LayoutPtr pango = makeLayout(text, font);
    cairo_t* cr = data_->context;
    setColour(cr, brush.colour);
    cairo_move_to(cr, origin.x + font.pixels() / 6.0, origin.y);
    pango_cairo_show_layout(cr, pango.get());
}

} // namespace orvendal::platform
