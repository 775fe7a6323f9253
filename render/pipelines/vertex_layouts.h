// The vertex input of the editor's graphics pipelines: which buffers a draw
// binds and how the vertex shader reads their records. Each function adds
// its bindings and attributes to a template (formats are Vulkan format
// numbers).
#pragma once

#include <vorn_vulkan/vorn.h>

namespace fyr_editor {

// The particle library's 48-byte sprite instance, one per instance from
// binding 0: position and a fourth float, orientation quaternion (four signed
// normalised 16-bit values), size (two 16-bit fixed-point values), alignment
// direction (three signed bytes of a word), two colour values scaled by 256,
// three colour bytes, the image-frame word and the previous-frame link word.
void AddSpriteInstanceLayout(vorn_pipeline_template *pipeline_template);
// Widget triangles: 16-byte vertices, position and packed colour.
void AddWidgetVertexLayout(vorn_pipeline_template *pipeline_template);
// Widget meshes: the renderer's 56-byte mesh vertex from binding 0 and a
// 28-byte instance (position, packed colour, scale) from binding 1.
void AddWidgetMeshLayout(vorn_pipeline_template *pipeline_template);
// Widget lines: one 32-byte segment per instance (start, end, packed colour,
// width).
void AddWidgetLineLayout(vorn_pipeline_template *pipeline_template);
// Ribbon vertices as the ribbon compute pass writes them: 32 bytes each.
void AddRibbonVertexLayout(vorn_pipeline_template *pipeline_template);

}  // namespace fyr_editor
