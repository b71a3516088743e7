// Construction and layout: every size and position follows from the window
// height, once.

#include "window/launcher_window.h"

#include "platform/gui/module_resources.h"
#include "platform/process.h"
#include "platform/text_encoding.h"
#include "settings/build_settings.h"
#include "transfer/http_transfer.h"
#include "window/resource_loading.h"

#include <future>
#include <map>

namespace orvendal {
namespace {

constexpr double aspectRatio = 1.7777777777777777;
constexpr std::int32_t minimumWindowHeight = 480;

// The transfer layer is initialised before the Patcher exists.
PatcherEnvironment afterTransfersInitialised(PatcherEnvironment environment)
{
    // The patcher is a member built in the initializer list, ahead of the constructor's body.
    // Passing its argument through this function is what puts the initialisation first.
    initTransfers();
    return environment;
}

template <typename T>
std::int32_t truncated(T value)
{
    // Drops the fraction towards zero, so 0.056 * 540 = 30.24 gives 30.
    return static_cast<std::int32_t>(value);
}

// The same alignments as the canvas's formats, kept here because layOut runs before the canvas
// exists.
const platform::StringFormat leftMiddle{platform::StringAlignment::Near, platform::StringAlignment::Center};
const platform::StringFormat rightMiddle{platform::StringAlignment::Far, platform::StringAlignment::Center};

void place(ImageButton& button, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height)
{
    button.x = x;
    button.y = y;
    button.width = width;
    button.height = height;
}

} // namespace

// The order of the steps matters. computeMetrics sets the scale that the pictures are loaded at,
// and loadWidgets assigns whole buttons, which would wipe their rectangles if it ran after layOut.
// The canvas needs the sizes from layOut and the fonts from loadWidgets, and the window comes last
// because its composer paints into the canvas.
LauncherWindow::LauncherWindow(LauncherWindowOptions options)
    : patcher(afterTransfersInitialised(std::move(options.patcherEnvironment)))
{
    platform::initVideo();
    computeMetrics(options.display ? *options.display : platform::primaryDisplayMetrics());
    // The background is by far the largest picture; it is decoded on another
    // core while the rest is loaded, which brings the first frame forward.
    std::future<platform::Bitmap> background =
        std::async(std::launch::async, [scale = scale] { return loadPngResource(152, scale, scale); });
    // layOut reads this flag to disable the elevated retry, so it must be set before that call.
    elevated = options.elevated ? *options.elevated : platform::isElevated();
    elevationProgram = std::move(options.elevationProgram);
    gameExecutable = std::move(options.gameExecutable);
    gameArguments = std::move(options.gameArguments);
    loadWidgets();
    layOut();
    canvas.emplace(width, height, fontPixels, firstFamily(regularFonts, "No font!"),
                   firstFamily(boldFonts, "No bold font!"), background.get());

    // The class carries the instance name, so that a second start finds
    // this window.
    window = std::make_unique<platform::NativeWindow>(platform::NativeWindowOptions{
        platform::toUtf8(title), platform::toUtf8(instanceMutexName), posX, posY, width, height, options.show});
    // The desktop's picture of the window (Windows shows the executable's icon).
    if (std::optional<platform::Bitmap> icon =
            platform::Bitmap::decodePng(platform::findResource(platform::ResourceType::Png, 1)))
        window->setIcon(*icon);
    // Both callbacks capture this, so the object must stay at its address for as long as the
    // window may call them. The composer hands out a reference to the canvas's back buffer, which
    // therefore must not be replaced meanwhile.
    window->setDragArea([this](std::int32_t x, std::int32_t y) { return isCaptionDragPoint(x, y); });
    window->setFrameComposer([this]() -> const platform::Bitmap& {
        paint();
        return canvas->backBuffer;
    });
    // Marking the whole client area makes updateWindow paint and present the first frame at once,
    // before running is set.
    invalidate(clientRect, false);
    updateWindow();
    running = true;
}

void LauncherWindow::computeMetrics(const platform::DisplayMetrics& display)
{
    refreshRate = display.refreshRate;
    // Rates outside 30 to 240 count as 60, which also keeps a reported 0 out of the division. The
    // interval is cut to whole milliseconds: 16 for 60 Hz, 6 for 144 Hz.
    if (refreshRate < 30 || refreshRate > 240)
        refreshRate = 60;
    frameIntervalMs = 1000 / refreshRate;
    screenWidth = display.screenWidth;
    screenHeight = display.screenHeight;

    // Half the screen's height, but at least the minimum. A 1920 by 1080 display gives a 960 by
    // 540 window at scale 0.5, with its corner 480 pixels right of and 270 below the display's
    // own.
    height = std::max(truncated(0.5 * screenHeight), minimumWindowHeight);
    width = truncated(height * aspectRatio);
    scale = static_cast<float>(height / 1080.0);
    // Centred on the primary display, wherever it lies on the screen.
    posX = display.screenX + truncated(0.5 * (screenWidth - width));
    posY = display.screenY + truncated(0.5 * (screenHeight - height));
}

void LauncherWindow::loadWidgets()
{
    title = platform::loadString(windowTitleId);
    // Buttons share pictures (one set serves five buttons): each is decoded,
    // scaled and cached once. Under Wine each costs tens of milliseconds.
    std::map<std::uint16_t, platform::CachedImage> pictures;
    // Looks a picture up by its id and loads it on first use. The map goes away with this
    // function, while the buttons keep their own handles to the cached images.
    auto picture = [&](std::uint16_t id) {
        platform::CachedImage& cached = pictures[id];
        if (!cached)
            cached = makeCachedImage(loadPngResource(id, scale, scale));
        return cached;
    };
    newsPanelImage = picture(187);
    newsPanelHoverImage = picture(188);

    auto button = [&](std::uint16_t normal, std::uint16_t hover, std::uint16_t pressed, std::uint16_t disabled) {
        return ImageButton(picture(normal), picture(hover), picture(pressed), picture(disabled));
    };
    // Arguments run normal, hover, pressed, disabled. An id given twice is one cached image
    // serving two states.
    closeButton = button(156, 157, 158, 156);
    menuButton = button(172, 173, 174, 174);
    minimizeButton = button(159, 160, 161, 159);
    playButton = button(168, 169, 171, 170);
    // Play and repair start disabled, so pointer events and Enter do nothing to them until they
    // are enabled.
    playButton.disabled = true;
    repairButton = button(175, 176, 177, 177);
    repairButton.disabled = true;
    aboutButton = button(178, 179, 180, 180);
    continueButton = button(181, 182, 183, 183);
    continueAnywayButton = button(181, 182, 183, 183);
    retryButton = button(184, 185, 186, 186);
    retryElevatedButton = button(184, 185, 186, 186);
    copyListButton = button(178, 179, 180, 180);
    stopButton = button(184, 185, 186, 186);
    keepUpdatingButton = button(181, 182, 183, 183);
    repairStepButton = button(175, 176, 177, 177);
    runAgainStepButton = button(184, 185, 186, 186);

    fileProgressBar = ProgressBar(picture(167));
    totalProgressBar = ProgressBar(picture(167));

    // The constructor takes the canvas's font families from these two collections, so they have to
    // be filled here.
    loadFontResource(regularFonts, 144);
    loadFontResource(boldFonts, 165);
}

// Derives everything from width and height and may use only values set further up. The numbers in
// the comments below continue the 960 by 540 example, where e is 30, g is 140 and m is 14.
void LauncherWindow::layOut()
{
    const std::int32_t H = height;
    const std::int32_t W = width;
    clientRect = {0, 0, W, H};
    textUnit = truncated(0.03 * H);
    // Points to pixels at 96 DPI. Multiplying first keeps the integer division useful: 16 * 96 /
    // 72 is 21, whereas 96 / 72 alone would be 1.
    fontPixels = textUnit * 96 / 72;
    titleBarHeight = iconSize = truncated(0.056 * H);
    const std::int32_t e = iconSize;

    place(closeButton, W - e, 0, e, e);
    place(menuButton, W - 2 * e, 1, e, e); // one pixel lower than its neighbours
    place(minimizeButton, W - 3 * e, 0, e, e);

    bottomBandHeight = truncated(0.26 * H);
    bottomBandTop = H - bottomBandHeight;
    margin = truncated(0.1 * bottomBandHeight);
    const std::int32_t g = bottomBandHeight;
    const std::int32_t m = margin;

    // One margin shorter than the band, so a button starting at the band's top ends a margin above
    // the window's bottom: 400 + 126 = 526.
    const std::int32_t playHeight = g - m;
    const std::int32_t playWidth = truncated(playHeight * aspectRatio);
    place(playButton, W - playWidth - m, H - g, playWidth, playHeight);

    // Four margins, the title bar and the bottom band come off the height, and three panels share
    // the rest: 314 / 3 = 104. They start at 46, 164 and 282, and the last ends at 386, a margin
    // above the band.
    const std::int32_t panelHeight = (H - 4 * m - g - e) / 3;
    const std::int32_t panelWidth = truncated(panelHeight * 3.26923076923);
    for (std::int32_t i = 0; i < 3; ++i) {
        NewsPanel& panel = newsPanels[static_cast<std::size_t>(i)];
        // The assignment replaces the whole panel, so placing and disabling it must follow.
        panel = NewsPanel(newsPanelImage, newsPanelHoverImage, newsPanelImage, newsPanelImage);
        place(panel, m, m + i * (panelHeight + m) + e + 2, panelWidth, panelHeight);
        panel.disabled = true;
    }

    // Two bars and the gap between them fill the band down to its bottom margin: 56 + 14 + 56 =
    // 126. The file bar takes rows 400 to 456 and the total bar 470 to 526.
    barHeight = (g - 2 * m) / 2;
    totalProgressBar.setRect({m, H - m - barHeight, playButton.x - m, H - m});
    fileBarHome = {m, H - g, playButton.x - m, H - g + barHeight};
    fileProgressBar.setRect(fileBarHome);
    // A quarter of a bar's height is added on the left and right only, which makes barsRect run
    // from 0 to 722 here.
    const double q = 0.25 * (fileBarHome.bottom - fileBarHome.top);
    barsRect = {truncated(fileBarHome.left - q), fileBarHome.top, truncated(totalProgressBar.right + q),
                totalProgressBar.bottom};
    contentRect = {0, e, W, H - g};

    // The settings menu: a pointer whose tip sits just below the gear, on top
    // of a box from Q to R and from O to P.
    const std::int32_t half = e / 2;
    // In the example the tip is at (916, 40) and the box spans 706 to 946 and 55 to 115. The
    // pointer's foot runs from 901 to 931, one icon wide.
    const auto L = static_cast<float>(menuButton.x + 1 + half);
    const auto M = static_cast<float>(e / 3 + e);
    const float N = L + static_cast<float>(half);
    const float O = M + static_cast<float>(half);
    const auto R = static_cast<float>(W - m);
    const float P = O + static_cast<float>(2 * e);
    const auto Q = static_cast<float>(R - 0.25 * W);
    menuPolygon = {{L, M}, {N, O}, {R, O}, {R, P}, {Q, P}, {Q, O}, {N - static_cast<float>(e), O}};
    // The two items split the box's height of 2 * e between them, repair at 55 and About at 85.
    place(repairButton, truncated(Q), truncated(O), truncated(R - Q), e);
    place(aboutButton, truncated(Q), truncated(O + static_cast<float>(e)), truncated(R - Q), e);
    // The labels start a little right of the separator after the icon
    // column and are cut at the menu's right edge.
    const float labelX = static_cast<float>(repairButton.x + e) + 0.08f * static_cast<float>(e);
    for (ImageButton* item : {&repairButton, &aboutButton}) {
        item->labelBox = {labelX, static_cast<float>(item->y), R - labelX, static_cast<float>(e)};
        item->labelFormat = leftMiddle;
    }
    repairButton.label = repairItemLabel;
    aboutButton.label = L"About";

    overlayRect = {e, e, W - e, H - 2 * e};

    // The three arrows share one rectangle, as do the retry and stop buttons further down. Only
    // their labels and hit margins differ.
    place(continueButton, truncated(W - e - 0.75 * e), truncated(0.5 * e + H - 2 * e), e, e);
    place(continueAnywayButton, continueButton.x, continueButton.y, e, e);
    place(keepUpdatingButton, continueButton.x, continueButton.y, e, e);
    continueButton.hitMarginLeft = truncated(0.1 * W);
    continueAnywayButton.hitMarginLeft = truncated(0.18 * W);
    keepUpdatingButton.hitMarginLeft = truncated(0.18 * W);
    // The left-hand rows rise in steps of 1.2 * e: 495, 459 and 423 in the example.
    place(retryButton, truncated(0.8 * e), truncated(H - 1.5 * e), truncated(0.4 * W + e), e);
    place(stopButton, retryButton.x, retryButton.y, retryButton.width, e);
    place(retryElevatedButton, truncated(0.8 * e), truncated(H - 2.7 * e), truncated(0.4 * W + e), e);
    place(copyListButton, truncated(0.8 * e), truncated(H - 3.9 * e), truncated(0.4 * W + e), e);
    // A process that is already elevated has nothing to gain from this answer.
    retryElevatedButton.disabled = elevated;

    // The arrows' labels end at the arrow; their hit margins make them
    // clickable. The retry labels start right of the icon, inside the
    // buttons' wide rectangles.
    continueButton.label = L"Continue";
    continueAnywayButton.label = L"Continue anyways";
    keepUpdatingButton.label = L"Keep updating";
    for (ImageButton* arrow : {&continueButton, &continueAnywayButton, &keepUpdatingButton}) {
        arrow->labelBox = {0, static_cast<float>(arrow->y), static_cast<float>(arrow->x), static_cast<float>(e)};
        arrow->labelFormat = rightMiddle;
    }
    retryButton.label = L"Try again";
    retryElevatedButton.label = L"Try again (launch in administrator mode)";
    copyListButton.label = copyListLabel;
    stopButton.label = L"Stop";
    for (ImageButton* retry : {&retryButton, &retryElevatedButton, &copyListButton, &stopButton}) {
        // The buttons start at 0.8 * e and the icon is e wide, hence 1.8 * e for the text.
        retry->labelBox = {1.8f * static_cast<float>(e), static_cast<float>(retry->y), 0.5f * static_cast<float>(W),
                           static_cast<float>(retry->height)};
        retry->labelFormat = leftMiddle;
    }

    // The next steps sit at the foot of the status row, the message above them.
    for (ImageButton* step : {&repairStepButton, &runAgainStepButton}) {
        // Both steps get the same rectangle, its lower edge level with the total bar's. The label
        // may run on to the file bar's right edge, beyond the button's own width.
        place(*step, fileBarHome.left, totalProgressBar.bottom - e, truncated(0.4 * W + e), e);
        step->labelBox = {static_cast<float>(step->x + e), static_cast<float>(step->y),
                          static_cast<float>(fileBarHome.right - step->x - e), static_cast<float>(e)};
        step->labelFormat = leftMiddle;
    }
    repairStepButton.label = L"Repair installation";
    runAgainStepButton.label = L"Check your connection and try again";
    nextStep = NextStep::None;

    // The starting state: no menu, overlay or info box, and no news.
    statusText = L"Initializing...";
    infoText.clear();
    menuOpen = overlayVisible = messageMode = aboutMode = closeQuestion = infoBoxVisible = false;
    newsCount = 0;
}

void LauncherWindow::invalidate(const platform::Rect& rect, bool erase)
{
    // Without a window there is nothing to mark. The constructor marks the whole client area once
    // it has created one.
    if (window)
        window->invalidate(rect, erase);
}

// Paints and presents at once if some region is invalid, and tells whether it did. The window is
// created after the canvas, so a non-null window means the canvas can be dereferenced.
bool LauncherWindow::updateWindow()
{
    if (!window || !window->hasInvalidRegion())
        return false;
    paint();
    window->present(canvas->backBuffer);
    return true;
}

} // namespace orvendal
