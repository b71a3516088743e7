// The art generator, run as the build runs it: every picture the window
// embeds, at its size and format, the same bytes on every run, and the
// committed copies up to date.
#include "support/build_directory.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace orvendal::test {
namespace {

namespace fs = std::filesystem;

// One row of the table below: a file name under png/ and the size in pixels that both the raw
// header and the decoded picture must have.
struct Expected {
    const char* file;
    int width;
    int height;
};

// The full list of what the generator writes to png/. The first test also compares the number of
// files with this table, so a picture added to or dropped from the generator needs its row changed
// here too.
const std::vector<Expected> pictures = {
    {"152_background.png", 1920, 1280},   {"156_close_outline.png", 60, 60},  {"157_close_white.png", 60, 60},
    {"158_close_grey.png", 60, 60},       {"159_minimize_outline.png", 60, 60}, {"160_minimize_white.png", 60, 60},
    {"161_minimize_grey.png", 60, 60},    {"167_progress_marker.png", 112, 112}, {"168_play.png", 448, 254},
    {"169_play_glow.png", 448, 254},      {"170_play_dots.png", 448, 254},     {"171_play_dim.png", 448, 254},
    {"172_gear_outline.png", 60, 60},     {"173_gear_white.png", 60, 60},      {"174_gear_grey.png", 60, 60},
    {"175_wrench_outline.png", 60, 60},   {"176_wrench_white.png", 60, 60},    {"177_wrench_grey.png", 60, 60},
    {"178_page_outline.png", 60, 60},     {"179_page_white.png", 60, 60},      {"180_page_grey.png", 60, 60},
    {"181_arrow_outline.png", 60, 60},    {"182_arrow_white.png", 60, 60},     {"183_arrow_grey.png", 60, 60},
    {"184_retry_outline.png", 60, 60},    {"185_retry_white.png", 60, 60},     {"186_retry_grey.png", 60, 60},
    {"187_news_panel.png", 680, 208},     {"188_news_panel_hover.png", 680, 208},
    {"189_install.png", 448, 254},        {"190_install_glow.png", 448, 254},  {"191_install_dim.png", 448, 254},
};

fs::path generator() {
    return buildDirectory() / "tools" / "art" / "orvendal-art";
}

// A resources directory of its own: the committed fonts, an empty png/ and
// windows/.
fs::path makeResources(const TempDir& dir, bool withFont) {
    // The generator gets these directories ready made; UnwritableOutputFailsTheRun leaves png/ out
    // and expects the run to fail.
    fs::create_directories(dir.path() / "png");
    fs::create_directories(dir.path() / "windows");
    fs::create_directories(dir.path() / "fonts");
    // Without the font the fonts/ directory still exists but is empty, which is how
    // MissingFaceFailsTheRunAndNamesTheFile provokes a missing face.
    if (withFont) {
        fs::copy_file(sourceDirectory() / "resources" / "fonts" / "TitilliumWeb-Bold.ttf",
                      dir.path() / "fonts" / "TitilliumWeb-Bold.ttf");
    }
    return dir.path();
}

// Reads the four bytes from `at`, highest first, as PNG stores its numbers. A width of 1920 is
// stored as 00 00 07 80: value goes 0, 0, 7, then 7 * 256 + 128 = 1920. The caller must know that
// at + 3 lies inside `bytes`.
std::uint32_t bigEndian(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        // Without the cast a byte such as 0x80 could be negative as a char, and its sign extension
        // would set all the higher bits of value.
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

// Owns a decoded picture. Cairo reports a file it cannot read through the status of the returned
// surface, not by a null pointer, so check ok() before calling at(); destroying such a surface is
// allowed.
struct Pixels {
    cairo_surface_t* surface;
    explicit Pixels(const fs::path& file) : surface(cairo_image_surface_create_from_png(file.c_str())) {}
    ~Pixels() { cairo_surface_destroy(surface); }
    bool ok() const { return cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS; }
    // Premultiplied ARGB of one pixel.
    std::uint32_t at(int x, int y) const {
        // The stride counts bytes and may exceed four times the width, so the row is found in
        // bytes first and only then indexed by whole pixels. Alpha is the top byte of the result:
        // shift right by 24 to get it.
        const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
        return reinterpret_cast<const std::uint32_t*>(row)[x];
    }
};

// Runs the generator twice, each time into a fresh directory, once for all the tests of the suite.
// The tests only read the results, so their order does not matter.
class ArtGeneratorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        first_ = new TempDir;
        second_ = new TempDir;
        // The exit codes are only stored here; each test asserts the ones it depends on before it
        // reads a file.
        firstExit_ = runCommand({generator().string(), makeResources(*first_, true).string()});
        secondExit_ = runCommand({generator().string(), makeResources(*second_, true).string()});
    }
    static void TearDownTestSuite() {
        delete first_;
        delete second_;
    }
    static fs::path firstPng(const char* file) { return first_->path() / "png" / file; }

    static TempDir* first_;
    static TempDir* second_;
    static int firstExit_;
    static int secondExit_;
};

TempDir* ArtGeneratorTest::first_ = nullptr;
TempDir* ArtGeneratorTest::second_ = nullptr;
// -1 stands until a run has finished, so a setup that never got that far is not taken for success.
int ArtGeneratorTest::firstExit_ = -1;
int ArtGeneratorTest::secondExit_ = -1;

TEST_F(ArtGeneratorTest, WritesEveryPictureAsEightBitRgbaAtItsSize) {
    ASSERT_EQ(firstExit_, 0);
    std::size_t files = 0;
    // Counting the directory's entries catches a picture the table does not know, which the loop
    // over the table alone would miss.
    for (const auto& entry : fs::directory_iterator(first_->path() / "png")) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, pictures.size());
    for (const Expected& picture : pictures) {
        SCOPED_TRACE(picture.file);
        const std::string bytes = readFile(firstPng(picture.file));
        // The PNG signature takes 8 bytes and the IHDR chunk 25 (length 4, name 4, data 13,
        // checksum 4), 33 together, so every offset read below is inside the file.
        ASSERT_GT(bytes.size(), 33u);
        EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
        EXPECT_EQ(bytes.substr(12, 4), "IHDR");
        EXPECT_EQ(bigEndian(bytes, 16), std::uint32_t(picture.width));
        EXPECT_EQ(bigEndian(bytes, 20), std::uint32_t(picture.height));
        EXPECT_EQ(bytes[24], 8);   // bits per channel
        EXPECT_EQ(bytes[25], 6);   // RGBA, also for the opaque background
        EXPECT_EQ(bytes[28], 0);   // not interlaced
        // Decoding the file as well shows that the picture data behind the header is valid, not
        // just the header.
        const Pixels decoded(firstPng(picture.file));
        ASSERT_TRUE(decoded.ok());
        EXPECT_EQ(cairo_image_surface_get_width(decoded.surface), picture.width);
        EXPECT_EQ(cairo_image_surface_get_height(decoded.surface), picture.height);
    }
}

TEST_F(ArtGeneratorTest, SecondRunGivesTheSameBytes) {
    ASSERT_EQ(firstExit_, 0);
    ASSERT_EQ(secondExit_, 0);
    for (const Expected& picture : pictures) {
        SCOPED_TRACE(picture.file);
        const std::string first = readFile(firstPng(picture.file));
        // Two empty results would compare equal, so the first must hold something.
        ASSERT_FALSE(first.empty());
        // Comparing inside EXPECT_TRUE keeps a failure from printing both binary files;
        // SCOPED_TRACE gives the name instead.
        EXPECT_TRUE(first == readFile(second_->path() / "png" / picture.file));
    }
    EXPECT_TRUE(readFile(first_->path() / "windows" / "orvendal.ico") ==
                readFile(second_->path() / "windows" / "orvendal.ico"));
}

// Pictures are committed so that a build needs no generator run; a change to
// the generator must come with regenerated pictures.
TEST_F(ArtGeneratorTest, CommittedPicturesMatchTheGenerator) {
    ASSERT_EQ(firstExit_, 0);
    for (const Expected& picture : pictures) {
        SCOPED_TRACE(picture.file);
        EXPECT_TRUE(readFile(firstPng(picture.file)) ==
                    readFile(sourceDirectory() / "resources" / "png" / picture.file));
    }
    EXPECT_TRUE(readFile(first_->path() / "windows" / "orvendal.ico") ==
                readFile(sourceDirectory() / "resources" / "windows" / "orvendal.ico"));
}

// Windows reads the icon's directory to pick a size; each entry must point
// at a PNG of the size it names.
TEST_F(ArtGeneratorTest, IconHoldsEachSizeAsAPng) {
    ASSERT_EQ(firstExit_, 0);
    const std::string icon = readFile(first_->path() / "windows" / "orvendal.ico");
    ASSERT_GE(icon.size(), 6u);
    // Reads `bytes` bytes from `at`, lowest first, as icon files store their numbers. The loop
    // starts at the last byte: for 20 00 it takes 0x00, then 0x20, and returns 32.
    auto little = [&](std::size_t at, int bytes) {
        std::uint32_t value = 0;
        for (int i = bytes - 1; i >= 0; --i) {
            value = value << 8 | static_cast<unsigned char>(icon[at + static_cast<std::size_t>(i)]);
        }
        return value;
    };
    // The icon file starts with three 16-bit fields: a reserved zero, the type (1 for an icon) and
    // the number of entries.
    EXPECT_EQ(little(0, 2), 0u);
    EXPECT_EQ(little(2, 2), 1u);
    const std::vector<std::uint32_t> sizes = {16, 32, 48, 256};
    ASSERT_EQ(little(4, 2), sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        SCOPED_TRACE(sizes[i]);
        // The entries follow the 6-byte header at 16 bytes each, so the four begin at 6, 22, 38
        // and 54.
        const std::size_t entry = 6 + 16 * i;
        EXPECT_EQ(little(entry, 1), sizes[i] % 256);  // 0 stands for 256
        EXPECT_EQ(little(entry + 6, 2), 32u);
        // The entry's last two fields give the length of the image and its offset from the start
        // of the file.
        const std::uint32_t length = little(entry + 8, 4);
        const std::uint32_t offset = little(entry + 12, 4);
        // Widening offset before the addition keeps the sum from wrapping at 32 bits where size_t
        // is 64 bits wide. The check must stop the test, as substr throws when offset is past the
        // end.
        ASSERT_LE(std::size_t(offset) + length, icon.size());
        const std::string png = icon.substr(offset, length);
        EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
        EXPECT_EQ(bigEndian(png, 16), sizes[i]);
        EXPECT_EQ(bigEndian(png, 20), sizes[i]);
    }
}

TEST_F(ArtGeneratorTest, NewsPanelsAreBlackWithTheExactOpacityAtTheStops) {
    ASSERT_EQ(firstExit_, 0);
    struct Case {
        const char* file;
        std::uint32_t left;
        std::uint32_t right;
    };
    constexpr int width = 680;
    const int lastLeft = static_cast<int>(0.35 * width) - 1;  // 237: still inside the left 35 %
    // The stop lies at 0.43 * 680 = 292.4, inside column 292, so that column still counts as fade
    // and 293 is the first held to the exact right value.
    const int firstRight = static_cast<int>(0.43 * width) + 1;  // 293: past 43 %
    for (const Case c : {Case{"187_news_panel.png", 129, 76}, Case{"188_news_panel_hover.png", 112, 51}}) {
        SCOPED_TRACE(c.file);
        const Pixels panel(firstPng(c.file));
        ASSERT_TRUE(panel.ok());
        std::uint32_t previous = 255;
        for (int x = 0; x < width; ++x) {
            for (const int y : {0, 103, 207}) {
                const std::uint32_t pixel = panel.at(x, y);
                // With premultiplied colour, black has zero in all three colour bytes at any
                // opacity, so one mask is enough.
                ASSERT_EQ(pixel & 0x00ffffffu, 0u) << "x " << x << " y " << y;  // black
                ASSERT_EQ(pixel, panel.at(x, 0)) << "x " << x << " y " << y;     // the same down each column
            }
            const std::uint32_t alpha = panel.at(x, 0) >> 24;
            if (x <= lastLeft) {
                ASSERT_EQ(alpha, c.left) << "x " << x;
            } else if (x >= firstRight) {
                ASSERT_EQ(alpha, c.right) << "x " << x;
            } else {
                // Equal neighbours are allowed. In the first fade column previous holds the exact
                // left value, so the fade cannot start above it.
                ASSERT_LE(alpha, previous) << "x " << x;  // the fade only falls
            }
            previous = alpha;
        }
    }
}

// The bar draws the marker at head - height / 2.35: the bright core must be
// there, over the full height.
TEST_F(ArtGeneratorTest, ProgressMarkerCoreSitsWhereTheBarPutsTheHead) {
    ASSERT_EQ(firstExit_, 0);
    const Pixels marker(firstPng("167_progress_marker.png"));
    ASSERT_TRUE(marker.ok());
    // About 47.66, the distance from the marker's left edge to the head of the bar.
    const double head = 112 / 2.35;
    std::vector<int> opaque;
    for (int x = 0; x < 112; ++x) {
        if (marker.at(x, 0) >> 24 == 255) {
            opaque.push_back(x);
        }
        // Rows 1, 56 and 111 must equal row 0, so the checks on row 0 below speak for the height
        // of the marker.
        for (const int y : {1, 56, 111}) {
            ASSERT_EQ(marker.at(x, y), marker.at(x, 0)) << "x " << x;
        }
    }
    // This also guards front() and back() below, which need a vector that is not empty.
    ASSERT_GE(opaque.size(), 2u);
    ASSERT_LE(opaque.size(), 4u);
    // Columns 46, 47 and 48 give 48 - 46 + 1 = 3, their number; a gap, as in 46, 47 and 49, gives
    // 4 and fails.
    EXPECT_EQ(opaque.back() - opaque.front() + 1, int(opaque.size()));  // one solid core
    // Column x covers x to x + 1, hence the + 1: columns 46 to 48 have their middle at 47.5,
    // within one pixel of 47.66.
    EXPECT_NEAR((opaque.front() + opaque.back() + 1) / 2.0, head, 1.0);
    EXPECT_LT(marker.at(0, 0) >> 24, 8u);  // the glow has faded out at both edges
    EXPECT_LT(marker.at(111, 0) >> 24, 8u);
}

TEST(ArtGeneratorFailure, MissingFaceFailsTheRunAndNamesTheFile) {
    const TempDir dir;
    std::string output;
    const int exitCode = runCommand({generator().string(), makeResources(dir, false).string()}, &output);
    EXPECT_EQ(exitCode, 1);
    EXPECT_NE(output.find("TitilliumWeb-Bold.ttf"), std::string::npos) << output;
    // The pictures that need no face are still written; the word pictures are not.
    EXPECT_TRUE(fs::exists(dir.path() / "png" / "170_play_dots.png"));
    EXPECT_TRUE(fs::exists(dir.path() / "png" / "156_close_outline.png"));
    EXPECT_FALSE(fs::exists(dir.path() / "png" / "168_play.png"));
}

TEST(ArtGeneratorFailure, UnwritableOutputFailsTheRun) {
    const TempDir dir;
    fs::create_directories(dir.path() / "fonts");
    // No png/ directory: nothing can be written there.
    std::string output;
    EXPECT_EQ(runCommand({generator().string(), dir.path().string()}, &output), 1);
    // This picture needs no face, as the test above shows, so its name in the output ties the
    // failure to writing and not to the empty fonts/ directory.
    EXPECT_NE(output.find("156_close_outline.png"), std::string::npos) << output;
}

}  // namespace
}  // namespace orvendal::test
