// The branches in the settings menu: the items the application shows (their
// titles, the one in use marked, disabled while a run goes), the pointer and
// the keys on them, and the question a choice asks.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "window_fixture.h"

namespace orvendal {
namespace {

using platform::Key;
using test::TestWindow;
using W = WidgetId;

// The position of a title is the index the window works with: 0 stands for Branch1 and 1 for
// Branch2, both in showBranches and in askToSwitchBranch.
const std::vector<std::wstring> liveAndTest{L"Live", L"Public test"};

// GoogleTest builds a new fixture for each test, so an open menu, a list of branches or clicks not
// yet taken never carry over from one test to the next.
class BranchMenu : public testing::Test {
protected:
    // The menu's items as the main view lists them, the gear's neighbours left out.
    std::vector<WidgetId> menuItems() const
    {
        std::vector<WidgetId> items;
        // The range test relies on the order of the WidgetId values: an id added between Repair
        // and Branch6 would count as a menu item here. The items keep the order of widgetsOf, so
        // the comparisons check the order as well as the set.
        for (WidgetId id : w.window->widgetsOf(View::Main))
            if (id >= W::Repair && id <= W::Branch6)
                items.push_back(id);
        return items;
    }

    TestWindow w{{1920, 1080, 60}};
};

TEST_F(BranchMenu, ItemsFollowTheListShownAndMarkTheBranchInUse)
{
    LauncherWindow& l = *w;
    l.toggleMenu();
    EXPECT_EQ(menuItems(), (std::vector<WidgetId>{W::Repair, W::About, W::PauseResume, W::SpeedLimit}))
        << "no list: the menu as it always was";

    const std::vector<std::wstring> seven{L"Live", L"Public test", L"Beta", L"Alpha", L"Nightly", L"Staging", L"Old"};
    struct Case {
        const char* what;
        std::vector<std::wstring> titles;
        std::optional<std::size_t> inUse;
        std::vector<WidgetId> items;
        // What the window must report back for inUse. The two differ only for the seven titles:
        // index 6 goes in, but the items end at index 5, so no mark comes out.
        std::optional<std::size_t> marked;
    };
    const Case cases[] = {
        {"two branches, the first in use", liveAndTest, 0,
         {W::Repair, W::About, W::PauseResume, W::SpeedLimit, W::Branch1, W::Branch2}, 0},
        {"the mark moves with the branch in use", liveAndTest, 1,
         {W::Repair, W::About, W::PauseResume, W::SpeedLimit, W::Branch1, W::Branch2}, 1},
        {"a channel the list does not name: nothing marked", liveAndTest, std::nullopt,
         {W::Repair, W::About, W::PauseResume, W::SpeedLimit, W::Branch1, W::Branch2}, std::nullopt},
        {"more than the menu holds: the first six, the seventh in use unmarked", seven, 6,
         {W::Repair, W::About, W::PauseResume, W::SpeedLimit, W::Branch1, W::Branch2, W::Branch3, W::Branch4,
          W::Branch5, W::Branch6},
         std::nullopt},
        {"the list gone again", {}, std::nullopt, {W::Repair, W::About, W::PauseResume, W::SpeedLimit}, std::nullopt},
    };
    // All cases run on the same window with its menu open, so each list has to replace the one
    // before it. The empty list comes last to show that items already there go away again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        l.showBranches(c.titles, c.inUse, true);
        EXPECT_EQ(menuItems(), c.items);
        EXPECT_EQ(l.branchInUse(), c.marked);
        for (std::size_t i = 0; i < l.branchCount(); ++i) {
            // The branch ids are taken to follow one another from Branch1, so i = 1 gives Branch2.
            // The cast to MenuChoice is unchecked and holds only while these ids belong to widgets
            // of that type.
            const auto& item = static_cast<const MenuChoice&>(l.widget(static_cast<W>(static_cast<int>(W::Branch1) + i)));
            EXPECT_EQ(item.label(), c.titles[i]);
            // An empty optional equals no index, so when nothing is marked this expects every item
            // to be unmarked.
            EXPECT_EQ(item.marked(), c.marked == i) << i;
        }
    }
}

TEST_F(BranchMenu, PointerChoosesAnItemBelowTheOldMenuAndNothingWhileARunGoes)
{
    LauncherWindow& l = *w;
    l.showBranches(liveAndTest, 0, true);
    l.toggleMenu();
    // The second branch lies below the menu's box without branches: a
    // release there must not close the menu before the item hears of it.
    w.player.click(W::Branch2);
    EXPECT_TRUE(l.menuOpen());
    // Taking the clicks also clears them, so the empty list expected further down speaks for the
    // second click alone.
    EXPECT_EQ(l.takeClicks(), std::vector<WidgetId>{W::Branch2});

    // Only the last argument changes: the titles and the mark stay, and the branch in use is
    // disabled along with the other.
    l.showBranches(liveAndTest, 0, false);
    EXPECT_TRUE(l.widget(W::Branch1).disabled());
    EXPECT_TRUE(l.widget(W::Branch2).disabled());
    w.player.click(W::Branch2);
    EXPECT_EQ(l.takeClicks(), std::vector<WidgetId>{});
    EXPECT_TRUE(l.menuOpen()) << "a release on a disabled item is still inside the menu";
}

TEST_F(BranchMenu, QuestionNamesTheBranchAndIsAnsweredByKeyboard)
{
    LauncherWindow& l = *w;
    EXPECT_EQ(LauncherWindow::branchQuestion(L"Public test"),
              L"Switch to Public test? The game will be updated to that branch.");

    l.showRunEnded(NextStep::None);
    l.showBranches(liveAndTest, 0, true);
    l.toggleMenu();
    // From the gear down the enabled items (Pause is disabled without an
    // update) to the second branch; the end stops.
    w.player.key(Key::Tab);
    w.player.key(Key::Tab);
    // Has to stop the test on failure, since the presses below count from the gear and
    // dereferencing the focus needs a focused widget.
    ASSERT_EQ(l.focusedWidget(), W::Menu);
    std::vector<WidgetId> visited;
    // Five items can take the focus, so the sixth press has nowhere to go and must report Branch2
    // a second time rather than wrap round to Repair.
    for (int i = 0; i < 6; ++i) {
        w.player.key(Key::Down);
        visited.push_back(*l.focusedWidget());
    }
    EXPECT_EQ(visited, (std::vector<WidgetId>{W::Repair, W::About, W::SpeedLimit, W::Branch1, W::Branch2, W::Branch2}));
    w.player.key(Key::Enter);
    EXPECT_EQ(l.takeClicks(), std::vector<WidgetId>{W::Branch2});

    // The test plays the application's part here, turning the click on Branch2 into index 1.
    l.askToSwitchBranch(1);
    EXPECT_FALSE(l.menuOpen());
    EXPECT_EQ(l.inputView(), View::BranchQuestion);
    EXPECT_EQ(l.branchAsked(), 1u);
    EXPECT_EQ(l.branchQuestionText(), L"Switch to Public test? The game will be updated to that branch.");
    EXPECT_EQ(l.focusedWidget(), W::KeepBranch) << "the focus follows to the answer that changes nothing";
    EXPECT_EQ(l.widget(W::KeepBranch).label(), L"No");
    EXPECT_EQ(l.widget(W::SwitchBranch).label(), L"Yes");

    // An answer is only reported, through takeClick, and leaves the question open. That is why Tab
    // can still move on to Yes after Escape has answered No.
    w.player.key(Key::Escape);
    EXPECT_EQ(l.takeClick(), W::KeepBranch) << "Escape answers No";
    w.player.key(Key::Tab);
    ASSERT_EQ(l.focusedWidget(), W::SwitchBranch);
    w.player.key(Key::Enter);
    EXPECT_EQ(l.takeClick(), W::SwitchBranch);
    EXPECT_EQ(l.takeClicks(), std::vector<WidgetId>{}) << "nothing of the main view was clicked meanwhile";

    // Closing is up to the caller, and it also forgets which branch was asked about.
    l.closeBranchQuestion();
    EXPECT_EQ(l.inputView(), View::Main);
    EXPECT_EQ(l.branchAsked(), std::nullopt);
}

TEST_F(BranchMenu, QuestionAboutAnItemThatGoesCloses)
{
    LauncherWindow& l = *w;
    l.showBranches(liveAndTest, 0, true);
    // Index 5 would be Branch6, a valid id, but with two titles only 0 and 1 are shown.
    l.askToSwitchBranch(5);
    EXPECT_EQ(l.inputView(), View::Main) << "no item there: no question";

    l.askToSwitchBranch(1);
    ASSERT_EQ(l.inputView(), View::BranchQuestion);
    // One title leaves only index 0, so the question about index 1 has lost its branch and must
    // not stay open for an answer.
    l.showBranches({L"Live"}, 0, true);
    EXPECT_EQ(l.inputView(), View::Main);
    EXPECT_EQ(l.branchAsked(), std::nullopt);
}

// Works on the computed layout alone, without a window, and so needs no fixture.
TEST(BranchMenuLayout, SixItemsEndAboveTheBottomBandAtTheSmallestWindow)
{
    for (std::int32_t height : {480, 540, 1080, 2160}) {
        SCOPED_TRACE(height);
        const Layout l = layoutForHeight(height);
        const platform::Rect& last = l.branchButtons[maxBranchItems - 1].rect;
        // The branches continue the menu without a gap or overlap: the first starts exactly where
        // the speed limit item ends.
        EXPECT_EQ(l.branchButtons[0].rect.top, l.speedLimitButton.rect.bottom);
        EXPECT_LE(last.bottom, l.bottomBandTop);
        const auto box = menuPolygonWith(l, maxBranchItems);
        // The outline has to reach down around the sixth item. Its corners are floats and the
        // item's edges whole pixels, hence the allowance of one pixel: for a bottom edge at 400,
        // 399 is enough.
        EXPECT_GE(box[3].y, static_cast<float>(last.bottom) - 1);
        // With no branches the outline must equal the layout's own menu polygon point for point,
        // so a menu without a list keeps its shape.
        const auto plain = menuPolygonWith(l, 0);
        for (std::size_t i = 0; i < plain.size(); ++i) {
            EXPECT_EQ(plain[i].x, l.menuPolygon[i].x) << i;
            EXPECT_EQ(plain[i].y, l.menuPolygon[i].y) << i;
        }
    }
}

} // namespace
} // namespace orvendal
