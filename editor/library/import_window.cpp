// The Import Library window: the second library, opened for importing, as
// a read-only tree whose rows are dragged into the effect library window,
// imported by command, or played in the preview; and finishing the import.
#include <imgui.h>

#include <cstring>

#include "editor/commands/move_request.h"
#include "editor/core/icons.h"
#include "editor/library/library_window.h"
#include "editor/preview/preview_camera.h"
#include "editor/shapes/shape_record.h"
#include "editor/shell/editor.h"

namespace fyr_editor {

namespace {

constexpr u32 kImportAllIcon = 0xF495;
constexpr u32 kImportShapesIcon = 0xF67E;
constexpr u32 kFinishImportIcon = 0xF0E0;
constexpr u32 kDividerIcon = 0xF3F0;
constexpr u32 kClearFilterIcon = 0xF53E;
constexpr u32 kFolderIcon = 0xF402;

bool FilterActive(const Editor *editor) { return strlen(editor->import_filter) >= kFilterMinLength; }

// With no active filter each item matches, so callers need no test of their own. A hit at position
// 0 counts, hence the comparison with >= 0.
bool NameMatches(const Editor *editor, const fyr_effect_descriptor *item) {
    return !FilterActive(editor) || FindTextNoCase(&item->name, editor->import_filter) >= 0;
}

// Pushes three colours and one style variable, which PopFlatStyle removes with the same counts. A
// change here has to be matched there, and each way out of a caller has to reach the pop.
void PushFlatStyle() {
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_BorderShadow, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 6));
}

void PopFlatStyle() {
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(3);
}

void Divider(Editor *editor) {
    ImGui::SameLine();
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 1, 1, 0.1f));
    ImGui::Dummy(ImVec2(10.0f * editor->ui_scale, 5.0f));
    ImGui::SameLine();
    ImGui::TextUnformatted(IconText(kDividerIcon));
    ImGui::SameLine();
    ImGui::Dummy(ImVec2(10.0f * editor->ui_scale, 5.0f));
    ImGui::PopStyleColor();
    ImGui::SameLine();
}

bool IconButton(u32 icon, const char *id) {
    char label[48];
    fyr__snprintf(label, sizeof label, "%s%s", IconText(icon), id);
    return ImGui::Button(label);
}

// The toolbar; false when the import was finished (the window is gone).
bool Toolbar(Editor *editor) {
    PushFlatStyle();
    if (IconButton(kImportAllIcon, "##import_all")) editor->QueueMove(0, 0, 0, kImportAll);
    editor->ShowTooltip(371);
    Divider(editor);
    // The popup is only opened here and is drawn in DrawImportLibrary. Both calls have to run at
    // the same level of the same window, because ImGui derives a popup's id from the id stack.
    if (IconButton(kImportShapesIcon, "##import_shapes")) ImGui::OpenPopup("available_shapes");
    editor->ShowTooltip(372);
    Divider(editor);
    // FinishImport frees the library and sets import_library to null, so the false result must
    // stop the caller before it draws the tree. The flat style is popped on this path too.
    if (IconButton(kFinishImportIcon, "##finish_import")) {
        editor->FinishImport();
        PopFlatStyle();
        return false;
    }
    editor->ShowTooltip(374);
    PopFlatStyle();
    return true;
}

void FilterField(Editor *editor) {
    ImGui::InputTextWithHint("##Filter Effects", "Filter Effects", editor->import_filter, kFilterSize);
    ImGui::SameLine();
    PushFlatStyle();
    if (IconButton(kClearFilterIcon, "##clear_import_filter")) memset(editor->import_filter, 0, kFilterSize);
    PopFlatStyle();
}

// Looks at the folder's direct children only: emitters and sub effects deeper down do not count,
// nor does the folder's own name. An empty folder gives false.
bool AnyChildMatches(const Editor *editor, const fyr_effect_descriptor *folder) {
    for (u32 i = 0; i < folder->children.count; ++i) {
        if (NameMatches(editor, fyr__descriptor_at(&folder->children, i))) return true;
    }
    return false;
}

// Makes the widget submitted last draggable. The payload's bytes are the descriptor's address, not
// the descriptor, and PayloadItem in library_drag_drop.cpp reads that address back.
void DragSource(Editor *editor, fyr_effect_descriptor *item, const char *type) {
    if (!ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceNoDisableHover |
                                    ImGuiDragDropFlags_SourceNoHoldToOpenOthers))
        return;
    // The hint is itself a printf format: the drop targets store texts such as "  %s (copy here)"
    // in it, and its one %s takes the item's name.
    ImGui::Text(editor->drag_hint.data, item->name.data);
    ImGui::SetDragDropPayload(type, &item, sizeof item);
    ImGui::EndDragDropSource();
}

}  // namespace

// Puts a point effect_z_offset along the ray, but no farther than the floor plane. With the origin
// at height 4, a ray straight down and the floor at 0, t is 4: an offset of 10 gives the floor
// point, an offset of 3 gives height 1. The offset is a true distance only if the ray has unit
// length.
fyr_vec3 PlaceAtZOffset(vorn_vec3 origin, vorn_vec3 ray, const CameraSettings *settings) {
    f32 t = 0.0f;
    vorn_vec3 hit = {};
    const bool floor =
        vorn_RayPlaneIntersection(origin, ray, {0.0f, settings->floor_height, 0.0f}, {0.0f, 1.0f, 0.0f}, &t, &hit) != 0;
    const vorn_vec3 placed =
        floor && settings->effect_z_offset > t ? hit : vorn_AddVec3(origin, vorn_ScaleVec3(ray, settings->effect_z_offset));
    return {placed.x, placed.y, placed.z};
}

void Editor::PreviewImportEffect(fyr_effect_descriptor *effect) {
    ClearSelection();
    if (!preview_stage) return;
    fyr_ReleaseStageMemory(preview_stage);
    fyr__enable_all_sub_effectors(effect);
    preview_effect_index = fyr_AddEffectToStage(preview_stage, effect);
    preview_library = import_library;
    if (preview_effect_index < 0) return;
    fyr__str_set(&current_effect_name, effect->name.data);
    camera_settings_index = effect->camera_settings_index == FYR_INVALID_INDEX ? -1 : (i32)effect->camera_settings_index;
    import_preview_effect = effect;
    const CameraSettings *settings = fyr__get_preview_camera_settings(effect);
    if (!settings) return;
    // The camera has to be set first: the effect is placed by its new position and front vector,
    // which puts it in the middle of the view.
    ApplyCameraSettings(settings, &preview_camera);
    UploadPreviewCameraUniforms();
    const vorn_vec3 front = preview_camera.front;
    pick_ray = {front.x, front.y, front.z};
    effect_position = PlaceAtZOffset(preview_camera.position, front, settings);
    fyr_SetEffectPosition(preview_stage, (u32)preview_effect_index, effect_position);
}

void Editor::FinishImport() {
    // Nothing may point into the import library once it goes: the preview,
    // the previewed effect and the queued imports that name its items.
    if (preview_stage) fyr_ClearParticles(preview_stage, false);
    if (preview_library == import_library) preview_library = nullptr;
    import_preview_effect = nullptr;
    // Goes from the back, so that an erase shifts only entries already looked at; an empty queue
    // ends the loop at once. Requests with a type below kImportEffect stay, so an import type must
    // be numbered from there upwards to be dropped here.
    for (u32 i = move_queue.count; i-- > 0;) {
        const MoveRequest *request = fyr__vector_at<MoveRequest>(&move_queue, i);
        if (request->type >= kImportEffect) fyr__vector_erase<MoveRequest>(&move_queue, i);
    }
    fyr_FreeLibrary(import_library);
    import_library = nullptr;
    import_library_loaded = 0;
    ClearShapeRecords(&import_shape_records, false);
    RequestTwoFrameWait();
}

// Draws one effect row and, when it is open, its emitters. DrawImportEmitters calls back here for
// the effects below an emitter, so the two recurse through the subtree. The name filter is not
// applied on the way down.
void Editor::DrawImportEffect(fyr_effect_descriptor *effect, fyr_effect_descriptor *row) {
    (void)row;
    char label[96];
    fyr__snprintf(label, sizeof label, "%s###import_effect%u", effect->name.data, effect->uid);
    ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_FramePadding;
    if (effect->children.count == 0) flags |= ImGuiTreeNodeFlags_Leaf;
    const bool open = ImGui::TreeNodeEx(label, flags);
    DragSource(this, effect, "dragging_import_effect");
    if (ImGui::IsItemActivated()) PreviewImportEffect(effect);
    if (ImGui::BeginPopupContextItem()) {
        // The request holds the path hash rather than the pointer. There is no row to drop on, so
        // the effect's own hash fills the target's place as well.
        if (ImGui::MenuItem("Import Effect to Library with Shapes"))
            QueueMove(effect->path_hash, effect->path_hash, 0, kImportEffect);
        ImGui::EndPopup();
    }
    if (!open) return;
    for (u32 i = 0; i < effect->children.count; ++i) DrawImportEmitters(fyr__descriptor_at(&effect->children, i));
    ImGui::TreePop();
}

void Editor::DrawImportEmitters(fyr_effect_descriptor *emitter) {
    fyr_str512 label;
    fyr__str_setf(&label, "         %s##%i###import_emitter%u", emitter->name.data, (i32)emitter->uid, emitter->uid);
    // Taken before the tree node moves the cursor on: DrawEmitterThumbnail needs the place where
    // the row began, and the spaces at the front of the label leave room for the picture.
    const ImVec2 row_start = ImGui::GetCursorPos();
    ImGuiTreeNodeFlags flags =
        ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_FramePadding | ImGuiTreeNodeFlags_SpanAvailWidth;
    if (emitter->children.count == 0) flags |= ImGuiTreeNodeFlags_Leaf;
    const bool open = ImGui::TreeNodeEx(label.data, flags);
    DrawEmitterThumbnail(emitter, row_start);
    if (!open) return;
    DragSource(this, emitter,
               emitter->type == FYR_DESCRIPTOR_RIBBON_EMITTER ? "dragging_import_ribbon" : "dragging_import_emitter");
    for (u32 i = 0; i < emitter->children.count; ++i) DrawImportEffect(fyr__descriptor_at(&emitter->children, i), emitter);
    ImGui::TreePop();
}

void Editor::DrawImportFolder(fyr_effect_descriptor *folder) {
    // With a filter, a folder without a matching child is left out. The others are forced open in
    // each frame, so that the matches show; such a folder cannot be closed by hand meanwhile.
    if (FilterActive(this)) {
        if (!AnyChildMatches(this, folder)) return;
        ImGui::SetNextItemOpen(true);
    }
    char label[112];
    fyr__snprintf(label, sizeof label, "%s  %s###import_folder%u", IconText(kFolderIcon), folder->name.data, folder->uid);
    ImGuiTreeNodeFlags flags =
        ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_FramePadding | ImGuiTreeNodeFlags_SpanAvailWidth;
    if (folder->children.count == 0) flags |= ImGuiTreeNodeFlags_Leaf;
    const bool open = ImGui::TreeNodeEx(label, flags);
    DragSource(this, folder, "dragging_import_folder");
    if (!open) return;
    for (u32 i = 0; i < folder->children.count; ++i) {
        fyr_effect_descriptor *child = fyr__descriptor_at(&folder->children, i);
        if (NameMatches(this, child)) DrawImportEffect(child, folder);
    }
    ImGui::TreePop();
}

void Editor::DrawImportLibrary() {
    if (!fyr__has_object_tag(import_library, fyr_object_kind_effect_library) || import_library->effects.count == 0 ||
        !import_library_loaded)
        return;
    const bool shown = BeginDockedWindow("Import Library", nullptr);
    if (!shown) {
        EndDockedWindow();
        return;
    }
    autoplay_counter = 0.0f;
    if (!Toolbar(this)) {
        EndDockedWindow();
        return;
    }
    if (ImGui::BeginPopup("available_shapes")) {
        DrawImportShapes(true, &import_shape_records);
        ClosePopupIfRequested();
        ImGui::EndPopup();
    }
    FilterField(this);
    ImGui::Separator();
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    ImGui::BeginChild("importtreelist");
    for (u32 i = 0; i < import_library->effects.count; ++i) {
        fyr_effect_descriptor *item = fyr__descriptor_at(&import_library->effects, i);
        // DrawImportFolder applies the filter itself, by the folder's children, while a top-level
        // effect is tested here by its own name.
        if (item->type == FYR_DESCRIPTOR_FOLDER) DrawImportFolder(item);
        else if (NameMatches(this, item)) DrawImportEffect(item, item);
    }
    ImGui::EndChild();
    ImGui::PopStyleColor();
    EndDockedWindow();
}

}  // namespace fyr_editor
