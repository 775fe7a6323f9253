// The path toolbar and its three popups driven through the toolkit without a
// window, with synthetic clicks: the editing switch and the window switch,
// a preset loaded from the presets popup, undo and redo, copy and paste,
// the export popup's text, and the import popup taking a pasted path or
// refusing a bad one with the path untouched.
#include <string>
#include <vector>

#include "editor/core/icons.h"
#include "support/item_finder.h"
#include "support/path_ui_test.h"

namespace fyr_editor_test {
namespace {

constexpr const char *kToolbar = "Toolbar";

class PathToolbarTest : public PathUiTest {
protected:
    // The toolbar's buttons and popups in a window of their own, as the
    // preview draws them.
    void Draw() {
        Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(10, 10));
            ImGui::SetNextWindowSize(ImVec2(60, 500));
            ImGui::Begin(kToolbar);
            ImVec2 corner;
            if (editor->DrawPathToolbarButtons(path, record, &corner)) {
                editor->DrawPathPresetPopup(path);
                editor->DrawExportPathPopup(path);
                editor->DrawImportPathPopup(path);
            }
            ImGui::End();
        });
    }
    // Clicks a control of the named window (the toolbar or the open popup).
    void ClickIn(const char *window, const char *label) {
        ImVec2 point;
        ASSERT_TRUE(FindItem(window, ItemIdIn(window, label), [&] { Draw(); }, &point)) << label;
        ClickWith(point, [&] { Draw(); });
        ImGui::GetIO().MousePos = ImVec2(-1.0f, -1.0f);
        Draw();
    }
    void ClickButton(u32 glyph, const char *id) {
        ClickIn(kToolbar, (std::string(fyr_editor::IconText(glyph)) + id).c_str());
    }
    void ClosePopups() {
        Frame([] {
            if (!GImGui->OpenPopupStack.empty()) ImGui::ClosePopupToLevel(0, false);
        });
        Draw();
    }
    // The name of the popup on top, or "" when none is open.
    static std::string OpenPopup() {
        const ImVector<ImGuiPopupData> &stack = GImGui->OpenPopupStack;
        return stack.empty() || !stack.back().Window ? "" : stack.back().Window->Name;
    }
    std::vector<f32> Ys() {
        std::vector<f32> ys;
        for (u32 i = 0; i < path->nodes.count; ++i) ys.push_back(fyr__vector_at<fyr_path_node>(&path->nodes, i)->y);
        return ys;
    }
};

TEST_F(PathToolbarTest, ButtonsAndPopupsEditThePath) {
    Draw();
    ClickButton(0xF2B4, "##edit_path_node");
    EXPECT_EQ(editor->edit_path_nodes, 1);
    ClickButton(0xF46F, "##enable_path_editing");
    EXPECT_EQ(record->path_edit_flags[fyr_editor::kPathFlagWindowOpen], 1);
    const std::vector<f32> start = Ys();
    const u32 snapshots = record->path_undo.count;

    // A preset from the presets popup replaces the nodes with one snapshot.
    ClickButton(0xF01A, "##path_initialisation");
    const std::string presets = OpenPopup();
    ASSERT_NE(presets, "");
    ClickIn(presets.c_str(), fyr_editor::PresetPathName(1));
    EXPECT_EQ(OpenPopup(), "");
    const std::vector<f32> preset = Ys();
    EXPECT_EQ(preset.size(), fyr_editor::PresetPathNodes(1, editor->preset_path_node_count).size());
    EXPECT_NE(preset, start);
    EXPECT_EQ(record->path_undo.count, snapshots + 1);

    ClickButton(0xF581, "##undo_path_change");
    EXPECT_EQ(Ys(), start);
    ClickButton(0xF0C7, "##redo_path_change");
    EXPECT_EQ(Ys(), preset);

    ClickButton(0xF4CC, "##copy_path_nodes");
    EXPECT_EQ(editor->path_clipboard.count, preset.size());

    // The export popup shows the path as text, in a box of 400 x 300 that
    // scrolls sideways over its lines, which it does not cut.
    ClickButton(0xF015, "##export_path");
    EXPECT_NE(OpenPopup(), "");
    const std::string exported = fyr_editor::PathText(&editor->path_export_text);
    EXPECT_NE(exported, "");
    Draw();
    const ImGuiWindow *box = nullptr, *text_box = nullptr;
    for (const ImGuiWindow *window : GImGui->Windows) {
        const std::string name = window->Name;
        if (name.find("##path_export_box") != std::string::npos && name.find("##path_export_text") == std::string::npos)
            box = window;
        if (name.find("##path_export_text") != std::string::npos) text_box = window;
    }
    ASSERT_NE(box, nullptr);
    ASSERT_NE(text_box, nullptr);
    EXPECT_EQ(box->Size.x, 400.0f);
    EXPECT_EQ(box->Size.y, 300.0f);
    const ImVec2 text = ImGui::CalcTextSize(exported.c_str());
    EXPECT_GT(text.x, 400.0f) << "eight nodes a line";
    EXPECT_GE(text_box->Size.x, text.x);
    EXPECT_GE(box->ScrollMax.x, text.x - 400.0f);
    ClosePopups();

    // A bad number leaves the path as it was, with the error shown; a good
    // text replaces the nodes and closes the popup.
    struct Case {
        const char *text;
        const char *error;
        std::vector<f32> ys;
    };
    const Case cases[] = {
        {"[0, 0, 0, 1, nan, 1]", "Invalid number at position", preset},
        {"[0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9]", "", {0.0f, 2.0f, 5.0f, 8.0f}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        ClickButton(0xF1C2, "##import_path");
        const std::string import = OpenPopup();
        ASSERT_NE(import, "");
        fyr_editor::SetPathText(&editor->path_import_text, c.text);
        Draw();
        ClickIn(import.c_str(), "Import Path");
        EXPECT_EQ(std::string(editor->path_import_error.data).rfind(c.error, 0), 0u) << editor->path_import_error.data;
        EXPECT_EQ(Ys(), c.ys) << editor->path_import_error.data;
        EXPECT_EQ(OpenPopup().empty(), c.error[0] == 0);
        ClosePopups();
    }
}

}  // namespace
}  // namespace fyr_editor_test
