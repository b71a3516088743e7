// Construction: every picture loaded once, every widget placed by the
// layout, the window opened and painted once.

#include "window/launcher_window.h"

#include "platform/process.h"
#include "platform/gui/module_resources.h"
#include "platform/text_encoding.h"
#include "settings/build_settings.h"
#include "settings/translation.h"
#include "window/resource_loading.h"

#include <future>
#include <map>

namespace orvendal {
namespace {

// The text's lines, split at line feeds; a final line feed ends the last
// line and does not start another.
std::vector<std::wstring_view> linesOf(std::wstring_view text)
{
    // The views point into `text` and copy nothing, so its storage must outlive them. "a\n\nb\n"
    // gives "a", "" and "b"; an empty text gives no lines.
    std::vector<std::wstring_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find(L'\n');
        lines.push_back(text.substr(0, end));
        // The last line is handled apart because npos + 1 wraps to 0, which would take the same
        // line again without end.
        text = end == std::wstring_view::npos ? std::wstring_view{} : text.substr(end + 1);
    }
    return lines;
}

} // namespace

// The order of the steps matters. The layout needs the placement, the pictures need the layout's
// scale, the Canvas needs the fonts that loadWidgets loads, and the window needs title_ from there
// as well as a Canvas ready to paint its first frame.
LauncherWindow::LauncherWindow(LauncherWindowOptions options)
    : aboutText_(options.aboutText.empty() ? std::wstring(orvendal::aboutText()) : std::move(options.aboutText))
{
    // Split from the member, not from the option, which may have been moved from. The lines are
    // views into aboutText_, so changing that string later means splitting it again.
    aboutLines_ = linesOf(aboutText_);
    platform::initVideo();
    // Metrics given in the options replace those of the primary display. Only the height of the
    // placement goes into the layout; the window's size then comes from the layout.
    placement_ = placeOnDisplay(options.display ? *options.display : platform::primaryDisplayMetrics());
    layout_ = layoutForHeight(placement_.height);
    // The background is by far the largest picture; it is decoded on another
    // core while the rest is loaded, which brings the first frame forward.
    std::future<platform::Bitmap> background = std::async(
        std::launch::async, [scale = layout_.scale] { return loadPngResource(Picture::Background, scale, scale); });
    // A value in the options overrides what the process reports about itself.
    elevated_ = options.elevated ? *options.elevated : platform::isElevated();
    // Buttons share pictures (one set serves five buttons): each is decoded,
    // scaled and cached once. Under Wine each costs tens of milliseconds.
    std::map<Picture, platform::CachedImage> pictures;
    // The map creates an empty entry on first request, which is the sign to decode; later requests
    // get the same cached image. The map ends with the constructor, while the widgets keep their
    // own shares.
    loadWidgets([&](Picture id) {
        platform::CachedImage& cached = pictures[id];
        if (!cached)
            cached = makeCachedImage(loadPngResource(id, layout_.scale, layout_.scale));
        return cached;
    });
    // Has to follow loadWidgets, which assigns whole new button objects and would wipe out places,
    // labels and disabled states set earlier.
    layOut();
    // background.get() waits for the decoding task and rethrows here whatever it threw.
    canvas_.emplace(layout_.width, layout_.height, layout_.fontPixels, firstFamily(regularFonts_, translate("No font!").data()),
                    firstFamily(boldFonts_, translate("No bold font!").data()), background.get());

    // The class carries the instance name, so that a second start finds
    // this window.
    window_ = std::make_unique<platform::NativeWindow>(
        platform::NativeWindowOptions{platform::toUtf8(title_), platform::toUtf8(instanceMutexName), placement_.posX,
                                      placement_.posY, layout_.width, layout_.height, options.show});
    // The desktop's picture of the window (Windows shows the executable's icon).
    if (std::optional<platform::Bitmap> icon =
            platform::Bitmap::decodePng(platform::findResource(platform::ResourceType::Png, 1)))
        window_->setIcon(*icon);
    // This callback and the next one capture `this`, so the LauncherWindow must stay at its
    // address for as long as the window can call them.
    window_->setDragArea([this](std::int32_t x, std::int32_t y) { return isCaptionDragPoint(x, y); });
    window_->setFrameComposer([this]() -> const platform::Bitmap& {
        paint();
        return canvas_->backBuffer;
    });
    // invalidate takes effect only now that window_ exists. Without an invalid region updateWindow
    // would return without painting, so the whole client area is marked for the first frame.
    invalidate(layout_.clientRect, false);
    updateWindow();
    running_ = true;
}

// Builds each widget from its pictures through `picture`, which lets the caller share images
// between sets. Places, labels and disabled states are left to layOut.
void LauncherWindow::loadWidgets(const std::function<platform::CachedImage(Picture)>& picture)
{
    title_ = platform::loadString(windowTitleId);
    auto images = [&](const ButtonPictures& set) {
        return ButtonImages{picture(set.normal), picture(set.hover), picture(set.pressed), picture(set.disabled)};
    };
    closeButton = ImageButton(images(closePictures));
    menuButton = ImageButton(images(gearPictures));
    minimizeButton = ImageButton(images(minimizePictures));
    // Both sets are kept as members, so that setImages can exchange them on the one button without
    // decoding again.
    playImages_ = images(playPictures);
    installImages_ = images(installPictures);
    playButton = ImageButton(playImages_);
    repairButton = ImageButton(images(wrenchPictures));
    aboutButton = ImageButton(images(pagePictures));
    pauseButton = ImageButton(images(arrowPictures));
    speedLimitButton = ImageButton(images(gearPictures));
    continueButton = ImageButton(images(arrowPictures));
    continueAnywayButton = ImageButton(images(arrowPictures));
    retryButton = ImageButton(images(retryPictures));
    retryElevatedButton = ImageButton(images(retryPictures));
    copyListButton = ImageButton(images(pagePictures));
    stopButton = ImageButton(images(retryPictures));
    keepUpdatingButton = ImageButton(images(arrowPictures));
    keepBranchButton = ImageButton(images(arrowPictures));
    switchBranchButton = ImageButton(images(retryPictures));
    for (MenuChoice& item : branchButtons)
        item = MenuChoice(images(retryPictures));
    repairStepButton = ImageButton(images(wrenchPictures));
    runAgainStepButton = ImageButton(images(retryPictures));
    for (NewsPanel& panel : newsPanels)
        panel = NewsPanel(images(newsPanelPictures));
    fileProgressBar = ProgressBar(picture(Picture::ProgressMarker));
    totalProgressBar = ProgressBar(picture(Picture::ProgressMarker));

    // The collections are filled here because the constructor takes the Canvas's font families
    // from them afterwards.
    loadFontResource(regularFonts_, Typeface::Regular);
    loadFontResource(boldFonts_, Typeface::Bold);
}

void LauncherWindow::layOut()
{
    // The window does not exist yet: nothing is invalidated here.
    const Layout& l = layout_;
    closeButton.place(l.closeButton);
    menuButton.place(l.menuButton);
    minimizeButton.place(l.minimizeButton);
    playButton.place(l.playButton);
    // While Play is disabled, Enter without a focused widget does nothing in the main view, and
    // followFocus goes to the gear when no next step is set.
    playButton.setDisabled(true, *this);
    for (std::size_t i = 0; i < newsPanels.size(); ++i) {
        newsPanels[i].place(l.newsPanels[i]);
        newsPanels[i].setDisabled(true, *this);
    }
    totalProgressBar.place(l.totalBar);
    fileProgressBar.place(l.fileBar);

    // Untranslated texts; the loop below translates them. The speed limit and branch buttons are
    // not in the table and get no label here.
    const std::pair<ImageButton*, const wchar_t*> labelled[] = {
        {&repairButton, repairItemLabel},
        {&aboutButton, L"About"},
        {&pauseButton, pauseItemLabel},
        {&continueButton, L"Continue"},
        {&continueAnywayButton, L"Continue anyways"},
        {&keepUpdatingButton, L"Keep updating"},
        {&retryButton, L"Try again"},
        {&retryElevatedButton, L"Try again (launch in administrator mode)"},
        {&copyListButton, copyListLabel},
        {&stopButton, L"Stop"},
        {&keepBranchButton, keepBranchLabel},
        {&switchBranchButton, switchBranchLabel},
        {&repairStepButton, L"Repair installation"},
        {&runAgainStepButton, L"Check your connection and try again"},
    };
    repairButton.place(l.repairButton);
    aboutButton.place(l.aboutButton);
    pauseButton.place(l.pauseButton);
    speedLimitButton.place(l.speedLimitButton);
    continueButton.place(l.continueButton);
    continueAnywayButton.place(l.continueAnywayButton);
    keepUpdatingButton.place(l.keepUpdatingButton);
    retryButton.place(l.retryButton);
    retryElevatedButton.place(l.retryElevatedButton);
    copyListButton.place(l.copyListButton);
    stopButton.place(l.stopButton);
    keepBranchButton.place(l.keepBranchButton);
    switchBranchButton.place(l.switchBranchButton);
    for (std::size_t i = 0; i < branchButtons.size(); ++i)
        branchButtons[i].place(l.branchButtons[i]);
    // Both steps take the same rectangle, so they are alternatives; followFocus chooses between
    // them by nextStep_.
    repairStepButton.place(l.nextStepButton);
    runAgainStepButton.place(l.nextStepButton);
    for (const auto& [button, label] : labelled)
        button->setLabel(std::wstring(translate(label)), *this);
    repairButton.setDisabled(true, *this);
    pauseButton.setDisabled(true, *this);
    // A process that is already elevated gains nothing from starting again elevated. Being
    // disabled also takes the button out of the Tab order, since moveFocus skips disabled widgets.
    retryElevatedButton.setDisabled(elevated_, *this);
}

// The one mapping from ids to widgets, used for focus, key clicks and, through widget(), read
// access. The reference is to the member itself, so changes made through it reach the real button.
ImageButton& LauncherWindow::button(WidgetId id)
{
    switch (id) {
    case WidgetId::Close:
        return closeButton;
    case WidgetId::Menu:
        return menuButton;
    case WidgetId::Minimize:
        return minimizeButton;
    case WidgetId::Play:
        return playButton;
    case WidgetId::Repair:
        return repairButton;
    case WidgetId::About:
        return aboutButton;
    case WidgetId::PauseResume:
        return pauseButton;
    case WidgetId::SpeedLimit:
        return speedLimitButton;
    case WidgetId::Branch1:
    case WidgetId::Branch2:
    case WidgetId::Branch3:
    case WidgetId::Branch4:
    case WidgetId::Branch5:
    case WidgetId::Branch6:
        // The distance from Branch1 is the index: Branch3 gives 2. This needs the six ids to be
        // consecutive and in the order of branchButtons; moveFocusInMenu also compares ids by
        // their order.
        return branchButtons[static_cast<std::size_t>(static_cast<int>(id) - static_cast<int>(WidgetId::Branch1))];
    case WidgetId::Continue:
        return continueButton;
    case WidgetId::ContinueAnyway:
        return continueAnywayButton;
    case WidgetId::TryAgain:
        return retryButton;
    case WidgetId::TryAgainElevated:
        return retryElevatedButton;
    case WidgetId::CopyList:
        return copyListButton;
    case WidgetId::Stop:
        return stopButton;
    case WidgetId::KeepUpdating:
        return keepUpdatingButton;
    case WidgetId::KeepBranch:
        return keepBranchButton;
    case WidgetId::SwitchBranch:
        return switchBranchButton;
    case WidgetId::RepairStep:
        return repairStepButton;
    case WidgetId::RunAgainStep:
        return runAgainStepButton;
    case WidgetId::News1:
        return newsPanels[0];
    case WidgetId::News2:
        return newsPanels[1];
    case WidgetId::News3:
        return newsPanels[2];
    }
    // Every case above returns, so only a value without a case arrives here. Leaving out a default
    // label lets the compiler warn when a new id has no case.
    return closeButton;
}

const ImageButton& LauncherWindow::widget(WidgetId id) const
{
    // button only selects a member and modifies nothing, and the result is const again, so one
    // switch serves both kinds of access.
    return const_cast<LauncherWindow&>(*this).button(id);
}

void LauncherWindow::invalidate(const platform::Rect& rect, bool erase)
{
    // window_ is null until late in the constructor, yet the setters called by layOut already
    // arrive here; their requests are dropped, and the first full invalidation makes up for them.
    if (window_)
        window_->invalidate(rect, erase);
}

// Paints and presents only when something is invalid; the result tells whether a frame was made.
// The Canvas is created before the window, so a non-null window_ means that it can be used.
bool LauncherWindow::updateWindow()
{
    if (!window_ || !window_->hasInvalidRegion())
        return false;
    paint();
    window_->present(canvas_->backBuffer);
    return true;
}

void LauncherWindow::closeNow()
{
    // Only hides the window. window_ stays in place, so later calls that use it still have an
    // object.
    window_->hide();
    running_ = false;
}

void LauncherWindow::setCaption(const std::wstring& caption)
{
    // Compares with the last caption set here, not with the window's actual title: the constructor
    // opens the window under title_ and leaves caption_ alone.
    if (caption == caption_)
        return;
    caption_ = caption;
    window_->setTitle(platform::toUtf8(caption));
}

void LauncherWindow::minimize()
{
    window_->minimize();
    // Paints pending changes at once, not at the next update.
    updateWindow();
}

// Like closeNow, setCaption and minimize, uses window_ without a check, so it must not be called
// before the constructor has opened the window.
bool LauncherWindow::copyToClipboard(const std::wstring& text)
{
    return window_->copyToClipboard(platform::toUtf8(text));
}

} // namespace orvendal
