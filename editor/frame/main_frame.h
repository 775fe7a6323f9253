// The editor's side of the main frame graph (render/frame/): what one frame
// draws, read from the editor record into the frame's plain record before
// the graph is built and executed, and the user-interface image callbacks
// through which the windows show the graph's targets.
#pragma once

#include "render/frame/main_frame_graph.h"

namespace fyr_editor {

class Editor;

// The editor's frame record (`main_frame_data`) filled from its state now
// for a graph of this key.
void FillMainFrameData(Editor *editor, MainGraphKey key);

// The preview area's part of the main frame graph for these view flags
// (DeclarePreviewPasses of main_frame_graph.h), over the editor's frame
// record filled first.
vorn_resource_node *DeclarePreviewPasses(Editor *editor, u32 view_flags);

// User-interface image callbacks, added to a draw list before the image of a
// render target (callback data: the editor). While the viewport pass draws,
// each finds its target among the pass's inputs, writes the target's
// texture-array index into the atlas region the interface draws, and makes
// the pipeline the region draws with the current one (ShowTargetImage).
// "Preset Target" into `preset_image_region`, "pipeline_imgui".
void PresetTargetImageCallback(const ImDrawList *parent_list, const ImDrawCmd *command);
// "Tonemapped Target", else "Composite Target" (bloom without tone
// mapping), else the untoned "Preview Tab Target", into
// `preview_image_region`, "pipeline_imgui".
void PreviewImageCallback(const ImDrawList *parent_list, const ImDrawCmd *command);
// "Shape Target" into `shape_image_region`, "ImGui Sprite Blend".
void ShapeImageCallback(const ImDrawList *parent_list, const ImDrawCmd *command);
// "Tonemapped Target", else "Composite Target", else "Sprite Sheet Tab
// Target" into `sprite_sheet_image_region`, "pipeline_imgui".
void SpriteSheetImageCallback(const ImDrawList *parent_list, const ImDrawCmd *command);

}  // namespace fyr_editor
