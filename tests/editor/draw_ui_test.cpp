// One frame of the whole user interface without a window, with the shipped
// window layouts: every editor window docked in the first arrangement with
// a tab of its own in the host window under the menu and icon bars,
// "Properties" brought to the front in the first frames only, the preview's
// view brought to the front for a current effect when another tab hides it,
// and a shape dropped on the "Shapes" window queued for import.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "editor/commands/move_request.h"
#include "editor/ui/dock/dock_tree.h"
#include "editor/ui/keys/keys.h"
#include "render/resources/resource_package.h"
#include "support/ui_frame_test.h"

namespace fyr_editor_test {
namespace {

const ImGuiID kEditorDockSpace = fyr_dock::DockSpaceId("Sparkweave Docspace", "FYRDock");
constexpr const char *kLibrary = "Unsaved Effect Library###effect_library_tab";

class DrawUITest : public UiFrameTest {
protected:
    // The editor's own layouts; without an "imgui.ini" the first applies in
    // the first frame.
    void SetUp() override {
        UiFrameTest::SetUp();
        fyr_editor::CloseResourcePackage();
        fyr_editor::SetResourcePackageName(FYR_RESOURCES_PKG);
        editor->LoadWindowLayouts();
    }
    void TearDown() override {
        fyr_editor::CloseResourcePackage();
        fyr_editor::SetResourcePackageName("resources.pkg");
        UiFrameTest::TearDown();
    }
    // Whether the named window has the focus after the last frame.
    static bool Focused(const char *name) {
        const ImGuiWindow *window = Window(name);
        return window && GImGui->NavWindow == window;
    }
    // An arrangement in which "Help" is the front tab of the leaf that holds
    // both views of the preview, so that neither is shown.
    static void HideViewsBehindHelp() {
        using fyr_dock::MakeLeaf;
        const auto tree = fyr_dock::MakeSplit(fyr_dock::Axis::X, 0.5f, MakeLeaf({"Help", "Preview", "Export###Animation"}),
                                              MakeLeaf({"History", "Properties"}));
        const std::string text = fyr_dock::TreeText(kEditorDockSpace, *tree);
        ImGui::LoadIniSettingsFromMemory(text.c_str(), text.size());
    }
};

TEST_F(DrawUITest, EveryWindowIsDockedInTheFirstArrangementWithATab) {
    // Tabs list the windows begun in the frame before.
    editor->DrawUI();
    editor->DrawUI();
    EXPECT_EQ(ImGui::GetDrawData()->Valid, true);
    std::set<std::string> shown;
    for (const char *name : {"Graphs###graphs1", kLibrary, "Import Library", "Export###Animation", "Preview", "Properties",
                             "Shapes", "History", "Help", "Insights", "Author Notes"}) {
        SCOPED_TRACE(name);
        const fyr_dock::WindowDock dock = fyr_dock::FindWindowDock(name);
        EXPECT_TRUE(dock.docked);
        EXPECT_EQ(dock.dock_space, kEditorDockSpace);
        // The import window shows (and has a tab) only while a library is
        // open for importing, the author notes only while the item the
        // library window selected last has notes.
        const bool at_times = std::string(name) == "Import Library" || std::string(name) == "Author Notes";
        EXPECT_EQ(dock.has_tab, !at_times);
        if (!dock.shown) continue;
        shown.insert(name);
        // A shown window fills its leaf under the tab row.
        const ImGuiWindow *window = Window(name);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->Active);
        EXPECT_EQ(window->Pos.x, dock.leaf_min.x);
        EXPECT_EQ(window->Pos.x + window->Size.x, dock.leaf_max.x);
        EXPECT_EQ(window->Pos.y + window->Size.y, dock.leaf_max.y);
        EXPECT_GE(window->Pos.y, dock.tab_max.y);
    }
    EXPECT_EQ(shown, (std::set<std::string>{kLibrary, "Shapes", "Preview", "Graphs###graphs1", "History",
                                            "Properties"}));
    // The bars are not part of the workspace.
    EXPECT_NE(Window("Status"), nullptr);
    EXPECT_FALSE(fyr_dock::FindWindowDock("Status").docked);
    EXPECT_NE(Window("Sparkweave Docspace"), nullptr);
}

TEST_F(DrawUITest, TheHostWindowLeavesRoomForTheBars) {
    editor->ui_scale = 2.0f;
    editor->menu_bar_height = 20.0f;
    editor->DrawUI();
    const ImGuiWindow *host = Window("Sparkweave Docspace");
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->Pos.x, 0.0f);
    EXPECT_EQ(host->Pos.y, 20.0f + 38.0f * 2.0f);
    EXPECT_EQ(host->Size.x, 1280.0f);
    EXPECT_EQ(host->Size.y, 720.0f - 76.0f * 2.0f);
    EXPECT_TRUE(host->Flags & ImGuiWindowFlags_NoMouseInputs);
}

TEST_F(DrawUITest, PropertiesComeToTheFrontInTheFirstFramesOnly) {
    editor->DrawUI();
    EXPECT_EQ(editor->properties_focused_once, 1);
    editor->DrawUI();
    EXPECT_TRUE(Focused("Properties"));
    ImGui::SetWindowFocus("History");
    editor->DrawUI();
    editor->DrawUI();
    EXPECT_TRUE(Focused("History"));
}

TEST_F(DrawUITest, TheCurrentEffectsViewComesToTheFrontWhenHidden) {
    editor->library = fyr_CreateLibrary();
    editor->current_effect = fyr__add_effect(editor->library, "Sparks");
    editor->DrawUI();
    HideViewsBehindHelp();
    // Neither view shown: the end of the frame brings the preview forward,
    // shown and focused from the next frame on.
    editor->DrawUI();
    EXPECT_EQ(editor->effect_view_visible, 0);
    editor->DrawUI();
    EXPECT_EQ(editor->effect_view_visible, 1);
    EXPECT_TRUE(Focused("Preview"));
    // A view shown: the focus stays where it went.
    ImGui::SetWindowFocus("History");
    editor->DrawUI();
    editor->DrawUI();
    EXPECT_TRUE(Focused("History"));
    // In animation mode the animation view is the one.
    editor->preview_mode = 1;
    editor->FocusWindow("Help");
    editor->DrawUI();
    EXPECT_EQ(editor->animation_view_visible, 0);
    editor->DrawUI();
    EXPECT_EQ(editor->animation_view_visible, 1);
    EXPECT_TRUE(Focused("Export###Animation"));
}

// A stored pointer whose tag names no effect descriptor (here: the library
// object itself) is cleared rather than focusing a view for it. Freed items
// never get here: freeing clears the editor's pointers to them.
TEST_F(DrawUITest, ADeadCurrentEffectIsCleared) {
    editor->library = fyr_CreateLibrary();
    editor->current_effect = reinterpret_cast<fyr_effect_descriptor *>(editor->library);
    editor->DrawUI();
    HideViewsBehindHelp();
    editor->DrawUI();
    EXPECT_EQ(editor->current_effect, nullptr);
}

// The right button over a hovered path node, seen by the interface's own
// frames: a pass that runs two ticks draws two frames, one with the press
// and one with the release, and the click still opens the node's menu; a
// drag past the threshold turns the camera instead.
TEST_F(DrawUITest, OneRightClickOnAHoveredPathNodeOpensItsMenu) {
    editor->DrawUI();
    ImGuiIO &io = ImGui::GetIO();
    struct Step {
        bool down;
        f32 x;
        u8 pending, open;
        i32 node;
    };
    struct Case {
        const char *name;
        Step steps[2];
    } cases[] = {
        {"a click", {{true, 640.0f, 1, 0, 4}, {false, 640.0f, 0, 1, 4}}},
        {"a drag", {{true, 640.0f, 1, 0, 4}, {true, 700.0f, 0, 0, -1}}},
    };
    for (const Case &c : cases) {
        editor->node_menu_pending = editor->node_menu_open = 0;
        editor->node_menu_node = -1;
        for (const Step &step : c.steps) {
            // What the node picking and the preview canvas left for this frame.
            editor->hovered_path_node = 4;
            editor->preview_hovered = 1;
            io.MousePos = ImVec2(step.x, 400.0f);
            io.MouseDown[ImGuiMouseButton_Right] = step.down;
            editor->DrawUI();
            EXPECT_EQ(editor->node_menu_pending, step.pending) << c.name;
            EXPECT_EQ(editor->node_menu_open, step.open) << c.name;
            EXPECT_EQ(editor->node_menu_node, step.node) << c.name;
        }
        io.MouseDown[ImGuiMouseButton_Right] = false;
        editor->DrawUI();
    }
}

// What the window's callbacks queued between two frames reaches the
// frames DrawUI draws: a right click over a path node that came and went
// between two frames still opens its menu, and a chord tapped as quickly
// acts once.
TEST_F(DrawUITest, InputQueuedBetweenFramesReachesTheInterface) {
    editor->DrawUI();
    editor->hovered_path_node = 4;
    editor->preview_hovered = 1;
    editor->input_queue.PushButton(ImGuiMouseButton_Right, true, ImVec2(640.0f, 400.0f));
    editor->input_queue.PushButton(ImGuiMouseButton_Right, false, ImVec2(640.0f, 400.0f));
    editor->input_queue.PushKey((int)fyr_keys::Key::kLeftCtrl, true);
    editor->input_queue.PushKey((int)fyr_keys::Letter('T'), true);
    editor->input_queue.PushKey((int)fyr_keys::Letter('T'), false);
    editor->input_queue.PushKey((int)fyr_keys::Key::kLeftCtrl, false);
    for (int frame = 0; frame < 3; ++frame) editor->DrawUI();
    EXPECT_EQ(editor->input_queue.Pending(), 0);
    EXPECT_EQ(editor->node_menu_open, 1);
    EXPECT_EQ(editor->node_menu_node, 4);
    EXPECT_EQ(editor->preview_trail_mode, 1);
}

// The About window that start-up asks for waits while "Please wait..."
// shows, then opens, and neither the windows start-up brings to the front
// nor the frames after it shut it; the user's click outside does.
TEST_F(DrawUITest, TheAboutWindowAskedForAtStartUpStaysUntilDismissed) {
    // Whether a popup of that name is on the toolkit's stack of open popups.
    const auto open = [](const char *name) {
        for (const ImGuiPopupData &popup : GImGui->OpenPopupStack)
            if (popup.Window && std::string(popup.Window->Name) == name) return true;
        return false;
    };
    const auto about = [&] { return open("AboutSparkweave"); };
    editor->about_open = 1;
    editor->please_wait_open = 1;
    for (int frame = 0; frame < 3; ++frame) editor->DrawUI();
    EXPECT_TRUE(open("Please wait..."));
    EXPECT_FALSE(about());
    editor->please_wait_close = 1;
    for (int frame = 0; frame < 3; ++frame) editor->DrawUI();
    EXPECT_TRUE(about());
    // Windows brought to the front, as start-up and a loaded effect do.
    editor->FocusWindow("Properties");
    editor->FocusWindow("History");
    for (int frame = 0; frame < 5; ++frame) editor->DrawUI();
    EXPECT_TRUE(about());
    // An error that comes up meanwhile shows alone; dismissed, the About
    // window is back, and neither shuts the other again.
    editor->ShowErrorPopup("Unable to load \"gone.fyr\":\nUnable to read file\n");
    for (int frame = 0; frame < 3; ++frame) editor->DrawUI();
    EXPECT_TRUE(open("Error"));
    EXPECT_FALSE(about());
    editor->escape_pressed = 1;
    for (int frame = 0; frame < 4; ++frame) editor->DrawUI();
    EXPECT_FALSE(open("Error"));
    EXPECT_TRUE(about());
    // A click outside it dismisses it for good.
    ImGuiIO &io = ImGui::GetIO();
    io.MousePos = ImVec2(5.0f, 700.0f);
    io.MouseDown[0] = true;
    editor->DrawUI();
    io.MouseDown[0] = false;
    for (int frame = 0; frame < 3; ++frame) editor->DrawUI();
    EXPECT_FALSE(about());
    EXPECT_EQ(editor->about_open, 0);
}

TEST_F(DrawUITest, ADeferredCloseWaitsForTheFileThreads) {
    int thread = 0;
    editor->close_requested.store(1);
    for (fyr_thread_handle *handle : {&editor->file_op_thread, &editor->recovery_thread}) {
        *handle = &thread;
        editor->DrawUI();
        EXPECT_EQ(editor->close_requested.load(), 1);
        *handle = nullptr;
    }
}

TEST_F(DrawUITest, AShapeDroppedOnTheShapesWindowIsQueued) {
    editor->DrawUI();
    const ImVec2 shapes = Window("Shapes")->Rect().GetCenter();
    ImGuiIO &io = ImGui::GetIO();
    const u64 key = 0xABCDEF12345ull;
    const auto source = [&] {
        ImGui::SetNextWindowPos(ImVec2(500, 400));
        ImGui::Begin("Import Shapes Source");
        ImGui::Button("shape", ImVec2(80, 80));
        if (ImGui::BeginDragDropSource()) {
            ImGui::SetDragDropPayload("dragging_import_shape", &key, sizeof(key));
            ImGui::EndDragDropSource();
        }
        ImGui::End();
    };
    // Press on a source of shapes, drag over the shapes window and release
    // there; the drag outlives its source while the button is held. The
    // docked window, shown again after frames without it, takes the mouse
    // from its first frame back, in front of its dock space's tab rows.
    io.MousePos = ImVec2(540, 440);
    Frame(source);
    Frame(source);
    io.MouseDown[0] = true;
    Frame(source);
    io.MousePos = ImVec2(560, 460);
    Frame(source);
    ASSERT_NE(ImGui::GetDragDropPayload(), nullptr);
    io.MousePos = shapes;
    editor->DrawUI();
    editor->DrawUI();
    io.MouseDown[0] = false;
    editor->DrawUI();
    ASSERT_EQ(editor->move_queue.count, 1u);
    const fyr_editor::MoveRequest *request = fyr__vector_at<fyr_editor::MoveRequest>(&editor->move_queue, 0);
    EXPECT_EQ(request->source, key);
    EXPECT_EQ(request->destination, 0u);
    EXPECT_EQ(request->placement, 0u);
    EXPECT_EQ(request->type, (u32)fyr_editor::kImportOneShape);
}

}  // namespace
}  // namespace fyr_editor_test
