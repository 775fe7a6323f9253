// The particle image rows: the image the particles start with (a click on
// the button beside it opens the shape chooser, a drag on it moves the
// particle emitter's image handle), the handle's values, and the options of
// animated images.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "editor/core/icons.h"
#include "editor/history/history.h"
#include "editor/properties/emitter_row_support.h"
#include "editor/properties/property_row_common.h"
#include "editor/properties/property_rows.h"
#include "editor/properties/row_widgets.h"
#include "editor/shell/editor.h"
#include "render/ui/image_widgets.h"

namespace fyr_editor {

namespace {

constexpr u32 kChangeImageIcon = 0xF3DF;
constexpr u32 kCentreHandleIcon = 0xF66E;
constexpr u32 kInfoIcon = 0xF206;
// Side of the square preview before scaling: with a ui_scale of 1.5 it is drawn 150 pixels wide.
constexpr f32 kImageSize = 100.0f;
// Counted in image sizes, not pixels, so the handle may lie up to 128 image widths or heights from
// the image's top left corner.
constexpr f32 kHandleLimit = 128.0f;
// Hashed into the popup's id by OpenShapesPopup, so whatever begins the popup must use this same
// name.
constexpr const char *kShapesPopup = "available_shapes";

fyr_image_record *ImageOf(fyr_effect_descriptor *owner) {
    return owner ? static_cast<fyr_image_record *>(owner->image) : nullptr;
}

// The count is stored as a float and cut to a whole number, 3.9 giving 3. A null image or a count
// under 1 gives 1, so callers can subtract 1 without wrapping below zero.
u32 FrameCount(const fyr_image_record *image) {
    return image && image->frame_count >= 1.0f ? (u32)image->frame_count : 1u;
}

// The frame the particles start with, kept within the image's frames.
vorn_atlas_region *StartFrame(fyr_effect_descriptor *owner, const fyr_emitter_properties *properties) {
    fyr_image_record *image = ImageOf(owner);
    if (!image || !image->image) return nullptr;
    const u32 frames = FrameCount(image);
    f32 index = properties ? properties->image_start_frame : 0.0f;
    // Played in reverse, the start is counted back from the end frame: an end of 7 and a start of
    // 2 give frame 5. An image of one frame skips this.
    if (frames != 1 && (owner->option_flags & FYR_OPTION_IMAGE_REVERSE_ANIMATION)) index = owner->image_end_frame - index;
    // Signed arithmetic lets a negative index clamp to 0 instead of wrapping to a huge one. With 8
    // frames, 9 becomes 7.
    const i64 frame = std::clamp<i64>((i64)index, 0, (i64)frames - 1);
    // The regions of an image's frames lie one after another, so the frame is an offset from the
    // first; the clamp above keeps it inside them.
    return static_cast<vorn_atlas_region *>(image->image) + frame;
}

// The popup lives at the window's own level, outside the rows' tree nodes.
void OpenShapesPopup() {
    ImGuiWindow *window = ImGui::GetCurrentWindow();
    // Hashing with the window's own id as the seed leaves out the ids pushed by tree nodes, which
    // a plain OpenPopup would mix in. The popup is then found from the window's root level.
    ImGui::OpenPopupEx(ImHashStr(kShapesPopup, 0, window->ID));
}

// Both coordinates go into one call, so a move is recorded as a whole. Keys and values are matched
// by position and must keep the same order.
void RecordImageHandle(Editor *editor, fyr_effect_descriptor *owner, const fyr_emitter_gpu_data *gpu) {
    static const char *const keys[2] = {"image_handle_x", "image_handle_y"};
    const f32 values[2] = {gpu->image_handle_x, gpu->image_handle_y};
    RecordFloatKeys(editor, owner, "image handle", keys, values, 2);
}

// The handle follows the held mouse over the image; its entry comes after
// the release.
void DragImageHandle(Editor *editor, fyr_effect_descriptor *owner, fyr_emitter_gpu_data *gpu, ImVec2 origin,
                     f32 size) {
    // Once begun, the drag depends only on the button being held, so the mouse may leave the image
    // and the handle still follows it.
    if (gpu && editor->image_handle_dragging && ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
        const ImVec2 mouse = ImGui::GetIO().MousePos;
        // Turns screen pixels into a fraction of the image: with the origin at 200 and a size of
        // 100, a mouse at 250 gives 0.5, the middle.
        gpu->image_handle_x = std::clamp((mouse.x - origin.x) / size, -kHandleLimit, kHandleLimit);
        gpu->image_handle_y = std::clamp((mouse.y - origin.y) / size, -kHandleLimit, kHandleLimit);
        editor->image_handle_changed = 1;
        UploadRowGpuRecords(editor);
        return;
    }
    // Reached on every draw without an active drag, and also when there is no handle data, so a
    // press on such an image ends at once. The changed flag is cleared before recording, which
    // gives one entry per drag and not one per frame.
    editor->image_handle_dragging = 0;
    if (!editor->image_handle_changed) return;
    editor->image_handle_changed = 0;
    if (gpu) RecordImageHandle(editor, owner, gpu);
}

void DrawHandleMark(const fyr_emitter_gpu_data *gpu, ImVec2 origin, f32 size) {
    ImGuiWindow *window = ImGui::GetCurrentWindow();
    const f32 bottom = std::min(origin.y + size, window->InnerRect.Max.y);
    ImDrawList *list = ImGui::GetWindowDrawList();
    // Clips the mark to the image and to the visible part of the window, so a handle outside the
    // image, such as 1.5, shows no dot over the neighbouring rows.
    ImGui::PushClipRect(origin, ImVec2(origin.x + size, bottom), true);
    list->AddCircleFilled(ImVec2(origin.x + size * gpu->image_handle_x, origin.y + size * gpu->image_handle_y), 5.0f,
                          IM_COL32(255, 0, 0, 255), 8);
    ImGui::PopClipRect();
}

}  // namespace

PropertyRowRect DrawImageRow(PropertyItem *item, Editor *editor, fyr_effect_descriptor *,
                             fyr_effect_descriptor *emitter, fyr_vector *, fyr_emitter_path *) {
    fyr_emitter_properties *properties = EmitterPropertiesOf(emitter);
    if (!properties) return {};
    const bool particles = emitter->type == FYR_DESCRIPTOR_PARTICLE_EMITTER;
    // Other kinds of emitter keep the picture and the chooser button, but with null here they get
    // no handle mark and no drag.
    fyr_emitter_gpu_data *gpu = particles ? fyr__get_emitter_gpu_data(emitter) : nullptr;
    const f32 size = kImageSize * editor->ui_scale;
    RowRect rect;
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    if (vorn_atlas_region *region = StartFrame(emitter, properties)) DrawImage(region, size, size);
    else ImGui::Dummy(ImVec2(size, size));
    rect.Add();
    // Has to come before the button is drawn, since it asks about the last item, the image.
    if (ImGui::IsItemHovered() && ImGui::IsMouseDown(ImGuiMouseButton_Left)) editor->image_handle_dragging = 1;
    ImGui::SameLine();
    char button[32];
    // With ### the id comes only from the text after it, so the icon is not part of it; the search
    // suffix keeps the two copies of the row apart.
    snprintf(button, sizeof(button), "%s###changeimage%s", IconText(kChangeImageIcon),
             item && item->drawn_in_search_results ? "search" : "");
    if (ImGui::Button(button)) OpenShapesPopup();
    rect.Add();
    editor->ShowTooltip(227);
    DragImageHandle(editor, emitter, gpu, origin, size);
    if (gpu) DrawHandleMark(gpu, origin, size);
    return rect.rect;
}

PropertyRowRect DrawImageHandleRow(PropertyItem *item, Editor *editor, fyr_effect_descriptor *,
                                   fyr_effect_descriptor *emitter, fyr_vector *, fyr_emitter_path *) {
    fyr_emitter_gpu_data *gpu = EmitterGpuOf(emitter);
    if (!gpu) return {};
    RowRect rect;
    const fyr_str64 label = RowWidgetLabel(item, "Image xy", nullptr);
    ImGui::SetNextItemWidth(kRowValueWidth);
    // Edits two floats starting at image_handle_x, so image_handle_y must stay directly after it
    // in the struct.
    fyr_widgets::DragFloatNClamped(label.data, &gpu->image_handle_x, 2, 0.01f, -kHandleLimit, kHandleLimit, "%.3f");
    rect.Add();
    bool committed = editor->CommitPropertyEdit(kRefreshInPlace, kCommitOnRelease, nullptr);
    editor->ShowTooltip(226);
    ImGui::SameLine();
    ImGui::PushStyleColor(ImGuiCol_Button, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_Border, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_BorderShadow, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
    char button[32];
    snprintf(button, sizeof(button), "%s##centerhandle%s", IconText(kCentreHandleIcon),
             item && item->drawn_in_search_results ? "search" : "");
    // The click is only noted here and acted on after the styles are popped; the three colours and
    // one variable pushed above must match the pops.
    const bool centre = ImGui::Button(button);
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(3);
    rect.Add();
    editor->ShowTooltip(225);
    if (centre) {
        // A half on both axes is the image's centre. Setting committed sends the button down the
        // same upload and record path as a finished drag.
        gpu->image_handle_x = gpu->image_handle_y = 0.5f;
        committed = true;
    }
    if (committed) {
        UploadRowGpuRecords(editor);
        RecordImageHandle(editor, emitter, gpu);
    }
    return rect.rect;
}

namespace {

// Milliseconds an image takes to play from the start frame to the end
// frame; negative when the frame rate gives no length.
f32 AnimationLength(const fyr_effect_descriptor *owner, const fyr_emitter_properties *properties) {
    // Written as a negated test so that zero, a negative rate and NaN all end here, before the
    // division.
    if (!(properties->image_frame_rate > 0.0f)) return -1.0f;
    // Both the start and the end frame are shown, hence the added 1: frames 0 to 7 at 20 per
    // second are 8 * 50 = 400 milliseconds.
    return (owner->image_end_frame - properties->image_start_frame + 1.0f) * (1000.0f / properties->image_frame_rate);
}

// Makes the particles live exactly as long as the animation plays.
void SetLifetimeToAnimation(Editor *editor, fyr_effect_descriptor *owner, f32 length) {
    fyr_SetEmitterBaseLife(owner, length);
    // With any variation left, particles would live longer or shorter than the animation, so it is
    // set to 0 along with the new base life.
    fyr_SetEmitterLifeVariation(owner, 0.0f);
    editor->PushPropertyNotification(IconText(kInfoIcon), -1, "base_lifetime", "Lifetime graph changes",
                                     "Life time of particles spawned by emitter was changed to %i.", (i32)length);
    fyr_graph *life = ItemGraphAt(owner, FYR_GRAPH_BASE_LIFE, ItemGraphIndex(editor, owner, FYR_GRAPH_BASE_LIFE));
    // The pending change carries a copy of the first node, taken after the new life was set so
    // that it holds the new value.
    if (life && fyr__get_graph_first_node(life)) {
        PendingChange change = {};
        change.graph_type = FYR_GRAPH_BASE_LIFE;
        change.change_code = kGraphValueEdited;
        change.node = *fyr__get_graph_first_node(life);
        editor->RecordPendingChange(owner, &change);
    }
    // A button press has no drag to release, so this commits unconditionally.
    editor->CommitPropertyEdit(kRefreshRestart, kCommitAlways, nullptr);
}

void DrawAnimationLength(Editor *editor, fyr_effect_descriptor *owner, const fyr_emitter_properties *properties,
                         RowRect *rect) {
    const f32 length = AnimationLength(owner, properties);
    if (length < 0.0f) {
        ImGui::Text("Animation Length: n/a");
        rect->Add();
        return;
    }
    ImGui::Text("Animation Length: %.1f (millisecs)", length);
    rect->Add();
    fyr_graph *life = ItemGraphAt(owner, FYR_GRAPH_BASE_LIFE, ItemGraphIndex(editor, owner, FYR_GRAPH_BASE_LIFE));
    // The button is offered only while the first value of the life graph differs from the length,
    // so it goes away once the two match.
    if (!life || fyr__get_graph_first_value(life) == length) return;
    ImGui::PushStyleColor(ImGuiCol_Border, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_BorderShadow, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
    const bool pressed = ImGui::Button("Set Lifetime to Animation Length");
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(2);
    rect->Add();
    if (pressed) SetLifetimeToAnimation(editor, owner, length);
}

}  // namespace

// Only an image of several frames has animation options.
PropertyRowRect DrawAnimationOptionsRow(PropertyItem *item, Editor *editor, fyr_effect_descriptor *,
                                        fyr_effect_descriptor *emitter, fyr_vector *, fyr_emitter_path *) {
    fyr_emitter_properties *properties = EmitterPropertiesOf(emitter);
    if (!properties || FrameCount(ImageOf(emitter)) <= 1) return {};
    RowRect rect;
    const fyr_str64 start = RowWidgetLabel(item, "Start Frame", nullptr);
    ImGui::SetNextItemWidth(kRowValueWidth);
    fyr_widgets::DragFloatClamped(start.data, &properties->image_start_frame, 1.0f, 0.0f, emitter->image_end_frame,
                                  "%.0f");
    rect.Add();
    // Runs on every draw, not only after a drag, so a start frame left beyond the end frame is
    // pulled back. The inner max keeps the upper bound from dropping below 0, as std::clamp needs
    // its bounds in order.
    properties->image_start_frame = std::clamp(properties->image_start_frame, 0.0f, std::max(emitter->image_end_frame, 0.0f));
    if (editor->CommitPropertyEdit(kRefreshRestartIfNeeded, kCommitOnRelease, nullptr))
        RecordRowKey(editor, emitter, "image_start_frame", nullptr, nullptr);
    editor->ShowTooltip(228);
    // The four options below are bits of this one word; each call passes its own mask.
    u32 *flags = &emitter->option_flags;
    RowHistoryFlag(editor, item, emitter, "image_animate", "Animate", flags, FYR_OPTION_IMAGE_ANIMATE, kRefreshInPlaceShown,
                   nullptr, 229, &rect);
    ImGui::SameLine();
    RowHistoryFlag(editor, item, emitter, "image_play_once", "Play Once", flags, FYR_OPTION_IMAGE_PLAY_ONCE,
                   kRefreshInPlaceShown, nullptr, 230, &rect);
    RowHistoryFlag(editor, item, emitter, "image_random_start_frame", "Random Start Frame", flags,
                   FYR_OPTION_IMAGE_RANDOM_START_FRAME, kRefreshInPlaceShown, nullptr, 231, &rect);
    ImGui::SameLine();
    RowHistoryFlag(editor, item, emitter, "image_reverse_animation", "Reverse Animation", flags,
                   FYR_OPTION_IMAGE_REVERSE_ANIMATION, kRefreshInPlaceShown, nullptr, 232, &rect);
    RowHistoryDragFloat(editor, item, emitter, "image_frame_rate", "Frames Per Second", &properties->image_frame_rate,
                        0.1f, 0.0f, 1000.0f, "%.1f", kRefreshInPlaceShown, nullptr, 267, &rect);
    // A length only matters when the animation plays once, so the text and its button are left out
    // otherwise. A frame rate of 0, which the drag above allows, shows as n/a.
    if (emitter->option_flags & FYR_OPTION_IMAGE_PLAY_ONCE) DrawAnimationLength(editor, emitter, properties, &rect);
    return rect.rect;
}

}  // namespace fyr_editor
