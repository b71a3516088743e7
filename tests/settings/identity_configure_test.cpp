// The game's identity as configure takes it: real cmake configure runs of this
// source tree in a scratch build directory, with real PNG files.

#include "support/child_process.h"
#include "support/temp_dir.h"

#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>
#include <zlib.h>

namespace orvendal {
namespace {

namespace fs = std::filesystem;

// Highest byte first, as PNG stores its numbers: 1920 is 0x780 and gives 00 00 07 80. The shift
// must be signed, since the loop ends when it reaches -8.
void appendBigEndian(std::string& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// A chunk is length, type, data and checksum. The length counts the data alone, but the CRC covers
// type and data, which is why the two are joined first. The type must have four characters.
void appendChunk(std::string& out, const char* type, const std::string& data)
{
    appendBigEndian(out, static_cast<std::uint32_t>(data.size()));
    const std::string typed = std::string(type, 4) + data;
    out += typed;
    appendBigEndian(out, static_cast<std::uint32_t>(
                             crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
}

// A real, decodable PNG of one grey: 8 bits, colour type 6 (RGBA) or 2 (RGB).
fs::path writePng(const test::TempDir& dir, const std::string& name, std::uint32_t width, std::uint32_t height,
                  int colourType = 6)
{
    std::string header;
    appendBigEndian(header, width);
    appendBigEndian(header, height);
    // The braces make a string of exactly these five characters: bit depth, colour type, then
    // compression, filter and interlace methods, all 0. With width and height the header has the
    // 13 bytes PNG requires.
    header += std::string{8, static_cast<char>(colourType), 0, 0, 0};
    const std::size_t pixelBytes = colourType == 6 ? 4 : 3;
    std::string rows;
    for (std::uint32_t y = 0; y < height; ++y) {
        // Each row begins with a byte naming its filter, 0 for none. An RGBA row two pixels wide
        // thus takes 1 + 2 * 4 = 9 bytes.
        rows.push_back(0);
        rows.append(width * pixelBytes, '\x80');
    }
    // compressBound gives the most the result can take; compress then sets packedSize to what it
    // used. Without the resize the spare zero bytes would end up in the IDAT chunk.
    uLongf packedSize = compressBound(static_cast<uLong>(rows.size()));
    std::string packed(packedSize, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(rows.data()),
             static_cast<uLong>(rows.size()));
    packed.resize(packedSize);
    std::string png = "\x89PNG\r\n\x1a\n";
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", packed);
    appendChunk(png, "IEND", "");
    return dir.write(name, png);
}

// cmake wraps its messages: compare with every run of blanks and line ends as one blank.
std::string flowing(const std::string& text)
{
    // Blanks at the start shrink to one as well, not to none. The phrases searched for must
    // themselves have single blanks between words.
    std::string out;
    for (char c : text) {
        const bool blank = c == ' ' || c == '\n';
        if (!blank || out.empty() || out.back() != ' ')
            out.push_back(blank ? ' ' : c);
    }
    return out;
}

// GoogleTest builds a new fixture for every test, so tests share neither the directory nor cmake's
// cache. Within a test, the configure calls reuse one build directory, and generated() and json()
// read what the latest call left there.
class IdentityConfigure : public ::testing::Test {
protected:
    // Configures with the demo game's identity except for `settings`; every
    // identity setting is given each time, so that no value of an earlier
    // configure of the same directory stays.
    int configure(const std::map<std::string, std::string>& settings, std::string& output)
    {
        std::map<std::string, std::string> all = {
            {"ORVENDAL_GAME_NAME", "Orvendal"},       {"ORVENDAL_PUBLISHER", "The Orvendal authors"},
            {"ORVENDAL_GAME_EXECUTABLE", "system/Velquin.exe"}, {"ORVENDAL_GAME_ARGUMENTS", ""},
            {"ORVENDAL_LAUNCHER_FILE_NAME", "Orvendal.exe"}, {"ORVENDAL_LAUNCHER_VERSION", "102"},
            {"ORVENDAL_INSTANCE_NAME", ""},           {"ORVENDAL_BACKGROUND_PNG", ""},
            {"ORVENDAL_ICON_PNG", ""},                {"ORVENDAL_ABOUT_TEXT_FILE", ""},
            {"ORVENDAL_PLAYER_FILES", ""},            {"ORVENDAL_UPDATE_DOMAIN_SUFFIX", ".example.com"},
        };
        // A setting missing from the defaults would be passed on too, but would then stay in
        // cmake's cache for later calls in the same test. A new identity setting therefore needs a
        // default above.
        for (const auto& [name, value] : settings)
            all[name] = value;
        std::vector<std::string> command{ORVENDAL_CMAKE_COMMAND, "-S", ORVENDAL_TEST_SOURCE_DIR, "-B", build().string(),
                                         "-DORVENDAL_BUILD_TESTS=OFF"};
        // Each setting is one argument, blanks and quotes included. A semicolon in the value
        // separates the items of a cmake list.
        for (const auto& [name, value] : all)
            command.push_back("-D" + name + "=" + value);
        // Whatever is found under this name afterwards was written by this run, which the refusal
        // test relies on.
        fs::remove(build() / "generated/identity.json");
        return test::runCommand(command, &output);
    }

    std::string generated(const std::string& name) const { return test::readFile(build() / "generated" / name); }

    // The value of `key` in identity.json, as its JSON text.
    std::string json(const std::string& key) const
    {
        // A plain text search, not a JSON parser: it needs one key to a line, written as "key":
        // with one blank before the value. The line "launcher_version": 205, yields 205.
        const std::string text = generated("identity.json");
        const std::string opening = "\"" + key + "\": ";
        const std::size_t at = text.find(opening);
        if (at == std::string::npos)
            return "(missing)";
        const std::size_t start = at + opening.size();
        const std::size_t end = text.find('\n', start);
        std::string value = text.substr(start, end - start);
        // Only the comma between entries goes. Quotes and escapes stay, so expected values are
        // written in their JSON form.
        if (!value.empty() && value.back() == ',')
            value.pop_back();
        return value;
    }

    fs::path build() const { return dir_.path() / "build"; }

    test::TempDir dir_;
};

// The values hold characters that mean something on the way: quotes in JSON and C++, @Home@ in
// cmake templates, semicolons in cmake lists, and letters beyond ASCII. Each must arrive unchanged
// in every generated file.
TEST_F(IdentityConfigure, TheGamesIdentityReachesTheLauncherAndThePackagers)
{
    const fs::path background = writePng(dir_, "sky.png", 1920, 1080, 2);
    const fs::path icon = writePng(dir_, "icon.png", 256, 256);
    // Windows line ends and surplus blank lines at the end, both of which must be gone from the
    // generated About text, while the blank line in the middle stays.
    const fs::path terms = dir_.write("terms.txt", "Velquin \xE2\x80\x94 terms\r\n\r\nPlay fair.\r\n\r\n\r\n");
    std::string output;
    ASSERT_EQ(configure({{"ORVENDAL_GAME_NAME", "Velquin \"Online\" \xC3\x96"},
                         {"ORVENDAL_PUBLISHER", "Studio @Home@"},
                         {"ORVENDAL_GAME_EXECUTABLE", "bin/velquin.exe"},
                         {"ORVENDAL_GAME_ARGUMENTS", "-windowed;--name=two words"},
                         {"ORVENDAL_LAUNCHER_FILE_NAME", "Velquin Launcher.exe"},
                         {"ORVENDAL_LAUNCHER_VERSION", "205"},
                         {"ORVENDAL_BACKGROUND_PNG", background.string()},
                         {"ORVENDAL_ICON_PNG", icon.string()},
                         {"ORVENDAL_ABOUT_TEXT_FILE", terms.string()},
                         {"ORVENDAL_PLAYER_FILES", "data/config.ini;keys.cfg"}},
                        output),
              0)
        << output;
    EXPECT_EQ(json("game_name"), "\"Velquin \\\"Online\\\" \xC3\x96\"");
    EXPECT_EQ(json("publisher"), "\"Studio @Home@\"");
    // The slash given to configure becomes a backslash, which JSON doubles: bin/velquin.exe is
    // stored as bin\\velquin.exe. The raw literal in the header below holds a single one.
    EXPECT_EQ(json("game_executable"), "\"bin\\\\velquin.exe\"");
    EXPECT_EQ(json("game_arguments"), "[\"-windowed\", \"--name=two words\"]");
    EXPECT_EQ(json("launcher_file_name"), "\"Velquin Launcher.exe\"");
    EXPECT_EQ(json("launcher_version"), "205");
    // The version counts hundredths, so 205 reads 2.05.
    EXPECT_EQ(json("launcher_version_text"), "\"2.05\"");
    EXPECT_EQ(json("background_png"), "\"" + background.string() + "\"");
    EXPECT_EQ(json("icon_png"), "\"" + icon.string() + "\"");
    EXPECT_EQ(json("icon_ico"), "\"\"");
    EXPECT_EQ(json("player_files"), "[\"data\\\\config.ini\", \"keys.cfg\"]");

    // What the launcher compiles in.
    const std::string values = generated("identity_values.h");
    // Raw literals take quotes and backslashes as they are; only the closing parenthesis followed
    // by orvendal" ends them. The array's size is part of its type and must equal the number of
    // arguments, here two.
    for (const char* expected : {"gameName = LR\"orvendal(Velquin \"Online\" \xC3\x96)orvendal\"",
                                 "publisherName = LR\"orvendal(Studio @Home@)orvendal\"",
                                 "launcherVersionText = L\"2.05\"", "launcherVersion = 205;",
                                 "ORVENDAL_LAUNCHER_VERSION_DIGITS \"205\"",
                                 "gameExecutablePath = LR\"orvendal(bin\\velquin.exe)orvendal\"",
                                 "std::array<std::wstring_view, 2> gameArguments{LR\"orvendal(-windowed)orvendal\", "
                                 "LR\"orvendal(--name=two words)orvendal\"}",
                                 "launcherExecutableName = LR\"orvendal(Velquin Launcher.exe)orvendal\""})
        EXPECT_NE(values.find(expected), std::string::npos) << expected << "\n" << values;
    // The About text: line ends as the box reads them, one line end at its end.
    EXPECT_NE(generated("about_terms.cpp").find("LR\"orvendal_about(Velquin \xE2\x80\x94 terms\n\nPlay fair.\n)"),
              std::string::npos);
    // The window's title and background (Linux: the generated resource table).
    const std::string resources = generated("module_resources.cpp");
    EXPECT_NE(resources.find("{103, LR\"orvendal(Velquin \"Online\" \xC3\x96)orvendal\"}"), std::string::npos);
    // Only the path is looked for, not the picture's bytes.
    EXPECT_NE(test::readFile(build() / "generated/embed_orvendal_png_152.S").find(background.string()),
              std::string::npos);
}

// Two games on one computer must not block each other, and one game keeps
// its name from build to build.
TEST_F(IdentityConfigure, TheInstanceNameFollowsTheGameAndItsDomain)
{
    std::string output;
    // Each call is a whole configure run. The name is returned as JSON text, so the comparisons
    // below include its quotes.
    auto instanceName = [&](const std::map<std::string, std::string>& settings) {
        EXPECT_EQ(configure(settings, output), 0) << output;
        return json("instance_name");
    };
    const std::string demo = instanceName({});
    EXPECT_EQ(demo.rfind("\"Launcher{", 0), 0u) << demo;
    EXPECT_EQ(instanceName({}), demo);
    // One setting differs from the demo's at a time, which shows that the game's name and the
    // domain each change the result by themselves.
    EXPECT_NE(instanceName({{"ORVENDAL_GAME_NAME", "Velquin"}}), demo);
    EXPECT_NE(instanceName({{"ORVENDAL_UPDATE_DOMAIN_SUFFIX", ".example.org"}}), demo);
    // A name given outright is taken as it stands, without the Launcher{ form of the derived ones.
    EXPECT_EQ(instanceName({{"ORVENDAL_INSTANCE_NAME", "Velquin.Launcher"}}), "\"Velquin.Launcher\"");
}

// Every case changes one setting from a set that configures successfully, so the refusal can be
// put down to that setting alone.
TEST_F(IdentityConfigure, RefusesWhatTheLauncherCouldNotUse)
{
    // The first icon has the right format and the wrong size, the second the right size but no
    // alpha channel, so each breaks one rule.
    const fs::path smallIcon = writePng(dir_, "small-icon.png", 128, 128);
    const fs::path opaqueIcon = writePng(dir_, "opaque-icon.png", 256, 256, 2);
    // The height rule cannot be what refuses this one, as 9/16 of 1280 is only 720. The next
    // picture is wide enough but 1000 high, short of the 1080 that 9/16 of 1920 asks for.
    const fs::path narrow = writePng(dir_, "narrow.png", 1280, 1280);
    const fs::path flat = writePng(dir_, "flat.png", 1920, 1000);
    const fs::path notPng = dir_.write("not.png", "GIF89a not a PNG");
    // In UTF-8 the byte E9 opens a three-byte character, and the "t" after it cannot continue one.
    const fs::path latin1 = dir_.write("latin1.txt", "Conditions d'utilisation \xE9t\xE9\n");
    struct Case {
        const char* name;
        const char* value;
        const char* says;
    };
    // The cases keep bare pointers from c_str(), so these strings must live as long as the table;
    // pointers into temporaries would dangle.
    const std::string small = smallIcon.string(), opaque = opaqueIcon.string(), narrowPath = narrow.string(),
                      flatPath = flat.string(), notPngPath = notPng.string(), latin1Path = latin1.string();
    const Case cases[] = {
        {"ORVENDAL_ICON_PNG", small.c_str(), "is 128 x 128, 8-bit RGBA; the icon must be a 256 x 256 8-bit RGBA PNG"},
        {"ORVENDAL_ICON_PNG", opaque.c_str(), "is 256 x 256, 8-bit RGB; the icon must be"},
        {"ORVENDAL_ICON_PNG", notPngPath.c_str(), "is not a PNG file"},
        {"ORVENDAL_BACKGROUND_PNG", narrowPath.c_str(), "is 1280 x 1280, 8-bit RGBA; the background must be"},
        {"ORVENDAL_BACKGROUND_PNG", flatPath.c_str(), "at least 9/16 of its width high"},
        {"ORVENDAL_BACKGROUND_PNG", "/no/such/picture.png", "/no/such/picture.png does not exist"},
        {"ORVENDAL_ABOUT_TEXT_FILE", latin1Path.c_str(), "is not UTF-8 text"},
        {"ORVENDAL_LAUNCHER_VERSION", "1.02", "is not a version in hundredths"},
        {"ORVENDAL_LAUNCHER_VERSION", "0", "is not a version in hundredths"},
        {"ORVENDAL_GAME_EXECUTABLE", "/opt/game/velquin", "is not a file path relative to the program directory"},
        {"ORVENDAL_GAME_EXECUTABLE", "C:\\Games\\velquin.exe", "is not a file path relative"},
        {"ORVENDAL_GAME_EXECUTABLE", "../velquin.exe", "is empty, . or .."},
        {"ORVENDAL_GAME_EXECUTABLE", "system/velquin.exe.", "ends in a blank or a dot"},
        {"ORVENDAL_LAUNCHER_FILE_NAME", "bin/Orvendal.exe", "is a path; give a file name"},
        {"ORVENDAL_INSTANCE_NAME", "my launcher", "use 1 to 64 of"},
        {"ORVENDAL_GAME_NAME", "", "give the game's name"},
        {"ORVENDAL_GAME_NAME", "tab\there", "holds a control character"},
        {"ORVENDAL_PLAYER_FILES", "data/config.ini;../escape.ini", "is empty, . or .."},
    };
    // The default settings come back with each call, so a refused value does not carry over into
    // the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        std::string output;
        EXPECT_NE(configure({{c.name, c.value}}, output), 0);
        // The message has to name the setting at fault, not only say what is wrong with its value.
        EXPECT_NE(flowing(output).find(std::string(c.name) + ": "), std::string::npos) << output;
        EXPECT_NE(flowing(output).find(c.says), std::string::npos) << output;
        // A refused configure must leave no identity for the packagers to pick up.
        EXPECT_FALSE(fs::exists(build() / "generated/identity.json"));
    }
}

} // namespace
} // namespace orvendal
