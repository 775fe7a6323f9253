/*
 * Keeps one entry on ImGui's item-flag stack and one on its style stack per push, so nested looks
 * multiply their alpha: 0.35, then 0.1225.
 */
#include "editor/core/disabled_look.h"

#include <imgui.h>
#include <imgui_internal.h>

namespace fyr_editor {

namespace {
constexpr float kDisabledAlpha = 0.35f;
}

void PushDisabledLook() {
    ImGui::PushItemFlag(ImGuiItemFlags_Disabled, true);
    ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * kDisabledAlpha);
}

void PopDisabledLook() {
    ImGui::PopItemFlag();
    ImGui::PopStyleVar();
}

}  // namespace fyr_editor
