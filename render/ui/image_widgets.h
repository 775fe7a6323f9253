// Image widgets: renderer images (atlas regions) shown inside the user
// interface, with a white tint and the region's UV rectangle. The texture id
// is the region's address.
#pragma once

#include "render/ui/imgui_renderer.h"

namespace fyr_editor {

struct ImageFit {
    f32 width, height;
};

// The size DrawImageAspectFit draws a region of width x height pixels at in
// a box: the box itself when the sizes are equal, else the largest size of
// the region's aspect that fits.
ImageFit FitImageInBox(u32 region_width, u32 region_height, f32 box_width, f32 box_height);
// The image size of DrawImageButton: a wide region takes the box width and
// the box height divided by its aspect, any other the box height and its
// aspect times the box width.
ImageFit FitImageInButton(u32 region_width, u32 region_height, f32 box_width, f32 box_height);

// The region fitted into the box placed at the cursor, centred in it; the
// callback (when given) is added to the window's draw list just before the
// image. Does not advance the layout: the caller reserves the space.
void DrawImageAspectFit(vorn_atlas_region *region, f32 box_width, f32 box_height, ImGuiDrawCallback callback,
                        void *callback_data);
// A button showing the region centred inside the padding; negative padding
// takes the style's frame padding. True when pressed.
bool DrawImageButton(vorn_atlas_region *region, const char *id, f32 box_width, f32 box_height, f32 padding);
// Dear ImGui's plain image of the region at that size.
void DrawImage(vorn_atlas_region *region, f32 width, f32 height);

}  // namespace fyr_editor
