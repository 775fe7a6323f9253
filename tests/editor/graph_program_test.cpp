// The Graphs window in the running editor under an X server, driven with
// xdotool: a new effect, its "Global Amount" graph opened from the
// Properties window and given the three nodes of the "Rise and Fall" preset;
// then a screenshot of the window, compared by region: the plot holds the
// node colour low at its left end and higher up right of its middle, where
// the curve peaks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "editor/core/icons.h"
#include "support/program_driver.h"

namespace {

using fyr_editor_test::Child;
using fyr_editor_test::Image;
using fyr_editor_test::Rect;

// The node colour (255, 150, 50), within a little blending.
bool IsNodePixel(const unsigned char *p) {
    return p[0] >= 230 && std::abs((int)p[1] - 150) <= 30 && p[2] <= 90;
}

// The topmost row of node pixels in a column band of the area; -1 when none.
int TopNodeRow(const Image &image, const Rect &area, float from, float to) {
    const int x0 = (int)(area.x + area.width * from), x1 = (int)(area.x + area.width * to);
    for (int y = (int)area.y; y < (int)(area.y + area.height) && y < image.height; ++y)
        for (int x = x0; x < x1 && x < image.width; ++x)
            if (IsNodePixel(image.At(x, y))) return y;
    return -1;
}

std::string Label(u32 glyph, const char *id) { return std::string(fyr_editor::IconText(glyph)) + id; }

class GraphProgramTest : public fyr_editor_test::ProgramDriverTest {
protected:
    // Clicks the item `id`, found down a few columns of `area`.
    bool ClickInColumns(const Rect &area, ImGuiID id) {
        if (!PointInColumns(area, id, {24.0f, 58.0f, 46.0f, 70.0f, 34.0f})) return false;
        Click();
        return true;
    }
    // Clicks the item `id`, found along a few rows below the top of `area`
    // (a window's header controls).
    bool ClickInHeader(const Rect &area, ImGuiID id) {
        for (float y : {36.0f, 30.0f, 44.0f, 52.0f})
            if (PointAt(Rect{area.x, area.y + y - 0.5f, area.width, 1.0f}, id, true)) {
                Click();
                return true;
            }
        return false;
    }
};

TEST_F(GraphProgramTest, APresetOfThreeNodesIsDrawnAsARiseAndFall) {
    if (!fyr_editor_test::ProgramInPath("xdotool")) GTEST_SKIP() << "xdotool is needed";
    Child running;
    ASSERT_TRUE(StartWatched(&running, fyr_editor_test::kDriverWindowConfig, "graph_program"))
        << running.Out() << running.Err();
    const Rect properties = WindowRect("Properties");
    const Rect graphs = WindowRect("Graphs###graphs1");
    ASSERT_GT(properties.width, 0) << running.Out();
    ASSERT_GT(graphs.width, 0) << running.Out();
    ASSERT_TRUE(AddRibbonEffect(&running)) << running.Out();

    // Properties: the section, its group, the row's graph button.
    const ImGuiID group = OpenEffectMultipliers(properties);
    ASSERT_NE(group, 0u) << running.Out();
    // An effect row's graph button id ends in the number of effect rows the
    // library window drew this frame: one, the new effect's.
    ASSERT_TRUE(ClickInColumns(properties, ImHashStr(Label(0xF3DF, "##globalamount1").c_str(), 0, group)))
        << running.Out();

    // Graphs: the presets button, then "Rise and Fall" in its popup.
    const ImGuiID graphs_id = ImHashStr("###graphs1", 0, 0);
    const size_t from = running.Out().size();
    ASSERT_TRUE(ClickInHeader(graphs, ImHashStr(Label(0xF416, "##graph_presets").c_str(), 0, graphs_id)))
        << running.Out();
    Rect popup;
    std::string popup_name;
    ASSERT_TRUE(PopupAfter(from, nullptr, &popup, &popup_name)) << running.Out();
    const ImGuiID popup_id = ImHashStr(popup_name.c_str(), 0, 0);
    ASSERT_TRUE(PointAt(popup, ImHashStr("Rise and Fall##graph_presets", 0, popup_id), false)) << running.Out();
    Click();
    // Away from the plot, closing the popup, so the nodes are drawn plain.
    Xdotool({"key", "Escape"});
    HoveredAt(bar.x + 4, bar.y + bar.height + 300);
    HoveredAt(bar.x + 5, bar.y + bar.height + 300);

    const std::string shot = temp.File("graph.png");
    ASSERT_EQ(fyr_editor_test::RunTool({"xwd", "-id", window, "-silent", "-out", temp.File("graph.xwd")}, temp.Path()), 0);
    ASSERT_EQ(fyr_editor_test::RunTool({"/usr/bin/convert", temp.File("graph.xwd"), "png:" + shot}, temp.Path()), 0);
    Image image;
    ASSERT_TRUE(fyr_editor_test::LoadPng(shot, &image)) << shot;
    // The plot: below the window's tab and header row.
    const Rect plot = {graphs.x, graphs.y + 60, graphs.width, graphs.height - 60};
    // The view spans the first 4000 ms: the start node lies at the plot's
    // left, the peak at 2500 ms right of its middle; the end (5000 ms) is
    // out of view.
    const int start = TopNodeRow(image, plot, 0.0f, 0.35f);
    const int peak = TopNodeRow(image, plot, 0.45f, 0.85f);
    ASSERT_GE(start, 0) << "a node at the start";
    ASSERT_GE(peak, 0) << "a node at the peak";
    EXPECT_LT(peak + 10, start) << "the peak lies above the start";
    EXPECT_EQ(running.Err().find("ERROR: AddressSanitizer"), std::string::npos) << running.Err();
}

}  // namespace
