// The rows of the effect library window: effects, their emitters and
// folders, each a tree node that selects its item when clicked, with its
// shape thumbnail, drag source, drop targets and context menu.
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>

#include "editor/core/icons.h"
#include "editor/library/effect_records.h"
#include "editor/library/library_window.h"
#include "editor/shapes/shape_record.h"
#include "editor/shell/editor.h"
#include "editor/shell/main_loop_steps.h"
#include "render/ui/image_widgets.h"

namespace fyr_editor {

namespace {

constexpr u32 kFolderIcon = 0xF402;

EffectEditorRecord *RecordOf(Editor *editor, fyr_effect_descriptor *item) {
    return editor->GetEffectRecord(fyr__get_descriptor_user_data(item));
}

bool HasChildren(const fyr_effect_descriptor *item) { return item->children.count > 0; }

// Applies the record's pending open and close requests to the next tree
// node; true when a close counts as a click (it selects the row).
bool ApplyRowRequests(EffectEditorRecord *record, bool open_requests) {
    // An open request is applied before a close request, and ImGui keeps the last SetNextItemOpen,
    // so a close wins if both are pending. Each request is cleared once used, otherwise the user
    // could never fold or unfold the row by hand. Folders pass false for open_requests because
    // DrawLibraryFolder handles that request itself.
    if (!record) return false;
    if (open_requests && record->row_open_request) {
        ImGui::SetNextItemOpen(true);
        record->row_open_request = 0;
    }
    bool counted = false;
    if (record->row_close_request) {
        ImGui::SetNextItemOpen(false);
        record->row_close_request = 0;
        counted = !record->row_close_quietly;
    }
    // Cleared on every call, even without a close request, so the quiet mark never carries over to
    // a later close.
    record->row_close_quietly = 0;
    return counted;
}

// Stores min x, min y, max x, max y in screen coordinates. The row's children receive these four
// values as their parent_rect.
void StoreRowRect(EffectEditorRecord *record) {
    if (!record) return;
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    record->row_rect[0] = min.x;
    record->row_rect[1] = min.y;
    record->row_rect[2] = max.x;
    record->row_rect[3] = max.y;
}

// Brings the row just drawn into view when its open state changed, when
// asked to, or when keyboard navigation selected it.
void ScrollRowIntoView(Editor *editor, bool open_before, bool open_now, bool force) {
    // Each row is pushed to flat_rows before it is drawn, so the newest entry is the current row:
    // with row_cursor 4 it matches while the count is 5. This only holds if the call comes before
    // the children are pushed.
    const bool cursor_row = editor->scroll_to_selected_row && editor->row_cursor + 1 == (i32)editor->flat_rows.count;
    if (open_before == open_now && !force && !cursor_row) return;
    editor->scroll_to_selected_row = 0;
    ImGuiWindow *window = ImGui::GetCurrentWindow();
    // Height of the row below the window's top edge, plus a margin of 20. In a window at 100 with
    // height 400, a row at 490 gives 410 and is scrolled to the bottom edge; at scale 1, a row at
    // 105 gives 25 and is scrolled to the top. Rows in between stay where they are.
    const f32 y = ImGui::GetItemRectMin().y - window->Pos.y + 20.0f;
    if (y >= window->Size.y) ImGui::SetScrollHereY(1.0f);
    else if (y < 30.0f * editor->ui_scale) ImGui::SetScrollHereY(0.0f);
}

// The right button counts as well, because a row draws its context menu only while it is the
// selected item: the press selects the row, and its menu can then open.
bool RowClicked() { return ImGui::IsItemClicked(ImGuiMouseButton_Left) || ImGui::IsItemClicked(ImGuiMouseButton_Right); }

// OpenOnArrow lets a click on the label select the row without folding it. A leaf has no arrow and
// ImGui reports it as open, so the row functions must still call TreePop for it.
ImGuiTreeNodeFlags RowFlags(Editor *editor, fyr_effect_descriptor *item, bool span) {
    ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_FramePadding;
    if (span) flags |= ImGuiTreeNodeFlags_SpanAvailWidth;
    if (item == editor->selected_item) flags |= ImGuiTreeNodeFlags_Selected;
    if (!HasChildren(item)) flags |= ImGuiTreeNodeFlags_Leaf;
    return flags;
}

void ExportCheckbox(Editor *editor, fyr_effect_descriptor *effect, fyr_effect_descriptor *parent) {
    // Only top-level effects and those directly in a folder get a checkbox; effects nested under
    // an emitter do not.
    if (!editor->show_export_checkboxes || (parent && parent->type != FYR_DESCRIPTOR_FOLDER)) return;
    char id[48];
    fyr__snprintf(id, sizeof id, "###effect_export_checkbox%u", effect->uid);
    // Toggles the bit directly in effect_flags; DrawLibraryEffect reads the same bit to set
    // export_marked.
    ImGui::CheckboxFlags(id, &effect->effect_flags, FYR_EFFECT_INCLUDE_IN_SPRITE_DATA_EXPORT);
    editor->ShowTooltip(442);
    ImGui::SameLine();
}

// After a click on an effect row: an effect graph open in the graph editor
// switches to the same graph of this effect; any other graph closes.
void FollowEffectGraph(Editor *editor, fyr_effect_descriptor *effect) {
    if (!editor->graphs_window_active || !editor->current_graph_selection) return;
    const i32 type = editor->current_graph_selection->graph_type;
    if (type >= 0 && type <= 16) {
        editor->SelectGraph((u32)type, (i32)fyr__get_graph_set_index(effect, (u32)type), 0, 0);
    } else {
        editor->DeselectGraph();
    }
}

// The shape of an emitter as the shape records of its library hold it.
ShapeRecord *EmitterShape(Editor *editor, fyr_effect_descriptor *emitter) {
    const fyr_emitter_properties *properties = fyr__get_emitter_properties(emitter);
    // A zero image hash means the emitter has no shape, and no thumbnail is drawn.
    if (!properties || !properties->image_hash) return nullptr;
    // Emitters of another library are looked up in the import records, since the same hash has to
    // be resolved among the shapes of the emitter's own library.
    const fyr_storage_map *map = emitter->library == editor->library ? &editor->shape_records
                                                                      : &editor->import_shape_records;
    return fyr__storage_map_get<ShapeRecord>(map, properties->image_hash);
}

}  // namespace

// The result is always a valid index, below frame_count, or 0 for an empty or single-frame shape,
// because the caller adds it straight to the shape's region pointer. Animation comes first, then
// the random start frame, then the fixed start frame.
u32 ThumbnailFrame(const fyr_effect_descriptor *emitter, u32 frame_count, u32 tick) {
    if (frame_count <= 1) return 0;
    const fyr_emitter_properties *properties = fyr__get_emitter_properties((fyr_effect_descriptor *)emitter);
    const f32 rate = properties ? properties->image_frame_rate : 0.0f;
    const u32 flags = emitter->option_flags;
    const bool animate = flags & FYR_OPTION_IMAGE_ANIMATE, reverse = flags & FYR_OPTION_IMAGE_REVERSE_ANIMATION;
    // Rates and start frames come from files: every form is kept inside the
    // shape's frames.
    const f64 step = std::floor((f64)tick * (f64)rate / 60.0);
    // NaN, infinite and negative steps become 0. The upper bound lies just under the largest u64,
    // so the cast stays defined.
    const u64 steps = std::isfinite(step) && step > 0.0 && step < 1.8e19 ? (u64)step : 0;
    // The rate is in frames per second at 60 ticks per second. Tick 90 at rate 24 gives 36 steps;
    // with 16 frames that is frame 4, or frame 11 in reverse.
    if (animate && !reverse) return (u32)(steps % frame_count);
    if (animate && reverse) return frame_count - (u32)(steps % frame_count) - 1;
    // A random start is shown as a slow cycle, one frame every 10 ticks: tick 125 with 8 frames
    // gives 12 % 8 = 4.
    if (flags & FYR_OPTION_IMAGE_RANDOM_START_FRAME) return (tick / 10) % frame_count;
    const f32 start = properties ? properties->image_start_frame : 0.0f;
    // Written as a negated comparison so that NaN also ends up at frame 0.
    if (!(start > 0.0f)) return 0;
    // Clamped before the cast: with 8 frames, a start of 2.7 gives 2 and 9.5 gives 7.
    return start >= (f32)(frame_count - 1) ? frame_count - 1 : (u32)start;
}

void Editor::DrawEmitterThumbnail(fyr_effect_descriptor *emitter, ImVec2 row_start) {
    const f32 size = 22.0f * ui_scale;
    if (request_code.load() != 0) return;
    // Rows that begin below the visible part of the window are skipped before any lookup.
    // row_start is in content coordinates, so the scroll offset is taken off first.
    if (row_start.y - ImGui::GetScrollY() + 5.0f * ui_scale > ImGui::GetWindowHeight()) return;
    ShapeRecord *shape = EmitterShape(this, emitter);
    if (!shape || !shape->region) return;
    // The image is placed back on the row already drawn, so the cursor is saved here and restored
    // afterwards; otherwise the next row would be laid out from the thumbnail.
    const ImVec2 cursor = ImGui::GetCursorPos();
    ImGui::SetCursorPos(ImVec2(row_start.x + size, row_start.y));
    const u32 frame = ThumbnailFrame(emitter, shape->frame_count, editor_tick_count);
    DrawImageAspectFit(shape->region + frame, size, size, nullptr, nullptr);
    ImGui::SetCursorPos(cursor);
}

void Editor::DrawLibraryEffect(fyr_effect_descriptor *effect, fyr_effect_descriptor *parent, const f32 *parent_rect,
                               bool force_scroll) {
    // The parent link is refreshed on every draw, before the checkbox and the context menu make
    // use of it.
    effect->parent = parent;
    EffectEditorRecord *record = RecordOf(this, effect);
    // A filtered row leaves before it is pushed, so it takes no place in flat_rows and its
    // children are not drawn either.
    if (record && record->row_filtered_out) return;
    fyr__vector_push_back<fyr_effect_descriptor *>(&flat_rows, effect);
    if (effect->effect_flags & FYR_EFFECT_INCLUDE_IN_SPRITE_DATA_EXPORT) export_marked = 1;
    const bool open_before = record && record->row_open;
    const bool counted_click = ApplyRowRequests(record, true);
    const u32 accepted = RowAcceptance(this, effect, ImGui::GetDragDropPayload());
    // The first row offers a drop slot above itself and every row offers one below, so three rows
    // give four slots.
    if (effect->position == 0) LibraryInsertionTarget(effect, 0, accepted, parent_rect);
    ExportCheckbox(this, effect, parent);
    char label[96];
    // ImGui takes only the part from ### on as the ID, so a rename does not reset the row's open
    // state.
    fyr__snprintf(label, sizeof label, "%s###effect%u", effect->name.data, effect->uid);
    const bool open = ImGui::TreeNodeEx(label, RowFlags(this, effect, true));
    record = RecordOf(this, effect);
    if (record) record->row_open = open;
    StoreRowRect(record);
    LibraryRowDragSource(effect);
    LibraryRowDropTarget(effect, accepted);
    if (RowClicked() || counted_click) {
        SelectLibraryItem(effect, RecordOf(this, effect));
        row_cursor = (i32)flat_rows.count - 1;
        // Comes after SelectLibraryItem, which may have opened or closed a graph through
        // ReopenItemGraph; the check here sees the result of that.
        FollowEffectGraph(this, effect);
        fyr__str_set(&effect_rename_text, effect->name.data);
        if (fyr_animation_settings *animation = AnimationSettingsOf(effect))
            animation->animation_flags |= FYR_ANIMATION_REFRESH;
    }
    // Placed after the click handling, so a row that was just right-clicked already counts as
    // selected.
    if (effect == selected_item) DrawEffectContextMenu(effect);
    ScrollRowIntoView(this, open_before, open, force_scroll);
    if (open) {
        f32 rect[4];
        // Children get this row's rectangle; without a record, the parent's rectangle stands in.
        memcpy(rect, record ? record->row_rect : parent_rect, sizeof rect);
        for (u32 i = 0; i < effect->children.count; ++i) {
            fyr_effect_descriptor *child = fyr__descriptor_at(&effect->children, i);
            if (fyr__is_hidden(child)) continue;
            DrawLibraryEmitter(child, effect, rect, force_scroll);
        }
        ImGui::TreePop();
    }
    LibraryInsertionTarget(effect, 1, accepted, parent_rect);
    ++library_row_counter;
}

void Editor::DrawLibraryEmitter(fyr_effect_descriptor *emitter, fyr_effect_descriptor *parent,
                                const f32 *parent_rect, bool force_scroll) {
    (void)parent;
    fyr__vector_push_back<fyr_effect_descriptor *>(&flat_rows, emitter);
    fyr_str256 label;
    fyr__str_setf(&label, "         %s##%i", emitter->name.data, (i32)emitter->uid);
    // Taken before the tree node moves the cursor, so the thumbnail lands on this row. The spaces
    // at the start of the label leave room for it.
    const ImVec2 row_start = ImGui::GetCursorPos();
    EffectEditorRecord *record = RecordOf(this, emitter);
    const bool open_before = record && record->row_open;
    const bool counted_click = ApplyRowRequests(record, true);
    const u32 accepted = RowAcceptance(this, emitter, ImGui::GetDragDropPayload());
    if (emitter->position == 0) LibraryInsertionTarget(emitter, 0, accepted, parent_rect);
    const bool open = ImGui::TreeNodeEx(label.data, RowFlags(this, emitter, true));
    DrawEmitterThumbnail(emitter, row_start);
    record = RecordOf(this, emitter);
    if (record) record->row_open = open;
    StoreRowRect(record);
    LibraryRowDragSource(emitter);
    LibraryRowDropTarget(emitter, accepted);
    ScrollRowIntoView(this, open_before, open, force_scroll);
    if (RowClicked() || counted_click) {
        row_cursor = (i32)flat_rows.count - 1;
        restore_property_scroll = 1;
        SelectLibraryItem(emitter, RecordOf(this, emitter));
    }
    if (emitter == selected_item) DrawEmitterContextMenu(emitter);
    // The emitter's own children are not listed here; an open node only has to be popped.
    if (open) ImGui::TreePop();
    LibraryInsertionTarget(emitter, 1, accepted, parent_rect);
}

void Editor::DrawLibraryFolder(fyr_effect_descriptor *folder, bool force_scroll) {
    EffectEditorRecord *record = RecordOf(this, folder);
    if (record && record->row_filtered_out) return;
    // The open request is applied here, and a pending close in ApplyRowRequests still overrides
    // it.
    if (record && record->row_open_request) {
        ImGui::SetNextItemOpen(true);
        record->row_open_request = 0;
    }
    fyr__vector_push_back<fyr_effect_descriptor *>(&flat_rows, folder);
    const bool open_before = record && record->row_open;
    const bool counted_click = ApplyRowRequests(record, false);
    const u32 accepted = RowAcceptance(this, folder, ImGui::GetDragDropPayload());
    if (folder->position == 0) LibraryInsertionTarget(folder, 0, accepted, nullptr);
    char label[112];
    fyr__snprintf(label, sizeof label, "%s  %s###folder%u", IconText(kFolderIcon), folder->name.data, folder->uid);
    const bool open = ImGui::TreeNodeEx(label, RowFlags(this, folder, false));
    record = RecordOf(this, folder);
    if (record) record->row_open = open;
    StoreRowRect(record);
    LibraryRowDragSource(folder);
    LibraryRowDropTarget(folder, accepted);
    if (RowClicked() || counted_click) {
        // Folders do not go through SelectLibraryItem. ClearSelection has to run before
        // selected_item is set, or the new selection would be at its mercy.
        ClearSelection();
        DeselectGraph();
        selected_item = folder;
        current_emitter = nullptr;
        path_index = -1;
        row_cursor = (i32)flat_rows.count - 1;
        fyr__str_set(&folder_rename_text, folder->name.data);
    }
    if (folder == selected_item) DrawFolderContextMenu(folder);
    ScrollRowIntoView(this, open_before, open, force_scroll);
    if (open) {
        // Without a record the children get an all-zero rectangle rather than a null pointer.
        f32 rect[4] = {0, 0, 0, 0};
        if (record) memcpy(rect, record->row_rect, sizeof rect);
        for (u32 i = 0; i < folder->children.count; ++i) {
            fyr_effect_descriptor *child = fyr__descriptor_at(&folder->children, i);
            if (!fyr__is_hidden(child)) DrawLibraryEffect(child, folder, rect, force_scroll);
        }
        ImGui::TreePop();
    }
    LibraryInsertionTarget(folder, 1, accepted, nullptr);
}

}  // namespace fyr_editor
