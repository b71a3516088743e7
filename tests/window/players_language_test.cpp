// The window in the player's language, which this test's process takes from
// its environment as the launcher does (ctest runs it once per language,
// naming the one expected in ORVENDAL_EXPECTED_LANGUAGE): the labels are
// that language's, and every view is saved, at the smallest window, to be
// looked at.

#include <gtest/gtest.h>

#include <string>

#include "settings/translation.h"
#include "window_fixture.h"

namespace orvendal {
namespace {

using test::TestWindow;

TEST(PlayersLanguage, EveryViewIsShownInIt)
{
    const std::string language = test::requiredEnvironment("ORVENDAL_EXPECTED_LANGUAGE");
    ASSERT_EQ(playerLanguage(), language);
    TestWindow w(test::screenForWindowHeight(480));
    EXPECT_EQ(w->widget(WidgetId::About).label(), translateInto(language, std::wstring_view(L"About")));
    EXPECT_NE(w->widget(WidgetId::About).label(), L"About");

    auto save = [&](const std::string& view) {
        w->paint();
        const auto path = test::screenshotDirectory() / (language + "_" + view + ".png");
        EXPECT_TRUE(w->frame().savePng(path.string())) << path;
    };
    w->showNews(L"Season of Embers\nA new raid on the volcanic isles\nRead the patch notes\n"
                L"https://example.invalid/\n");
    w->showRunStarted(false);
    w->showPauseItem(true, false);
    w->showProgress(ProgressRows::Both, L"");
    const std::wstring path = L"data\\textures\\terrain_03.pak";
    const std::wstring_view pattern = translate(L"Updating: %s");
    const std::size_t field = pattern.find(L"%s");
    w->setFileBar({std::wstring(pattern.substr(0, field)) + path + std::wstring(pattern.substr(field + 2)) +
                       fillIn(translate(L" (%s MB/s)"), {L"12.48"}),
                   field, path.size()},
                  3, 10);
    w->setTotalBar(fillIn(translate(L"%s of %s files done (%s of %s MB, %s)"),
                          {L"12", L"40", L"310", L"1250", fillIn(translate(L"%s min %s s remaining"), {L"4", L"20"})}),
                   310, 1250);
    save("progress");
    w->toggleMenu();
    save("menu");
    w->closeMenu();
    w->askToClose();
    save("close_question");
    w->closeCloseQuestion();
    w->showReport(std::wstring(translate(L"Following files could not be updated:\n")) + L"\n" +
                  fillIn(translate(L"%s (Error: %s)"), {L"data\\a.pak", translate(L"verification failed")}));
    save("report");
    w->closeReport();
    w->showRunEnded(NextStep::Repair);
    w->showStatus(std::wstring(translate(L"The game was not updated and might not work properly:\n")) +
                  std::wstring(translate(L"Some files had download issues.")));
    save("failed_run");
    w->showRunEnded(NextStep::None);
    w->showStatus(std::wstring(translate(L"All files have been successfully updated!")));
    save("ready");
    w->openAbout();
    save("about");
}

} // namespace
} // namespace orvendal
