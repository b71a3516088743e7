#pragma once
// Drawing into a Bitmap: fills, lines, polygons, pictures and text. Every
// coordinate is in the target's pixels. Failures of the drawing library are
// ignored: drawing always runs to the end. Window thread only.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "platform/gui/bitmap.h"
#include "platform/gui/fonts.h"
#include "platform/gui/geometry.h"
#include "platform/gui/string_format.h"

namespace orvendal::platform {

struct Pen {
    Argb colour = 0xFF000000;
    float width = 1.0f;
};

struct SolidBrush {
    Argb colour = 0xFF000000;
};

enum class FillMode { Alternate, Winding };

// The drawing library's drawing context; each implementation defines it.
struct GraphicsData;

class Graphics {
public:
    // Draws into `target`, which must outlive this object. Text is
    // anti-aliased without grid fitting.
    explicit Graphics(Bitmap& target);
    ~Graphics();
    Graphics(Graphics&&) noexcept;
    Graphics& operator=(Graphics&&) noexcept;

    // `image` unscaled with its top-left corner at (x, y).
    void drawCachedBitmap(const CachedBitmap& image, std::int32_t x, std::int32_t y);
    // `image` stretched into `destination` with smooth interpolation.
    void drawImage(const Bitmap& image, const RectF& destination);

    void fillRectangle(const SolidBrush& brush, const RectF& rect);
    // The closed polygon through `points`, filled by the even-odd (Alternate)
    // or non-zero (Winding) rule.
    void fillPolygon(const SolidBrush& brush, std::span<const PointF> points, FillMode mode);
    // A line covering the pixels from `from` to `to`, both included.
    void drawLine(const Pen& pen, Point from, Point to);
    // The outline of `rect` on the pixels of its edges.
    void drawRectangle(const Pen& pen, const RectF& rect);

    // `text` in `layout`, aligned and wrapped by `format`, clipped to `layout`.
    // Lines keep a sixth of the font size from the box's left and right edges;
    // a line end at the very end of the text adds no empty line.
    void drawString(std::wstring_view text, const Font& font, const SolidBrush& brush, const RectF& layout,
                    const StringFormat& format);
    // `text` from `origin` (its top-left corner, plus the same sixth of the
    // font size), without a box and without wrapping; line feeds still start
    // new lines.
    void drawString(std::wstring_view text, const Font& font, const SolidBrush& brush, PointF origin);

    // The size of `text` drawn on one line in `font`: its width without the
    // sixth of the font size the drawing keeps at either side, and the
    // height of its line (lines of a text drawn with line feeds lie that far
    // apart). A line end at the very end of the text counts for nothing.
    SizeF measureString(std::wstring_view text, const Font& font);

private:
    std::unique_ptr<GraphicsData> data_;
};

} // namespace orvendal::platform
