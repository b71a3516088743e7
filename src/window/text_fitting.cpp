#include "window/text_fitting.h"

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

// The longest beginning of `text` (at least one character when there is
// one) that fits on a line of `width` pixels.
std::size_t fittingPrefix(std::wstring_view text, float width, const MeasureText& measure)
{
    const std::size_t n =
        largestFitting(text.size(), [&](std::size_t count) { return measure(text.substr(0, count)) <= width; });
    return std::max<std::size_t>(n, text.empty() ? 0 : 1);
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
    const std::size_t kept = largestFitting(text.size(), [&](std::size_t count) {
        return measure(std::wstring(trimmedEnd(text.substr(0, count))) + std::wstring(ellipsis)) <= width;
    });
    return std::wstring(trimmedEnd(text.substr(0, kept))) + std::wstring(ellipsis);
}

std::vector<std::wstring> fitLines(std::wstring_view text, float width, std::size_t maxLines,
                                   const MeasureText& measure)
{
    std::vector<std::wstring> lines;
    std::wstring_view rest = text;
    while (!rest.empty() && lines.size() < maxLines) {
        // One paragraph's next line: up to the next line feed.
        const std::size_t end = rest.find(L'\n');
        std::wstring_view paragraph = rest.substr(0, end);
        std::wstring_view line = paragraph;
        if (measure(trimmedEnd(line)) > width) {
            const std::size_t fits = fittingPrefix(paragraph, width, measure);
            // Break at the last blank within what fits, if there is one.
            const std::size_t blank = paragraph.substr(0, fits + 1).find_last_of(L" \t");
            const std::size_t cut = blank != std::wstring_view::npos && blank > 0 ? blank : fits;
            line = paragraph.substr(0, cut);
            rest = rest.substr(cut);
            while (!rest.empty() && isBlank(rest.front()))
                rest.remove_prefix(1);
        } else {
            rest = end == std::wstring_view::npos ? std::wstring_view{} : rest.substr(end + 1);
        }
        lines.emplace_back(trimmedEnd(line));
    }
    // Only blanks and line ends left: nothing was cut off.
    while (!rest.empty() && (isBlank(rest.front()) || rest.front() == L'\n' || rest.front() == L'\r'))
        rest.remove_prefix(1);
    if (!rest.empty() && !lines.empty())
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
    auto shortened = [&](std::size_t count) {
        const std::size_t front = count / 2;
        return std::wstring(name.substr(0, front)) + std::wstring(ellipsis) +
               std::wstring(name.substr(name.size() - (count - front)));
    };
    return shortened(largestFitting(name.size() - 1, [&](std::size_t count) { return measure(shortened(count)) <= width; }));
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
