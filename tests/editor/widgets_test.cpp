// The editor's own widgets on a toolkit context without a window: the colour
// conversions, the angle drag (shown in degrees, typed values unclamped, drags
// clamped), the group panels, the icon header and AlignNextItem.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "editor/ui/widgets/color_picker.h"
#include "editor/ui/widgets/widgets.h"
#include "support/headless_toolkit.h"

namespace {

constexpr float kPi = 3.14159265f;
// The index under which the Enter key is known to the toolkit: SetUp puts it in the key map and
// TypeAt presses the same index, so the two must agree.
constexpr int kGlfwKeyEnter = 257;

// --- Colour conversions ------------------------------------------------------

TEST(ColorConversions, HslRoundTripsOverAGrid) {
    // The grid leaves out what cannot be converted back: a saturation of 0 has no hue, black and
    // white have neither hue nor saturation, and a hue of 1 is the same as 0.
    for (int hi = 0; hi < 12; ++hi) {
        for (int si = 1; si <= 4; ++si) {
            for (int li = 1; li <= 9; ++li) {
                const float h = hi / 12.0f, s = si / 4.0f, l = li / 10.0f;
                float r, g, b, h2, s2, l2;
                fyr_widgets::HslToRgb(h, s, l, &r, &g, &b);
                fyr_widgets::RgbToHsl(r, g, b, &h2, &s2, &l2);
                EXPECT_NEAR(h2, h, 1e-5f) << h << " " << s << " " << l;
                EXPECT_NEAR(s2, s, 1e-5f) << h << " " << s << " " << l;
                EXPECT_NEAR(l2, l, 1e-5f) << h << " " << s << " " << l;
            }
        }
    }
}

TEST(ColorConversions, KnownColours) {
    // Hue runs from 0 to 1 for the full circle, so green is at a third and blue at two thirds.
    struct Case { float h, s, l, r, g, b; };
    const Case cases[] = {
        {0.0f, 1.0f, 0.5f, 1.0f, 0.0f, 0.0f},        // red
        {1.0f / 3.0f, 1.0f, 0.5f, 0.0f, 1.0f, 0.0f},  // green
        {2.0f / 3.0f, 1.0f, 0.25f, 0.0f, 0.0f, 0.5f},  // dark blue
        {0.5f, 0.0f, 0.3f, 0.3f, 0.3f, 0.3f},          // grey: no saturation
    };
    for (const Case &c : cases) {
        float r, g, b;
        fyr_widgets::HslToRgb(c.h, c.s, c.l, &r, &g, &b);
        EXPECT_NEAR(r, c.r, 1e-5f);
        EXPECT_NEAR(g, c.g, 1e-5f);
        EXPECT_NEAR(b, c.b, 1e-5f);
    }
}

TEST(ColorConversions, OklabOfWhiteBlackAndGrey) {
    float l, a, b;
    fyr_widgets::SrgbToOklab(1.0f, 1.0f, 1.0f, &l, &a, &b);
    EXPECT_NEAR(l, 1.0f, 1e-4f);
    EXPECT_NEAR(a, 0.0f, 1e-4f);
    EXPECT_NEAR(b, 0.0f, 1e-4f);
    fyr_widgets::SrgbToOklab(0.0f, 0.0f, 0.0f, &l, &a, &b);
    EXPECT_NEAR(l, 0.0f, 1e-6f);
    // sRGB back and forth.
    float r, g, bl;
    fyr_widgets::SrgbToOklab(0.8f, 0.3f, 0.1f, &l, &a, &b);
    fyr_widgets::OklabToSrgb(l, a, b, &r, &g, &bl);
    EXPECT_NEAR(r, 0.8f, 1e-4f);
    EXPECT_NEAR(g, 0.3f, 1e-4f);
    EXPECT_NEAR(bl, 0.1f, 1e-4f);
    // Encoded channels never leave 0-1.
    fyr_widgets::OklabToSrgb(0.5f, 0.4f, -0.4f, &r, &g, &bl);
    for (float channel : {r, g, bl}) {
        EXPECT_GE(channel, 0.0f);
        EXPECT_LE(channel, 1.0f);
    }
}

TEST(ColorConversions, GamutChromaLimit) {
    // Black and white have no colour inside the gamut's open interior.
    EXPECT_EQ(fyr_widgets::MaxGamutChroma(0.0f, 0.0f), 0.0f);
    EXPECT_EQ(fyr_widgets::MaxGamutChroma(1.0f, 0.0f), 0.0f);
    // A mid lightness has some, and the largest one stays inside the gamut.
    const float chroma = fyr_widgets::MaxGamutChroma(0.6f, 0.5f);
    EXPECT_GT(chroma, 0.05f);
    float r, g, b;
    // Chroma and hue are polar coordinates of Oklab's a and b, with the hue of 0.5 in radians.
    fyr_widgets::OklabToSrgb(0.6f, chroma * std::cos(0.5f), chroma * std::sin(0.5f), &r, &g, &b);
    for (float channel : {r, g, b}) {
        // The limits are a little inside 0 to 1. This margin is why black and white, which sit on
        // the gamut's very corners, are given a chroma of 0 above.
        EXPECT_GE(channel, 0.001f);
        EXPECT_LE(channel, 0.999f);
    }
    EXPECT_STREQ(fyr_widgets::ColorInterpolationModeName(1), "OKLCH");
    // A mode without a name gives null, not an empty string.
    EXPECT_EQ(fyr_widgets::ColorInterpolationModeName(4), nullptr);
}

// --- Widgets on a toolkit context ---------------------------------------------

class WidgetsTest : public ::testing::Test {
protected:
    // Each test gets a context of its own, so no active item, open header or mouse state carries
    // over from one test to the next. The key map belongs to the context's IO and can only be set
    // after the context is created.
    void SetUp() override {
        context = fyr_editor_test::CreateHeadlessToolkit();
        ImGui::GetIO().KeyMap[ImGuiKey_Enter] = kGlfwKeyEnter;
    }
    void TearDown() override { ImGui::DestroyContext(context); }

    // One frame of `draw` in the host window; keeps the last item's rectangle.
    void Frame() {
        // The rectangle is that of the last item submitted, so it must be read before the host
        // window ends, and a test's draw has to submit the widget it wants to click last.
        fyr_editor_test::BeginHostFrame();
        if (draw) draw();
        last_min = ImGui::GetItemRectMin();
        last_max = ImGui::GetItemRectMax();
        fyr_editor_test::EndHostFrame();
    }
    // Valid only after a Frame, and only for the layout that frame drew; LoggedFrame does not
    // refresh the rectangle.
    ImVec2 Centre() const { return ImVec2((last_min.x + last_max.x) * 0.5f, (last_min.y + last_max.y) * 0.5f); }
    // The text drawn in one frame.
    std::string LoggedFrame() {
        // The toolkit collects the text of the items drawn while logging is on and hands it to the
        // clipboard function when logging finishes; the function here copies it into this string.
        // It is a real frame, so draw's side effects happen as in Frame.
        std::string text;
        ImGuiIO &io = ImGui::GetIO();
        io.ClipboardUserData = &text;
        io.SetClipboardTextFn = [](void *user, const char *logged) { *static_cast<std::string *>(user) = logged; };
        fyr_editor_test::BeginHostFrame();
        ImGui::LogToClipboard();
        if (draw) draw();
        ImGui::LogFinish();
        fyr_editor_test::EndHostFrame();
        // The user pointer refers to a local string, so it must not outlive this call.
        io.SetClipboardTextFn = nullptr;
        io.ClipboardUserData = nullptr;
        return text;
    }
    void Idle(int frames) {
        // Releases the button before the first frame, so this is also how the tests end a drag.
        ImGui::GetIO().MouseDown[0] = false;
        for (int i = 0; i < frames; ++i) Frame();
    }
    // Ctrl+click at `point` (text input), `text` typed, then Return; the
    // pointer moves away and a few frames pass.
    void TypeAt(ImVec2 point, const std::string &text) {
        ImGuiIO &io = ImGui::GetIO();
        // A frame with the pointer in place comes before the press, so that the item is already
        // hovered when the button goes down.
        io.MousePos = point;
        Frame();
        // Ctrl has to be down in the frame of the press, since that is what makes a drag field
        // turn into a text field. It is released again before the typing, because the text field
        // ignores characters while Ctrl is held.
        io.KeyCtrl = true;
        io.MouseDown[0] = true;
        Frame();
        io.MouseDown[0] = false;
        io.KeyCtrl = false;
        Frame();
        // Characters are queued and read by the next frame. The field's old text is selected when
        // it opens, so the typed text replaces it.
        for (char c : text) io.AddInputCharacter((unsigned)c);
        Frame();
        io.KeysDown[kGlfwKeyEnter] = true;
        Frame();
        // Enter is let go so that the next call produces a fresh key press.
        io.KeysDown[kGlfwKeyEnter] = false;
        io.MousePos = ImVec2(-1.0f, -1.0f);
        Idle(30);
    }

    ImGuiContext *context = nullptr;
    // The lambdas capture locals of the test by reference, often locals of one loop pass, so draw
    // must be set anew before a frame is run in another scope.
    std::function<void()> draw;
    ImVec2 last_min, last_max;
};

TEST_F(WidgetsTest, DragAngleShowsDegreesAndKeepsTypedValuesToItsRange) {
    // The angle is stored in radians, while the range passed to the widget is in degrees.
    float angle = kPi;
    bool changed = false;
    draw = [&] {
        ImGui::SetNextItemWidth(150.0f);
        changed = fyr_widgets::DragAngle("Angle##a", &angle, 0.0f, 1.0f, -360.0f, 360.0f, nullptr,
                                         fyr_widgets::kAngleDialPointer, 0.0f, nullptr);
    };
    Frame();
    EXPECT_NE(LoggedFrame().find("180 deg"), std::string::npos);
    // Showing the value in degrees must not write a converted value back.
    EXPECT_NEAR(angle, kPi, 1e-5f);

    // Ctrl+click switches to text input; what is typed keeps to -360 to 360
    // degrees as a drag does, and a result that is not a number (0 times an
    // infinite number) leaves the angle as it was.
    struct Case {
        // The text may begin with an operator that is applied to the current value: "*1e39"
        // multiplies by a number too large for a float, which is infinity. With a start of 0 that
        // gives a NaN. "-1e39" is minus infinity, which can still be compared with the range and
        // so ends at -360 degrees.
        float start;
        const char *typed;
        float kept;
    } cases[] = {{kPi, "720", 2.0f * kPi}, {kPi, "-1e39", -2.0f * kPi}, {0.0f, "*1e39", 0.0f},
                 {kPi, "90", 0.5f * kPi}};
    for (const Case &c : cases) {
        angle = c.start;
        // Lets the widget take up the new start value before the text field opens on it.
        Frame();
        TypeAt(Centre(), c.typed);
        EXPECT_NEAR(angle, c.kept, 1e-4f) << "typed " << c.typed;
    }
}

// Without a range nothing is clamped, and a typed value that is not finite
// leaves the value as it was.
TEST_F(WidgetsTest, ClampedDragsKeepTypedValuesToTheirRange) {
    float values[3] = {1.0f, 2.0f, 3.0f};
    float single = 5.0f;
    unsigned int count = 7;
    // Picks the one widget drawn in a frame, which is then also the last item, the one whose
    // rectangle is clicked.
    int widget = 0;
    draw = [&] {
        ImGui::SetNextItemWidth(150.0f);
        // A minimum and maximum that are both 0 mean no range.
        if (widget == 0) fyr_widgets::DragFloatNClamped("##free", values, 3, 0.01f, 0.0f, 0.0f, "%.2f");
        if (widget == 1) fyr_widgets::DragFloatClamped("##ranged", &single, 0.01f, 1.0f, 10.0f, "%.2f");
        if (widget == 2) fyr_widgets::DragUIntClamped("##count", &count, 1.0f, 2, 9);
        if (widget == 3) fyr_widgets::DragUIntClamped("##any", &count, 1.0f, 0, 0);
    };
    const auto type = [&](const char *text) {
        // Draws the chosen widget once, since the rectangle may still be that of the widget before
        // it.
        Frame();
        // Clicks near the left edge, not at the centre: the rectangle of the three-part widget
        // covers all its fields, and the first one is meant.
        TypeAt(ImVec2(last_min.x + 10.0f, Centre().y), text);
    };
    widget = 0;
    type("-2000");
    EXPECT_FLOAT_EQ(values[0], -2000.0f) << "no range: stored as typed";
    type("1e39");
    EXPECT_FLOAT_EQ(values[0], -2000.0f) << "not finite: refused";
    // Typing into the first field leaves its neighbour alone.
    EXPECT_FLOAT_EQ(values[1], 2.0f);
    widget = 1;
    type("99");
    EXPECT_FLOAT_EQ(single, 10.0f);
    type("0.5");
    EXPECT_FLOAT_EQ(single, 1.0f);
    // Starts outside the range of 1 to 10 on purpose: 0 times infinity is refused, and the 0 that
    // is kept is then raised to 1.
    single = 0.0f;
    type("*1e39");
    EXPECT_FLOAT_EQ(single, 1.0f) << "not a number: the value before, brought into the range";
    single = 4.0f;
    type("nan");
    EXPECT_FLOAT_EQ(single, 4.0f) << "not a number: the value before";
    widget = 2;
    type("-1");
    EXPECT_EQ(count, 2u) << "a negative count is below the minimum, not 4294967295";
    // This is 2 to the power of 32, which would wrap to 0 in 32 bits and end at the minimum of 2;
    // the maximum of 9 shows that the number is clamped before it is narrowed.
    type("4294967296");
    EXPECT_EQ(count, 9u);
    widget = 3;
    // Without a range the limits are those of the type itself, so too small a number becomes 0 and
    // too large a one 4294967295, neither wrapping round.
    type("-1");
    EXPECT_EQ(count, 0u);
    type("99999999999");
    EXPECT_EQ(count, 4294967295u);
}

TEST_F(WidgetsTest, DragAngleDragStopsAtItsMaximum) {
    float angle = 0.0f;
    bool changed_any = false;
    draw = [&] {
        ImGui::SetNextItemWidth(150.0f);
        // The widget reports a change only in the frames where the value changes, so the results
        // are gathered. The call stands before the "or": the other way round it would be skipped
        // after the first change and the widget would no longer be drawn.
        changed_any = fyr_widgets::DragAngle("##b", &angle, 0.0f, 1.0f, 0.0f, 90.0f, "%.0f",
                                             fyr_widgets::kAngleDialArc, 0.0f, nullptr) || changed_any;
    };
    Frame();
    ImGuiIO &io = ImGui::GetIO();
    const ImVec2 start = Centre();
    io.MousePos = start;
    Frame();
    io.MouseDown[0] = true;
    Frame();
    // Ten steps of 40 pixels pull the pointer 400 pixels to the right, far more than the 90
    // degrees need at a speed of 1.
    for (int i = 1; i <= 10; ++i) {
        io.MousePos = ImVec2(start.x + 40.0f * (float)i, start.y);
        Frame();
    }
    Idle(1);
    EXPECT_TRUE(changed_any);
    // The angle is in radians and is turned back into degrees for the comparison.
    EXPECT_NEAR(angle * 360.0f / 6.2831855f, 90.0f, 1e-3f);
}

// Dragging the triangle's cursor onto its white corner: HSL mode keeps the
// lightness at 0.9999, so every channel stays just below white, where the
// toolkit's HSV working space gives a value of 1 and a red of exactly 1.
TEST_F(WidgetsTest, TriangleDragToWhiteStaysBelowWhiteInHslMode) {
    struct Case {
        int mode;
        bool below_white;
    };
    for (const Case &c : {Case{fyr_widgets::kColorInterpolationHsl, true},
                          Case{fyr_widgets::kColorInterpolationLinearSrgb, false}}) {
        SCOPED_TRACE(c.mode);
        float colour[3] = {0.8f, 0.2f, 0.2f};  // hue 0: white lies down and to the left
        int mode = c.mode;
        ImVec2 origin;
        bool changed = false;
        draw = [&] {
            ImGui::SetNextItemWidth(200.0f);
            // Taken before the picker draws, as its parts are placed from this corner and the
            // cursor has moved on afterwards.
            origin = ImGui::GetCursorScreenPos();
            changed = fyr_widgets::ColorPicker3Interp("##p", colour, ImGuiColorEditFlags_PickerHueWheel, &mode) || changed;
        };
        Frame();
        // Repeats the toolkit's own layout: the hue bar is as wide as a frame is high, and the
        // square takes what is left of the 200 pixels after the bar and the inner spacing. The
        // wheel is centred over the square and the bar together.
        const float bar = ImGui::GetFrameHeight();
        const float side = 200.0f - (bar + ImGui::GetStyle().ItemInnerSpacing.x);
        const ImVec2 centre(origin.x + (side + bar) * 0.5f, origin.y + side * 0.5f);
        ImGuiIO &io = ImGui::GetIO();
        // The press is at the wheel's centre, which is inside the triangle; starting on the ring
        // would drag the hue instead.
        io.MousePos = centre;
        Frame();
        io.MouseDown[0] = true;
        Frame();
        for (int i = 1; i <= 4; ++i) {
            // Each step goes 80 pixels at 120 degrees from the hue's corner (69.28 is 40 times the
            // square root of 3), straight at the white corner. The last one is 320 pixels out,
            // well beyond the wheel, so the cursor is held at that corner.
            io.MousePos = ImVec2(centre.x - 40.0f * (float)i, centre.y + 69.28f * (float)i);
            Frame();
        }
        Idle(2);
        EXPECT_TRUE(changed);
        // Both modes get close to white; only whether red is exactly 1 tells them apart.
        for (float channel : colour) EXPECT_GT(channel, 0.999f);
        EXPECT_EQ(colour[0] < 1.0f, c.below_white) << colour[0];
        EXPECT_EQ(mode, c.mode);
    }
}

// In HSL mode the picker's numeric row shows hue, saturation and lightness
// where the other modes show hue, saturation and value.
TEST_F(WidgetsTest, HslModeInputsShowHueSaturationAndLightness) {
    struct Case {
        float rgb[3];
        std::vector<const char *> hsl;  // fields of the row in HSL mode
        std::vector<const char *> hsv;  // in the other modes
    };
    // The fields are fractions times 255, rounded. For (0.8, 0.2, 0.2) the lightness is (0.8 +
    // 0.2) / 2 = 0.5, shown as 128, and the HSL saturation 0.6, shown as 153. The HSV saturation
    // is 0.6 / 0.8 = 0.75, shown as 191, with a value of 0.8, shown as 204.
    const Case cases[] = {
        {{0.8f, 0.2f, 0.2f}, {"S:153", "L:128"}, {"S:191", "V:204"}},
        {{0.2f, 0.4f, 0.6f}, {"H:149", "S:128", "L:102"}, {"H:149", "S:170", "V:153"}},
        {{1.0f, 1.0f, 1.0f}, {"L:255"}, {"V:255"}},
        {{0.5f, 0.5f, 0.5f}, {"L:128"}, {"V:128"}},
    };
    for (const Case &c : cases) {
        for (int mode : {fyr_widgets::kColorInterpolationHsl, fyr_widgets::kColorInterpolationLinearSrgb}) {
            // Both picker shapes are tried, as the numeric row must not depend on which one is
            // drawn above it.
            for (ImGuiColorEditFlags picker : {ImGuiColorEditFlags_PickerHueWheel, ImGuiColorEditFlags_PickerHueBar}) {
                SCOPED_TRACE(std::string(c.hsl.back()) + " mode " + std::to_string(mode) + " picker " +
                             std::to_string(picker));
                float colour[3] = {c.rgb[0], c.rgb[1], c.rgb[2]};
                int shown = mode;
                draw = [&] {
                    ImGui::SetNextItemWidth(240.0f);
                    fyr_widgets::ColorPicker3Interp("##p", colour, picker, &shown);
                };
                const std::string text = LoggedFrame();
                const bool hsl = mode == fyr_widgets::kColorInterpolationHsl;
                for (const char *field : hsl ? c.hsl : c.hsv)
                    EXPECT_NE(text.find(field), std::string::npos) << field << "\n" << text;
                // The other mode's label must be gone too, so that a row showing both would fail.
                EXPECT_EQ(text.find(hsl ? "V:" : "L:"), std::string::npos) << text;
                // Drawing without any input must not push the colour through a conversion and
                // back.
                EXPECT_EQ(colour[0], c.rgb[0]);
            }
        }
    }
}

// In HSL mode the square's cursor sits at the colour's saturation (across)
// and lightness (upwards): a press on that point keeps the colour, and a
// press elsewhere gives the HSL colour of the point.
TEST_F(WidgetsTest, HslSquareIsSaturationAcrossAndLightnessUp) {
    struct Case {
        float s, l;       // where the colour's cursor is
        float to_s, to_l;  // where the press goes
    };
    // The first two cases press where the cursor already is; the last two move it.
    const Case cases[] = {
        {0.6f, 0.5f, 0.6f, 0.5f},
        {0.25f, 0.7f, 0.25f, 0.7f},
        {0.25f, 0.7f, 0.8f, 0.3f},
        {1.0f, 0.2f, 0.5f, 0.9f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.s) + " " + std::to_string(c.l) + " to " + std::to_string(c.to_s) + " " +
                     std::to_string(c.to_l));
        float colour[3];
        fyr_widgets::HslToRgb(0.6f, c.s, c.l, &colour[0], &colour[1], &colour[2]);
        int mode = fyr_widgets::kColorInterpolationHsl;
        ImVec2 origin;
        draw = [&] {
            ImGui::SetNextItemWidth(240.0f);
            origin = ImGui::GetCursorScreenPos();
            fyr_widgets::ColorPicker3Interp("##p", colour, ImGuiColorEditFlags_PickerHueBar, &mode);
        };
        Frame();
        // The square's side less one pixel, since the toolkit divides by that when it turns a
        // pointer position into a fraction.
        const float span = 240.0f - (ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x) - 1.0f;
        ImGuiIO &io = ImGui::GetIO();
        // Screen y grows downwards and lightness upwards, hence 1 - l: a press for a saturation of
        // 0.8 and a lightness of 0.3 lands 80% across and 70% down.
        io.MousePos = ImVec2(origin.x + c.to_s * span, origin.y + (1.0f - c.to_l) * span);
        Frame();
        io.MouseDown[0] = true;
        Frame();
        Idle(2);
        // Takes the pointer off the picker, as the next case draws one with the same label and
        // must not begin with it hovered.
        io.MousePos = ImVec2(-1.0f, -1.0f);
        float h, s, l;
        fyr_widgets::RgbToHsl(colour[0], colour[1], colour[2], &h, &s, &l);
        // The hue was 0.6 before the press and must survive it. The other two are compared more
        // loosely because the pointer sits on whole pixels: in a square of 200 pixels one pixel is
        // 0.005.
        EXPECT_NEAR(h, 0.6f, 2e-3f);
        EXPECT_NEAR(s, c.to_s, 1e-2f);
        EXPECT_NEAR(l, c.to_l, 1e-2f);
    }
}

TEST_F(WidgetsTest, SpinningDialAdvancesThePhaseByStepTimesAngle) {
    float angle = 2.0f, phase = 1.0f;
    draw = [&] {
        fyr_widgets::DragAngle("##spin", &angle, 0.5f, 1.0f, -1000.0f, 1000.0f, nullptr,
                               fyr_widgets::kAngleDialSpinningPointer, 0.0f, &phase);
    };
    Frame();
    // The phase moves once per drawn frame, from 1 to 1 + 0.5 * 2 = 2, so the test depends on
    // exactly one Frame before this line.
    EXPECT_NEAR(phase, 2.0f, 1e-6f);
    float still = 0.0f;
    draw = [&] {
        fyr_widgets::DragAngle("##spin", &angle, 0.0f, 1.0f, -1000.0f, 1000.0f, nullptr,
                               fyr_widgets::kAngleDialSpinningPointer, 0.0f, &still);
    };
    Frame();
    // With a step of 0 the dial stands still, whatever the angle is.
    EXPECT_EQ(still, 0.0f);
}

TEST_F(WidgetsTest, GroupPanelsNarrowTheirContentsAndRestoreTheWindow) {
    for (int titled = 0; titled < 2; ++titled) {
        ImRect region_before, region_after;
        float width_before = 0, width_after = 0, inner_width = 0, available = 0;
        draw = [&] {
            ImGuiWindow *window = ImGui::GetCurrentWindow();
            // The panel narrows the window's content region and width while it is open, so both
            // are noted before it begins and again after it ends. Left changed, they would
            // misplace whatever is drawn next in the window.
            region_before = window->ContentRegionRect;
            width_before = window->Size.x;
            available = ImGui::GetContentRegionAvail().x;
            // A width of -1 asks for all the free width.
            if (titled) fyr_widgets::BeginTitledGroupPanel(ImVec2(-1.0f, 0.0f), "Title %d", 1);
            else fyr_widgets::BeginGroupPanel(ImVec2(-1.0f, 0.0f));
            inner_width = ImGui::CalcItemWidth();
            ImGui::Button("inside");
            if (titled) fyr_widgets::EndTitledGroupPanel();
            else fyr_widgets::EndGroupPanel();
            region_after = window->ContentRegionRect;
            width_after = window->Size.x;
        };
        Frame();
        // The figures are overwritten in each frame, so those checked are from the second, when
        // the sizes of the first are known.
        Frame();
        EXPECT_EQ(region_after.Min.x, region_before.Min.x);
        EXPECT_EQ(region_after.Max.x, region_before.Max.x);
        EXPECT_EQ(width_after, width_before);
        // Items inside the panel lose one font size of width in total to its borders.
        EXPECT_FLOAT_EQ(inner_width, available - ImGui::GetFontSize());
        // The panel is as wide as the free width.
        EXPECT_NEAR(last_max.x - last_min.x, available, 1.0f);
    }
}

TEST_F(WidgetsTest, AlignNextItemMovesOnlyWhenThereIsRoom) {
    float start = 0, wide = 0, centred = 0, avail = 0;
    draw = [&] {
        start = ImGui::GetCursorPosX();
        avail = ImGui::GetContentRegionAvail().x;
        // The item is 50 pixels wider than the room, so aligning it to the right would put it 50
        // pixels left of the start; the cursor has to stay where it is.
        fyr_widgets::AlignNextItem(avail + 50.0f, 1.0f);
        wide = ImGui::GetCursorPosX();
        // Returns the cursor to the start of a line, so the second alignment begins from the same
        // x and has the same free width.
        ImGui::NewLine();
        fyr_widgets::AlignNextItem(100.0f, 0.5f);
        centred = ImGui::GetCursorPosX();
    };
    Frame();
    EXPECT_EQ(wide, start);
    // Half of the spare width goes before the item: with 500 pixels free, an item of 100 starts
    // 200 further on.
    EXPECT_FLOAT_EQ(centred, start + (avail - 100.0f) * 0.5f);
}

TEST_F(WidgetsTest, IconHeaderOpensOnClickAndShowsItsIcon) {
    bool open = false;
    draw = [&] { open = fyr_widgets::DrawCollapsingHeader("Section##s", 0, "*"); };
    Frame();
    EXPECT_FALSE(open);
    EXPECT_NE(LoggedFrame().find("Section"), std::string::npos);
    fyr_editor_test::ClickAt(Centre(), [&] { Frame(); });
    // One more frame after the click, so that open holds the state the click led to and the
    // rectangle is current for the second click.
    Frame();
    EXPECT_TRUE(open);
    fyr_editor_test::ClickAt(Centre(), [&] { Frame(); });
    Frame();
    EXPECT_FALSE(open);
}

TEST_F(WidgetsTest, UntouchedPickerOfGreyReportsNoChangeAndNoChroma) {
    float colour[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    int mode = fyr_widgets::kColorInterpolationOklch;
    // Starts as true, so that false can only come from the picker itself.
    bool changed = true;
    draw = [&] { changed = fyr_widgets::ColorPicker4Interp("##picker", colour, 0, &mode, nullptr); };
    Frame();
    EXPECT_FALSE(changed);
    const std::string text = LoggedFrame();
    // Converting a grey can leave a tiny chroma from rounding; at three decimals it has to read as
    // zero.
    EXPECT_NE(text.find("Chroma: 0.000"), std::string::npos) << text;
    EXPECT_NE(text.find("OKLCH"), std::string::npos);
}

}  // namespace
