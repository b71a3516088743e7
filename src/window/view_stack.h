#pragma once
// What the window shows: the main view at the bottom and the screens opened
// over it, in the order they were opened. One value that pointer input, the
// keyboard focus, the tick's actions and painting all read, top first.
// Window thread only.

#include <span>
#include <vector>

namespace orvendal {

enum class View {
    Main,          // the window itself: buttons, news, the status row
    Menu,          // the settings menu, open over the main view
    About,         // the About overlay
    Report,        // the failed-files report, waiting for the player's answer
    CloseQuestion, // "Stop the update?", asked on a close while files are checked or updated
    BranchQuestion, // "Switch to ...?", asked when the player chooses another branch in the menu
};

class ViewStack {
public:
    // Bottom to top; the main view is always first.
    std::span<const View> views() const { return views_; }
    // The topmost view.
    View top() const { return views_.back(); }
    // The view that takes input: the topmost overlay (About, Report,
    // CloseQuestion, BranchQuestion), otherwise the main view (with the menu's items while
    // the menu is open). The menu shields nothing below it.
    View inputView() const;
    // An overlay (About, Report, CloseQuestion or BranchQuestion) is shown: the main view
    // takes no input.
    bool overlayShown() const { return inputView() != View::Main; }
    bool shows(View view) const;

    // Opens `view` on top unless it is shown already. The menu opens only
    // directly over the main view (an overlay closes it).
    void open(View view);
    // Closes `view` wherever it stands; the views above it stay. The main
    // view is never closed.
    void close(View view);
    // Back to the main view alone.
    void closeAll();

private:
    std::vector<View> views_{View::Main};
};

} // namespace orvendal
