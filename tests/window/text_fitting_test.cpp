// Fitting texts to their boxes, measured here by a fixed width of 10 pixels
// a character, so that every case can be counted by hand.

#include "window/text_fitting.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace orvendal
