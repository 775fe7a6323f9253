// Placing the next item along the free width, and the section header with an
// icon in place of the arrow.
#include "editor/ui/widgets/widgets.h"

#include <imgui_internal.h>

namespace fyr_widgets {

void AlignNextItem(float item_width, float alignment) {
    const float offset = (ImGui::GetContentRegionAvail().x - item_width) * alignment;
    if (offset > 0.0f) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + offset);
}

bool DrawCollapsingHeader(const char *label, ImGuiTreeNodeFlags flags, const char *icon) {
    ImGuiWindow *window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    const ImGuiTreeNodeFlags header_flags =
        flags | ImGuiTreeNodeFlags_Framed | ImGuiTreeNodeFlags_NoTreePushOnOpen | ImGuiTreeNodeFlags_NoAutoOpenOnLog;
    return IconTreeNodeBehavior(window->GetID(label), header_flags, icon, label, nullptr);
}

}  // namespace fyr_widgets
