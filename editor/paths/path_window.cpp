// The "Edit Path" window beside the path toolbar: the selected node range
// and the eight tool sections, of which at most one is open.
#include <imgui.h>

#include <algorithm>

#include "editor/core/disabled_look.h"
#include "editor/library/effect_records.h"
#include "editor/paths/path_widgets.h"
#include "editor/shell/editor.h"
#include "editor/ui/widgets/widgets.h"

namespace fyr_editor {

namespace {

// Indexed by the kPathTool constants, so the names must stay in the same order as those.
constexpr const char *kToolNames[kPathToolCount] = {"Path Length", "Path Looping", "Relax Nodes", "Transform",
                                                    "Spiral",      "Bend",         "Wave",        "Free Draw"};

bool ToolDimmed(const Editor *editor, i32 tool) {
    if (tool == kPathToolTransform) return editor->selected_node_first == -1;
    // The range test needs Spiral, Bend and Wave to be neighbours in the constants. These tools
    // need at least three selected nodes: 2 to 4 gives 2 and passes, 2 to 3 gives 1 and is dimmed,
    // and so is an empty selection with 0.
    if (tool >= kPathToolSpiral && tool <= kPathToolWave)
        return editor->selected_node_last - editor->selected_node_first <= 1;
    return false;
}

}  // namespace

void Editor::DrawNodeRangeDrags(fyr_emitter_path *path) {
    ImGui::TextUnformatted("Selected Node Range");
    const i32 top = std::max(0, (i32)path->path_node_count - 1);
    ImGui::PushItemWidth(200.0f);
    bool changed = false;
    if (fyr_widgets::DragIntClamped("Start Node", &selected_node_first, 1.0f, 0, top)) {
        // Moving the start past the end takes the end along. This also fills in an unset end: a
        // start of 4 with an end of -1 becomes 4 to 4.
        if (selected_node_last < selected_node_first) selected_node_last = selected_node_first;
        changed = true;
    }
    PathTooltip(this, "The index of the first node in the current selection range. Click or shift-click nodes in "
                      "the preview to change the selection.");
    if (fyr_widgets::DragIntClamped("End Node", &selected_node_last, 1.0f, 0, top)) {
        // Setting the end with no start selects from node 0 up to it; otherwise an end dragged
        // below the start pulls the start down.
        if (selected_node_first == -1) {
            if (selected_node_last >= 0) selected_node_first = 0;
        } else if (selected_node_first > selected_node_last) {
            selected_node_first = selected_node_last;
        }
        changed = true;
    }
    PathTooltip(this, "The index of the last node in the current selection range. Click or shift-click nodes in "
                      "the preview to change the selection.");
    ImGui::PopItemWidth();
    if (!changed) return;
    path_pivot_node = -1;
    // An open generator follows the new range.
    path_tool_changed = 1;
    // The index of -1 makes SetActivePathNode put the pivot on the middle of the new range.
    SetActivePathNode(path, -1);
}

// The section of `tool`, open this frame; true when it counts as open.
bool Editor::DrawPathToolSection(fyr_emitter_path *path, i32 tool, bool becoming) {
    // The record is used without a test, so this may run only after DrawEditPathWindow has found
    // one.
    EffectEditorRecord *record = PathEditRecord();
    u8 *flags = record->path_edit_flags;
    switch (tool) {
    case kPathToolLength: DrawPathLengthTool(path); break;
    case kPathToolLooping: DrawPathLoopingTool(path); break;
    case kPathToolRelax: DrawRelaxNodesTool(path); break;
    case kPathToolTransform:
        if (becoming) path_tool_changed = 1;
        flags[kPathFlagTransformOpen] = selected_node_first != -1;
        DrawPathTransformTool(path);
        // Without a selection there is nothing to transform; returning false lets
        // DrawPathToolHeaders close the tool.
        return selected_node_first != -1;
    case kPathToolSpiral:
    case kPathToolBend:
    case kPathToolWave: {
        if (becoming) path_tool_changed = 1;
        flags[kPathFlagToolPreview] = 1;
        const bool applied = tool == kPathToolSpiral ? DrawSpiralTool(path)
                             : tool == kPathToolBend ? DrawBendTool(path)
                                                     : DrawWaveTool(path);
        // Once a generator reports that it was applied, its section counts as closed, which also
        // ends its preview through CloseOpenPathTool.
        return !applied;
    }
    case kPathToolFreeDraw:
        // This happens only in the frame in which the section opens, so the user can move the
        // camera freely afterwards.
        if (becoming) {
            path_editing = 1;
            SnapCameraToDrawPlane(path);
        }
        DrawFreeDrawTool(path);
        return true;
    default: break;
    }
    return true;
}

void Editor::DrawPathToolHeaders(fyr_emitter_path *path) {
    EffectEditorRecord *record = PathEditRecord();
    bool tool_open = false;
    for (i32 tool = 0; tool < kPathToolCount; ++tool) {
        const bool dimmed = ToolDimmed(this, tool);
        // Forcing the other headers shut keeps one section open. A click is handled inside
        // CollapsingHeader after this, so a newly clicked header still reports open and takes over
        // path_tool. If the old section comes earlier in the loop, it is drawn once more and
        // closes in the next frame.
        if (tool != path_tool) ImGui::SetNextItemOpen(false);
        if (dimmed) PushDisabledLook();
        const bool open = ImGui::CollapsingHeader(kToolNames[tool]);
        if (tool == kPathToolLooping) PathTooltip(this, "Close the path into a loop, with new nodes or by reshaping its own.");
        if (!open) {
            // The look was pushed before the header, so both the closed and the open way through
            // the loop have to pop it.
            if (dimmed) PopDisabledLook();
            if (tool == kPathToolTransform) record->path_edit_flags[kPathFlagTransformOpen] = 0;
            if (tool == kPathToolFreeDraw) path_editing = 0;
            continue;
        }
        const bool becoming = tool != path_tool;
        path_tool = tool;
        if (tool != kPathToolSpiral && tool != kPathToolBend && tool != kPathToolWave)
            record->path_edit_flags[kPathFlagToolPreview] = 0;
        ImGui::PushID(tool);
        tool_open = DrawPathToolSection(path, tool, becoming);
        ImGui::PopID();
        if (dimmed) PopDisabledLook();
    }
    // This is reached when the user folds the open header or when its section returned false.
    if (path_tool >= 0 && !tool_open) CloseOpenPathTool();
}

void Editor::CloseOpenPathTool() {
    path_tool = kPathToolNone;
    path_editing = 0;
    if (EffectEditorRecord *record = PathEditRecord()) {
        record->path_edit_flags[kPathFlagToolPreview] = 0;
        record->path_edit_flags[kPathFlagTransformOpen] = 0;
    }
}

void Editor::DrawEditPathWindow(fyr_emitter_path *path, ImVec2 position) {
    EffectEditorRecord *record = PathEditRecord();
    if (!record) return;
    // A reference into the record, so clearing it below closes the window for this item's later
    // frames too.
    u8 &window_open = record->path_edit_flags[kPathFlagWindowOpen];
    if (!window_open) {
        // The window was closed while a tool was still open, so the tool state and its preview
        // flags are cleared here.
        if (path_tool >= 0 || path_editing) CloseOpenPathTool();
        return;
    }
    ImGui::SetNextWindowPos(ImVec2(position.x + 5.0f, position.y));
    ImGui::SetNextWindowSizeConstraints(ImVec2(300.0f, 150.0f), ImVec2(500.0f, 1.0e9f));
    bool open = true;
    if (ImGui::Begin("Edit Path##morph_path_selection", &open,
                     ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize)) {
        DrawNodeRangeDrags(path);
        DrawPathToolHeaders(path);
    }
    // ImGui requires End even when Begin returned false.
    ImGui::End();
    if (!open) {
        // The open tool is not closed here; the next call finds the flag at 0 and does it at the
        // top.
        window_open = 0;
        selected_node_first = selected_node_last = -1;
        path_tool_changed = 1;
    }
}

}  // namespace fyr_editor
