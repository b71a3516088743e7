/*
 * Draws the window's button icons as paths on a 60-pixel square, in coordinates fixed to that
 * size. drawIcon sets the colour once and hands over to one function per shape, which picks thin
 * lines for the Outline style and a solid form for the others. Shapes with an area build a closed
 * path and share outlineOrFill, while the cross and the retry arc are plain strokes whose width
 * changes instead.
 */
#include "icons.h"

#include <cmath>
#include <numbers>

namespace orvendal::art {
namespace {

constexpr int iconPixels = 60;
constexpr double thinStroke = 2.0;  // becomes one pixel at half size
constexpr double boldStroke = 5.0;
constexpr double greyLevel = 154.0 / 255.0;  // #9a9a9a

double radians(double degrees) {
    return degrees * std::numbers::pi / 180.0;
}

// Only Grey differs in colour. The difference between outlined and solid is left to the drawing
// functions.
void setColour(cairo_t* cr, IconStyle style) {
    const double level = style == IconStyle::Grey ? greyLevel : 1.0;
    cairo_set_source_rgb(cr, level, level, level);
}

// Shapes with an area are outlined by a thin stroke on their contour; the
// filled forms add the same stroke so that both share one silhouette.
void outlineOrFill(cairo_t* cr, IconStyle style) {
    cairo_set_line_width(cr, thinStroke);
    if (style != IconStyle::Outline) {
        // Preserve keeps the path for the stroke below, which lies half outside the contour and so
        // widens the solid form by one pixel all round.
        cairo_fill_preserve(cr);
    }
    cairo_stroke(cr);
}

// The cross has no area to fill, so the style changes only the width of its two lines.
void drawClose(cairo_t* cr, IconStyle style) {
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_width(cr, style == IconStyle::Outline ? thinStroke : boldStroke);
    cairo_move_to(cr, 20, 20);
    cairo_line_to(cr, 40, 40);
    cairo_move_to(cr, 40, 20);
    cairo_line_to(cr, 20, 40);
    cairo_stroke(cr);
}

void drawMinimize(cairo_t* cr, IconStyle style) {
    // Both bars are centred on y = 31, so a change of style does not make the icon jump.
    if (style == IconStyle::Outline) {
        cairo_rectangle(cr, 20, 30, 20, 2);
    } else {
        cairo_rectangle(cr, 20, 28, 20, 6);
    }
    cairo_fill(cr);
}

// Adds the gear's contour and its hole to the path. Teeth stand 45 degrees apart, the first
// pointing straight up because of the -90.
void gearPath(cairo_t* cr) {
    constexpr int teeth = 8;
    constexpr double outer = 14.0;
    constexpr double root = 10.5;
    constexpr double topHalf = 8.0;   // degrees of the tooth's flat top
    constexpr double baseHalf = 12.5; // degrees where the tooth meets the body
    constexpr double hole = 5.0;
    constexpr double cx = 30.0;
    constexpr double cy = 30.0;
    for (int i = 0; i < teeth; ++i) {
        const double a = 360.0 / teeth * i - 90.0;
        const double next = a + 360.0 / teeth;
        // On the first tooth there is no current point yet, so cairo treats this line as a move.
        cairo_line_to(cr, cx + root * std::cos(radians(a - baseHalf)), cy + root * std::sin(radians(a - baseHalf)));
        cairo_line_to(cr, cx + outer * std::cos(radians(a - topHalf)), cy + outer * std::sin(radians(a - topHalf)));
        cairo_arc(cr, cx, cy, outer, radians(a - topHalf), radians(a + topHalf));
        cairo_line_to(cr, cx + root * std::cos(radians(a + baseHalf)), cy + root * std::sin(radians(a + baseHalf)));
        // Follows the body to the foot of the next tooth, 20 degrees on.
        cairo_arc(cr, cx, cy, root, radians(a + baseHalf), radians(next - baseHalf));
    }
    cairo_close_path(cr);
    // Without a new sub-path a line would join the body to the hole.
    cairo_new_sub_path(cr);
    cairo_arc_negative(cr, cx, cy, hole, 0, -2 * std::numbers::pi);
    cairo_close_path(cr);
}

void drawGear(cairo_t* cr, IconStyle style) {
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // Points in the hole lie inside two contours, so this rule leaves them empty.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    gearPath(cr);
    outlineOrFill(cr, style);
}

// A spanner lying along the x axis with its open jaw at +x, then turned so
// that the jaw points to the top right.
void wrenchPath(cairo_t* cr) {
    constexpr double half = 3.2;       // half width of the handle and the jaw
    constexpr double headRadius = 7.5;
    constexpr double headX = 11.0;
    constexpr double tailX = -14.0;
    // Where the head's circle crosses the handle's edges: about 6.78 to either side of its centre,
    // at an angle of about 25 degrees.
    const double meet = std::sqrt(headRadius * headRadius - half * half);
    const double meetAngle = std::atan2(half, meet);

    // Points are turned first and then moved. With y pointing down, -45 degrees swings +x up to
    // the right.
    cairo_translate(cr, 30.5, 29.5);
    cairo_rotate(cr, radians(-45.0));
    cairo_move_to(cr, tailX, -half);
    cairo_line_to(cr, headX - meet, -half);
    // Over the top of the head, from the handle to the upper tip of the jaw.
    cairo_arc(cr, headX, 0, headRadius, std::numbers::pi + meetAngle, 2 * std::numbers::pi - meetAngle);
    cairo_line_to(cr, headX + 1.0, -half);
    // The round bottom of the jaw, run backwards so that it cuts into the head.
    cairo_arc_negative(cr, headX + 1.0, 0, half, 1.5 * std::numbers::pi, 0.5 * std::numbers::pi);
    cairo_line_to(cr, headX + meet, half);
    // Back along the underside of the head to the handle.
    cairo_arc(cr, headX, 0, headRadius, meetAngle, std::numbers::pi - meetAngle);
    cairo_line_to(cr, tailX, half);
    cairo_arc(cr, tailX, 0, half, 0.5 * std::numbers::pi, 1.5 * std::numbers::pi);
    cairo_close_path(cr);
    // cairo has already stored the points as transformed, so the shape stays turned while later
    // drawing uses picture coordinates again.
    cairo_identity_matrix(cr);
}

void drawWrench(cairo_t* cr, IconStyle style) {
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    wrenchPath(cr);
    outlineOrFill(cr, style);
}

void drawPage(cairo_t* cr, IconStyle style) {
    constexpr double left = 19, right = 41, top = 15, bottom = 45, fold = 8;
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_move_to(cr, left, top);
    cairo_line_to(cr, right - fold, top);
    cairo_line_to(cr, right, top + fold);
    cairo_line_to(cr, right, bottom);
    cairo_line_to(cr, left, bottom);
    cairo_close_path(cr);
    outlineOrFill(cr, style);

    // Text lines and the folded corner: white strokes on the outline, cut
    // out of the filled page.
    if (style != IconStyle::Outline) {
        // This operator erases to transparent whatever the source colour is, so the background
        // shows through the cuts.
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    }
    cairo_set_line_width(cr, thinStroke);
    cairo_move_to(cr, right - fold, top);
    cairo_line_to(cr, right - fold, top + fold);
    cairo_line_to(cr, right, top + fold);
    cairo_stroke(cr);
    for (const double y : {27.0, 33.0, 39.0}) {
        // Each bar is 2 high with even edges, such as 26 to 28, so it fills exactly one pixel row
        // at half size. The last is shorter, like the end of a paragraph.
        cairo_rectangle(cr, 24, y - 1, y == 39.0 ? 8 : 12, 2);
    }
    cairo_fill(cr);
    // Back to cairo's default, so that later drawing on this context does not erase.
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
}

// A single contour of seven points, symmetric about y = 30: a shaft 6 thick and a head from x = 31
// to the tip at 43.
void drawArrow(cairo_t* cr, IconStyle style) {
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_move_to(cr, 17, 27);
    cairo_line_to(cr, 31, 27);
    cairo_line_to(cr, 31, 19);
    cairo_line_to(cr, 43, 30);
    cairo_line_to(cr, 31, 41);
    cairo_line_to(cr, 31, 33);
    cairo_line_to(cr, 17, 33);
    cairo_close_path(cr);
    outlineOrFill(cr, style);
}

void drawRetry(cairo_t* cr, IconStyle style) {
    constexpr double cx = 30, cy = 30, radius = 11;
    constexpr double start = -40.0;  // the gap sits at the top, between end and start
    constexpr double end = 235.0;
    const bool bold = style != IconStyle::Outline;
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_width(cr, bold ? boldStroke : thinStroke);
    // Sweeps 275 degrees clockwise, which leaves 85 open around the top.
    cairo_arc(cr, cx, cy, radius, radians(start), radians(end));
    cairo_stroke(cr);

    // The head continues the circle clockwise (angles grow clockwise with y
    // pointing down), towards the gap: "round again".
    const double a = radians(end);
    const double px = cx + radius * std::cos(a);
    const double py = cy + radius * std::sin(a);
    // (tx, ty) points along the circle in the direction of growing angles, (nx, ny) straight out
    // from its centre.
    const double tx = -std::sin(a);
    const double ty = std::cos(a);
    const double nx = std::cos(a);
    const double ny = std::sin(a);
    const double headHalf = bold ? 7.0 : 5.0;
    const double headLength = bold ? 8.0 : 7.0;
    // The tip lies ahead of the arc's end and the base runs across the stroke. In the bold form
    // the arc ends near (23.7, 21.0) and the tip falls near (30.2, 16.4).
    cairo_move_to(cr, px + tx * headLength, py + ty * headLength);
    cairo_line_to(cr, px + nx * headHalf, py + ny * headHalf);
    cairo_line_to(cr, px - nx * headHalf, py - ny * headHalf);
    cairo_close_path(cr);
    cairo_fill(cr);
}

}  // namespace

Surface drawIcon(IconShape shape, IconStyle style) {
    Surface surface = makeSurface(iconPixels, iconPixels);
    Context context = makeContext(surface);
    cairo_t* cr = context.get();
    setColour(cr, style);
    // There is no default, so a new shape needs its own case here.
    switch (shape) {
    case IconShape::Close: drawClose(cr, style); break;
    case IconShape::Minimize: drawMinimize(cr, style); break;
    case IconShape::Gear: drawGear(cr, style); break;
    case IconShape::Wrench: drawWrench(cr, style); break;
    case IconShape::Page: drawPage(cr, style); break;
    case IconShape::Arrow: drawArrow(cr, style); break;
    case IconShape::Retry: drawRetry(cr, style); break;
    }
    return surface;
}

}  // namespace orvendal::art
