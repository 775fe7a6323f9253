// The graph editor: its arithmetic (easing, snapping, presets, loop
// scaling) and the Graphs window driven headless with synthetic mouse input
// on a library of one effect, read back through the graphs and the history.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "editor/core/icons.h"
#include "editor/graph/graph_editor.h"
#include "editor/graph/graph_editor_maths.h"
#include "editor/ui/plot/plot.h"
#include "support/headless_toolkit.h"
#include "support/item_finder.h"
#include "support/recording_fixture.h"

namespace {

using fyr_editor::EvaluateEasing;

TEST(GraphEditorMaths, EasingTable) {
    struct Case {
        u32 type;
        f32 x, y;
    };
    const Case cases[] = {
        {0, 0.3f, 0},         {4, 0.5f, 0.125f},   {5, 0.5f, 0.875f},  {6, 0.25f, 0.0625f}, {6, 0.75f, 0.9375f},
        {16, 0.3f, 0.3f},     {17, 0.25f, 0.15625f}, {17, 0.5f, 0.5f}, {18, 0.25f, 0.375f}, {18, 0.75f, 0.625f},
        {7, 0.4f, 0.4f},      {4, 1, 1},           {5, 0, 0},
    };
    for (const Case &c : cases) EXPECT_FLOAT_EQ(EvaluateEasing(c.type, c.x), c.y) << "type " << c.type << " x " << c.x;
}

TEST(GraphEditorMaths, SnappingOfDraggedNodes) {
    EXPECT_FLOAT_EQ(fyr_editor::SnapNodeFrame(1237, false), 1235);
    EXPECT_FLOAT_EQ(fyr_editor::SnapNodeFrame(1237, true), 1237);
    EXPECT_FLOAT_EQ(fyr_editor::SnapNodeFrame(1238, false), 1240);
    // Ten pixels span 0.2: steps of 0.1; 3 gives steps of 1; tiny spans leave the value.
    EXPECT_NEAR(fyr_editor::SnapNodeValue(1.234, false, 0.2), 1.2, 1e-12);
    EXPECT_NEAR(fyr_editor::SnapNodeValue(1.234, false, 3), 1, 1e-12);
    EXPECT_DOUBLE_EQ(fyr_editor::SnapNodeValue(1.234, false, 1e-17), 1.234);
    const f64 radians_of_30 = 30 * 6.2831855 / 360;
    EXPECT_NEAR(fyr_editor::SnapNodeValue(radians_of_30, true, 1) * 360 / 6.2831855, 22.5, 1e-9);
    const fyr_editor::FitRectangle fit = fyr_editor::GraphFitRectangle(0);
    EXPECT_EQ(fit.x_max, 4000);
    EXPECT_EQ(fit.y_max, 5);
    EXPECT_EQ(fyr_editor::GraphFitRectangle(24).y_min, -76);
    EXPECT_EQ(fyr_editor::GraphFitRectangle(40).x_max, 1);
}

// Which clipboard graphs paste over which: one family each side.
TEST(GraphEditorMaths, GraphPasteCompatibility) {
    struct Case {
        i32 clipboard, graph;
        bool allowed;
    };
    const Case cases[] = {
        {FYR_GRAPH_GLOBAL_AMOUNT, FYR_GRAPH_GLOBAL_LIFE, true},
        {FYR_GRAPH_PROPERTY_EMISSION_PITCH, FYR_GRAPH_TRANSFORM_YAW, true},   // angles
        {FYR_GRAPH_TRANSFORM_YAW, FYR_GRAPH_TRANSFORM_TRANSLATE_X, false},    // angle onto value
        {72, 72, true},                                                       // direction
        {55, 55, true},
        {55, 50, false},
        {50, 53, true},                                                       // lifetime
        {FYR_GRAPH_GLOBAL_AMOUNT, 50, false},
        {FYR_GRAPH_TRANSFORM_TRANSLATE_X, FYR_GRAPH_TRANSFORM_TRANSLATE_Z, true},
        {-1, FYR_GRAPH_GLOBAL_LIFE, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fyr_editor::CanPasteGraph(c.clipboard, c.graph), c.allowed) << c.clipboard << " onto " << c.graph;
}

class GraphEditorTest : public fyr_editor_test::RecordingTest {
protected:
    void SetUp() override {
        RecordingTest::SetUp();
        context = fyr_editor_test::CreateHeadlessToolkit();
        ImGui::GetIO().DisplaySize = ImVec2(1000, 700);
        ASSERT_EQ(editor->InitGraphEditorRecords(&editor->graph_editor_records), 0);
        editor->selected_item = effect;
        amount = fyr_test::graph_of(effect, FYR_GRAPH_GLOBAL_AMOUNT);
        fyr_test::set_nodes(amount, {{0, 1}, {500, 2}, {1000, 1}});
        editor->SelectGraph(FYR_GRAPH_GLOBAL_AMOUNT, (i32)effect->graph_set_index, 0, 0);
        ASSERT_NE(editor->current_graph_selection, nullptr);
        // An entry holding these nodes, for undo to come back to.
        fyr_editor::CommitGraphEdit(editor.get(), editor->current_graph_selection, amount, fyr_editor::kGraphNodeMoved,
                                    nullptr, 4);
        Frame();
        Frame();
    }
    void TearDown() override {
        editor->FreeGraphEditor();
        ImGui::DestroyContext(context);
        RecordingTest::TearDown();
    }
    void Frame() {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1000, 700));
        editor->DrawGraphsWindow();
        ImGui::Render();
    }
    ImVec2 Pixel(f64 x, f64 y) {
        const fyr_plot::Point p = fyr_plot::GetLastPlotTransform().ToPixels(x, y);
        return ImVec2((float)p.x, (float)p.y);
    }
    f64 PlotX(float px) { return fyr_plot::GetLastPlotTransform().ToPlot(px, 0).x; }
    // Presses at `from`, moves in steps to `to` and releases, with Ctrl as given.
    void Drag(ImVec2 from, ImVec2 to, bool ctrl = false) {
        ImGuiIO &io = ImGui::GetIO();
        io.MousePos = from;
        Frame();
        io.MouseDown[0] = true;
        Frame();
        io.KeyCtrl = ctrl;
        for (int i = 1; i <= 8; ++i) {
            io.MousePos = from + (to - from) * (i / 8.0f);
            Frame();
        }
        io.MouseDown[0] = false;
        Frame();
        io.KeyCtrl = false;
        io.MousePos = ImVec2(-1, -1);
        for (int i = 0; i < 3; ++i) Frame();
    }
    // The pixel for `frame` exactly, as the view maps it, at the node's height.
    ImVec2 TargetFor(f64 frame, f64 value) {
        ImVec2 p = Pixel(frame, value);
        p.x = std::round(p.x);
        return p;
    }
    // Ctrl+Z once (the command latch opens again every frame).
    void Undo() {
        editor->command_latch = 0;
        editor->UndoCommand();
        Frame();
    }
    std::vector<f32> Frames(const fyr_graph *graph) {
        std::vector<f32> frames;
        for (u32 i = 0; i < fyr__get_graph_node_count(graph); ++i) frames.push_back(fyr__get_graph_node(graph, i)->frame);
        return frames;
    }

    // Clicks a header button of the Graphs window, found by hovering the
    // header row.
    void ClickHeaderButton(u32 glyph, const char *id) {
        const std::string label = std::string(fyr_editor::IconText(glyph)) + id;
        const ImGuiID item = fyr_editor_test::ItemIdIn("###graphs1", label.c_str());
        ImGuiWindow *window = ImGui::FindWindowByName("###graphs1");
        ASSERT_NE(window, nullptr);
        ImGuiIO &io = ImGui::GetIO();
        for (float y = window->Pos.y + 20; y < window->Pos.y + 80; y += 6) {
            for (float x = window->Pos.x + 4; x < window->Pos.x + window->Size.x; x += 8) {
                io.MousePos = ImVec2(x, y);
                Frame();
                if (ImGui::GetCurrentContext()->HoveredId != item) continue;
                fyr_editor_test::ClickAt(io.MousePos, [this] { Frame(); });
                io.MousePos = ImVec2(-1, -1);
                Frame();
                return;
            }
        }
        FAIL() << "no header button " << id;
    }

    ImGuiContext *context = nullptr;
    fyr_graph *amount = nullptr;
};

// The velocity graph of a particle emitter that follows its path spans the
// path from start to end: the plot's view stays within 0-1 on both axes.
TEST_F(GraphEditorTest, AVelocityAlongAPathIsPlottedFromZeroToOne) {
    fyr__get_emitter_properties(emitter)->emission_type = EmissionType_Path;
    emitter->property_flags |= FYR_PROPERTY_USE_PATH_AS_TRAJECTORY;
    editor->current_emitter = emitter;
    editor->selected_item = emitter;
    editor->SelectGraph(FYR_GRAPH_OVERTIME_VELOCITY, (i32)emitter->graph_set_index, 0, 0);
    ASSERT_NE(editor->current_graph_selection, nullptr);
    Frame();
    Frame();
    const fyr_plot::Rect view = fyr_plot::GetLastPlotTransform().limits;
    EXPECT_GE(view.x.min, 0);
    EXPECT_LE(view.x.max, 1);
    EXPECT_GE(view.y.min, 0);
    EXPECT_LE(view.y.max, 1);
}

// The copy button takes the graph; pasting over another global graph gives
// it the same nodes in one history entry that undo takes back.
TEST_F(GraphEditorTest, CopyAndPasteAGraphThroughTheHeader) {
    ClickHeaderButton(0xF4CC, "##drag_graph_copy");
    ASSERT_TRUE(editor->graph_clipboard_full);
    EXPECT_EQ(editor->graph_clipboard_type, FYR_GRAPH_GLOBAL_AMOUNT);
    EXPECT_EQ(Frames(&editor->graph_clipboard), (std::vector<f32>{0, 500, 1000}));

    editor->SelectGraph(FYR_GRAPH_GLOBAL_VELOCITY, (i32)effect->graph_set_index, 0, 0);
    Frame();
    fyr_graph *velocity = fyr_test::graph_of(effect, FYR_GRAPH_GLOBAL_VELOCITY);
    const std::vector<f32> before = Frames(velocity);
    const u32 entries = History()->count;
    ClickHeaderButton(0xF687, "##paste_graph");
    EXPECT_EQ(Frames(velocity), (std::vector<f32>{0, 500, 1000}));
    EXPECT_FLOAT_EQ(fyr__get_graph_node(velocity, 1)->value, 2);
    EXPECT_EQ(velocity->graph_type, FYR_GRAPH_GLOBAL_VELOCITY);
    EXPECT_EQ(History()->count, entries + 1);
    Undo();
    EXPECT_EQ(Frames(fyr_test::graph_of(effect, FYR_GRAPH_GLOBAL_VELOCITY)), before);
}

TEST_F(GraphEditorTest, TheFirstViewIsFittedToTheNodesAndTheRangeRectangle) {
    const fyr_plot::Rect view = fyr_plot::GetLastPlotTransform().limits;
    EXPECT_LE(view.x.min, 0);
    EXPECT_GE(view.x.max, 4000);
    EXPECT_LE(view.y.min, 0);
    EXPECT_GE(view.y.max, 5);
    EXPECT_TRUE(editor->current_graph_selection->view_fitted);
}

// A dragged node of a global graph lands on a multiple of 5 frames, or where
// the mouse is with Ctrl; each drag is one history entry and undo brings the
// node back. Releasing without moving records nothing.
TEST_F(GraphEditorTest, NodeDragsSnapFramesAndAreOneEntryEach) {
    const u32 entries = History()->count;
    ImVec2 node = Pixel(500, 2);
    const f64 step = PlotX(node.x + 1) - PlotX(node.x);
    ASSERT_LT(step, 5);  // a pixel is finer than the snap
    // Where 1237 lies (within a pixel).
    const float target_x = node.x + (float)((1237 - 500) / step);
    Drag(node, ImVec2(std::round(target_x), node.y));
    // It passed the node at 1000 and is now the last.
    const fyr_graph_node *moved = fyr__get_graph_node(amount, 2);
    EXPECT_FLOAT_EQ(std::fmod(moved->frame, 5.0f), 0.0f);
    EXPECT_NEAR(moved->frame, 1237, 5);
    EXPECT_NEAR(moved->value, 2, 0.05);
    EXPECT_EQ(History()->count, entries + 1);

    node = Pixel(moved->frame, moved->value);
    Drag(node, node + ImVec2(37, 0), true);
    const f32 fine = fyr__get_graph_node(amount, 2)->frame;
    EXPECT_NE(std::fmod(fine, 5.0f), 0.0f);
    EXPECT_EQ(History()->count, entries + 2);

    node = Pixel(fine, fyr__get_graph_node(amount, 2)->value);
    Drag(node, node);  // pressed and let go: nothing moved
    EXPECT_EQ(History()->count, entries + 2);

    Undo();
    Undo();
    Frame();
    amount = fyr_test::graph_of(effect, FYR_GRAPH_GLOBAL_AMOUNT);
    EXPECT_EQ(Frames(amount), (std::vector<f32>{0, 500, 1000}));
}

// Every line of the library text that starts with the graph's name and a comma.
std::vector<std::string> GraphLines(const std::string &text, const char *graph) {
    std::vector<std::string> lines;
    const std::string prefix = std::string(graph) + ",";
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, prefix.size(), prefix) == 0) lines.push_back(line);
    return lines;
}

// A node of the red colour graph moved in the Graphs window, which the
// History tab opened on a colour-gradient entry, is one entry about the
// whole gradient: undo, redo and a click on the entry give back all three
// channels, and the saved text keeps the green and blue lines throughout.
TEST_F(GraphEditorTest, ARedNodeEditKeepsGreenAndBlueThroughUndoRedoAndTheHistoryTab) {
    fyr_test::set_nodes(Colour(emitter, 0), {{0, 0.8f}, {0.5f, 0.5f}, {1, 0.2f}});
    fyr_test::set_nodes(Colour(emitter, 1), {{0, 0.3f}, {0.5f, 0.6f}, {1, 0.9f}});
    fyr_test::set_nodes(Colour(emitter, 2), {{0, 0.1f}, {1, 0.5f}});
    editor->current_emitter = emitter;
    editor->selected_item = emitter;
    // The gradient editor's entry; the History tab's go-to button opens it.
    editor->RecordColorGradientChange(emitter, "Colours set.", true);
    const u32 gradient_row = (u32)Record(effect)->history_position;
    editor->GoToHistoryEntry(effect, gradient_row);
    ASSERT_NE(editor->current_graph_selection, nullptr);
    ASSERT_EQ(editor->current_graph_selection->slots[0].graph_type, FYR_GRAPH_OVERTIME_RED);
    Frame();
    Frame();
    const std::string before = fyr_test::library_text(library);

    const ImVec2 node = Pixel(0.5, 0.5);
    Drag(node, TargetFor(0.5, 0.9));
    ASSERT_EQ((u32)Record(effect)->history_position, gradient_row + 1);
    // Moved up, not along: a colour graph's frames are not snapped to steps of 5.
    EXPECT_NEAR(fyr__get_graph_node(Colour(emitter, 0), 1)->frame, 0.5f, 0.01f);
    EXPECT_GT(fyr__get_graph_node(Colour(emitter, 0), 1)->value, 0.7f);
    const std::string edited = fyr_test::library_text(library);
    EXPECT_NE(GraphLines(edited, "overtime_red"), GraphLines(before, "overtime_red"));
    for (const char *graph : {"overtime_green", "overtime_blue"})
        EXPECT_EQ(GraphLines(edited, graph), GraphLines(before, graph)) << graph;

    Undo();
    EXPECT_EQ(fyr_test::library_text(library), before);
    editor->command_latch = 0;
    editor->Redo(false);
    Frame();
    EXPECT_EQ(fyr_test::library_text(library), edited);
    // A click on each entry in the History tab restores it.
    for (u32 row : {gradient_row, gradient_row + 1}) {
        editor->RestoreHistoryEntry(Entry(row), effect);
        Frame();
        EXPECT_EQ(fyr_test::library_text(library), row == gradient_row ? before : edited) << "row " << row;
    }
}

// Dragging the loop line from 1000 to 2000 with Ctrl doubles every frame and
// records the loop length and the scaled graph in one entry (one state, one
// entry); undo brings both back.
TEST_F(GraphEditorTest, LoopLineWithCtrlScalesTheNodes) {
    effect->loop_length = 1000;
    Frame();
    Frame();
    ASSERT_TRUE(editor->current_graph_selection->timeline);
    const u32 entries = History()->count;
    const ImVec2 line = Pixel(1000, 4);
    const f64 per_pixel = PlotX(line.x + 1) - PlotX(line.x);
    const ImVec2 to(line.x + (float)(1000 / per_pixel), line.y);
    Drag(line, to, true);
    EXPECT_NEAR(effect->loop_length, 2000, 5);
    const f32 ratio = effect->loop_length / 1000;
    EXPECT_EQ(Frames(amount), (std::vector<f32>{0, 500 * ratio, 1000 * ratio}));
    EXPECT_EQ(History()->count, entries + 1);
    // Without Ctrl only the loop length changes.
    const ImVec2 back = Pixel(effect->loop_length, 4);
    Drag(back, back - ImVec2(30, 0));
    EXPECT_EQ(Frames(amount), (std::vector<f32>{0, 500 * ratio, 1000 * ratio}));
    EXPECT_EQ(History()->count, entries + 2);
    EXPECT_LT(effect->loop_length, 2000 * ratio);
    Undo();
    Undo();
    amount = fyr_test::graph_of(effect, FYR_GRAPH_GLOBAL_AMOUNT);
    EXPECT_EQ(Frames(amount), (std::vector<f32>{0, 500, 1000}));
}

// The presets: node frames and values by m and h, curve nodes with handles.
TEST_F(GraphEditorTest, TheTwelvePresets) {
    struct Node {
        f32 frame, value;
        bool curve;
    };
    struct Case {
        i32 preset;
        std::vector<Node> nodes;
    };
    const f32 m = 1000, h = 1;
    const std::vector<Case> cases = {
        {11, {{0, 0, false}, {m, h, false}}},
        {12, {{0, h, false}, {m, 0, false}}},
        {2, {{0, 0, false}, {m, h, true}}},
        {1, {{0, h, false}, {m, 0, true}}},
        {3, {{0, 0, false}, {m, h, true}}},
        {4, {{0, h, false}, {m, 0, true}}},
        {5, {{0, 0, false}, {m / 2, h, true}, {m, 0, false}}},
        {6, {{0, h, false}, {m / 2, 0, true}, {m, h, false}}},
        {7, {{0, 0, true}, {m / 2, h, true}, {m, 0, true}}},
        {8, {{0, h, true}, {m / 2, 0, true}, {m, h, true}}},
        {9, {{0, 0, false}, {m / 2, h / 2, true}, {m, h, false}}},
        {10, {{0, h, false}, {m / 2, h / 2, true}, {m, 0, false}}},
    };
    for (const Case &c : cases) {
        fyr_editor::ApplyGraphPresetNodes(amount, c.preset, m, h);
        ASSERT_EQ(fyr__get_graph_node_count(amount), c.nodes.size()) << "preset " << c.preset;
        for (u32 i = 0; i < c.nodes.size(); ++i) {
            const fyr_graph_node *node = fyr__get_graph_node(amount, i);
            EXPECT_FLOAT_EQ(node->frame, c.nodes[i].frame) << "preset " << c.preset << " node " << i;
            EXPECT_FLOAT_EQ(node->value, c.nodes[i].value) << "preset " << c.preset << " node " << i;
            EXPECT_EQ((node->flags & FYR_GRAPH_NODE_CURVE) != 0, c.nodes[i].curve) << "preset " << c.preset;
        }
    }
    // Expo Descend: the curve node's handles at (0, 0) and (m, h).
    fyr_editor::ApplyGraphPresetNodes(amount, 4, m, h);
    const fyr_graph_node *curve = fyr__get_graph_node(amount, 1);
    EXPECT_FLOAT_EQ(curve->left_x, 0);
    EXPECT_FLOAT_EQ(curve->left_y, 0);
    EXPECT_FLOAT_EQ(curve->right_y, h);
    // A graph whose values reach 20 at most is 1 high; the length is the loop.
    EXPECT_FLOAT_EQ(fyr_editor::GraphPresetHeight(1), 1);
    EXPECT_FLOAT_EQ(fyr_editor::GraphPresetLength(0, 0), 5000);
    EXPECT_FLOAT_EQ(fyr_editor::GraphPresetLength(0, 1500), 1500);
    EXPECT_FLOAT_EQ(fyr_editor::GraphPresetLength(20, 1500), 1);
}

// Smooth Step between two nodes: every sample equals P + (N - P) x^2 (3 - 2x).
TEST_F(GraphEditorTest, SmoothStepSamples) {
    fyr_graph graph = *amount;
    graph.flags = 0;  // an easing graph without Bezier sampling or oscillator
    fyr_graph_node p = *fyr__get_graph_node(amount, 0), n = *fyr__get_graph_node(amount, 1);
    p.frame = 0, p.value = 1, n.frame = 1, n.value = 3;
    fyr_vector xs, ys;
    fyr__vector_init(&xs);
    fyr__vector_init(&ys);
    fyr_editor::SampleGraphSegment(&graph, 17, &p, &n, &xs, &ys, nullptr, nullptr);
    ASSERT_EQ(xs.count, 101u);
    for (u32 k = 0; k < 101; ++k) {
        const f64 x = k / 100.0;
        EXPECT_NEAR(((f64 *)xs.data)[k], x, 1e-12);
        EXPECT_NEAR(((f64 *)ys.data)[k], 1 + 2 * x * x * (3 - 2 * x), 1e-6);
    }
    fyr__vector_free(&xs);
    fyr__vector_free(&ys);
    // Scaling to a loop: not for a last frame of 0.
    EXPECT_EQ(fyr_editor::LoopScaleFactor(amount, 2000), 2.0);
    fyr_test::set_nodes(amount, {{0, 1}});
    EXPECT_EQ(fyr_editor::LoopScaleFactor(amount, 2000), 0.0);
}

// Hovering an easing type in the open Easing list shows its curve with a
// point that runs across once a second with the easing's timing.
TEST_F(GraphEditorTest, HoveringAnEasingTypeShowsItsLoopingPreview) {
    editor->InitNameTables();
    editor->current_emitter = emitter;
    editor->selected_item = emitter;
    editor->SelectGraph(FYR_GRAPH_OVERTIME_INTENSITY, (i32)emitter->graph_set_index, 0, 0);
    Frame();
    Frame();
    // Open the combo from the header row.
    const ImGuiID combo = fyr_editor_test::ItemIdIn("###graphs1", "Easing");
    ImGuiWindow *window = ImGui::FindWindowByName("###graphs1");
    ASSERT_NE(window, nullptr);
    ImGuiIO &io = ImGui::GetIO();
    bool opened = false;
    for (float y = window->Pos.y + 20; y < window->Pos.y + 80 && !opened; y += 6) {
        for (float x = window->Pos.x + 4; x < window->Pos.x + window->Size.x && !opened; x += 8) {
            io.MousePos = ImVec2(x, y);
            Frame();
            if (ImGui::GetCurrentContext()->HoveredId != combo) continue;
            fyr_editor_test::ClickAt(io.MousePos, [this] { Frame(); });
            opened = true;
        }
    }
    ASSERT_TRUE(opened);
    ImVec2 point;
    ASSERT_TRUE(fyr_editor_test::FindItem("##Combo_00", fyr_editor_test::ItemIdIn("##Combo_00", "In Out Cubic"),
                                          [this] { Frame(); }, &point));
    // Where the white point is drawn in the tooltip, as a share of the
    // plot's width, at the time `ms` of the preview.
    const auto point_at = [&](f32 ms) {
        editor->easing_preview_time = ms - io.DeltaTime * 1000.0f;
        Frame();
        EXPECT_NEAR(editor->easing_preview_time, ms, 1e-3f);
        const ImGuiWindow *tooltip = ImGui::FindWindowByName("##Tooltip_00");
        EXPECT_TRUE(tooltip && tooltip->Active);
        if (!tooltip) return -1.0f;
        ImVec2 sum(0, 0);
        int count = 0;
        for (const ImDrawVert &vertex : tooltip->DrawList->VtxBuffer)
            if (vertex.col == IM_COL32_WHITE) sum += vertex.pos, ++count;
        EXPECT_GT(count, 0);
        const f32 left = tooltip->Pos.x + ImGui::GetStyle().WindowPadding.x;
        return count ? (sum.x / count - left) / 200.0f : -1.0f;
    };
    const f32 middle = point_at(500.0f);
    EXPECT_NEAR(middle, 0.5f, 0.02f);
    // A quarter of the way through, In Out Cubic has gone 4 x 0.25^3 of the
    // way: far behind a linear point.
    const f32 quarter = point_at(250.0f);
    EXPECT_LT(quarter, 0.15f);
    EXPECT_GT(quarter, 0.0f);
    // The time runs on and wraps after a second.
    editor->easing_preview_time = 995.0f;
    Frame();
    EXPECT_LT(editor->easing_preview_time, 20.0f);
}

}  // namespace
