// The Shapes tab: every shape of the open library as an image button. A click
// gives the shape to the current emitter; the context menu adds an effect or
// emitter with it, deletes it, clears the unused shapes or renames it. The
// import library's shapes have a simpler grid of drag sources.
#include <imgui.h>

#include <cstring>

#include "editor/commands/move_request.h"
#include "editor/core/disabled_look.h"
#include "editor/core/icons.h"
#include "editor/shapes/shape_library.h"
#include "editor/shell/editor.h"
#include "render/ui/image_widgets.h"

namespace fyr_editor {

namespace {

constexpr f32 kTile = 64.0f;
constexpr u32 kImportTooltip = 373;
constexpr u32 kDefaultShapeTooltip = 447;
constexpr u32 kNothingToClearTooltip = 448;
constexpr u32 kCurrentShapeIcon = 0xF388;
constexpr const char *kRenamePopup = "Rename Shape";
constexpr const char *kImportShapePayload = "dragging_import_shape";
// The rename field's limit without the terminator; DrawRenameShapePopup adds one byte for it.
constexpr u32 kRenameCharacters = 61;

f32 Tile(const Editor *editor) { return kTile * editor->ui_scale; }

// Nothing of a library is listed while a request or a file operation may be
// changing it.
bool LibraryBusy(const Editor *editor) {
    return editor->request_code.load() != 0 || editor->file_op_pending || editor->file_op_thread;
}

// A picker is sized from the main window instead of the space left in its own. At scale 1 with a
// spacing of 8, twelve tiles need 864: a window 1920 wide gives its half, 960, while one 2400 wide
// gives a third, 800, so 864 is used.
f32 GridWidth(const Editor *editor, bool picker) {
    if (!picker) return ImGui::GetContentRegionAvail().x;
    const f32 main_width = ImGui::GetMainViewport()->Size.x;
    const f32 share = main_width > 2000.0f ? main_width / 3.0f : main_width / 2.0f;
    const f32 twelve = (Tile(editor) + ImGui::GetStyle().ItemSpacing.x) * editor->ui_scale * 12.0f;
    return share > twelve ? share : twelve;
}

// The frames of a shape lie one after another in the collection, so a frame is an offset from the
// first region. A preview frame outside the shape's range falls back to the first one.
vorn_atlas_region *TileRegion(ShapeRecord *shape) {
    if (shape->frame_count <= 1 || !shape->region) return shape->region;
    const i32 frame = shape->preview_frame < 0 ? 0 : shape->preview_frame;
    return shape->region + ((u32)frame < shape->frame_count ? frame : 0);
}

bool ShapeButton(Editor *editor, ShapeRecord *shape) {
    // A shape without a region has nothing to draw, so its name stands on a plain button of the
    // same size.
    if (!shape->region) return ImGui::Button(shape->name.data, ImVec2(Tile(editor), Tile(editor)));
    char id[32];
    // The id is built from an address inside the record, not from the name, so it survives a
    // rename and differs between shapes.
    snprintf(id, sizeof id, "##shape%p", shape->frame_count > 1 ? (void *)&shape->name_copy : (void *)shape);
    return DrawImageButton(TileRegion(shape), id, Tile(editor), Tile(editor), -1.0f);
}

// An animated shape under the pointer follows it through its frames (the
// tile is the last item).
void FollowPointer(ShapeRecord *shape) {
    if (shape->frame_count <= 1) return;
    const ImVec2 min = ImGui::GetItemRectMin();
    shape->preview_frame =
        HoveredShapeFrame(ImGui::GetIO().MousePos.x, min.x, ImGui::GetItemRectSize().x, shape->frame_count);
}

// The lines every hovered tile shows.
void ShapeTooltipLines(ShapeRecord *shape) {
    ImGui::Text("%s (%ipx x %ipx)", shape->name.data, (i32)shape->frame_width, (i32)shape->frame_height);
    // preview_frame counts from 0 and the tooltip from 1.
    if (shape->frame_count > 1) ImGui::Text("Frame: %i / %i", shape->preview_frame + 1, (i32)shape->frame_count);
    ImGui::Text("%s", shape->alpha_map ? "Alpha Map" : "Colour/Greyscale");
}

}  // namespace

// The emitter a click gives a shape to: the current particle emitter, else
// the current ribbon emitter; null without a live current effect.
fyr_effect_descriptor *Editor::ShapeTarget() {
    if (!HasCurrentEffect()) return nullptr;
    if (HasCurrentEmitter()) return current_emitter;
    if (HasCurrentRibbon()) return current_ribbon;
    return nullptr;
}

// Target, properties and library image are all looked up before anything changes, so a click with
// no usable emitter or no matching image does nothing.
void Editor::GiveShapeToEmitter(ShapeRecord *shape) {
    fyr_effect_descriptor *target = ShapeTarget();
    fyr_emitter_properties *properties = target ? fyr__get_emitter_properties(target) : nullptr;
    fyr_image_record *image = library ? fyr__get_library_image(library, shape->key) : nullptr;
    if (!properties || !image) return;
    SetEmitterShape(target, shape);
    properties->image_start_frame = 0.0f;
    // The end frame is the index of the last frame: 8 frames give 7, a single image gives 0.
    target->image_end_frame = shape->frame_count > 1 ? (f32)(shape->frame_count - 1) : 0.0f;
    HistoryEntry entry;
    BeginValueHistoryEntry(&entry, target);
    // All three values go into one history entry, which is committed only after the last is added,
    // so the shape and its frame range stay together in the history.
    for (const char *key : {"image_hash", "image_start_frame", "image_end_frame"}) {
        fyr_str256 name;
        fyr__str_init(&name, key);
        AddValueToHistoryEntry(target, &entry, &name);
    }
    CommitValueHistoryEntry(target, &entry, "image", "%s", image->name.data);
    if (shape->frame_count > 1) fyr__update_emitter_flags(target);
    else fyr__update_child_emitter_flags(current_effect);
    RefreshPreview(kRefreshRestart);
    MarkLibraryModified();
    UpdateLibraryTabTitle();
}

// Whether some shape other than the default one is used by no emitter.
bool Editor::HasUnusedShapes() {
    // Stops at the first unused shape. `library` is read without a test, so callers need an open
    // library; DrawShapesTab returns early without one.
    for (u32 i = 0; i < fyr__storage_map_size(&shape_records); ++i) {
        const ShapeRecord *shape = fyr__storage_map_at<ShapeRecord>(&shape_records, i);
        if (shape->key != default_shape_key && !IsShapeUsed(shape, &library->effects)) return true;
    }
    return false;
}

void Editor::ShapeContextMenu(ShapeRecord *shape) {
    if (!ImGui::BeginPopupContextItem()) return;
    DrawAddEffectMenu("Add New Effect to Library", true, true, false, shape);
    DrawAddEmitterMenu("Add Emitter", HasCurrentEffect(), false, shape);
    const bool is_default = shape->key == default_shape_key;
    if (ImGui::MenuItem("Delete Shape", nullptr, false, !is_default))
        fyr__vector_push_back<u64>(&deleted_shapes, shape->key);
    ShowTooltipWhenDisabled(kDefaultShapeTooltip, is_default);
    // Walking every effect tree is done once, when the menu opens: nothing
    // the menu stays open over changes which shapes are used.
    if (ImGui::IsWindowAppearing()) shape_menu_has_unused = HasUnusedShapes() ? 1 : 0;
    const bool unused = shape_menu_has_unused != 0;
    if (!unused) PushDisabledLook();
    if (ImGui::MenuItem("Clear Unused Shapes", nullptr, false, unused)) {
        // Queues every unused shape but the default one, using the same test as HasUnusedShapes.
        // The records stay in place, so the loop's indices hold.
        for (u32 i = 0; i < fyr__storage_map_size(&shape_records); ++i) {
            const ShapeRecord *other = fyr__storage_map_at<ShapeRecord>(&shape_records, i);
            if (other->key != default_shape_key && !IsShapeUsed(other, &library->effects))
                fyr__vector_push_back<u64>(&deleted_shapes, other->key);
        }
    }
    if (!unused) PopDisabledLook();
    ShowTooltipWhenDisabled(kNothingToClearTooltip, !unused);
    if (ImGui::MenuItem("Rename##renameshape")) {
        shape_rename_buffer = shape->name;
        // Only a flag is set here. ImGui ties a popup's id to the current id stack, so
        // DrawRenameShapePopup opens it at the tab's level, outside this menu and the tile's
        // pushed id.
        shape_rename_open = 1;
        shape_rename_record = shape;
    }
    ImGui::EndPopup();
}

void Editor::DrawShapeTile(ShapeRecord *shape, bool picker, u64 current_key, f32 grid_width) {
    // The menu entries have the same labels on each tile; the record's address keeps their ids
    // apart.
    ImGui::PushID(shape);
    if (ShapeButton(this, shape)) {
        if (picker) ImGui::CloseCurrentPopup();
        GiveShapeToEmitter(shape);
    }
    if (ImGui::IsItemHovered()) {
        // Runs before the tooltip text so that the frame number shown is the one now under the
        // pointer. The tile itself was drawn above and shows that frame on the next draw.
        FollowPointer(shape);
        ImGui::BeginTooltip();
        ShapeTooltipLines(shape);
        ImGui::Text("%llu", (unsigned long long)shape->key);
        if (library && !IsShapeUsed(shape, &library->effects)) ImGui::TextUnformatted("This shape is not used");
        ImGui::EndTooltip();
    }
    ShapeContextMenu(shape);
    ImGui::PopID();
    ImGui::SameLine();
    if (shape->key == current_key) {
        // The mark for the current emitter's shape is drawn back over the tile's right part. The
        // cursor is then restored, so the mark does not shift the next tile.
        const ImVec2 back = ImGui::GetCursorPos();
        ImGui::SetCursorPosX(back.x - 28.0f * ui_scale);
        ImGui::TextColored(ImVec4(0.86f, 0.31f, 0.02f, 1.0f), "%s", IconText(kCurrentShapeIcon));
        ImGui::SameLine();
        ImGui::SetCursorPos(back);
    }
    // Starts a new row when the next tile would not fit. At scale 1, spacing 8 and a grid 300
    // wide, a cursor at 224 gives 280 and stays on the row; at 296 it gives 352 and wraps.
    if (ImGui::GetCursorPosX() + Tile(this) - ImGui::GetStyle().ItemSpacing.x > grid_width) ImGui::NewLine();
}

void Editor::DrawRenameShapePopup() {
    // The flag set by the context menu opens the popup on the next pass through here. If the popup
    // is then not showing, the flag is cleared so that it does not reopen by itself.
    if (shape_rename_open && !ImGui::IsPopupOpen(kRenamePopup)) ImGui::OpenPopup(kRenamePopup);
    bool open = true;
    if (!ImGui::BeginPopupModal(kRenamePopup, &open, ImGuiWindowFlags_AlwaysAutoResize)) {
        shape_rename_open = 0;
        return;
    }
    ShapeRecord *shape = shape_rename_record;
    char buffer[kRenameCharacters + 1];
    snprintf(buffer, sizeof buffer, "%s", shape_rename_buffer.data);
    const bool entered = ImGui::InputText("##NewNameShape", buffer, sizeof buffer, ImGuiInputTextFlags_EnterReturnsTrue);
    // The edit buffer lives on the stack for one frame, so the typed text is written back each
    // frame to carry it to the next.
    fyr__str_set(&shape_rename_buffer, buffer);
    // The record's own key is excepted, so keeping the present name is not reported as a
    // duplicate.
    const bool taken = shape && FindShapeByName(&shape_records, buffer, shape->key) != nullptr;
    if (taken) ImGui::TextUnformatted("Name already exists");
    // Enter on an empty or taken name is ignored and the popup stays open. Entering the unchanged
    // name closes it without a notification.
    if (entered && !taken && buffer[0] && shape) {
        if (strcmp(shape->name.data, buffer) != 0) {
            // name_copy is left alone: its address serves as the button's id, not its text.
            shape->name = shape_rename_buffer;
            PushNotification(nullptr, "Shape renamed", nullptr);
        }
        shape_rename_open = 0;
        MarkLibraryModified();
        UpdateLibraryTabTitle();
        ImGui::CloseCurrentPopup();
    }
    if (!open) shape_rename_open = 0;
    ClosePopupIfRequested();
    ImGui::EndPopup();
}

void Editor::DrawShapesTab(bool picker) {
    ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_BorderShadow, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6.0f, 16.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(14.0f, 10.0f));
    const bool load = ImGui::Button("Load");
    // The styles apply to the Load button alone. They are popped before the import call and the
    // early return, so each path leaves ImGui's stacks balanced.
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor(2);
    if (load) ImportShapeFromFile(picker, nullptr);
    if (LibraryBusy(this) || !library) return;
    const f32 grid_width = GridWidth(this, picker);
    u64 current_key = 0;
    if (HasCurrentEffect() && HasCurrentEmitter())
        if (const fyr_emitter_properties *properties = fyr__get_emitter_properties(current_emitter))
            current_key = properties->image_hash;
    // Walking by index relies on tiles not removing records themselves; the context menu only
    // queues keys in deleted_shapes.
    for (u32 i = 0; i < fyr__storage_map_size(&shape_records); ++i)
        DrawShapeTile(fyr__storage_map_at<ShapeRecord>(&shape_records, i), picker, current_key, grid_width);
    // Each tile leaves the cursor on its own row, so the last row has to be ended before anything
    // else is drawn.
    ImGui::NewLine();
    DrawRenameShapePopup();
}

void Editor::DrawImportShapes(bool picker, fyr_storage_map *shapes) {
    const f32 step = (Tile(this) + ImGui::GetStyle().ItemSpacing.x) * ui_scale;
    // Whole tiles per row: at scale 1 with a spacing of 8, a width of 400 gives 400 / 72, cut to
    // 5.
    i32 columns = (i32)(GridWidth(this, picker) / step);
    // With no room for even one tile, the count is worked out again from the main window, then set
    // to 5 if that fails too. It must end above 0 because the loop below divides by it.
    if (columns < 1) {
        columns = (i32)((ImGui::GetMainViewport()->Size.x - ImGui::GetCursorPosX() - 50.0f) /
                        (ui_scale * ImGui::GetStyle().ItemSpacing.x + Tile(this)));
        if (columns <= 0) columns = 5;
    }
    if (ImGui::Button("Import All Shapes")) {
        MoveRequest request = {};
        request.type = kImportAllShapes;
        fyr__vector_push_back<MoveRequest>(&move_queue, request);
    }
    // Returns before the styles below are pushed, so nothing needs popping. The import button
    // above is drawn even when there are no shapes to list.
    if (LibraryBusy(this) || !shapes || fyr__storage_map_size(shapes) == 0) return;
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    i32 drawn = 0;
    for (u32 i = 0; i < fyr__storage_map_size(shapes); ++i) {
        ShapeRecord *shape = fyr__storage_map_at<ShapeRecord>(shapes, i);
        if (shape->key == default_shape_key) continue;
        ImGui::PushID(shape);
        // The click result is ignored: here a tile is only something to drag, and the drag source
        // below attaches to it as the last item.
        ShapeButton(this, shape);
        // SourceNoDisableHover keeps the tile counted as hovered during a drag, so the hover block
        // below can still run.
        if (ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceNoDisableHover |
                                       ImGuiDragDropFlags_SourceNoHoldToOpenOthers)) {
            ImGui::Text("%s %s", IconText(kCurrentShapeIcon), shape->name.data);
            // ImGui copies the payload, so passing the address of the key is enough. The drop side
            // receives the key, not a record pointer.
            ImGui::SetDragDropPayload(kImportShapePayload, &shape->key, sizeof(shape->key));
            ImGui::EndDragDropSource();
        }
        if (ImGui::IsItemHovered()) {
            FollowPointer(shape);
            ImGui::BeginTooltip();
            const char *text =
                kImportTooltip < tooltips.count ? *fyr__vector_at<const char *>(&tooltips, kImportTooltip) : "";
            ImGui::TextUnformatted(text ? text : "");
            ShapeTooltipLines(shape);
            ImGui::EndTooltip();
        }
        ImGui::PopID();
        // Counts drawn tiles instead of using `i`, so the skipped default shape leaves no gap.
        // With 5 columns, tiles 1 to 4 keep the row open and the fifth ends it.
        if (++drawn % columns != 0) ImGui::SameLine();
    }
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
    ImGui::NewLine();
}

}  // namespace fyr_editor
