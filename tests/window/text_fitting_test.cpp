// Fitting texts to their boxes, measured here by a fixed width of 10 pixels
// a character, so that every case can be counted by hand.

#include "window/text_fitting.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace orvendal {
namespace {

float tenPerCharacter(std::wstring_view text)
{
    return 10.0f * static_cast<float>(text.size());
}

std::string narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text)
        out += c == L'\u2026' ? std::string("...") : std::string(1, static_cast<char>(c));
    return out;
}

TEST(TextFitting, LineEndsWithAnEllipsisWhereItIsCut)
{
    struct Case {
        std::wstring text;
        float width;
        std::wstring shown;
    };
    const Case cases[] = {
        {L"Patch notes", 110, L"Patch notes"},  // exactly fits
        {L"Patch notes", 100, L"Patch not\u2026"}, // ten characters of room, the ellipsis one of them
        {L"Patch notes", 70, L"Patch\u2026"},     // the blank before the cut goes
        {L"Patch notes", 5, L"\u2026"},           // not even one character
        {L"", 0, L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fitLine(c.text, c.width, tenPerCharacter), c.shown) << narrow(c.text) << " in " << c.width;
}

TEST(TextFitting, LinesWrapAtBlanksAndTheLastEndsWithAnEllipsis)
{
    struct Case {
        const char* what;
        std::wstring text;
        std::size_t maxLines;
        std::vector<std::wstring> lines;
    };
    // 10 characters a line.
    const Case cases[] = {
        {"fits on one line", L"short text", 3, {L"short text"}},
        {"wraps at blanks", L"the winter festival opens", 3, {L"the winter", L"festival", L"opens"}},
        {"cut after the last line", L"the winter festival opens today", 2, {L"the winter", L"festival\u2026"}},
        {"a word wider than a line breaks between characters", L"abcdefghijklmno", 3, {L"abcdefghij", L"klmno"}},
        {"line feeds start lines", L"one\ntwo\nthree\nfour", 3, {L"one", L"two", L"three\u2026"}},
        {"trailing blanks and line ends cut nothing", L"one two   \n\n", 1, {L"one two"}},
        {"a full last line gives up its end for the ellipsis", L"abcdefghij klm", 1, {L"abcdefghi\u2026"}},
        {"no lines at all", L"text", 0, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fitLines(c.text, 100, c.maxLines, tenPerCharacter), c.lines) << c.what;
}

TEST(TextFitting, PathsLoseTheirMiddleAndKeepTheFileName)
{
    struct Case {
        std::wstring path;
        float width;
        std::wstring shown;
    };
    const std::wstring path = L"data/textures/terrain_highlands_03.pak"; // 38 characters
    const Case cases[] = {
        {path, 380, path},
        {path, 370, L"data/\u2026/terrain_highlands_03.pak"}, // whole directories only
        {L"data/maps/frost/moor_01.map", 260, L"data/maps/\u2026/moor_01.map"},
        {path, 300, L"\u2026/terrain_highlands_03.pak"},
        {path, 250, L"terrain_highlands_03.pak"},             // the name alone still fits
        {path, 230, L"terrain_hig\u2026ands_03.pak"},           // 23 of room: 11 + ... + 11
        {L"data\\maps\\ashen_vale.map", 200, L"\u2026\\ashen_vale.map"},
        {L"a_file_name_without_a_directory.dat", 100, L"a_fi\u2026y.dat"}, // 4 + ... + 5
    };
    for (const Case& c : cases)
        EXPECT_EQ(fitPath(c.path, c.width, tenPerCharacter), c.shown) << narrow(c.path) << " in " << c.width;
}

// Where texts of other scripts may be cut, by the Unicode rules: measured at
// 10 pixels a code point, a surrogate pair counted at its second half, so
// that a cut inside a cluster or a pair would fit as well as one before it.
float tenPerCodePoint(std::wstring_view text)
{
    float width = 0;
    for (wchar_t c : text)
        if (!(c >= 0xD800 && c <= 0xDBFF))
            width += 10;
    return width;
}

// Each character as U+XXXX, for messages about texts a terminal may not show.
std::string codePoints(const std::wstring& text)
{
    std::string out;
    char buffer[16];
    for (wchar_t c : text) {
        std::snprintf(buffer, sizeof buffer, "U+%04X ", static_cast<unsigned>(c));
        out += buffer;
    }
    return out;
}

#define FAMILY L"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466" // 7 code points
#define THUMB L"\U0001F44D\U0001F3FD" // a thumb and its skin tone
#define JAPAN L"\U0001F1EF\U0001F1F5"
#define GERMANY L"\U0001F1E9\U0001F1EA"

TEST(TextFitting, LinesBreakWhereTheRulesOfEachScriptAllow)
{
    struct Case {
        const char* what;
        std::wstring text;
        float width;
        std::size_t maxLines;
        std::vector<std::wstring> lines;
    };
    const Case cases[] = {
        {"no line starts with a full stop", L"\u3042\u3044\u3046\u3048\u304A\u304B\u304D\u304F\u3051\u3053\u3002\u3055\u3057",
         100, 3, {L"\u3042\u3044\u3046\u3048\u304A\u304B\u304D\u304F\u3051", L"\u3053\u3002\u3055\u3057"}},
        {"no line starts with a colon", L"\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8\u3067\u3059\uFF1A\u4E00",
         100, 3, {L"\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8\u3067", L"\u3059\uFF1A\u4E00"}},
        {"CJK breaks between characters", L"\u4E00\u4E8C\u4E09\u56DB\u4E94\u516D", 30, 3,
         {L"\u4E00\u4E8C\u4E09", L"\u56DB\u4E94\u516D"}},
        {"a word of a script with blanks stays whole", L"\u043E\u0447\u0435\u043D\u044C \u0434\u043B\u0438\u043D\u043D\u043E\u0435 \u0441\u043B\u043E\u0432\u043E", 100, 3,
         {L"\u043E\u0447\u0435\u043D\u044C", L"\u0434\u043B\u0438\u043D\u043D\u043E\u0435", L"\u0441\u043B\u043E\u0432\u043E"}},
        {"breaks after blanks where one script's run ends and the next begins",
         L"Cafe\u0301 noir \u041D\u043E\u0432\u043E\u0441\u0442\u0438", 60, 4,
         {L"Cafe\u0301", L"noir", L"\u041D\u043E\u0432\u043E\u0441\u0442", L"\u0438"}},
        {"a letter keeps its mark in a word broken between clusters", L"Cafe\u0301cafe\u0301", 40, 3,
         {L"Caf", L"e\u0301ca", L"fe\u0301"}},
        {"a ZWJ family stays whole", L"abcdefgh" FAMILY, 100, 3, {L"abcdefgh", FAMILY}},
        {"a skin tone stays with its emoji", L"abcdefghi" THUMB L"x", 100, 3, {L"abcdefghi", THUMB L"x"}},
        {"flags stay whole", JAPAN GERMANY JAPAN, 30, 3, {JAPAN, GERMANY, JAPAN}},
        {"surrogate pairs stay whole", L"\U00020B9F\U00020B9F\U00020B9F\U00020B9F", 30, 3,
         {L"\U00020B9F\U00020B9F\U00020B9F", L"\U00020B9F"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fitLines(c.text, c.width, c.maxLines, tenPerCodePoint), c.lines) << c.what;
}

TEST(TextFitting, TheEllipsisFollowsAWholeCluster)
{
    struct Case {
        const char* what;
        std::wstring text;
        float width;
        std::wstring shown;
    };
    const Case cases[] = {
        {"a combining accent", L"Cafe\u0301 noir", 50, L"Caf\u2026"},
        {"a ZWJ family", FAMILY FAMILY, 100, FAMILY L"\u2026"},
        {"a flag", JAPAN GERMANY JAPAN, 40, JAPAN L"\u2026"},
        {"a skin tone", L"ab" THUMB L"cd", 40, L"ab\u2026"},
        {"a surrogate pair", L"ab\U00020B9F\U00020B9Fcd", 40, L"ab\U00020B9F\u2026"},
        {"not even one cluster", FAMILY, 50, L"\u2026"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fitLine(c.text, c.width, tenPerCodePoint), c.shown) << c.what << ": " << codePoints(fitLine(c.text, c.width, tenPerCodePoint));
    // A file name shortened in its middle keeps its clusters too.
    EXPECT_EQ(fitPath(L"ab" FAMILY L"cd.pak", 100, tenPerCodePoint), L"ab\u2026pak");
}

} // namespace
} // namespace orvendal
