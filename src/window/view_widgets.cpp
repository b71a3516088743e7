// The one table of the widgets each view shows: pointer input, the keyboard
// focus, the tick's actions and painting all go through widgetsOf.

#include "window/launcher_window.h"

namespace orvendal {

View LauncherWindow::currentView() const
{
    if (!overlayVisible)
        return View::Main;
    // The close question stands over any other overlay. About takes the
    // input when both were ever set; the message screen is drawn in
    // preference (paint), which the tick never lets happen.
    if (closeQuestion)
        return View::Closing;
    if (aboutMode)
        return View::About;
    return View::Message;
}

std::vector<ViewWidget> LauncherWindow::widgetsOf(View view)
{
    std::vector<ViewWidget> widgets;
    switch (view) {
    case View::Main:
        widgets.push_back({&minimizeButton, WidgetAction::Minimize});
        widgets.push_back({&menuButton, WidgetAction::ToggleMenu});
        if (menuOpen) {
            widgets.push_back({&repairButton, WidgetAction::Repair});
            widgets.push_back({&aboutButton, WidgetAction::About});
        }
        widgets.push_back({&closeButton, WidgetAction::Close});
        for (std::int32_t i = 0; i < newsCount; ++i)
            widgets.push_back({&newsPanels[static_cast<std::size_t>(i)], WidgetAction::OpenNews});
        if (nextStep == NextStep::Repair)
            widgets.push_back({&repairStepButton, WidgetAction::Repair});
        else if (nextStep == NextStep::RunAgain)
            widgets.push_back({&runAgainStepButton, WidgetAction::RunAgain});
        widgets.push_back({&playButton, WidgetAction::Play});
        break;
    case View::About:
        widgets.push_back({&continueButton, WidgetAction::CloseAbout});
        break;
    case View::Message:
        widgets.push_back({&copyListButton, WidgetAction::CopyList});
        // An elevated launcher offers no elevated retry: neither its label
        // nor its (disabled) arrow is shown.
        if (!elevated)
            widgets.push_back({&retryElevatedButton, WidgetAction::TryAgainElevated});
        widgets.push_back({&retryButton, WidgetAction::TryAgain});
        widgets.push_back({&continueAnywayButton, WidgetAction::ContinueAnyway});
        break;
    case View::Closing:
        // The answer that loses nothing first: a focus that follows into the
        // question lands on it.
        widgets.push_back({&keepUpdatingButton, WidgetAction::KeepUpdating});
        widgets.push_back({&stopButton, WidgetAction::StopUpdate});
        break;
    }
    return widgets;
}

void LauncherWindow::paintWidgets(platform::Graphics& g, View view)
{
    for (const ViewWidget& widget : widgetsOf(view))
        widget.button->paint(g, *canvas);
    if (currentView() != view)
        return;
    if (ImageButton* focused = focusedWidget())
        g.drawRectangle(canvas->whitePen, focused->focusRect(g, *canvas));
}

} // namespace orvendal
