// Recording Dear ImGui's draw data: pipeline and push constants per command,
// scissor rectangles, indexed draws with the toolkit's vertex offsets, and
// the user callbacks of draw lists.
#pragma once

#include "render/ui/imgui_renderer.h"

namespace fyr_editor {

// Where the draw data's display lies in framebuffer pixels.
struct ImGuiClipSpace {
    f32 offset_x, offset_y;  // the draw data's display position
    f32 scale_x, scale_y;    // its framebuffer scale
    u32 screen_width, screen_height;
};

// The scissor of a command's clip rectangle (min x, min y, max x, max y in
// display coordinates): both corners in framebuffer pixels, the minimum
// clamped to 0 and the maximum to the screen, the extent measured from the
// clamped minimum, so that a rectangle partly left of or above the screen
// never reaches past its own right or bottom edge. False for a rectangle
// with no area left (its command is skipped).
bool ImGuiScissorFromClipRect(const f32 clip_rect[4], const ImGuiClipSpace &space, vorn_scissor *out);

// Records the viewport's draw data from the two buffers the upload filled
// (vertices as the toolkit writes them, indices widened to 32 bits). Draws
// nothing when either buffer is missing or smaller than the draw data.
void RenderImGuiDrawData(vorn_command_list *list, ViewportRenderData *viewport, vorn_buffer *vertices,
                         vorn_buffer *indices);

}  // namespace fyr_editor
