// Loading and freeing the shaders of the editor's own pipeline templates.
#pragma once

#include "render/pipelines/pipeline_records.h"

namespace fyr_editor {

// Loads the sixteen shaders from the resources package, in the order the
// record lists them, each with the stage and source of its package entry.
// A shader that cannot be loaded stays the empty handle (its templates then
// fail to build when a pass first asks for them, which the renderer reports).
void LoadPipelineShaders(vorn_device *device, PipelineShaders *shaders);
// Frees every shader of the record and empties its handles.
void FreePipelineShaders(PipelineShaders *shaders);

}  // namespace fyr_editor
