// The "Edit Path" window in the running editor under an X server, driven
// with xdotool: a library with an emitter on a path of 8 nodes is loaded, the
// emitter is selected from the keyboard, the path toolbar opens the window,
// the path is lengthened by a shaping tool, undone with the toolbar's undo,
// lengthened again, and switching the editing off records the change in
// the editor's history.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "../sparkweave/effect_tree.h"
#include "../sparkweave/library_text.h"
#include "editor/core/icons.h"
#include "editor/paths/path_edit_state.h"
#include "editor/paths/path_nodes.h"
#include "support/program_driver.h"

namespace {

using fyr_editor_test::Child;
using fyr_editor_test::Rect;

constexpr const char *kEditPath = "Edit Path##morph_path_selection";

// A library of one effect whose one emitter spawns along a path of 8 nodes.
std::string PathLibraryText() {
    fyr_effect_library *library = fyr_CreateLibrary();
    fyr_effect_descriptor *effect = fyr__add_effect(library, "Trail");
    fyr_effect_descriptor *emitter = fyr_test::add_enabled_emitter(effect, "Walker", EmissionType_Path);
    fyr__get_or_add_emitter_path(emitter);
    fyr_emitter_path *path = fyr__get_emitter_path(emitter);
    fyr_editor::PathNodeList nodes;
    for (int i = 0; i < 8; ++i) nodes.push_back({0.0f, (f32)i, 0.0f});
    fyr_editor::SetPathNodes(&path->nodes, nodes);
    path->path_node_count = 8;
    fyr__rebuild_library_index(library);
    const std::string text = fyr_test::library_text(library);
    fyr_FreeLibrary(library);
    return text;
}

class PathWindowProgramTest : public fyr_editor_test::ProgramDriverTest {
protected:
    // Points at the item `id`, found down a few columns of `area`.
    bool FindInColumns(const Rect &area, ImGuiID id, std::initializer_list<float> insets) {
        for (float inset : insets)
            if (PointAt(area, id, false, inset)) return true;
        return false;
    }
    bool ClickToolbar(u32 glyph, const char *id) {
        const std::string label = std::string(fyr_editor::IconText(glyph)) + id;
        const Rect column = {toolbar.x, toolbar.y, toolbar.width, toolbar.height};
        if (!FindInColumns(column, ImHashStr(label.c_str(), 0, ImHashStr("##PathToolbar", 0, 0)), {45.0f, 38.0f, 52.0f}))
            return false;
        Click();
        return true;
    }
    // Waits for the path's node count to become `count`.
    bool PathBecomes(size_t from, int count) {
        std::string line;
        return WaitAfter(from, "Path nodes: " + std::to_string(count), &line);
    }
    // A key held until the program has run a frame with it: a press and a
    // release in one frame would be lost.
    void Key(const char *key) {
        Xdotool({"keydown", key});
        HoveredAt(at_x + 1.0f, at_y);
        HoveredAt(at_x, at_y);
        Xdotool({"keyup", key});
        HoveredAt(at_x + 1.0f, at_y);
    }

    // The library window's rectangle at the pause, whatever its title (the
    // file is still loading then).
    static Rect LibraryWindowRect(const std::string &out) {
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            Rect r;
            char name[256] = {};
            if (sscanf(line.c_str(), "Window %f %f %f %f %255[^\n]", &r.x, &r.y, &r.width, &r.height, name) == 5 &&
                std::string(name).find("###effect_library_tab") != std::string::npos)
                return r;
        }
        return Rect{};
    }

    Rect toolbar;
};

TEST_F(PathWindowProgramTest, AShapingToolIsAppliedUndoneAndRecorded) {
    if (!fyr_editor_test::ProgramInPath("xdotool")) GTEST_SKIP() << "xdotool is needed";
    const std::string file = temp.File("trail.fyr");
    fyr_InitialiseMemory(16ull << 20);
    fyr_test::write_file(file, fyr_test::package_bytes(PathLibraryText()));
    const std::string config =
        "window_maximised=0\nwindow_width=1024\nwindow_height=640\nwindow_x=0\nwindow_y=0\nsync_refresh_rate=0\n"
        "show_about_at_start=0\nload_last_file=1\nload_last_file_path=" + file + "\n";
    Child running;
    ASSERT_TRUE(StartWatched(&running, config, "path_window_program")) << running.Out() << running.Err();
    const Rect preview = WindowRect("Preview");
    ASSERT_GT(preview.width, 0) << running.Out();
    running.Send();
    EXPECT_TRUE(Xdotool({"windowfocus", "--sync", window}));
    std::string line;
    ASSERT_TRUE(WaitAfter(0, "Library trail.fyr, 1 items", &line, fyr_editor_test::kRunSeconds)) << running.Out();

    // The effect's row, then the keyboard: open it and step down to the
    // emitter.
    const Rect library = LibraryWindowRect(running.Out());
    ASSERT_GT(library.width, 0) << running.Out();
    size_t from = running.Out().size();
    bool selected = false;
    for (float y = library.y + 40.0f; y < library.y + 120.0f && !selected; y += 6.0f) {
        at_x = library.x + 60.0f;
        at_y = y;
        HoveredAt(at_x, at_y);
        Click();
        selected = WaitAfter(from, "Library: Trail(Walker) selected=Trail", &line, 3);
    }
    ASSERT_TRUE(selected) << running.Out();
    from = running.Out().size();
    Key("Right");
    Key("Down");
    ASSERT_TRUE(LibraryBecomes(from, "Trail(Walker) selected=Walker")) << running.Out();

    // The toolbar sits in the preview's top-left corner: editing on, then
    // the window.
    toolbar = {preview.x, preview.y, 60.0f, std::min(preview.height, 400.0f)};
    ASSERT_TRUE(ClickToolbar(0xF2B4, "##edit_path_node")) << running.Out();
    ASSERT_TRUE(ClickToolbar(0xF46F, "##enable_path_editing")) << running.Out();

    // The window opens right of the toolbar: its "Path Length" section and
    // the tool that adds nodes at the end.
    const ImGuiID window_id = ImHashStr(kEditPath, 0, 0);
    const Rect beside = {toolbar.x + 20.0f, toolbar.y, std::min(preview.width - 20.0f, 420.0f), preview.height};
    ASSERT_TRUE(FindInColumns(beside, ImHashStr("Path Length", 0, window_id), {80.0f, 120.0f, 160.0f})) << running.Out();
    Click();
    const i32 tool = fyr_editor::kPathToolLength;
    const ImGuiID extend = ImHashStr("Add node count to end of path##path_extend", 0,
                                     ImHashData(&tool, sizeof tool, window_id));
    ASSERT_TRUE(FindInColumns(beside, extend, {80.0f, 120.0f, 160.0f})) << running.Out();
    const float extend_x = at_x, extend_y = at_y;
    from = running.Out().size();
    Click();
    ASSERT_TRUE(PathBecomes(from, 24)) << running.Out();

    from = running.Out().size();
    ASSERT_TRUE(ClickToolbar(0xF581, "##undo_path_change")) << running.Out();
    ASSERT_TRUE(PathBecomes(from, 8)) << running.Out();

    at_x = extend_x;
    at_y = extend_y;
    HoveredAt(at_x, at_y);
    from = running.Out().size();
    Click();
    ASSERT_TRUE(PathBecomes(from, 24)) << running.Out();

    // Editing off: the path's change becomes one entry of the history.
    from = running.Out().size();
    ASSERT_TRUE(ClickToolbar(0xF2B4, "##edit_path_node")) << running.Out();
    ASSERT_TRUE(WaitAfter(from, "History: 1 ", &line)) << running.Out();
    EXPECT_EQ(running.Err().find("ERROR: AddressSanitizer"), std::string::npos) << running.Err();
}

}  // namespace
