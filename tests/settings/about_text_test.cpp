/*
 * Checks the text that aboutText() returns from three sides: how it opens and ends, how its lines
 * are laid out, and which licence notices it carries. The expected opening is put together from
 * gameName, launcherVersionText and aboutTerms(), so it follows whatever identity the build was
 * configured with. The notices are looked up in a copy of the text, with the list of the system
 * being built expected in it and the other system's list expected to be absent.
 */
#include "settings/about_terms.h"
#include "settings/build_settings.h"
#include "platform/text_encoding.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace orvendal {
namespace {

TEST(AboutText, StartsWithTheGameAndTheVersionAndEndsWithALineFeed)
{
    const std::wstring& text = aboutText();
    // The deployment's text follows the first line; the licences follow it.
    const std::wstring firstLine = std::wstring(gameName) + L" v" + std::wstring(launcherVersionText) + L"\n";
    // With position 0, rfind can match only at the very start, so this is a prefix test. Terms
    // that end in one line feed get a second one here, which leaves a blank line before the
    // ORVENDAL heading.
    EXPECT_EQ(text.rfind(firstLine + std::wstring(aboutTerms()) + L"\nORVENDAL\n", 0), 0u);
    // back() on an empty string is undefined, so the test has to stop here rather than go on.
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), L'\n');
    // Addresses are compared, not contents: a second call must hand out the same object.
    EXPECT_EQ(&aboutText(), &text);
}

TEST(AboutText, LinesFitTheScrollingBox)
{
    const std::wstring& text = aboutText();
    std::size_t start = 0;
    // For "ab\ncd\n" start goes 0, 3, 6; the search from 6 finds nothing and ends the loop with
    // start at the size of the text. end - start leaves the line feed out of the count.
    for (std::size_t end; (end = text.find(L'\n', start)) != std::wstring::npos; start = end + 1) {
        EXPECT_LE(end - start, 90u) << "line starting at " << start;
    }
    // Holds only when the last character is a line feed. Anything after the last one would not
    // have been measured by the loop.
    EXPECT_EQ(start, text.size());
    EXPECT_EQ(text.find(L'\r'), std::wstring::npos);
}

// The notices follow what the build links: each system's executables carry
// other libraries.
TEST(AboutText, CarriesTheNoticesOfWhatThisBuildShips)
{
    const std::vector<const wchar_t*> everywhere = {
        L"provided \"as is\"",
        L"This launcher is built on Orvendal, which is released under the MIT licence:", // our own
        L"Copyright (c) 2026 The Orvendal authors",
        L"Jean-loup Gailly and Mark Adler",                     // zlib
        L"3. This notice may not be removed or altered from any source distribution.",
        L"Copyright (c) 2009-2011 by Accademia di Belle Arti di Urbino",
        L"SIL OPEN FONT LICENSE Version 1.1",
        L"OTHER DEALINGS IN THE FONT SOFTWARE.",
    };
    const std::vector<const wchar_t*> linuxBuild = {
        L"COPYRIGHT AND PERMISSION NOTICE",                     // curl
        L"Daniel Stenberg",
        L"The OpenSSL Project Authors",
        L"Apache License, Version 2.0",
        L"Copyright 2016 Eric Biggers",                         // libdeflate
        L"Sam Lantinga",                                        // SDL2
        L"GNU Lesser General Public License (LGPL) version 2.1", // cairo
        L"Mozilla Public License (MPL) version 1.1",
        L"Pango is free software",
        L"Keith Packard",                                       // fontconfig
        L"Portions of this software are copyright \u00A9 2022 The FreeType Project (www.freetype.org). "
        L"All rights reserved.",
        L"\"Old MIT\" license",                                 // HarfBuzz
        L"used as shared libraries of the operating system",
    };
    const std::vector<const wchar_t*> windowsBuild = {
        L"Copyright (c) 2009-2016 the mingw-w64 project",
        L"winpthreads: Copyright (c) 2011-2016 mingw-w64 project",
        L"GCC Runtime Library Exception",
        L"linked into its executable",
    };
#ifdef _WIN32
    const auto& shipped = windowsBuild;
    const auto& notShipped = linuxBuild;
#else
    const auto& shipped = linuxBuild;
    const auto& notShipped = windowsBuild;
#endif
    // Wrapping may break a sentence anywhere between words.
    std::wstring flowing = aboutText();
    // A blank line turns into two blanks, so a notice is found across a wrapped line but not
    // across two paragraphs.
    for (auto& c : flowing)
        if (c == L'\n')
            c = L' ';
    for (const auto* list : {&everywhere, &shipped})
        for (const wchar_t* notice : *list)
            EXPECT_NE(flowing.find(notice), std::wstring::npos) << platform::toUtf8(notice);
    // A phrase that occurs in both systems' texts would fail here on one of them; it belongs in
    // the list for everywhere.
    for (const wchar_t* notice : notShipped)
        EXPECT_EQ(flowing.find(notice), std::wstring::npos) << platform::toUtf8(notice);
}

} // namespace
} // namespace orvendal
