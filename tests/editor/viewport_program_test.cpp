// The emitter offset gizmo in the running editor under an X server: a
// library of one effect with an emitter is loaded at start, the emitter is
// selected in the library window, the gizmo turned on with the Preview
// window's toolbar button, and its X arrow dragged to the right with
// xdotool: the emitter's offset moves along x and the effect's history
// gains exactly one entry, as the program's report shows.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "../sparkweave/library_text.h"
#include "editor/core/icons.h"
#include "support/program_driver.h"

namespace {

using fyr_editor_test::Child;
using fyr_editor_test::Rect;

constexpr const char *kConfig =
    "window_maximised=0\nwindow_width=1024\nwindow_height=640\nwindow_x=0\nwindow_y=0\nsync_refresh_rate=0\n"
    "show_about_at_start=0\n";

// One "Emitter gizmo X Y hover H drag D offset OX OY OZ entries N" report.
struct GizmoReport {
    float x = 0, y = 0;
    int hover = 0, drag = 0;
    float offset[3] = {};
    unsigned entries = 0;
    bool Parse(const std::string &line) {
        return sscanf(line.c_str(), "Emitter gizmo %f %f hover %d drag %d offset %f %f %f entries %u", &x, &y, &hover,
                      &drag, &offset[0], &offset[1], &offset[2], &entries) == 8;
    }
};

class ViewportProgramTest : public fyr_editor_test::ProgramDriverTest {
protected:
    // A window whose name holds `part` in the report before the pause.
    bool WindowNamed(const std::string &part, Rect *rect, std::string *name) {
        std::istringstream lines(child->Out());
        for (std::string line; std::getline(lines, line);) {
            char text[256] = {};
            Rect r;
            if (sscanf(line.c_str(), "Window %f %f %f %f %255[^\n]", &r.x, &r.y, &r.width, &r.height, text) != 5)
                continue;
            if (std::string(text).find(part) == std::string::npos) continue;
            *rect = r;
            *name = text;
            return true;
        }
        return false;
    }
    template <class Done> bool WaitForGizmo(size_t from, GizmoReport *report, Done done) {
        return WaitForReport(from, report, done);
    }
    // Clicks down the library window's rows until `name` is selected; the
    // effect's row is opened by its arrow on the way. Each row is clicked
    // once, found by the item under the pointer.
    bool SelectInLibrary(const Rect &area, const std::string &effect, const std::string &name) {
        bool opened = false;
        ImGuiID last = 0;
        for (float y = area.y + 8.0f; y < area.y + area.height; y += 6.0f) {
            const ImGuiID row = HoveredAt(area.x + 60.0f, y);
            if (row == 0 || row == last) continue;
            last = row;
            const size_t from = child->Out().size();
            Xdotool({"click", "1"});
            std::string outline;
            if (!WaitAfter(from, "Library: ", &outline, 2)) continue;
            if (outline.find("selected=" + name) != std::string::npos) return true;
            if (opened || outline.find("selected=" + effect) == std::string::npos) continue;
            // The arrow toggles: click along the row's start until a row
            // shows below it.
            for (float x = 8.0f; x <= 28.0f && !opened; x += 4.0f) {
                at_x = area.x + x;
                at_y = y;
                Click();
                for (float below : {24.0f, 30.0f}) {
                    const ImGuiID id = HoveredAt(area.x + 60.0f, y + below);
                    opened = opened || (id != 0 && id != row);
                }
            }
        }
        return false;
    }
};

TEST_F(ViewportProgramTest, DraggingTheEmitterGizmoMovesTheOffsetWithOneHistoryEntry) {
    if (!fyr_editor_test::ProgramInPath("xdotool")) GTEST_SKIP() << "xdotool is needed";
    const std::string library = temp.File("one.fyr");
    fyr_InitialiseMemory(16ull << 20);
    fyr_test::write_file(library, fyr_test::package_bytes(fyr_test::generated_library_text(1, 1, false)));
    Child running;
    const std::string config = std::string(kConfig) + "load_last_file=1\nload_last_file_path=" + library + "\n";
    ASSERT_TRUE(StartWatched(&running, config, "viewport_program")) << running.Out() << running.Err();
    Rect library_window, preview;
    std::string library_name, preview_name;
    ASSERT_TRUE(WindowNamed("###effect_library_tab", &library_window, &library_name)) << running.Out();
    ASSERT_TRUE(WindowNamed("Preview", &preview, &preview_name)) << running.Out();
    running.Send();
    EXPECT_TRUE(Xdotool({"windowfocus", "--sync", window}));
    std::string line;
    ASSERT_TRUE(WaitAfter(0, "Library one.fyr, 1 items", &line, fyr_editor_test::kRunSeconds)) << running.Out();
    ASSERT_TRUE(SelectInLibrary(library_window, "Effect 0", "Emitter 0")) << running.Out();

    // The toolbar button that shows the gizmo.
    const std::string label = std::string(fyr_editor::IconText(0xF27F)) + "##emitter_handles";
    const ImGuiID toggle = ImHashStr(label.c_str(), 0, ImHashStr(preview_name.c_str(), 0, 0));
    // The toolbar's row starts with the camera button.
    const std::string camera = std::string(fyr_editor::IconText(0xF475)) + "##camera";
    const ImGuiID preview_id = ImHashStr(preview_name.c_str(), 0, 0);
    ASSERT_TRUE(PointAt(Rect{preview.x, preview.y, 1.0f, 90.0f}, ImHashStr(camera.c_str(), 0, preview_id), false, 12.0f))
        << running.Out();
    ASSERT_TRUE(PointAt(Rect{preview.x, at_y - 0.5f, 360.0f, 1.0f}, toggle, true)) << running.Out();
    Click();
    GizmoReport start;
    ASSERT_TRUE(WaitForGizmo(0, &start, [](const GizmoReport &) { return true; })) << running.Out();

    // Over the X arrow (the reported point within a few pixels): it is
    // hovered.
    size_t from = child->Out().size();
    bool over = false;
    for (float dy : {0.0f, 2.0f, 4.0f, -2.0f, 6.0f, -4.0f}) {
        at_x = start.x, at_y = start.y + dy;
        HoveredAt(at_x, at_y);
        HoveredAt(at_x + 1.0f, at_y);
        HoveredAt(at_x, at_y);
        GizmoReport hovered;
        over = WaitForGizmo(from, &hovered, [](const GizmoReport &) { return true; }) && hovered.hover == 3;
        if (over) break;
    }
    ASSERT_TRUE(over) << running.Out();

    // Press, drag to the right in steps, release.
    Xdotool({"mousedown", "1"});
    HoveredAt(at_x + 2.0f, at_y);
    for (float dx = 10.0f; dx <= 80.0f; dx += 10.0f) HoveredAt(at_x + dx, at_y);
    Xdotool({"mouseup", "1"});
    HoveredAt(at_x + 81.0f, at_y);
    GizmoReport done;
    const float x0 = start.offset[0];
    ASSERT_TRUE(WaitForGizmo(from, &done, [x0](const GizmoReport &r) { return r.drag == 6 && r.offset[0] != x0; }))
        << running.Out();
    EXPECT_GT(done.offset[0], start.offset[0] + 0.05f) << running.Out();
    EXPECT_EQ(done.offset[1], start.offset[1]);
    EXPECT_EQ(done.offset[2], start.offset[2]);
    EXPECT_EQ(done.entries, start.entries + 1) << running.Out();
    EXPECT_EQ(running.Err().find("ERROR: AddressSanitizer"), std::string::npos) << running.Err();
}

}  // namespace
