// The "Edit Path" window driven through the toolkit without a window: the
// accordion of tool sections (one open at a time, Free Draw's drawing mode
// following its section) and a tool button changing the path with one
// snapshot.
#include "support/item_finder.h"
#include "support/path_ui_test.h"

namespace fyr_editor_test {
namespace {

constexpr const char *kWindow = "Edit Path##morph_path_selection";

class PathWindowTest : public PathUiTest {
protected:
    void SetUp() override {
        PathUiTest::SetUp();
        if (HasFatalFailure()) return;
        record->path_edit_flags[fyr_editor::kPathFlagWindowOpen] = 1;
        editor->PushPathSnapshot(path);
    }
    void Draw() {
        Frame([&] { editor->DrawEditPathWindow(path, ImVec2(20.0f, 20.0f)); });
    }
    void ClickItem(ImGuiID id) {
        ImVec2 point;
        ASSERT_TRUE(FindItem(kWindow, id, [&] { Draw(); }, &point));
        ClickWith(point, [&] { Draw(); });
        Draw();
    }
};

TEST_F(PathWindowTest, SectionsOpenOneAtATimeAndToolsEditThePath) {
    Draw();
    ClickItem(ItemIdIn(kWindow, "Free Draw"));
    EXPECT_EQ(editor->path_tool, fyr_editor::kPathToolFreeDraw);
    EXPECT_EQ(editor->path_editing, 1);

    ClickItem(ItemIdIn(kWindow, "Path Length"));
    EXPECT_EQ(editor->path_tool, fyr_editor::kPathToolLength);
    EXPECT_EQ(editor->path_editing, 0);

    ClickItem(ItemIdIn(kWindow, fyr_editor::kPathToolLength, "Add node count to end of path##path_extend"));
    EXPECT_EQ(path->nodes.count, 24u);
    EXPECT_EQ(path->edit_node_count, 24u);
    EXPECT_EQ(record->path_undo.count, 2u);
    EXPECT_EQ(editor->selected_node_first, 7);
    EXPECT_EQ(editor->selected_node_last, 23);

    // Closing the window clears the selection and the open tool.
    record->path_edit_flags[fyr_editor::kPathFlagWindowOpen] = 0;
    Draw();
    EXPECT_EQ(editor->path_tool, fyr_editor::kPathToolNone);
}

}  // namespace
}  // namespace fyr_editor_test
