#pragma once
// Shortening texts to the room they are drawn in, so that no text leaves its
// box: a line cut at its end with "…", wrapped lines up to a number of lines,
// a path cut in its middle that keeps the file's own name. Texts are cut
// only between grapheme clusters (platform/gui/text_boundaries.h), so no
// letter loses its marks and no emoji or flag falls apart. Pure functions
// of a width and a way to measure; any thread. Before a text is shortened it
// may be drawn smaller (fittingFont): a translation can be far longer than
// the English a place was made for.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/fonts.h"

namespace orvendal {

// The ellipsis that ends or replaces what was cut.
inline constexpr std::wstring_view ellipsis = L"\u2026";

// The width in pixels of a text drawn on one line.
using MeasureText = std::function<float(std::wstring_view text)>;

// `text` without its blanks and line ends: the same for wrapped lines that
// hold all of it as for the text itself.
std::wstring withoutBreaks(std::wstring_view text);

// A text is drawn down to this share of its font's size before it is cut.
inline constexpr float smallestTextScale = 0.7f;

// `font` when `fits` takes it, else the same family and `style` at the
// largest size in steps of 5 % down to smallestTextScale of it that `fits`
// takes, else at that smallest size; `fits` is asked last of the size
// returned. Window thread (it makes fonts).
platform::Font fittingFont(const platform::Font& font, platform::FontStyle style,
                           const std::function<bool(const platform::Font&)>& fits);

// `text` with its line feeds and carriage returns as blanks: what measuring
// the height of one of its lines needs.
std::wstring asOneLine(std::wstring_view text);

// `text` on one line of at most `width` pixels: whole when it fits, else its
// longest beginning that fits with "…" after it (blanks before the "…"
// dropped); just "…" when not even one cluster fits.
std::wstring fitLine(std::wstring_view text, float width, const MeasureText& measure);

// `text` wrapped into lines of at most `width` pixels, where the Unicode
// line-breaking rules allow (after blanks, between CJK characters, never
// before "。" or "："; a word wider than a line is broken between clusters;
// blanks at a line's end are dropped), at most
// `maxLines` of them; when text is left over, the last line ends with "…".
// Line feeds in the text start new lines.
std::vector<std::wstring> fitLines(std::wstring_view text, float width, std::size_t maxLines,
                                   const MeasureText& measure);

// A file's path on one line of at most `width` pixels: whole when it fits,
// else as much of its beginning as fits, "…", and the last separator with
// the file's own name ("data/…/terrain_highlands_03.pak"); when even "…/"
// and the name do not fit, the name alone shortened in its middle, keeping
// its end ("terrain_hi…s_03.pak").
std::wstring fitPath(std::wstring_view path, float width, const MeasureText& measure);

} // namespace orvendal
