// Image buttons and progress bars on their own, invalidating into a plain
// region instead of a window.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/gui/invalidator.h"
#include "window/image_button.h"
#include "window/progress_bar.h"

namespace orvendal {
namespace {

ImageButton buttonAt(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, std::int32_t margin = 0)
{
    ImageButton button;
    button.place({{x, y, x + width, y + height}, margin, {}});
    return button;
}

// The rule: a point fewer than `hitMarginLeft` pixels from the left edge x,
// on either side, is taken as at x. So a margin M reaches M - 1 pixels left
// of the button and, wider than the button, M - 1 pixels right of x too.
TEST(ImageButtonHitTest, MarginReachesOneLessThanItselfOnBothSidesOfTheLeftEdge)
{
    struct Case {
        std::int32_t margin, px, py;
        bool inside;
    };
    // Button (907, 495, 30, 30), as the About screen's Continue arrow.
    const Case cases[] = {
        {0, 907, 495, true},        {0, 936, 524, true},          // both corners inside
        {0, 906, 500, false},       {0, 937, 500, false},         // one pixel beyond either side
        {0, 920, 494, false},       {0, 920, 525, false},         // above and below
        {96, 907 - 95, 500, true},  {96, 907 - 96, 500, false},   // the margin: 95 in, 96 out
        {96, 907 - 95, 494, false}, {96, 907 - 95, 525, false},   // only within the button's rows
        {96, 937, 500, true},       {96, 959, 500, true},         // right of the picture, to the window's edge
        {96, 907 + 95, 500, true},  {96, 907 + 96, 500, false},   // the margin to the right: 95 in, 96 out
        {96, 907 + 95, 525, false},
        {172, 907 - 171, 510, true}, {172, 907 - 172, 510, false},
        {172, 907 + 171, 510, true}, {172, 907 + 172, 510, false},
    };
    for (const Case& c : cases) {
        ImageButton button = buttonAt(907, 495, 30, 30, c.margin);
        EXPECT_EQ(button.contains(c.px, c.py), c.inside) << "margin " << c.margin << " at " << c.px << "," << c.py;
    }
}

// Pointer steps applied in order to a button at (100, 100, 50, 20).
struct Step {
    enum Kind { Move, Down, Up } kind;
    std::int32_t x, y;
};

struct Flags {
    bool hovered, pressed, clicked;
    friend bool operator==(const Flags&, const Flags&) = default;
};

Flags run(ImageButton& button, platform::InvalidRegion& region, const std::vector<Step>& steps)
{
    for (const Step& s : steps) {
        switch (s.kind) {
        case Step::Move:
            button.onMouseMove(region, s.x, s.y);
            break;
        case Step::Down:
            button.onMouseDown(region, s.x, s.y);
            break;
        case Step::Up:
            button.onMouseUp(region, s.x, s.y);
            break;
        }
    }
    return {button.hovered(), button.pressed(), button.clickPending()};
}

TEST(ImageButtonStates, PressMoveReleaseSequences)
{
    const Step in{Step::Move, 110, 110};
    const Step out{Step::Move, 10, 10};
    const Step left{Step::Move, -1, -1}; // the tick's "pointer left the window"
    const Step downIn{Step::Down, 110, 110};
    const Step downOut{Step::Down, 10, 10};
    const Step upIn{Step::Up, 120, 105};
    const Step upOut{Step::Up, 10, 10};
    struct Case {
        const char* name;
        std::vector<Step> steps;
        Flags expected;
    };
    const Case cases[] = {
        {"hover", {in}, {true, false, false}},
        {"hover then leave", {in, out}, {false, false, false}},
        {"press inside", {in, downIn}, {true, true, false}},
        {"click", {in, downIn, upIn}, {true, false, true}},
        {"press, move off and back, release", {in, downIn, out, in, upIn}, {true, false, true}},
        {"press, move off, release outside", {in, downIn, out, upOut}, {false, false, false}},
        {"press elsewhere, move on, release", {downOut, in, upIn}, {true, false, true}},
        {"release without any press", {upIn}, {true, false, true}},
        {"pointer leaves the window while pressed", {in, downIn, left}, {false, false, false}},
        {"press without a move first", {downIn}, {false, true, false}},
    };
    for (const Case& c : cases) {
        ImageButton button = buttonAt(100, 100, 50, 20);
        platform::InvalidRegion region;
        EXPECT_EQ(run(button, region, c.steps), c.expected) << c.name;
    }
}

TEST(ImageButtonStates, MovesThatChangeNothingInvalidateNothing)
{
    ImageButton button = buttonAt(100, 100, 50, 20);
    platform::InvalidRegion region;
    button.onMouseMove(region, 10, 10);
    EXPECT_TRUE(region.empty());
    button.onMouseMove(region, 110, 110);
    ASSERT_EQ(region.rects().size(), 1u);
    EXPECT_EQ(region.rects()[0], (platform::Rect{100, 100, 150, 120}));
    region.take();
    button.onMouseMove(region, 111, 111); // still hovered
    EXPECT_TRUE(region.empty());
}

TEST(ImageButtonStates, DisabledButtonIgnoresEverythingAndKeepsItsFlags)
{
    ImageButton button = buttonAt(100, 100, 50, 20);
    platform::InvalidRegion region;
    button.onMouseMove(region, 110, 110);
    button.setDisabled(true, region);
    region.take();
    button.onMouseDown(region, 110, 110);
    button.onMouseUp(region, 110, 110);
    button.onMouseMove(region, 10, 10);
    EXPECT_FALSE(button.clickPending());
    EXPECT_FALSE(button.pressed());
    EXPECT_TRUE(button.hovered()); // frozen, not cleared
    EXPECT_TRUE(region.empty());

    // Enabling resumes from the kept flags.
    button.setDisabled(false, region);
    button.onMouseDown(region, 110, 110);
    button.onMouseUp(region, 110, 110);
    EXPECT_TRUE(button.clickPending());
}

// A setter repaints its widget only when what it shows changes.
TEST(WidgetSetters, InvalidateTheirOwnAreaOnlyOnAChange)
{
    platform::InvalidRegion region;
    ImageButton button;
    button.place({{100, 100, 150, 120}, 0, {160, 100, 100, 20}});
    const platform::Rect picture{100, 100, 150, 120};
    const platform::Rect withLabel{99, 99, 261, 121}; // picture and label box, a pixel wider

    struct Step {
        const char* what;
        std::function<void()> change;
        std::vector<platform::Rect> invalidated;
    };
    ProgressBar bar;
    bar.place({14, 400, 708, 456});
    const platform::Rect markerArea{0, 400, 722, 456}; // a quarter of its height beyond either end
    const Step steps[] = {
        {"disable", [&] { button.setDisabled(true, region); }, {picture}},
        {"disable again", [&] { button.setDisabled(true, region); }, {}},
        {"enable", [&] { button.setDisabled(false, region); }, {picture}},
        {"label", [&] { button.setLabel(L"Repair", region); }, {withLabel}},
        {"the same label", [&] { button.setLabel(L"Repair", region); }, {}},
        {"show the bar", [&] { bar.setVisible(true, region); }, {markerArea}},
        {"progress", [&] { bar.setProgress(5, 10, region); }, {markerArea}},
        {"the same progress", [&] { bar.setProgress(5, 10, region); }, {}},
        {"label of the bar", [&] { bar.setLabel({L"File 1 of 2"}, region); }, {markerArea}},
        {"the same label of the bar", [&] { bar.setLabel({L"File 1 of 2"}, region); }, {}},
        {"the lower row", [&] { bar.setRect({14, 470, 708, 526}, region); }, {markerArea, {0, 470, 722, 526}}},
        {"the lower row again", [&] { bar.setRect({14, 470, 708, 526}, region); }, {}},
    };
    for (const Step& s : steps) {
        region.take();
        s.change();
        EXPECT_EQ(region.rects(), s.invalidated) << s.what;
    }
}

TEST(ImageButtonStates, TakingAClickClearsItAndTheHover)
{
    ImageButton button = buttonAt(100, 100, 50, 20);
    platform::InvalidRegion region;
    EXPECT_FALSE(button.takeClick());
    button.onMouseUp(region, 110, 110);
    region.take();
    EXPECT_TRUE(button.takeClick());
    EXPECT_FALSE(button.clickPending());
    EXPECT_FALSE(button.hovered());
    EXPECT_FALSE(button.takeClick());
    // The pointer still over it hovers it again with its next move.
    button.onMouseMove(region, 111, 110);
    EXPECT_TRUE(button.hovered());
    EXPECT_EQ(region.rects().size(), 1u);
}

TEST(ProgressBarArithmetic, PercentageAndMarker)
{
    // The upper bar of the 540-pixel window: (14, 400, 708, 456), so w 694,
    // h 56, span int(694 - 5.6) = 688, marker offset h / 2.35 = 23.83.
    struct Case {
        std::int64_t value, maximum;
        std::int32_t percent, markerX;
    };
    const Case cases[] = {
        {0, 100, 0, -9},                 // int(14 - 23.83), toward zero
        {50, 200, 25, 162},              // head int(688 * 0.25) = 172: int(186 - 23.83)
        {100, 200, 50, 334},
        {200, 200, 100, 674},            // stops at 0.995: head int(688 * 0.995) = 684
        {400, 200, 100, 674},            // beyond the maximum: a full bar, never more
        {-5, 200, 0, -9},                // below zero: an empty one
        {5, 0, 0, -9},                   // no maximum: 0 % at the start
        {1, 3, 33, 219},
        {2147483647, 2147483647, 100, 674},
        {5368709120, 10737418240, 50, 334}, // 5 of 10 GiB
        {10737418240, 4294967296, 100, 674},
    };
    for (const Case& c : cases) {
        ProgressBar bar;
        bar.place({14, 400, 708, 456});
        platform::InvalidRegion region;
        bar.setProgress(c.value, c.maximum, region);
        EXPECT_EQ(bar.percent(), c.percent) << c.value << " of " << c.maximum;
        EXPECT_EQ(bar.markerX(), c.markerX) << c.value << " of " << c.maximum;
    }
}

TEST(ProgressBarDefaults, StartsHiddenAtZeroOfHundred)
{
    ProgressBar bar;
    EXPECT_FALSE(bar.visible());
    EXPECT_EQ(bar.value(), 0);
    EXPECT_EQ(bar.maximum(), 100);
    EXPECT_EQ(bar.label(), L"Loading...");
}

} // namespace
} // namespace orvendal
