// Painted frames, read back pixel by pixel from the back buffer, and every
// view at window height 540 (also saved, to be looked at).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "window_fixture.h"

namespace orvendal {
namespace {

using platform::Argb;
using test::TestWindow;

// Checks what the launcher window paints by predicting colours: a test sets fields of the window,
// calls paint(), and compares single back buffer pixels with the background picture blended with
// the brush or pen expected there. rgb() and over() do that arithmetic in doubles, and near()
// absorbs the rounding. State is set directly on the window, not through input, and painted()
// shows the last frame, so paint() has to come between a change and its check. Views reuses the
// fixture to walk one window through its screens, saving each frame before checking it.
struct Rgb {
    double r, g, b;
};

Rgb rgb(Argb pixel)
{
    return {static_cast<double>((pixel >> 16) & 0xFF), static_cast<double>((pixel >> 8) & 0xFF),
            static_cast<double>(pixel & 0xFF)};
}

// `colour` (ARGB, straight alpha) laid over `below`.
Rgb over(Rgb below, Argb colour)
{
    // Opacity as a fraction: 0x81000000 gives 129 / 255 = 0.506, so black at that opacity turns a
    // background channel of 200 into about 99.
    const double a = ((colour >> 24) & 0xFF) / 255.0;
    const Rgb c = rgb(colour);
    return {c.r * a + below.r * (1 - a), c.g * a + below.g * (1 - a), c.b * a + below.b * (1 - a)};
}

// Channels are compared one by one, so an error in one cannot be averaged away by the others. The
// default of 2 levels leaves room for 8-bit rounding in the painted frame, which the doubles of
// over() do not share.
testing::AssertionResult near(Rgb actual, Rgb expected, double tolerance = 2.0)
{
    if (std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance &&
        std::abs(actual.b - expected.b) <= tolerance)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "got (" << actual.r << ", " << actual.g << ", " << actual.b << "), expected ("
                                       << expected.r << ", " << expected.g << ", " << expected.b << ")";
}

void fillInProgress(LauncherWindow& w);

class Rendering : public testing::Test {
protected:
    Rgb painted(std::int32_t x, std::int32_t y) { return rgb(w->frame().pixel(x, y)); }
    Rgb background(std::int32_t x, std::int32_t y) { return rgb(w->canvas().backgroundImage->pixels().pixel(x, y)); }
    // Nothing but background, title strip, buttons and title: no status box,
    // no bars.
    void quiet() { w->showStatus(L""); }

    TestWindow w{{1920, 1080, 60}};
};

TEST_F(Rendering, StatusBoxCoversBothProgressRows)
{
    quiet();
    w->paint();
    EXPECT_TRUE(near(painted(20, 405), background(20, 405)));
    EXPECT_TRUE(near(painted(20, 520), background(20, 520)));

    w->showStatus(L"Checking for updates...");
    w->paint();
    for (auto [x, y] : {std::pair{20, 405}, {20, 520}, {700, 462}})
        EXPECT_TRUE(near(painted(x, y), over(background(x, y), w->canvas().panelBrush.colour))) << x << "," << y;
    // The box ends at the bars' right edge: Play's area is untouched.
    EXPECT_TRUE(near(painted(709, 462), background(709, 462)));
}

TEST_F(Rendering, StatusBoxWinsOverTheInfoBox)
{
    // The launcher's caption, its bar hidden by an empty status.
    w->showProgress(ProgressRows::LauncherOnly, L"Updating the launcher...");
    quiet();
    ASSERT_TRUE(w->infoBoxVisible());
    w->paint();
    const Rgb once = over(background(20, 405), w->canvas().panelBrush.colour);
    EXPECT_TRUE(near(painted(20, 405), once));               // the upper row
    EXPECT_TRUE(near(painted(20, 520), background(20, 520))); // not the lower one

    w->showStatus(L"Checking for updates...");
    w->paint();
    EXPECT_TRUE(near(painted(20, 405), once)); // one box, not two
}

TEST_F(Rendering, DisabledPlayShowsItsDotsPicture)
{
    auto expectPicture = [&](const platform::CachedBitmap& picture) {
        const ImageButton& play = w->widget(WidgetId::Play);
        platform::Bitmap expected(w->layout().width, w->layout().height);
        platform::Graphics g(expected);
        g.drawCachedBitmap(*w->canvas().backgroundImage, 0, 0);
        g.drawCachedBitmap(picture, play.x(), play.y());
        int differing = 0;
        for (std::int32_t y = play.y(); y < play.y() + play.height(); ++y)
            for (std::int32_t x = play.x(); x < play.x() + play.width(); ++x)
                differing += !near(painted(x, y), rgb(expected.pixel(x, y)), 1.0);
        return differing;
    };
    const ButtonImages& pictures = w->widget(WidgetId::Play).images();
    quiet();
    w->paint();
    EXPECT_EQ(expectPicture(*pictures.disabled), 0);
    EXPECT_GT(expectPicture(*pictures.normal), 100);

    w->showRunEnded(NextStep::None);
    w->paint();
    EXPECT_EQ(expectPicture(*pictures.normal), 0);
    w.player.hover(WidgetId::Play);
    w->paint();
    EXPECT_EQ(expectPicture(*pictures.hover), 0);
}

// Nothing installed: the same button says INSTALL, within its own
// rectangle, and shows Play's dots while a run works.
TEST_F(Rendering, PlaySaysInstallInTheSameButton)
{
    quiet();
    auto frame = [&] {
        w->paint();
        std::vector<platform::Argb> pixels;
        for (std::int32_t y = 0; y < w->layout().height; ++y)
            for (std::int32_t x = 0; x < w->layout().width; ++x)
                pixels.push_back(w->frame().pixel(x, y));
        return pixels;
    };
    const platform::Rect play = w->widget(WidgetId::Play).rect();
    // Pixels that differ, and whether all of them lie on the button.
    auto compare = [&](const std::vector<platform::Argb>& a, const std::vector<platform::Argb>& b) {
        std::int32_t differing = 0;
        bool inside = true;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (a[i] != b[i]) {
                ++differing;
                const auto x = static_cast<std::int32_t>(i % static_cast<std::size_t>(w->layout().width));
                const auto y = static_cast<std::int32_t>(i / static_cast<std::size_t>(w->layout().width));
                inside = inside && x >= play.left && x < play.right && y >= play.top && y < play.bottom;
            }
        return std::pair{differing, inside};
    };
    const auto busyPlay = frame();
    w->showRunEnded(NextStep::None);
    const auto playFrame = frame();
    w->showInstall(true);
    EXPECT_TRUE(w->installShown());
    const auto installFrame = frame();
    EXPECT_TRUE(w->frame().savePng((test::screenshotDirectory() / "main_install.png").string()));
    const auto [changed, onTheButton] = compare(playFrame, installFrame);
    EXPECT_GT(changed, 1000) << "Install looks like Play";
    EXPECT_TRUE(onTheButton) << "Install reaches beyond Play's rectangle";

    w.player.hover(WidgetId::Play);
    EXPECT_GT(compare(installFrame, frame()).first, 1000) << "no hover picture";
    w.player.moveTo(5, 300);

    w->showRunStarted(false);
    EXPECT_EQ(compare(busyPlay, frame()).first, 0) << "a run shows other than Play's dots";
    w->showRunEnded(NextStep::None);
    w->showInstall(false);
    EXPECT_EQ(compare(playFrame, frame()).first, 0) << "Play did not come back";
}

TEST_F(Rendering, OnlyFilledNewsPanelsAreDrawn)
{
    quiet();
    // The panel's bottom-left corner, clear of its texts.
    const std::int32_t x = 16;
    const std::int32_t y = 46 + 104 - 3;
    w->paint();
    EXPECT_TRUE(near(painted(x, y), background(x, y)));
    EXPECT_TRUE(near(painted(x, y + 118), background(x, y + 118)));

    w->showNews(L"Headline\nUpper\nLower\nhttps://example.invalid\n");
    w->paint();
    // The panel picture is black at opacity 129/255 on its left.
    EXPECT_TRUE(near(painted(x, y), over(background(x, y), 0x81000000), 3.0));
    EXPECT_TRUE(near(painted(x, y + 118), background(x, y + 118))); // the second stays hidden
}

TEST_F(Rendering, CarriageReturnsAtLineEndsDrawLikeNone)
{
    auto panelPixels = [&](const wchar_t* news) {
        w->showNews(news);
        w->paint();
        std::vector<Argb> pixels;
        const NewsPanel& panel = w->newsPanel(0);
        for (std::int32_t y = panel.y(); y < panel.y() + panel.height(); ++y)
            for (std::int32_t x = panel.x(); x < panel.x() + panel.width(); ++x)
                pixels.push_back(w->frame().pixel(x, y));
        return pixels;
    };
    quiet();
    const auto crlf = panelPixels(L"12.03\r\nSeason of Embers\r\nRead more\r\nhttps://example.invalid\r\n");
    const auto lf = panelPixels(L"12.03\nSeason of Embers\nRead more\nhttps://example.invalid\n");
    EXPECT_TRUE(crlf == lf);
}

TEST_F(Rendering, MenuFillLiesOverItsSeparatorLine)
{
    quiet();
    w->toggleMenu();
    w->paint();
    const Canvas& c = w->canvas();
    // The separator at x = 706 + 30, from y 55 to 115; the fill over it.
    for (std::int32_t y : {56, 100, 114}) {
        const Rgb expected = over(over(background(736, y), c.dimWhitePen.colour), c.panelBrush.colour);
        EXPECT_TRUE(near(painted(736, y), expected)) << y;
    }
    // Inside the box away from the line and labels: the fill alone.
    EXPECT_TRUE(near(painted(940, 112), over(background(940, 112), c.panelBrush.colour)));
    // Outside the polygon.
    EXPECT_TRUE(near(painted(700, 100), background(700, 100)));
}

TEST_F(Rendering, OverlayVeilDarkensEverything)
{
    quiet();
    w->showRunEnded(NextStep::None);
    w->paint();
    const std::int32_t playX = w.player.centreX(WidgetId::Play);
    const Rgb mainCorner = painted(5, 535);
    const Rgb strip = painted(400, 10);

    w->openAbout();
    w->paint();
    const Argb veil = w->canvas().veilBrush.colour;
    EXPECT_TRUE(near(painted(5, 535), over(mainCorner, veil)));
    EXPECT_TRUE(near(painted(400, 10), over(strip, veil)));
    // Play itself is not drawn beneath the veil (see below).
    EXPECT_TRUE(near(painted(playX, 460), over(background(playX, 460), veil)));

    // Only the overlay on top is drawn: the question veils the main view
    // once, not About's veil again.
    w->askToClose();
    w->paint();
    EXPECT_TRUE(near(painted(5, 535), over(mainCorner, veil)));
    w->closeOverlays();

    w->showReport(L"");
    w->paint();
    EXPECT_TRUE(near(painted(5, 535), over(mainCorner, veil)));
}

// News, progress labels and the status drawn under the veil would show
// faintly between the overlay's own lines: under every overlay the frame is
// the same whatever the main view holds.
TEST_F(Rendering, OverlaysHideWhatTheMainViewShows)
{
    TestWindow bare{{1920, 1080, 60}};
    bare->showStatus(L"");
    fillInProgress(*w);
    const std::wstring report = L"Following files could not be checked:\nsystem/Velquin.exe (failed to open)\n";
    const struct {
        const char* name;
        std::function<void(LauncherWindow&)> open;
    } overlays[] = {
        {"About", [](LauncherWindow& window) { window.openAbout(); }},
        {"report", [&](LauncherWindow& window) { window.showReport(report); }},
        {"close question", [](LauncherWindow& window) { window.askToClose(); }},
    };
    for (const auto& overlay : overlays) {
        for (LauncherWindow* window : {w.window.get(), bare.window.get()}) {
            window->closeOverlays();
            overlay.open(*window);
            window->paint();
        }
        std::int32_t differing = 0;
        for (std::int32_t y = 0; y < w->layout().height; ++y)
            for (std::int32_t x = 0; x < w->layout().width; ++x)
                differing += w->frame().pixel(x, y) != bare->frame().pixel(x, y);
        EXPECT_EQ(differing, 0) << overlay.name << ": what lies beneath shows through";
    }
    w->showReport(report);
    w->paint();
    EXPECT_TRUE(w->frame().savePng((test::screenshotDirectory() / "message_over_progress.png").string()));
}

TEST_F(Rendering, ElevatedMessageScreenShowsTwoChoices)
{
    auto inkInRow = [&](std::int32_t y0, std::int32_t y1) {
        double brightest = 0;
        for (std::int32_t y = y0; y < y1; ++y)
            for (std::int32_t x = 0; x < w->layout().width / 2; ++x)
                brightest = std::max(brightest, painted(x, y).g);
        return brightest;
    };
    w->showReport(L"");
    w->paint();
    EXPECT_GT(inkInRow(459, 489), 100); // the elevated retry row: label and icon

    TestWindow elevated({1920, 1080, 60}, true);
    elevated->showReport(L"");
    elevated->paint();
    double brightest = 0;
    for (std::int32_t y = 459; y < 489; ++y)
        for (std::int32_t x = 0; x < 480; ++x)
            brightest = std::max(brightest, rgb(elevated->frame().pixel(x, y)).g);
    EXPECT_LT(brightest, 40); // only the veiled background
}

TEST_F(Rendering, TitleIsDrawnInTheTopLeftCorner)
{
    quiet();
    w->paint();
    double brightest = 0;
    for (std::int32_t y = 0; y < 30; ++y)
        for (std::int32_t x = 3; x < 100; ++x)
            brightest = std::max(brightest, painted(x, y).r);
    EXPECT_GT(brightest, 220);
}

// --- Every view at height 540: saved for a look, and checked where a
// drawing fault would show. ---

void fillInProgress(LauncherWindow& w)
{
    w.showNews(L"12.03\r\nSeason of Embers: new quests and a raid on the volcanic isles.\r\n"
               L"Read more\r\nhttps://example.invalid/news/embers\r\n"
               L"05.03\r\nPatch 1.8.2: faster loading, fixed the stuck mount in Vael.\r\n"
               L"Patch notes\r\nhttps://example.invalid/news/patch-182\r\n"
               L"28.02\r\nServer maintenance on Thursday, 06:00 to 09:00 UTC.\r\n"
               L"Details\r\nhttps://example.invalid/news/maintenance\r\n");
    w.showProgress(ProgressRows::Both, L"");
    w.setFileBar({L"Updating: ...s/terrain_highlands_03.pak (12.48 MB/s)"}, 3 * 1048576, 10 * 1048576);
    w.setTotalBar(L"2 of 120 files done (45 of 1210 MB, 1 min 20 s remaining)", 45, 1210);
}

class Views : public Rendering {
protected:
    // Paints and keeps the frame as <build>/screenshots/window/<name>.
    void save(LauncherWindow& window, const char* name)
    {
        window.paint();
        const auto path = test::screenshotDirectory() / name;
        EXPECT_TRUE(window.frame().savePng(path.string())) << path;
    }
    Rgb pixel(LauncherWindow& window, std::int32_t x, std::int32_t y)
    {
        return rgb(window.frame().pixel(x, y));
    }
    // `brush` laid once over the background at (x, y).
    Rgb filled(LauncherWindow& window, std::int32_t x, std::int32_t y, Argb brush)
    {
        return over(rgb(window.canvas().backgroundImage->pixels().pixel(x, y)), brush);
    }
    // The brightest green of the box (x, y, width, height): where text or an icon is drawn.
    double ink(LauncherWindow& window, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height)
    {
        double brightest = 0;
        for (std::int32_t j = y; j < y + height; ++j)
            for (std::int32_t i = x; i < x + width; ++i)
                brightest = std::max(brightest, pixel(window, i, j).g);
        return brightest;
    }
};

TEST_F(Views, EveryViewAtHeight540)
{
    const Canvas& c = w->canvas();
    const Argb panel = c.panelBrush.colour;
    const Argb veil = c.veilBrush.colour;
    const Rgb thumb = rgb(c.lightGreyBrush.colour);

    fillInProgress(*w);
    save(*w, "main_in_progress.png");
    // Three news panels, and both bars filled right of their markers.
    for (std::int32_t y : {147, 265, 383})
        EXPECT_TRUE(near(pixel(*w, 16, y), filled(*w, 16, y, 0x81000000), 3.0)) << "news panel at " << y;
    EXPECT_TRUE(near(pixel(*w, 600, 401), filled(*w, 600, 401, panel))) << "upper bar";
    EXPECT_TRUE(near(pixel(*w, 600, 471), filled(*w, 600, 471, panel))) << "lower bar";

    w->showStatus(L"Latest version already installed!");
    w->showRunEnded(NextStep::None);
    save(*w, "main_finished.png");
    // One status box over both rows, its text in the middle.
    EXPECT_TRUE(near(pixel(*w, 20, 405), filled(*w, 20, 405, panel)));
    EXPECT_TRUE(near(pixel(*w, 20, 520), filled(*w, 20, 520, panel)));
    EXPECT_GT(ink(*w, 200, 440, 320, 50), 200);

    w->toggleMenu();
    w.player.hover(WidgetId::Repair);
    save(*w, "menu_open.png");
    EXPECT_TRUE(near(pixel(*w, 940, 112), filled(*w, 940, 112, panel))) << "menu box";
    EXPECT_GT(ink(*w, 740, 55, 200, 60), 100) << "menu labels";
    w.player.moveTo(500, 200);
    w->closeMenu();

    w->openAbout();
    save(*w, "about.png");
    EXPECT_TRUE(near(pixel(*w, 5, 535), filled(*w, 5, 535, veil))) << "veil";
    EXPECT_TRUE(near(pixel(*w, 934, 40), thumb)) << "thumb at the top";
    EXPECT_GT(ink(*w, 30, 30, 870, 60), 200) << "About text";
    w.player.key(platform::Key::End);
    ASSERT_EQ(w->aboutScroll(), w->aboutScrollLimit());
    save(*w, "about_scrolled_to_end.png");
    EXPECT_TRUE(near(pixel(*w, 934, 470), thumb)) << "thumb at the bottom";
    EXPECT_FALSE(near(pixel(*w, 934, 40), thumb));
    w->closeAbout();

    w->showReport(L"Following files could not be checked:\n"
                  L"system/Velquin.exe (failed to open for checking)\n"
                  L"data/sounds/ambience_02.pak (failed to open for checking)\n");
    save(*w, "message.png");
    EXPECT_TRUE(near(pixel(*w, 5, 10), filled(*w, 5, 10, veil))) << "veil";
    EXPECT_GT(ink(*w, 30, 200, 900, 100), 200) << "report text";
    for (std::int32_t row : {459, 495})
        EXPECT_GT(ink(*w, 0, row, 480, 30), 100) << "retry choice at " << row;

    TestWindow updating({1920, 1080, 60});
    fillInProgress(*updating);
    updating->showProgress(ProgressRows::LauncherOnly, L"Updating the launcher to version 1.03...");
    updating->setFileBar({L"Downloading: Orvendal.exe (3.10 MB/s)"}, 3 * 1048576, 10 * 1048576);
    save(*updating, "main_launcher_update.png");
    // The caption's box in the upper row, the launcher's bar in the lower.
    EXPECT_TRUE(near(pixel(*updating, 600, 401), filled(*updating, 600, 401, panel))) << "caption box";
    EXPECT_GT(ink(*updating, 20, 400, 400, 56), 200) << "caption";
    EXPECT_TRUE(near(pixel(*updating, 600, 471), filled(*updating, 600, 471, panel))) << "launcher bar";
}

TEST_F(Views, BranchMenuAndQuestionAtHeight540)
{
    const Canvas& c = w->canvas();
    quiet();
    w->showRunEnded(NextStep::None);
    w->showBranches({L"Live", L"Public test"}, 1, true);
    w->toggleMenu();
    save(*w, "menu_branches.png");
    // The box reaches down over both branch items (y 175 to 235).
    for (std::int32_t y : {200, 232})
        EXPECT_TRUE(near(pixel(*w, 940, y), filled(*w, 940, y, c.panelBrush.colour))) << "menu box at " << y;
    EXPECT_TRUE(near(pixel(*w, 940, 240), background(940, 240))) << "and no further";
    // The branch in use is drawn brighter than the other.
    const platform::Rect live = w->widget(WidgetId::Branch1).rect();
    const platform::Rect test = w->widget(WidgetId::Branch2).rect();
    EXPECT_GT(ink(*w, test.left + 40, test.top + 4, 120, test.height() - 8),
              ink(*w, live.left + 40, live.top + 4, 120, live.height() - 8) + 40);

    w->askToSwitchBranch(0);
    save(*w, "branch_question.png");
    EXPECT_TRUE(near(pixel(*w, 5, 10), filled(*w, 5, 10, c.veilBrush.colour))) << "veil";
    EXPECT_GT(ink(*w, 30, 200, 900, 100), 200) << "question";
    EXPECT_GT(ink(*w, 0, 495, 480, 30), 100) << "Yes";
    EXPECT_GT(ink(*w, 700, 480, 250, 50), 100) << "No";
}

} // namespace
} // namespace orvendal
