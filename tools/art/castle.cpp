#include "castle.h"

#include <algorithm>

namespace orvendal::art {
namespace {

// A block whose top edge carries merlons `merlon` wide with gaps as wide.
void crenellatedBlock(cairo_t* cr, double left, double right, double top, double bottom, double merlon) {
    cairo_move_to(cr, left, bottom);
    cairo_line_to(cr, left, top - merlon);
    for (double x = left; x < right - 0.5; x += 2 * merlon) {
        const double end = std::min(x + merlon, right);
        cairo_line_to(cr, end, top - merlon);
        cairo_line_to(cr, end, top);
        const double next = std::min(end + merlon, right);
        cairo_line_to(cr, next, top);
        cairo_line_to(cr, next, top - merlon);
    }
    cairo_line_to(cr, right, bottom);
    cairo_close_path(cr);
}

// A round tower seen from the side: a shaft with a pointed roof whose eaves
// overhang a little, and a thin spire on top.
void tower(cairo_t* cr, double centre, double halfWidth, double top, double bottom, double roofHeight) {
    cairo_rectangle(cr, centre - halfWidth, top, 2 * halfWidth, bottom - top);
    const double eave = halfWidth * 1.25;
    cairo_move_to(cr, centre - eave, top + 1);
    cairo_line_to(cr, centre, top - roofHeight);
    cairo_line_to(cr, centre + eave, top + 1);
    cairo_close_path(cr);
    cairo_rectangle(cr, centre - 0.6, top - roofHeight - roofHeight * 0.25, 1.2, roofHeight * 0.3);
}

void gabledHall(cairo_t* cr, double left, double right, double top, double bottom, double roofHeight) {
    cairo_rectangle(cr, left, top, right - left, bottom - top);
    cairo_move_to(cr, left - 1, top + 1);
    cairo_line_to(cr, left + (right - left) * 0.25, top - roofHeight);
    cairo_line_to(cr, right - (right - left) * 0.25, top - roofHeight);
    cairo_line_to(cr, right + 1, top + 1);
    cairo_close_path(cr);
}

}  // namespace

std::vector<LitWindow> traceCastle(cairo_t* cr, double x, double baseY) {
    const double b = baseY + 60;  // walls reach down into the crag
    // Curtain wall from the left tower to the right tower.
    crenellatedBlock(cr, x - 104, x + 92, baseY - 38, b, 4);
    // Halls behind the wall.
    gabledHall(cr, x - 74, x - 34, baseY - 62, b, 20);
    gabledHall(cr, x + 24, x + 70, baseY - 56, b, 16);
    // Keep with a corner turret.
    crenellatedBlock(cr, x - 30, x + 18, baseY - 128, b, 5);
    tower(cr, x - 22, 8, baseY - 158, baseY - 120, 34);
    tower(cr, x + 12, 5, baseY - 146, baseY - 120, 20);
    // Flanking towers and a tall slender one.
    tower(cr, x - 100, 13, baseY - 92, b, 40);
    tower(cr, x + 90, 11, baseY - 78, b, 34);
    tower(cr, x + 42, 6.5, baseY - 176, b, 30);

    return {
        {x - 25, baseY - 150, 2.5, 5},  {x - 19, baseY - 150, 2.5, 5},  {x - 20, baseY - 108, 3, 6},
        {x - 8, baseY - 108, 3, 6},     {x + 6, baseY - 96, 3, 6},      {x - 14, baseY - 80, 3, 6},
        {x + 41, baseY - 160, 2.5, 5},  {x + 41, baseY - 120, 2.5, 5},  {x - 102, baseY - 80, 3, 6},
        {x + 88, baseY - 68, 3, 5},     {x - 62, baseY - 50, 3, 5},     {x + 40, baseY - 46, 3, 5},
        {x + 52, baseY - 46, 3, 5},
    };
}

}  // namespace orvendal::art
