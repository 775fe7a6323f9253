// The editor's pipeline templates as start-up makes them and teardown
// releases them. `Editor::CreatePipelines` stores them in the editor record
// (member `pipelines`); the pass tasks read the template pointers from there.
#pragma once

#include "render/pipelines/pipeline_records.h"

namespace fyr_editor {

// Fills `pipelines` (which should be zero-filled) for the device: loads the
// shaders, makes "fyr pipeline" and its three billboard copies, "Ground
// Plane", the repeat sampler with its bindless index, the three widget
// templates, "Shape Preview", "Tonemap", "ImGui Sprite Blend" (a copy of the
// user-interface template `imgui_template` with additive blending; none when
// that is null), "pipeline_pass_through" and "composite_soft_particles", in
// that order. Nothing is checked: a missing shader leaves an empty handle in
// its templates, and the renderer reports a template it cannot build when a
// pass first asks for it.
void CreateEditorPipelines(vorn_device *device, vorn_pipeline_template *imgui_template, EditorPipelines *pipelines);

// Frees what CreateEditorPipelines made: the templates (with the pipelines
// the renderer built from them), the shaders and the repeat sampler with its
// bindless index; the record is zero-filled afterwards, so a second call does
// nothing. The user-interface template it copied is not touched. Call at
// teardown while the device still exists and no frame in flight can draw
// with them any more (after the device has gone idle), before the
// user-interface renderer frees its own template and layout.
void ReleaseEditorPipelines(EditorPipelines *pipelines);

}  // namespace fyr_editor
