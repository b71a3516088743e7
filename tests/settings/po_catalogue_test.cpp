// The build's converter of the translators' PO files, run on small ones.

#include "support/build_directory.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace orvendal {
namespace {

// The converter refuses a translation that would show the player a broken
// text, and a PO file that names a text the launcher does not have.
TEST(Translation, TheBuildRefusesABrokenTranslation)
{
    test::TempDir dir;
    dir.write("orvendal.pot", "msgid \"%s of %s files done\"\nmsgstr \"\"\n\n"
                              "msgid \"Line\\nbreak\"\nmsgstr \"\"\n");
    const struct {
        std::string po;
        std::string refusal; // empty: accepted
    } cases[] = {
        {"msgid \"%s of %s files done\"\nmsgstr \"%2$s: %1$s\"\n", ""},
        {"msgid \"Line\\nbreak\"\nmsgstr \"\"\n\"Zeilen\\n\"\n\"umbruch\"\n", ""},
        // Fuzzy and empty entries are not translations yet.
        {"#, fuzzy\nmsgid \"%s of %s files done\"\nmsgstr \"%s\"\n", ""},
        {"msgid \"%s of %s files done\"\nmsgstr \"%s Dateien\"\n", "fields differ"},
        {"msgid \"%s of %s files done\"\nmsgstr \"%s von %d\"\n", "fields differ"},
        {"msgid \"Line\\nbreak\"\nmsgstr \"Zeilenumbruch\"\n", "line breaks differ"},
        {"msgid \"Another text\"\nmsgstr \"Ein Text\"\n", "is no text of the launcher"},
        {"msgid \"Line\\nbreak\"\nmsgstr \"\\q\"\n", "unknown escape"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.po);
        dir.write("de.po", c.po);
        std::string output;
        const int code = test::runCommand({"python3", (test::sourceDirectory() / "cmake/po_catalogue.py").string(),
                                           (dir.path() / "out.cpp").string(), (dir.path() / "orvendal.pot").string(),
                                           (dir.path() / "de.po").string()},
                                          &output);
        if (c.refusal.empty()) {
            EXPECT_EQ(code, 0) << output;
        } else {
            EXPECT_NE(code, 0);
            EXPECT_NE(output.find(c.refusal), std::string::npos) << output;
        }
    }
}

} // namespace
} // namespace orvendal
