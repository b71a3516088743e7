#include "window/text_fitting.h"

#include "platform/gui/text_boundaries.h"

#include <algorithm>

namespace orvendal {
namespace {

bool isBlank(wchar_t c)
{
    return c == L' ' || c == L'\t';
}

std::wstring_view trimmedEnd(std::wstring_view text)
{
    while (!text.empty() && (isBlank(text.back()) || text.back() == L'\r'))
        text.remove_suffix(1);
    return text;
}

// The largest n in [0, limit] for which fits(n) holds, fits being true up to
// some point and false after it.
template <typename Fits>
std::size_t largestFitting(std::size_t limit, Fits fits)
{
    std::size_t low = 0;
    std::size_t high = limit;
    while (low < high) {
        const std::size_t middle = low + (high - low + 1) / 2;
        if (fits(middle))
            low = middle;
        else
            high = middle - 1;
    }
    return low;
}

// The positions of `text` between its grapheme clusters, from 0 to its
// size: the only places a text is cut, so that no letter loses its marks
// and no emoji sequence, flag or surrogate pair falls apart.
std::vector<std::size_t> clusterEdges(std::wstring_view text)
{
    std::vector<std::size_t> edges;
    const std::vector<platform::TextBoundary> boundaries = platform::textBoundaries(text);
    for (std::size_t i = 0; i < boundaries.size(); ++i)
        if (boundaries[i].grapheme)
            edges.push_back(i);
    return edges;
}

} // namespace

std::wstring asOneLine(std::wstring_view text)
{
    std::wstring line(text);
    std::replace_if(line.begin(), line.end(), [](wchar_t c) { return c == L'\n' || c == L'\r'; }, L' ');
    return line;
}

std::wstring fitLine(std::wstring_view text, float width, const MeasureText& measure)
{
    if (measure(text) <= width)
        return std::wstring(text);
    const std::vector<std::size_t> edges = clusterEdges(text);
    const std::size_t kept = largestFitting(edges.size() - 1, [&](std::size_t count) {
        return measure(std::wstring(trimmedEnd(text.substr(0, edges[count]))) + std::wstring(ellipsis)) <= width;
    });
    return std::wstring(trimmedEnd(text.substr(0, edges[kept]))) + std::wstring(ellipsis);
}

std::vector<std::wstring> fitLines(std::wstring_view text, float width, std::size_t maxLines,
                                   const MeasureText& measure)
{
    // The rules for where a line may end look at what lies on either side,
    // so they are asked once, for the whole text.
    const std::vector<platform::TextBoundary> boundaries = platform::textBoundaries(text);
    std::vector<std::wstring> lines;
    std::size_t start = 0; // of the rest, in `text`
    auto rest = [&] { return text.substr(start); };
    while (start < text.size() && lines.size() < maxLines) {
        // One paragraph's next line: up to the next line feed.
        const std::wstring_view paragraph = rest().substr(0, rest().find(L'\n'));
        if (measure(trimmedEnd(paragraph)) <= width) {
            lines.emplace_back(trimmedEnd(paragraph));
            start = std::min(text.size(), start + paragraph.size() + 1);
            continue;
        }
        // The clusters that fit, at least one.
        std::vector<std::size_t> edges;
        for (std::size_t i = 0; i <= paragraph.size(); ++i)
            if (boundaries[start + i].grapheme)
                edges.push_back(i);
        const std::size_t fitting = largestFitting(edges.size() - 1, [&](std::size_t count) {
            return measure(paragraph.substr(0, edges[count])) <= width;
        });
        const std::size_t fits = edges[std::max<std::size_t>(fitting, 1)];
        // Break at the last place the rules allow whose line, without its
        // blanks at the end, fits; a word wider than a line is broken
        // between clusters.
        std::size_t cut = fits;
        std::size_t last = fits; // the furthest such place: past the blanks after what fits
        while (last < paragraph.size() && isBlank(paragraph[last]))
            ++last;
        for (std::size_t i = last; i > 0; --i) {
            const std::size_t kept = trimmedEnd(paragraph.substr(0, i)).size();
            if (boundaries[start + i].lineBreak && kept > 0 && kept <= fits) {
                cut = i;
                break;
            }
        }
        lines.emplace_back(trimmedEnd(paragraph.substr(0, cut)));
        start += cut;
        while (start < text.size() && isBlank(text[start]))
            ++start;
    }
    // Only blanks and line ends left: nothing was cut off.
    while (start < text.size() && (isBlank(text[start]) || text[start] == L'\n' || text[start] == L'\r'))
        ++start;
    if (start < text.size() && !lines.empty())
        lines.back() = fitLine(lines.back() + std::wstring(ellipsis), width, measure);
    return lines;
}

std::wstring fitPath(std::wstring_view path, float width, const MeasureText& measure)
{
    if (measure(path) <= width)
        return std::wstring(path);
    const std::size_t separator = path.find_last_of(L"\\/");
    if (separator != std::wstring_view::npos && separator > 0) {
        // Whole directories from the start, as many as fit, then "…" for
        // the rest of them.
        const std::wstring tail = std::wstring(ellipsis) + std::wstring(path.substr(separator));
        std::wstring_view kept;
        for (std::size_t end = path.find_first_of(L"\\/"); end < separator; end = path.find_first_of(L"\\/", end + 1)) {
            if (measure(std::wstring(path.substr(0, end + 1)) + tail) > width)
                break;
            kept = path.substr(0, end + 1);
        }
        if (!kept.empty() || measure(tail) <= width)
            return std::wstring(kept) + tail;
    }
    // The name alone, cut in its middle when need be: its end (the kind of
    // file, a number) says as much as its start.
    const std::wstring_view name = separator == std::wstring_view::npos ? path : path.substr(separator + 1);
    if (measure(name) <= width)
        return std::wstring(name);
    const std::vector<std::size_t> edges = clusterEdges(name);
    const std::size_t clusters = edges.size() - 1;
    if (clusters == 0)
        return std::wstring(name);
    auto shortened = [&](std::size_t count) {
        const std::size_t front = count / 2;
        return std::wstring(name.substr(0, edges[front])) + std::wstring(ellipsis) +
               std::wstring(name.substr(edges[clusters - (count - front)]));
    };
    return shortened(largestFitting(clusters - 1, [&](std::size_t count) { return measure(shortened(count)) <= width; }));
}

std::wstring withoutBreaks(std::wstring_view text)
{
    std::wstring out;
    for (wchar_t c : text)
        if (c != L' ' && c != L'\t' && c != L'\n' && c != L'\r')
            out += c;
    return out;
}

platform::Font fittingFont(const platform::Font& font, platform::FontStyle style,
                           const std::function<bool(const platform::Font&)>& fits)
{
    if (fits(font))
        return font;
    for (int percent = 95;; percent -= 5) {
        const float scale = static_cast<float>(percent) / 100.0f;
        platform::Font smaller(font.family(), font.pixels() * scale, style);
        if (fits(smaller) || scale <= smallestTextScale + 0.001f)
            return smaller;
    }
}

} // namespace orvendal
