#include "platform/gui/text_boundaries.h"

#include <windows.h>
#include <usp10.h>

#include <climits>

namespace orvendal::platform {
namespace {

bool isHighSurrogate(wchar_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool isLowSurrogate(wchar_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// The code point that starts at `i` (a lone half stands for itself).
char32_t codePointAt(std::wstring_view text, std::size_t i)
{
    if (isHighSurrogate(text[i]) && i + 1 < text.size() && isLowSurrogate(text[i + 1]))
        return 0x10000 + ((static_cast<char32_t>(text[i]) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
    return text[i];
}

// The start of the code point that ends just before `i`.
std::size_t previousStart(std::wstring_view text, std::size_t i)
{
    return i >= 2 && isLowSurrogate(text[i - 1]) && isHighSurrogate(text[i - 2]) ? i - 2 : i - 1;
}

bool isRegionalIndicator(char32_t c)
{
    return c >= 0x1F1E6 && c <= 0x1F1FF;
}

// Uniscribe, as it stands in Wine and in older Windows, finds the clusters
// of letters and their marks but not those of emoji: the parts of a
// sequence that always belong to what comes before them.
bool extendsEmoji(char32_t c)
{
    return c == 0x200D                       // zero-width joiner
           || (c >= 0xFE00 && c <= 0xFE0F)   // variation selectors
           || (c >= 0x1F3FB && c <= 0x1F3FF) // skin tones
           || c == 0x20E3                    // the keycap's enclosing mark
           || (c >= 0xE0020 && c <= 0xE007F); // tags of subdivision flags
}

// After a joiner, a pictograph (symbols and emoji, U+2000 onwards outside
// the letters' planes) continues the sequence.
bool joinsAfterJoiner(char32_t c)
{
    return c >= 0x10000 || (c >= 0x2000 && c <= 0x2BFF);
}

std::vector<TextBoundary> afterBlanks(std::wstring_view text)
{
    std::vector<TextBoundary> boundaries(text.size() + 1);
    boundaries.front().grapheme = true;
    boundaries.back() = {true, true};
    for (std::size_t i = 1; i < text.size(); ++i) {
        const bool grapheme = !(isLowSurrogate(text[i]) && isHighSurrogate(text[i - 1]));
        boundaries[i] = {grapheme && text[i - 1] == L' ' && text[i] != L' ', grapheme};
    }
    return boundaries;
}

} // namespace

std::vector<TextBoundary> textBoundaries(std::wstring_view text)
{
    if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX / 2))
        return afterBlanks(text);
    const int length = static_cast<int>(text.size());
    // Uniscribe breaks each run of one script by that script's rules.
    std::vector<SCRIPT_ITEM> items(16);
    int count = 0;
    HRESULT result;
    while ((result = ::ScriptItemize(text.data(), length, static_cast<int>(items.size()) - 1, nullptr, nullptr,
                                     items.data(), &count)) == E_OUTOFMEMORY &&
           items.size() < text.size() + 2)
        items.resize(items.size() * 2);
    if (FAILED(result))
        return afterBlanks(text);
    std::vector<SCRIPT_LOGATTR> attributes(text.size());
    std::vector<bool> runStart(text.size() + 1);
    for (int k = 0; k < count; ++k) {
        const int start = items[k].iCharPos;
        const int end = items[k + 1].iCharPos;
        if (end <= start)
            continue;
        if (FAILED(::ScriptBreak(text.data() + start, end - start, &items[k].a, attributes.data() + start)))
            return afterBlanks(text);
        runStart[static_cast<std::size_t>(start)] = true;
    }

    std::vector<TextBoundary> boundaries(text.size() + 1);
    boundaries.front().grapheme = true;
    boundaries.back() = {true, true};
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char32_t c = codePointAt(text, i);
        const std::size_t before = previousStart(text, i);
        const char32_t previous = codePointAt(text, before);
        bool grapheme = attributes[i].fCharStop != 0 && !(isLowSurrogate(text[i]) && isHighSurrogate(text[i - 1])) &&
                        !extendsEmoji(c) && !(previous == 0x200D && joinsAfterJoiner(c));
        if (grapheme && isRegionalIndicator(c)) {
            // Flags are pairs of indicators, counted from the first.
            std::size_t indicators = 0;
            for (std::size_t j = i; j > 0 && isRegionalIndicator(codePointAt(text, previousStart(text, j)));
                 j = previousStart(text, j))
                ++indicators;
            grapheme = indicators % 2 == 0;
        }
        bool lineBreak = attributes[i].fSoftBreak != 0;
        if (runStart[i]) {
            // Each run was broken alone, so its first character has no
            // break before it: ask about the two characters around the
            // seam, by the rules of the run that starts there.
            const std::size_t end = isHighSurrogate(text[i]) && i + 1 < text.size() ? i + 2 : i + 1;
            std::size_t k = 0;
            while (static_cast<std::size_t>(items[k + 1].iCharPos) <= i)
                ++k;
            SCRIPT_LOGATTR seam[4] = {};
            lineBreak = attributes[before].fWhiteSpace && !attributes[i].fWhiteSpace;
            if (!lineBreak && SUCCEEDED(::ScriptBreak(text.data() + before, static_cast<int>(end - before),
                                                     &items[k].a, seam)))
                lineBreak = seam[i - before].fSoftBreak != 0;
        }
        boundaries[i] = {grapheme && lineBreak, grapheme};
    }
    return boundaries;
}

} // namespace orvendal::platform
