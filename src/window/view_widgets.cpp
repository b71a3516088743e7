// The one table of the widgets each view shows: pointer input, the keyboard
// focus, the tick's clicks and painting all go through widgetsOf.

#include "window/launcher_window.h"

namespace orvendal {

std::vector<WidgetId> LauncherWindow::widgetsOf(View view) const
{
    std::vector<WidgetId> widgets;
    switch (view) {
    case View::Main:
    case View::Menu:
        widgets.push_back(WidgetId::Minimize);
        widgets.push_back(WidgetId::Menu);
        if (menuOpen()) {
            widgets.push_back(WidgetId::Repair);
            widgets.push_back(WidgetId::About);
            widgets.push_back(WidgetId::PauseResume);
            widgets.push_back(WidgetId::SpeedLimit);
            for (std::size_t i = 0; i < branchCount_; ++i)
                widgets.push_back(static_cast<WidgetId>(static_cast<int>(WidgetId::Branch1) + static_cast<int>(i)));
        }
        widgets.push_back(WidgetId::Close);
        for (std::int32_t i = 0; i < newsCount_; ++i)
            widgets.push_back(static_cast<WidgetId>(static_cast<int>(WidgetId::News1) + i));
        if (nextStep_ == NextStep::Repair)
            widgets.push_back(WidgetId::RepairStep);
        else if (nextStep_ == NextStep::RunAgain)
            widgets.push_back(WidgetId::RunAgainStep);
        widgets.push_back(WidgetId::Play);
        break;
    case View::About:
        widgets.push_back(WidgetId::Continue);
        break;
    case View::Report:
        widgets.push_back(WidgetId::CopyList);
        // An elevated launcher offers no elevated retry: neither its label
        // nor its (disabled) arrow is shown.
        if (!elevated_)
            widgets.push_back(WidgetId::TryAgainElevated);
        widgets.push_back(WidgetId::TryAgain);
        widgets.push_back(WidgetId::ContinueAnyway);
        break;
    case View::CloseQuestion:
        // The answer that loses nothing first: a focus that follows into the
        // question lands on it.
        widgets.push_back(WidgetId::KeepUpdating);
        widgets.push_back(WidgetId::Stop);
        break;
    case View::BranchQuestion:
        // As the close question: the answer that changes nothing first.
        widgets.push_back(WidgetId::KeepBranch);
        widgets.push_back(WidgetId::SwitchBranch);
        break;
    }
    return widgets;
}

std::vector<ImageButton*> LauncherWindow::buttonsOf(View view)
{
    std::vector<ImageButton*> buttons;
    for (WidgetId id : widgetsOf(view))
        buttons.push_back(&button(id));
    return buttons;
}

std::optional<WidgetId> LauncherWindow::takeClick()
{
    for (WidgetId id : widgetsOf(inputView()))
        if (button(id).takeClick())
            return id;
    return std::nullopt;
}

std::vector<WidgetId> LauncherWindow::takeClicks()
{
    std::vector<WidgetId> clicks;
    for (WidgetId id : widgetsOf(View::Main))
        if (button(id).takeClick())
            clicks.push_back(id);
    return clicks;
}

bool LauncherWindow::clickWaits() const
{
    for (WidgetId id : widgetsOf(inputView()))
        if (widget(id).clickPending())
            return true;
    return false;
}

bool LauncherWindow::atRest() const
{
    if (thumbDragging_ || !heldKeys_.empty())
        return false;
    for (WidgetId id : widgetsOf(inputView())) {
        const ImageButton& w = widget(id);
        if (w.hovered() || w.pressed() || w.clickPending())
            return false;
    }
    return true;
}

void LauncherWindow::paintWidgets(platform::Graphics& g, View view)
{
    for (ImageButton* widget : buttonsOf(view))
        widget->paint(g, *canvas_);
    if (inputView() != view)
        return;
    if (std::optional<platform::RectF> ring = focusRing())
        g.drawRectangle(canvas_->whitePen, *ring);
}

} // namespace orvendal
