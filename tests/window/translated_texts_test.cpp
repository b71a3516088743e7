// Every translated text keeps to its place in the smallest window (853 x
// 480), in every language shipped and in the pseudo-translation, which makes
// each text 40 % longer than its English: the labels of every view's
// buttons, the status texts of a run's phases and ends, both progress rows,
// the caption row and the close question. A text may be drawn smaller
// (down to smallestTextScale of its size), never cut.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/text_encoding.h"
#include "settings/translation.h"
#include "settings/translation_catalogue.h"
#include "window/text_fitting.h"
#include "window_fixture.h"

namespace orvendal {
namespace {

using test::TestWindow;

// Each catalogue's language name becomes one run of every test in the suite. The same string is
// handed to translateInto as the target language and ends up in the test's name. The vector holds
// its own strings, so a parameter does not depend on the catalogue it came from.
std::vector<std::string> languages()
{
    std::vector<std::string> names;
    for (const TranslationCatalogue& catalogue : shippedCatalogues())
        names.emplace_back(catalogue.language);
    return names;
}

class TranslatedTexts : public testing::TestWithParam<std::string> {
protected:
    // The window is as tall as the smallest supported one, where texts have the least room. The
    // bitmap `scratch` is set up by its own initializer, before `g` is built on it.
    TranslatedTexts() : w(test::screenForWindowHeight(480)), g(scratch) {}

    // Looks the text up in the language under test and copies the result, so that it can be joined
    // to other strings.
    std::wstring tr(std::wstring_view english) const { return std::wstring(translateInto(GetParam(), english)); }
    float width(std::wstring_view text, const platform::Font& font) { return g.measureString(text, font).width; }

    // The lines `text` takes in a box `box` wide and `height` high, as the
    // window breaks it; true when none of it is left out.
    bool fitsLines(const std::wstring& text, const platform::Font& font, float boxWidth, float height)
    {
        // Measures with the real font through the same Graphics as the other checks, not with a
        // fixed width per character.
        const MeasureText measure = [&](std::wstring_view t) { return width(t, font); };
        const float line = g.measureString(L"Xg", font).height;
        // Only whole lines count: a height of 50 with lines of 18 gives 2.78, so 2 lines. A box
        // lower than one line still gets one, since with no lines fitLines would return nothing.
        const auto lines = static_cast<std::size_t>(std::max(1.0f, std::floor(height / line)));
        std::wstring shown;
        for (const std::wstring& l : fitLines(text, boxWidth, lines, measure))
            shown += l;
        // Wrapping drops the blank or line feed it breaks at: "the winter festival" on two lines
        // joins up as "the winterfestival". Both sides therefore go through withoutBreaks before
        // they are compared. A text that was cut still differs, by its missing end and its
        // ellipsis.
        return withoutBreaks(shown) == withoutBreaks(text);
    }

    TestWindow w;
    // One pixel is enough, as nothing is drawn here, only measured. It must stay declared before
    // `g`: members are built in this order and destroyed in reverse, so the bitmap outlives the
    // Graphics that uses it.
    platform::Bitmap scratch{1, 1};
    platform::Graphics g;
};

TEST_P(TranslatedTexts, EveryButtonsLabelFitsItsBox)
{
    // A widget that changes its label is listed once for each text it can show, so the longest one
    // is tried in every language.
    const struct {
        WidgetId widget;
        std::wstring english;
    } labels[] = {
        {WidgetId::Repair, LauncherWindow::repairItemLabel},
        {WidgetId::Repair, LauncherWindow::repairingLabel},
        {WidgetId::About, L"About"},
        {WidgetId::PauseResume, LauncherWindow::pauseItemLabel},
        {WidgetId::PauseResume, LauncherWindow::resumeItemLabel},
        {WidgetId::SpeedLimit, fillIn(translateInto(GetParam(), std::wstring_view(L"Speed limit: %s")),
                                      {translateInto(GetParam(), std::wstring_view(L"none"))})},
        {WidgetId::SpeedLimit, fillIn(translateInto(GetParam(), std::wstring_view(L"Speed limit: %s")),
                                      {fillIn(translateInto(GetParam(), std::wstring_view(L"%s MB/s")), {L"12.5"})})},
        {WidgetId::Continue, L"Continue"},
        {WidgetId::ContinueAnyway, L"Continue anyways"},
        {WidgetId::TryAgain, L"Try again"},
        {WidgetId::TryAgainElevated, L"Try again (launch in administrator mode)"},
        {WidgetId::CopyList, LauncherWindow::copyListLabel},
        {WidgetId::CopyList, LauncherWindow::listCopiedLabel},
        {WidgetId::Stop, L"Stop"},
        {WidgetId::KeepUpdating, L"Keep updating"},
        {WidgetId::RepairStep, L"Repair installation"},
        {WidgetId::RunAgainStep, L"Check your connection and try again"},
    };
    for (const auto& l : labels) {
        // The speed limit's entries arrive already translated and filled in; the other entries are
        // still English here.
        const std::wstring text = tr(l.english);
        const ImageButton::ShownLabel shown = w->widget(l.widget).fitLabel(text, g, w->canvas());
        // An unchanged text proves that nothing was cut; the font's size then shows how far it had
        // to shrink to fit.
        EXPECT_EQ(shown.text, text);
        // The 0.01 pixel allows for rounding when the base size is multiplied by the scale.
        EXPECT_GE(shown.font.pixels(), w->canvas().baseFont.pixels() * smallestTextScale - 0.01f);
    }
}

// What the status row says during a run and at its end, the longest of each
// kind composed as the run composes it; the box as small as it gets, with a
// next step below.
TEST_P(TranslatedTexts, EveryStatusTextFitsTheStatusBox)
{
    // Ends in a line feed, so the reason appended to it starts a line of its own and the text
    // needs at least two.
    const std::wstring notUpdated = tr(L"The game was not updated and might not work properly:\n");
    const std::wstring space =
        fillIn(translateInto(GetParam(), std::wstring_view(L"It needs %s, %s are free: each file's download and its "
                                                           L"new version need room beside the old one, %s files at "
                                                           L"once.")),
               {L"1234.5 " + tr(L"MB"), L"999.9 " + tr(L"MB"), L"16"});
    const std::wstring texts[] = {
        tr(L"Initializing..."),
        tr(L"Determining installed version..."),
        tr(L"Checking for updates..."),
        tr(L"Downloading latest patch info...") + L"  \u2022\u00B7\u00B7 125 s",
        tr(L"Latest version already installed!"),
        tr(L"All files have been checked and are up to date!"),
        tr(L"All files have been successfully updated!"),
        tr(L"Update stopped."),
        tr(L"The launcher has been replaced; start it to go on."),
        tr(L"Could not connect to update server!") +
            fillIn(translateInto(GetParam(), std::wstring_view(L"\nThe update information is out of date (it "
                                                               L"expired %s %s UTC), or this computer's clock is "
                                                               L"wrong.")),
                   {L"2027-01-11", L"00:00"}),
        notUpdated + tr(L"Loading patch info failed!"),
        notUpdated + tr(L"Loading patch info certificate failed!"),
        notUpdated + tr(L"Patch info certificate verification failed!"),
        notUpdated + tr(L"Corrupted patch info file!"),
        notUpdated + tr(L"Some local files could not be checked!"),
        notUpdated + tr(L"No local files to update, but some could not be checked!"),
        notUpdated + tr(L"Some files had local issues. They might be in use or you don't have access to them."),
        notUpdated + tr(L"Some files had download issues."),
        notUpdated + tr(L"The game's files could not be written to the disk."),
        notUpdated + tr(L"Not enough disk space to update the game.") + L" " + space,
        notUpdated + fillIn(translateInto(GetParam(), std::wstring_view(L"The text encoding %s in which the update "
                                                                         L"server names its files is not available "
                                                                         L"on this computer.")),
                            {L"WINDOWS-1252"}),
    };
    // Set before the loop, so that every text below is fitted with the next step's button in
    // place.
    w->showRunEnded(NextStep::Repair);
    for (const std::wstring& text : texts) {
        w->showStatus(text);
        w->paint();
        // Read back after the paint, so this checks what the window itself made of the text. Line
        // breaks may differ, but a missing word or an added ellipsis fails.
        EXPECT_EQ(withoutBreaks(w->shownStatus()), withoutBreaks(text)) << platform::toUtf8(w->shownStatus());
    }
}

TEST_P(TranslatedTexts, BothProgressRowsShowTheirWholeLabel)
{
    const platform::Font& font = w->canvas().baseFont;
    w->showProgress(ProgressRows::Both, L"");
    // These patterns have two fields, one or none, yet all are filled from the same two values
    // below.
    const std::wstring left[] = {tr(L"%s min %s s remaining"), tr(L"%s minutes remaining"),
                                 tr(L"less than a minute remaining"), tr(L"estimating\u2026"), tr(L"paused")};
    for (const std::wstring& time : left) {
        // The time is filled in first and then becomes the last field. In English the first one
        // reads "1234 of 5678 files done (12345 of 67890 MB, 59 min 59 s remaining)".
        const std::wstring label =
            fillIn(translateInto(GetParam(), std::wstring_view(L"%s of %s files done (%s of %s MB, %s)")),
                   {L"1234", L"5678", L"12345", L"67890", fillIn(time, {L"59", L"59"})});
        SCOPED_TRACE(platform::toUtf8(label));
        w->setTotalBar(label, 1, 2);
        // The percentage takes its width from the label's room, so the widest one, 100%, is used
        // although the bar stands at 1 of 2. The font is chosen for that same percentage before
        // the label is fitted.
        EXPECT_EQ(w->totalBar().shownLabel(g, w->totalBar().labelFont(g, font, L"100%"), L"100%"), label);
    }
    // The file's path may lose its middle; what is said around it may not.
    const std::wstring path = L"data\\a.pak";
    const std::wstring suffixes[] = {
        fillIn(translateInto(GetParam(), std::wstring_view(L" (%s MB/s, limit %s)")),
               {L"12.48", fillIn(translateInto(GetParam(), std::wstring_view(L"%s MB/s")), {L"12.5"})}),
        fillIn(translateInto(GetParam(), std::wstring_view(L" (Retrying in %s s\u2026)")), {L"30"}),
        fillIn(translateInto(GetParam(), std::wstring_view(L" (%s)")), {tr(L"Paused")}),
    };
    for (const wchar_t* action : {L"Checking: %s", L"Updating: %s"}) {
        for (const std::wstring& suffix : suffixes) {
            const std::wstring pattern = tr(action);
            // The field is looked up in the translated pattern, since a language may put the path
            // elsewhere. Every translation must keep its "%s", or the pieces cut out below would
            // be wrong.
            const std::size_t field = pattern.find(L"%s");
            // The 2 skips the "%s" itself. "Updating: %s" has its field at 10, so the path covers
            // characters 10 to 19 of the label.
            const std::wstring label = pattern.substr(0, field) + path + pattern.substr(field + 2) + suffix;
            SCOPED_TRACE(platform::toUtf8(label));
            // The path's start and length tell the bar which part of the label it may shorten.
            w->setFileBar({label, field, path.size()}, 1, 2);
            const std::wstring shown = w->fileBar().shownLabel(g, w->fileBar().labelFont(g, font, L"100%"), L"100%");
            // Only the text before and after the path is compared, so a path shortened in its
            // middle still passes.
            EXPECT_TRUE(shown.starts_with(pattern.substr(0, field)));
            EXPECT_TRUE(shown.ends_with(pattern.substr(field + 2) + suffix));
        }
    }
}

TEST_P(TranslatedTexts, TheCaptionRowAndTheCloseQuestionShowTheirWholeText)
{
    const Layout& l = w->layout();
    const platform::Font& font = w->canvas().baseFont;
    // The caption row, beside the Play button.
    const auto k = static_cast<float>(w->widget(WidgetId::Play).x() - 2 * l.margin);
    // The inset is cut to whole pixels before it is taken off both sides: for a k of 640, 12.8
    // becomes 12 and 616 remain, less a third of the font's size.
    const float captionRoom = k - 2 * static_cast<float>(static_cast<std::int32_t>(0.02 * k)) - font.pixels() / 3.0f;
    const std::wstring caption =
        fillIn(translateInto(GetParam(), std::wstring_view(L"Updating your launcher to v%s")), {L"10.25"});
    // The caption is measured as a single line at the full base size, so here a translation gets
    // no help from a smaller font.
    EXPECT_LE(width(caption, font), captionRoom) << platform::toUtf8(caption);
    // The close question, over the veiled window.
    const auto e = static_cast<float>(l.iconSize);
    const std::wstring question = tr(LauncherWindow::closeQuestionText);
    // The question may wrap, but only onto the lines that fit the height left. With an e of 30, a
    // height of 480 leaves 390.
    EXPECT_TRUE(fitsLines(question, font, static_cast<float>(l.width) - 2 * e - font.pixels() / 3.0f,
                          static_cast<float>(l.height) - 3 * e))
        << platform::toUtf8(question);
}

// The language itself is the test's suffix. GoogleTest accepts only letters, digits and
// underscores there and wants each name unique, so a language called "pt-BR" would need converting
// first.
INSTANTIATE_TEST_SUITE_P(Languages, TranslatedTexts, testing::ValuesIn(languages()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
} // namespace orvendal
