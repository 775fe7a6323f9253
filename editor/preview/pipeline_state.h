// The editor's pipeline templates (render/pipelines/), made by
// CreatePipelines (preview_uploads.cpp).
// Plain data, zero at start (start values that are not zero are set by the
// Editor constructor): a base of the editor record (editor/shell/editor.h),
// so its fields are reached as `editor->name`.
#pragma once

#include <sparkweave/sparkweave.h>
#include <vorn_vulkan/vorn.h>

#include "render/pipelines/pipeline_records.h"

namespace fyr_editor {

struct PipelineState {
    EditorPipelines pipelines;  // shaders, templates and repeat sampler made by CreatePipelines
};

}  // namespace fyr_editor
