// The colour gradient editor: the built-in presets, their colour adjustment,
// and the bar driven headless (a stop dragged past its neighbour) on a
// library of one effect, read back through the emitter's colour graphs.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <vector>

#include "editor/graph/color_gradient.h"
#include "support/headless_toolkit.h"
#include "support/recording_fixture.h"

namespace {

using fyr_editor::ColorGradient;

struct Stop {
    f32 position, r, g, b;
};

std::vector<Stop> Stops(const fyr_graph *r, const fyr_graph *g, const fyr_graph *b) {
    std::vector<Stop> stops;
    for (u32 i = 0; i < fyr__get_graph_node_count(r); ++i)
        stops.push_back({fyr__get_graph_node(r, i)->frame, fyr__get_graph_node_value(r, i),
                         fyr__get_graph_node_value(g, i), fyr__get_graph_node_value(b, i)});
    return stops;
}

// The swatch's frame: start frame, forwards, backwards, random, and single
// images; frame rate 10, so 250 ms is 2 frames on.
TEST(GradientSwatch, FrameTable) {
    constexpr u32 kAnimate = FYR_OPTION_IMAGE_ANIMATE, kReverse = FYR_OPTION_IMAGE_REVERSE_ANIMATION,
                  kRandom = FYR_OPTION_IMAGE_RANDOM_START_FRAME;
    struct Case {
        u32 frames;
        f32 start, time_ms;
        u32 flags, random, frame;
    };
    const Case cases[] = {
        {0, 3, 250, kAnimate, 0, 0},
        {1, 3, 250, kAnimate, 0, 0},
        {8, 3, 250, 0, 5, 3},
        {8, 3, 250, kAnimate, 5, 5},
        {8, 7, 250, kAnimate, 5, 1},          // wraps forwards
        {8, 1, 250, kAnimate | kReverse, 5, 7},  // wraps backwards
        {8, 3, 250, kRandom, 13, 5},
        {8, 3, 250, kReverse, 5, 3},          // reversing alone does not animate
        {8, 11, 0, 0, 0, 3},                  // the start frame taken modulo the count
    };
    for (const Case &c : cases)
        EXPECT_EQ(fyr_editor::GradientSwatchFrame(c.frames, c.start, 10, c.time_ms, c.flags, c.random), c.frame)
            << c.frames << " frames from " << c.start << " flags " << c.flags;
}

class ColorGradientTest : public fyr_editor_test::RecordingTest {
protected:
    void SetUp() override {
        RecordingTest::SetUp();
        context = fyr_editor_test::CreateHeadlessToolkit();
        editor->CreateGradientPresets();
        red = Colour(emitter, 0), green = Colour(emitter, 1), blue = Colour(emitter, 2);
    }
    void TearDown() override {
        fyr_editor::FreeGradientEditor(editor.get());
        ImGui::DestroyContext(context);
        RecordingTest::TearDown();
    }
    // One frame of the bar in a 600 pixel window; the event it reported.
    i32 Frame() {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(600, 300));
        ImGui::Begin("Gradient", nullptr, ImGuiWindowFlags_NoMove);
        bar_origin = ImGui::GetCursorScreenPos();
        bar_width = ImGui::GetContentRegionAvail().x - 40;
        ImVec2 rect[2];
        const i32 event = editor->DrawColorGradient("color_invis_button", emitter, red, green, blue, rect);
        ImGui::End();
        ImGui::Render();
        return event;
    }
    ImVec2 At(f32 position) { return ImVec2(bar_origin.x + position * bar_width, bar_origin.y + 15); }

    ImGuiContext *context = nullptr;
    fyr_graph *red = nullptr, *green = nullptr, *blue = nullptr;
    ImVec2 bar_origin;
    f32 bar_width = 0;
};

TEST_F(ColorGradientTest, FifteenPresetsAsTabled) {
    ASSERT_EQ(editor->gradient_presets.count, 15u);
    const ColorGradient *first = fyr__vector_at<ColorGradient>(&editor->gradient_presets, 0);
    const std::vector<Stop> stops = Stops(&first->red, &first->green, &first->blue);
    const std::vector<Stop> table = {{0, 1, 1, 0.95f}, {0.15f, 1, 0.9f, 0.3f}, {0.4f, 0.9f, 0.3f, 0.05f},
                                     {0.7f, 0.3f, 0.05f, 0.02f}, {1, 0.02f, 0.02f, 0.02f}};
    ASSERT_EQ(stops.size(), table.size());
    for (size_t i = 0; i < table.size(); ++i) {
        EXPECT_FLOAT_EQ(stops[i].position, table[i].position);
        EXPECT_FLOAT_EQ(stops[i].r, table[i].r);
        EXPECT_FLOAT_EQ(stops[i].g, table[i].g);
        EXPECT_FLOAT_EQ(stops[i].b, table[i].b);
    }
    const u32 counts[15] = {5, 4, 4, 4, 3, 4, 3, 3, 4, 3, 3, 3, 2, 2, 5};
    for (u32 p = 0; p < 15; ++p) {
        const ColorGradient *preset = fyr__vector_at<ColorGradient>(&editor->gradient_presets, p);
        EXPECT_EQ(fyr__get_graph_node_count(&preset->red), counts[p]) << "preset " << p;
        EXPECT_EQ(fyr__get_graph_node_count(&preset->blue), counts[p]) << "preset " << p;
    }
    const ColorGradient *last = fyr__vector_at<ColorGradient>(&editor->gradient_presets, 14);
    EXPECT_FLOAT_EQ(fyr__get_graph_node(&last->red, 3)->frame, 0.75f);
    EXPECT_FLOAT_EQ(fyr__get_graph_node_value(&last->blue, 3), 0.78f);
}

// Brightness 0 makes every stop black and keeps the preset's positions; the
// neutral adjustment keeps the colours.
TEST_F(ColorGradientTest, PresetAdjustment) {
    const ColorGradient *preset = fyr__vector_at<ColorGradient>(&editor->gradient_presets, 8);
    const f32 black[4] = {0, 0, 1, 1};
    fyr_editor::ApplyGradientPreset(*preset, black, red, green, blue);
    const std::vector<Stop> stops = Stops(red, green, blue);
    ASSERT_EQ(stops.size(), 4u);
    const f32 positions[4] = {0, 0.3f, 0.7f, 1};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(stops[i].position, positions[i]);
        EXPECT_NEAR(stops[i].r + stops[i].g + stops[i].b, 0, 1e-6);
    }
    const f32 neutral[4] = {0, 1, 1, 1};
    fyr_editor::ApplyGradientPreset(*preset, neutral, red, green, blue);
    EXPECT_NEAR(fyr__get_graph_node_value(red, 1), 0.3f, 1e-4);
    EXPECT_NEAR(fyr__get_graph_node_value(green, 1), 0.8f, 1e-4);
    EXPECT_NEAR(fyr__get_graph_node_value(blue, 1), 1.0f, 1e-4);
}

// A stop dragged past its neighbour reorders all three graphs alike, keeps
// the selection on the dragged stop and reports one StopMoved, on release.
TEST_F(ColorGradientTest, AStopDraggedPastItsNeighbourReordersAllThreeGraphs) {
    const ColorGradient *preset = fyr__vector_at<ColorGradient>(&editor->gradient_presets, 0);  // 0 .15 .4 .7 1
    const f32 neutral[4] = {0, 1, 1, 1};
    fyr_editor::ApplyGradientPreset(*preset, neutral, red, green, blue);
    const std::vector<Stop> before = Stops(red, green, blue);
    Frame();
    ImGuiIO &io = ImGui::GetIO();
    std::vector<i32> events;
    io.MousePos = At(0.4f);
    events.push_back(Frame());
    io.MouseDown[0] = true;
    events.push_back(Frame());
    for (int i = 1; i <= 8; ++i) {
        io.MousePos = At(0.4f + 0.05f * i);  // to 0.8, past the stop at 0.7
        events.push_back(Frame());
    }
    io.MouseDown[0] = false;
    events.push_back(Frame());
    events.push_back(Frame());
    int moved = 0;
    for (i32 e : events) moved += e == fyr_editor::kGradientStopMoved;
    EXPECT_EQ(moved, 1);
    EXPECT_EQ(events[events.size() - 2], fyr_editor::kGradientStopMoved);  // on release
    const std::vector<Stop> stops = Stops(red, green, blue);
    ASSERT_EQ(stops.size(), 5u);
    EXPECT_NEAR(stops[3].position, 0.8f, 0.01f);
    EXPECT_FLOAT_EQ(stops[2].position, 0.7f);
    // The dragged stop's colour went with it in every graph, and so did its
    // neighbour's the other way.
    for (const auto &pair : {std::pair<int, int>{3, 2}, std::pair<int, int>{2, 3}}) {
        EXPECT_NEAR(stops[pair.first].r, before[pair.second].r, 1e-5);
        EXPECT_NEAR(stops[pair.first].g, before[pair.second].g, 1e-5);
        EXPECT_NEAR(stops[pair.first].b, before[pair.second].b, 1e-5);
        EXPECT_FLOAT_EQ(fyr__get_graph_node(green, pair.first)->frame, stops[pair.first].position);
        EXPECT_FLOAT_EQ(fyr__get_graph_node(blue, pair.first)->frame, stops[pair.first].position);
    }
    // The first stop never moves.
    io.MousePos = At(0.0f);
    Frame();
    io.MouseDown[0] = true;
    Frame();
    io.MousePos = At(0.5f);
    Frame();
    io.MouseDown[0] = false;
    Frame();
    EXPECT_FLOAT_EQ(fyr__get_graph_node(red, 0)->frame, 0);
}

}  // namespace
