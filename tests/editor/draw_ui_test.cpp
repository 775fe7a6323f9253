// One frame of the whole user interface without a window: the host window
// under the menu and icon bars, every editor window present under its name,
// "Properties" brought to the front in the first frame only, the preview's
// view brought to the front for a current effect, and a shape dropped on the
// "Shapes" window queued for import.
#include <gtest/gtest.h>

#include <string>

#include "editor/commands/move_request.h"
#include "support/ui_frame_test.h"

namespace fyr_editor_test {
namespace {

class DrawUITest : public UiFrameTest {
protected:
    // Whether the named window has the focus after the last frame.
    static bool Focused(const char *name) {
        const ImGuiWindow *window = Window(name);
        return window && GImGui->NavWindow == window;
    }
    // Hides both views of the preview, as a tab behind another would be.
    static void HideViews() {
        ImGui::SetWindowCollapsed("Preview", true);
        ImGui::SetWindowCollapsed("Animation", true);
    }
};

TEST_F(DrawUITest, EveryWindowIsThereAfterTheFirstFrame) {
    editor->DrawUI();
    for (const char *name :
         {"Sparkweave Docspace", "Status", "Graphs###graphs1", "Unsaved Effect Library###effect_library_tab",
          "Import Window", "Animation", "Preview", "Properties", "Shapes", "History", "Help", "Insights",
          "Author Notes"})
        EXPECT_NE(Window(name), nullptr) << name;
    EXPECT_EQ(GImGui->FrameCount, 1);
    EXPECT_EQ(ImGui::GetDrawData()->Valid, true);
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

TEST_F(DrawUITest, PropertiesComeToTheFrontInTheFirstFrameOnly) {
    editor->DrawUI();
    EXPECT_EQ(editor->properties_focused_once, 1);
    EXPECT_TRUE(Focused("Properties"));
    ImGui::SetWindowFocus("History");
    editor->DrawUI();
    EXPECT_TRUE(Focused("History"));
}

TEST_F(DrawUITest, TheCurrentEffectsViewComesToTheFrontWhenHidden) {
    editor->library = fyr_CreateLibrary();
    editor->current_effect = fyr__add_effect(editor->library, "Sparks");
    editor->DrawUI();
    ImGui::SetWindowFocus("History");
    editor->DrawUI();
    EXPECT_TRUE(Focused("History"));  // a view was shown
    // Neither view shown: the end of the frame brings the preview forward.
    HideViews();
    editor->DrawUI();
    EXPECT_EQ(editor->effect_view_visible, 0);
    EXPECT_TRUE(Focused("Preview"));
    // In animation mode the animation view is the one.
    editor->preview_mode = 1;
    editor->DrawUI();
    EXPECT_TRUE(Focused("Animation"));
}

TEST_F(DrawUITest, ADeadCurrentEffectIsCleared) {
    editor->library = fyr_CreateLibrary();
    fyr_effect_descriptor *effect = fyr__add_effect(editor->library, "Gone");
    editor->current_effect = effect;
    fyr_FreeLibrary(editor->library);
    editor->library = nullptr;
    editor->DrawUI();
    HideViews();
    editor->DrawUI();
    EXPECT_EQ(editor->current_effect, nullptr);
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
    ImGui::SetWindowPos("Shapes", ImVec2(600, 200));
    ImGui::SetWindowSize("Shapes", ImVec2(300, 300));
    ImGuiIO &io = ImGui::GetIO();
    const u64 key = 0xABCDEF12345ull;
    const auto source = [&] {
        ImGui::SetNextWindowPos(ImVec2(100, 400));
        ImGui::Begin("Import Shapes Source");
        ImGui::Button("shape", ImVec2(80, 80));
        if (ImGui::BeginDragDropSource()) {
            ImGui::SetDragDropPayload("dragging_import_shape", &key, sizeof(key));
            ImGui::EndDragDropSource();
        }
        ImGui::End();
    };
    // Press on a source of shapes, drag over the shapes window and release
    // there; the drag outlives its source while the button is held.
    io.MousePos = ImVec2(140, 440);
    Frame(source);
    Frame(source);
    io.MouseDown[0] = true;
    Frame(source);
    io.MousePos = ImVec2(160, 460);
    Frame(source);
    ASSERT_NE(ImGui::GetDragDropPayload(), nullptr);
    io.MousePos = ImVec2(750, 350);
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
