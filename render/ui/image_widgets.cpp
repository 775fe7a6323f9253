// Image widgets over atlas regions: a fitted image that leaves the layout
// alone, an image button, and the plain image.
#include "render/ui/image_widgets.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

namespace fyr_editor {

namespace {

// Atlas regions become textured rectangles in the current window's draw list, with the region's
// address as texture id. Pure size functions first work out how large the image may be, then the
// drawing code centres that size in its box and adds the region's UV corners. The address is read
// again when the frame's draw data is recorded, so a region must outlive the widget call that drew
// it.
constexpr ImU32 kWhite = IM_COL32_WHITE;

struct RegionUV {
    ImVec2 min, max;
};

RegionUV UVOf(const vorn_atlas_region *region) {
    vorn_vec4 uv = vorn_RegionUV(region);
    return {ImVec2(uv.x, uv.y), ImVec2(uv.z, uv.w)};
}

}  // namespace

// A 200 x 100 region in a 100 x 100 box has aspect 2, above the box's 1, so the width limits it:
// 100 x 50. A 50 x 100 region is limited by the height and stays 50 x 100.
ImageFit FitImageInBox(u32 region_width, u32 region_height, f32 box_width, f32 box_height) {
    // A region without pixels has no aspect: nothing is drawn.
    if (!region_width || !region_height) return {0.0f, 0.0f};
    // An exact match skips the division and multiplication below, whose rounding could move the
    // size slightly off the pixel grid.
    if ((f32)region_width == box_width && (f32)region_height == box_height) return {box_width, box_height};
    f32 aspect = (f32)region_width / (f32)region_height;
    // The height test guards the division; a box of zero height falls through to a 0 x 0 result.
    if (box_height > 0.0f && aspect > box_width / box_height) return {box_width, box_width / aspect};
    return {aspect * box_height, box_height};
}

// In a 64 x 64 box, a 200 x 100 region gives 64 x 32 and a 100 x 200 region gives 32 x 64.
ImageFit FitImageInButton(u32 region_width, u32 region_height, f32 box_width, f32 box_height) {
    if (!region_width || !region_height) return {0.0f, 0.0f};
    f32 aspect = (f32)region_width / (f32)region_height;
    if (aspect > 1.0f) return {box_width, box_height / aspect};
    return {aspect * box_width, box_height};
}

void DrawImageAspectFit(vorn_atlas_region *region, f32 box_width, f32 box_height, ImGuiDrawCallback callback,
                        void *callback_data) {
    if (!region) return;
    ImageFit fit = FitImageInBox(region->width, region->height, box_width, box_height);
    ImDrawList *draw_list = ImGui::GetWindowDrawList();
    // Queued here and run later, when the draw data is recorded, so `callback_data` must live
    // until then. It is queued even if the size test below drops the image.
    if (callback) draw_list->AddCallback(callback, callback_data);
    if (fit.width <= 0.0f || fit.height <= 0.0f) return;
    ImVec2 cursor = ImGui::GetCursorScreenPos();
    ImVec2 start(cursor.x + (box_width - fit.width) * 0.5f, cursor.y + (box_height - fit.height) * 0.5f);
    RegionUV uv = UVOf(region);
    draw_list->AddImage((ImTextureID)region, start, ImVec2(start.x + fit.width, start.y + fit.height), uv.min, uv.max,
                        kWhite);
}

bool DrawImageButton(vorn_atlas_region *region, const char *id, f32 box_width, f32 box_height, f32 padding) {
    ImGuiWindow *window = ImGui::GetCurrentWindow();
    if (!region || window->SkipItems) return false;
    const ImGuiStyle &style = ImGui::GetStyle();
    ImVec2 pad = padding < 0.0f ? style.FramePadding : ImVec2(padding, padding);
    // The caller's id is hashed into the item's id, so buttons in one window need different ids to
    // keep their presses apart.
    ImGui::PushID(id);
    ImGuiID item_id = window->GetID("#image");
    ImGui::PopID();
    ImVec2 cursor = window->DC.CursorPos;
    ImRect bounds(cursor, ImVec2(cursor.x + box_width + pad.x * 2.0f, cursor.y + box_height + pad.y * 2.0f));
    // Space is reserved before the visibility test, so a button scrolled out of view still takes
    // its place in the layout.
    ImGui::ItemSize(bounds);
    if (!ImGui::ItemAdd(bounds, item_id)) return false;
    bool hovered = false, held = false;
    bool pressed = ImGui::ButtonBehavior(bounds, item_id, &hovered, &held);
    // Dragging off a held button returns it to the plain colour.
    ImGuiCol colour = held && hovered ? ImGuiCol_ButtonActive : hovered ? ImGuiCol_ButtonHovered : ImGuiCol_Button;
    // Corners are no rounder than the smaller padding: padding 4 with style rounding 6 gives 4.
    // The inner maximum keeps the upper bound from falling below zero, as std::clamp requires.
    f32 rounding = std::clamp(std::min(pad.x, pad.y), 0.0f, std::max(0.0f, style.FrameRounding));
    ImGui::RenderNavHighlight(bounds, item_id);
    ImGui::RenderFrame(bounds.Min, bounds.Max, ImGui::GetColorU32(colour), true, rounding);
    ImageFit fit = FitImageInButton(region->width, region->height, box_width, box_height);
    // With padding 4 and a 64 x 32 image in a 64 x 64 box, the image starts 4 right of and 20
    // below the frame's corner.
    ImVec2 start(bounds.Min.x + pad.x + (box_width - fit.width) * 0.5f,
                 bounds.Min.y + pad.y + (box_height - fit.height) * 0.5f);
    RegionUV uv = UVOf(region);
    if (fit.width > 0.0f && fit.height > 0.0f)
        window->DrawList->AddImage((ImTextureID)region, start, ImVec2(start.x + fit.width, start.y + fit.height),
                                   uv.min, uv.max, kWhite);
    return pressed;
}

// The region is stretched to the given size whatever its aspect, and the layout advances past it.
void DrawImage(vorn_atlas_region *region, f32 width, f32 height) {
    if (!region) return;
    RegionUV uv = UVOf(region);
    ImGui::Image((ImTextureID)region, ImVec2(width, height), uv.min, uv.max);
}

}  // namespace fyr_editor
