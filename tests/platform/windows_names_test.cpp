// Windows' rules for file names, which the Windows file layer follows and
// the publisher applies on Linux: both systems must give the same answers.

#include "platform/windows_names.h"

#include "platform/text_encoding.h"

#include <gtest/gtest.h>
#include <string>

namespace orvendal {
namespace {

TEST(WindowsNames, DeviceNamesInEveryDisguise)
{
    const struct {
        const wchar_t* name;
        bool device;
    } cases[] = {
        {L"CON", true}, {L"con", true}, {L"Prn", true}, {L"aux", true}, {L"NUL", true},
        {L"COM1", true}, {L"com9", true}, {L"COM0", true}, {L"LPT1", true}, {L"lpt9", true},
        {L"COM\u00B9", true}, {L"LPT\u00B3", true}, {L"CONIN$", true}, {L"conout$", true},
        // An extension, trailing dots and blanks, blanks before the extension.
        {L"nul.txt", true}, {L"COM1.tar.gz", true}, {L"aux.", true}, {L"CON ...", true}, {L"nul .txt", true},
        // Not devices: a longer or shorter base, a prefix, other digits.
        {L"COM10", false}, {L"COM", false}, {L"LPT", false}, {L"CONSOLE", false}, {L"NULL", false},
        {L"nul_x.txt", false}, {L"xnul", false}, {L"COM\u2074", false}, {L".nul", false}, {L"CON$", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::isWindowsDeviceName(c.name), c.device) << platform::toUtf8(c.name);
}

TEST(WindowsNames, NamesWindowsCannotHoldAsWritten)
{
    const struct {
        const wchar_t* path;
        const char* problem; // the start of it; nullptr when Windows holds the path
    } cases[] = {
        {L"data/maps/a.dat", nullptr},
        {L"data\\maps\\a.dat", nullptr},
        {L"\u00C9t\u00E9 d'or.txt", nullptr},
        {L".hidden", nullptr},
        {L"a..b", nullptr},
        {L"data/COM1/a.dat", "a Windows device name"},
        {L"maps/nul.txt", "a Windows device name"},
        {L"readme.", "ends in a dot or blank"},
        {L"sp ", "ends in a dot or blank"},
        {L"dir./a", "ends in a dot or blank"},
        {L"..", "ends in a dot or blank"},
        {L"c:notes.txt", "':' in the name"},
        {L"a.txt::$DATA", "':' in the name"},
        {L"a<b", "a character Windows forbids"},
        {L"a>b", "a character Windows forbids"},
        {L"a\"b", "a character Windows forbids"},
        {L"a|b", "a character Windows forbids"},
        {L"a?b", "a character Windows forbids"},
        {L"a*b", "a character Windows forbids"},
        {L"a\tb", "a character Windows forbids"},
        {L"data//a", "empty name"},
    };
    for (const auto& c : cases) {
        const char* problem = platform::windowsPathProblem(c.path);
        const std::string label = platform::toUtf8(c.path);
        if (!c.problem) {
            EXPECT_EQ(problem, nullptr) << label << ": " << problem;
            continue;
        }
        ASSERT_NE(problem, nullptr) << label;
        EXPECT_EQ(std::string(problem).rfind(c.problem, 0), 0u) << label << ": " << problem;
    }
}

TEST(WindowsNames, KeysAreEqualExactlyForNamesOfOneFile)
{
    const struct {
        const wchar_t* a;
        const wchar_t* b;
        bool same;
    } cases[] = {
        {L"Data/x.txt", L"data\\X.TXT", true},
        {L"\u00C9.txt", L"\u00E9.txt", true},          // É and é
        {L"\u0416/\u03A3", L"\u0436/\u03C3", true},    // Cyrillic and Greek
        {L"\uFF21", L"\uFF41", true},                  // full-width A and a
        {L"x.gz.", L"x.gz", true},
        {L"dir. /a", L"dir/a", true},
        {L"a", L"a.b", false},
        {L"e.txt", L"\u00E9.txt", false},
        {L"x/y", L"xy", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::windowsFileKey(c.a) == platform::windowsFileKey(c.b), c.same)
            << platform::toUtf8(c.a) << " / " << platform::toUtf8(c.b);
}

} // namespace
} // namespace orvendal
