// The path toolbar over the preview: the node-editing toggle, the "Edit
// Path" window toggle, presets, path undo and redo, the node clipboard and
// export and import; and the pulsing hint of the path-tools help link.
#include <imgui.h>

#include <cmath>

#include "editor/library/effect_records.h"
#include "editor/paths/path_widgets.h"
#include "editor/shell/editor.h"

namespace fyr_editor {

namespace {

// The hint's running time, two seconds, in the unit path_tools_highlight_time is counted in.
constexpr f64 kHintMicroseconds = 2000000.0;

enum ToolbarIcon : unsigned {
    kEditNodesIcon = 0xF2B4,
    kEditWindowIcon = 0xF46F,
    kPresetsIcon = 0xF01A,
    kUndoIcon = 0xF581,
    kRedoIcon = 0xF0C7,
    kCopyIcon = 0xF4CC,
    kPasteIcon = 0xF687,
    kExportIcon = 0xF015,
    kImportIcon = 0xF1C2,
};

void ToolbarGap(const Editor *editor) {
    const f32 gap = 10.0f * editor->ui_scale;
    ImGui::Dummy(ImVec2(0.0f, gap));
    // Read between the two spacers, so that the line falls in the middle of the gap.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::GetWindowDrawList()->AddLine(at, ImVec2(at.x + ImGui::GetFrameHeight(), at.y),
                                        ImGui::GetColorU32(ImVec4(1.0f, 1.0f, 1.0f, 0.1f)));
    ImGui::Dummy(ImVec2(0.0f, gap));
}

// Position and background apply to the next window, so they are set before Begin, and the pushed
// colours cover the window's border too. The window stays open on return: EndToolbarLook must undo
// the styles and DrawPathToolbar calls End.
void BeginToolbarWindow(const Editor *editor) {
    ImGui::SetNextWindowPos(ImVec2(editor->preview_screen_origin.x + 10.0f, editor->preview_screen_origin.y + 10.0f));
    ImGui::SetNextWindowBgAlpha(0.75f);
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.0f, 0.0f, 0.0f, 0.0f));
    ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(0.0f, 0.0f, 0.0f, 0.0f));
    ImGui::PushStyleColor(ImGuiCol_BorderShadow, ImVec4(0.0f, 0.0f, 0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 1.0f));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                                   ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                                   ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;
    ImGui::Begin("##PathToolbar", nullptr, flags);
}

// The toolbar's own look ends before its popups, which look like every
// other popup.
void EndToolbarLook() {
    // One style variable and three colours, matching the pushes in BeginToolbarWindow; the numbers
    // must change together.
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(3);
}

}  // namespace

// Edits are recorded only on switching off, when the editing session ends.
void Editor::TogglePathNodeEditing(fyr_emitter_path *path) {
    edit_path_nodes = !edit_path_nodes;
    if (!edit_path_nodes) RecordPathEdits(path);
}

// Returns false when only the toggle was drawn, so that the caller leaves out the popups.
// `last_corner` receives the lower right corner of the last button drawn, which bounds the hint's
// frame.
bool Editor::DrawPathToolbarButtons(fyr_emitter_path *path, EffectEditorRecord *record, ImVec2 *last_corner) {
    if (PathIconButton(kEditNodesIcon, "##edit_path_node", edit_path_nodes != 0)) TogglePathNodeEditing(path);
    PathTooltip(this, "Enable the editing tools to edit the path for this emitter");
    *last_corner = ImGui::GetItemRectMax();
    if (!edit_path_nodes) {
        // Cleared in every frame while editing is off, so switching it on again starts with the
        // window closed.
        record->path_edit_flags[kPathFlagWindowOpen] = 0;
        return false;
    }
    u8 &window_open = record->path_edit_flags[kPathFlagWindowOpen];
    if (PathIconButton(kEditWindowIcon, "##enable_path_editing", window_open != 0)) {
        window_open = !window_open;
        if (!window_open) {
            // Closing the window drops the selection; path_tool_changed makes the generators
            // recompute once a new range is selected.
            selected_node_first = selected_node_last = -1;
            path_tool_changed = 1;
        }
    }
    PathTooltip(this, "Toggle path editing mode on or off. When enabled, you can select and manipulate individual "
                      "path nodes in the preview window.");
    if (PathIconButton(kPresetsIcon, "##path_initialisation", false)) ImGui::OpenPopup("new_path_popup");
    PathTooltip(this, "Initialise a new path.");
    const i32 position = record->path_undo_position, count = (i32)record->path_undo.count;
    // A path without history first stores its present state, so that undo can return to it after
    // the first change.
    if (record->path_undo.count == 0) {
        PushPathSnapshot(path);
        record->path_undo_mark = record->path_undo_position;
    }
    ToolbarGap(this);
    // Undo stops at the first snapshot and redo at the last: with three snapshots, position 0
    // disables undo and position 2 disables redo.
    if (PathIconButton(kUndoIcon, "##undo_path_change", false, position <= 0)) UndoPathChange(path);
    if (PathIconButton(kRedoIcon, "##redo_path_change", false, position >= count - 1)) RedoPathChange(path);
    ToolbarGap(this);
    if (PathIconButton(kCopyIcon, "##copy_path_nodes", false)) CopyPathNodes(path);
    if (PathIconButton(kPasteIcon, "##paste_path_nodes", false, path_clipboard.count == 0)) PastePathNodes(path);
    ToolbarGap(this);
    if (PathIconButton(kExportIcon, "##export_path", false)) ImGui::OpenPopup("export_path_popup");
    if (PathIconButton(kImportIcon, "##import_path", false)) {
        // Clears the message of an earlier import, so that the popup does not open with an old
        // error.
        fyr__str_set(&path_import_error, "");
        ImGui::OpenPopup("import_path_popup");
    }
    *last_corner = ImGui::GetItemRectMax();
    return true;
}

void Editor::DrawPathPresetPopup(fyr_emitter_path *path) {
    if (!ImGui::BeginPopup("new_path_popup")) return;
    for (i32 i = 0; i < kPresetPathCount; ++i) {
        if (!ImGui::MenuItem(PresetPathName(i))) continue;
        LoadPresetPath(path, preset_path_node_count, i);
        // Pushed after loading, so the snapshot holds the preset; the state before it is an
        // earlier snapshot.
        PushPathSnapshot(path);
    }
    ImGui::EndPopup();
}

void Editor::LoadPresetPath(fyr_emitter_path *path, i32 count, i32 index) {
    if (!path) return;
    // The old selection may not fit the new node list, so it is dropped, but only when the nodes
    // were really replaced.
    if (ApplyPathNodes(path, PresetPathNodes(index, count), false)) selected_node_first = selected_node_last = -1;
}

void Editor::DrawPathToolbar() {
    if (path_index < 0 || preview_mode != 0) return;
    fyr_emitter_path *path = GetCurrentPath();
    EffectEditorRecord *record = path ? PathEditRecord() : nullptr;
    if (!record) return;
    // Comes before anything drawn below can use a selection that reaches past the end of the path.
    ClearPathSelectionPastEnd(path);
    BeginToolbarWindow(this);
    const ImVec2 first_corner = ImGui::GetCursorScreenPos();
    ImVec2 last_corner = first_corner;
    const bool expanded = DrawPathToolbarButtons(path, record, &last_corner);
    EndToolbarLook();
    // The popups must be begun inside the toolbar window, because ImGui derives a popup's ID from
    // the window in which it was opened.
    if (expanded) {
        DrawPathPresetPopup(path);
        DrawExportPathPopup(path);
        DrawImportPathPopup(path);
    }
    // Taken before End, while the toolbar is still the current window; it gives the upper right
    // corner to DrawEditPathWindow.
    const ImVec2 window_corner = {ImGui::GetWindowPos().x + ImGui::GetWindowSize().x, ImGui::GetWindowPos().y};
    ImGui::End();
    DrawEditPathWindow(path, window_corner);
    DrawPathToolsHint(first_corner, last_corner);
}

// Draws a pulsing frame around the buttons until the hint's time is used up, and after that
// returns at once.
void Editor::DrawPathToolsHint(ImVec2 min, ImVec2 max) {
    if (path_tools_highlight_time > kHintMicroseconds) return;
    const f32 scale = ui_scale;
    min = {min.x - 10.0f * scale, min.y - 4.0f * scale};
    max = {max.x + 10.0f * scale, max.y + 4.0f * scale};
    // Advances by a fixed sixtieth of a second per call, not by measured time, so the hint lasts
    // about 120 drawn frames at any frame rate.
    path_tools_highlight_time += 1000000.0 / 60.0;
    const f64 t = path_tools_highlight_time;
    // Shifts the sine from -1..1 to an alpha of 0..255. Over the two seconds its argument reaches
    // 20 radians, a little more than three pulses.
    const int alpha = (int)((std::sin(t * 0.00001) + 1.0) * 0.5 * 255.0);
    // The toolbar window has already ended, so the frame goes to the foreground list, which needs
    // no window and lies above them all.
    ImGui::GetForegroundDrawList()->AddRect(min, max, IM_COL32(255, 100, 0, alpha), 4.0f * scale, 0, 2.0f * scale);
}

}  // namespace fyr_editor
