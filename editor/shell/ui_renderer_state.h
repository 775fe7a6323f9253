// The user-interface renderer (render/ui/): Dear ImGui drawn through the
// frame graph.
// Plain data, zero at start (start values that are not zero are set by the
// Editor constructor): a base of the editor record (editor/shell/editor.h),
// so its fields are reached as `editor->name`.
#pragma once

#include <sparkweave/sparkweave.h>
#include <vorn_vulkan/vorn.h>

#include "render/ui/imgui_renderer.h"

namespace fyr_editor {

struct UiRendererState {
    ImGuiRenderer imgui_renderer;
};

}  // namespace fyr_editor
