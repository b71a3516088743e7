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

// The transfer layer is initialised before the Patcher exists.
PatcherEnvironment afterTransfersInitialised(PatcherEnvironment environment)
{
    initTransfers();
    return environment;
}

} // namespace

LauncherWindow::LauncherWindow(LauncherWindowOptions options)
    : patcher(afterTransfersInitialised(std::move(options.patcherEnvironment)))
{
    platform::initVideo();
    placement = placeOnDisplay(options.display ? *options.display : platform::primaryDisplayMetrics());
    layout = layoutForHeight(placement.height);
    // The background is by far the largest picture; it is decoded on another
    // core while the rest is loaded, which brings the first frame forward.
    std::future<platform::Bitmap> background = std::async(
        std::launch::async, [scale = layout.scale] { return loadPngResource(Picture::Background, scale, scale); });
    elevated = options.elevated ? *options.elevated : platform::isElevated();
    elevationProgram = std::move(options.elevationProgram);
    gameExecutable = std::move(options.gameExecutable);
    gameArguments = std::move(options.gameArguments);
    // Buttons share pictures (one set serves five buttons): each is decoded,
    // scaled and cached once. Under Wine each costs tens of milliseconds.
    std::map<Picture, platform::CachedImage> pictures;
    loadWidgets([&](Picture id) {
        platform::CachedImage& cached = pictures[id];
        if (!cached)
            cached = makeCachedImage(loadPngResource(id, layout.scale, layout.scale));
        return cached;
    });
    layOut();
    canvas.emplace(layout.width, layout.height, layout.fontPixels, firstFamily(regularFonts, "No font!"),
                   firstFamily(boldFonts, "No bold font!"), background.get());

    // The class carries the instance name, so that a second start finds
    // this window.
    window = std::make_unique<platform::NativeWindow>(
        platform::NativeWindowOptions{platform::toUtf8(title), platform::toUtf8(instanceMutexName), placement.posX,
                                      placement.posY, layout.width, layout.height, options.show});
    // The desktop's picture of the window (Windows shows the executable's icon).
    if (std::optional<platform::Bitmap> icon =
            platform::Bitmap::decodePng(platform::findResource(platform::ResourceType::Png, 1)))
        window->setIcon(*icon);
    window->setDragArea([this](std::int32_t x, std::int32_t y) { return isCaptionDragPoint(x, y); });
    window->setFrameComposer([this]() -> const platform::Bitmap& {
        paint();
        return canvas->backBuffer;
    });
    invalidate(layout.clientRect, false);
    updateWindow();
    running = true;
}

void LauncherWindow::loadWidgets(const std::function<platform::CachedImage(Picture)>& picture)
{
    title = platform::loadString(windowTitleId);
    auto button = [&](const ButtonPictures& set) {
        return ImageButton(ButtonImages{picture(set.normal), picture(set.hover), picture(set.pressed),
                                        picture(set.disabled)});
    };
    closeButton = button(closePictures);
    menuButton = button(gearPictures);
    minimizeButton = button(minimizePictures);
    playButton = button(playPictures);
    playButton.setDisabled(true, *this);
    repairButton = button(wrenchPictures);
    repairButton.setDisabled(true, *this);
    aboutButton = button(pagePictures);
    continueButton = button(arrowPictures);
    continueAnywayButton = button(arrowPictures);
    retryButton = button(retryPictures);
    retryElevatedButton = button(retryPictures);
    copyListButton = button(pagePictures);
    stopButton = button(retryPictures);
    keepUpdatingButton = button(arrowPictures);
    repairStepButton = button(wrenchPictures);
    runAgainStepButton = button(retryPictures);
    for (NewsPanel& panel : newsPanels) {
        panel = NewsPanel(ButtonImages{picture(newsPanelPictures.normal), picture(newsPanelPictures.hover),
                                       picture(newsPanelPictures.pressed), picture(newsPanelPictures.disabled)});
        panel.setDisabled(true, *this);
    }

    fileProgressBar = ProgressBar(picture(Picture::ProgressMarker));
    totalProgressBar = ProgressBar(picture(Picture::ProgressMarker));

    loadFontResource(regularFonts, Typeface::Regular);
    loadFontResource(boldFonts, Typeface::Bold);
}

void LauncherWindow::layOut()
{
    const Layout& l = layout;
    closeButton.place(l.closeButton);
    menuButton.place(l.menuButton);
    minimizeButton.place(l.minimizeButton);
    playButton.place(l.playButton);
    for (std::size_t i = 0; i < newsPanels.size(); ++i)
        newsPanels[i].place(l.newsPanels[i]);
    totalProgressBar.place(l.totalBar);
    fileProgressBar.place(l.fileBar);

    repairButton.place(l.repairButton);
    repairButton.setLabel(repairItemLabel, *this);
    aboutButton.place(l.aboutButton);
    aboutButton.setLabel(L"About", *this);

    continueButton.place(l.continueButton);
    continueButton.setLabel(L"Continue", *this);
    continueAnywayButton.place(l.continueAnywayButton);
    continueAnywayButton.setLabel(L"Continue anyways", *this);
    keepUpdatingButton.place(l.keepUpdatingButton);
    keepUpdatingButton.setLabel(L"Keep updating", *this);
    retryButton.place(l.retryButton);
    retryButton.setLabel(L"Try again", *this);
    retryElevatedButton.place(l.retryElevatedButton);
    retryElevatedButton.setLabel(L"Try again (launch in administrator mode)", *this);
    retryElevatedButton.setDisabled(elevated, *this);
    copyListButton.place(l.copyListButton);
    copyListButton.setLabel(copyListLabel, *this);
    stopButton.place(l.stopButton);
    stopButton.setLabel(L"Stop", *this);
    repairStepButton.place(l.nextStepButton);
    repairStepButton.setLabel(L"Repair installation", *this);
    runAgainStepButton.place(l.nextStepButton);
    runAgainStepButton.setLabel(L"Check your connection and try again", *this);
    nextStep = NextStep::None;

    statusText = L"Initializing...";
    infoText.clear();
    menuOpen = overlayVisible = messageMode = aboutMode = closeQuestion = infoBoxVisible = false;
    newsCount = 0;
}

void LauncherWindow::invalidate(const platform::Rect& rect, bool erase)
{
    if (window)
        window->invalidate(rect, erase);
}

bool LauncherWindow::updateWindow()
{
    if (!window || !window->hasInvalidRegion())
        return false;
    paint();
    window->present(canvas->backBuffer);
    return true;
}

} // namespace orvendal
