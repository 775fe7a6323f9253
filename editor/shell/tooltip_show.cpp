// Showing the tooltips: a control asks for its slot of the tooltip table
// right after drawing itself. The setting "show_tool_tips" is read on every
// call, so switching it takes effect in the next frame.
#include <imgui.h>

#include "editor/core/icons.h"
#include "editor/shell/editor.h"
#include "editor/shell/settings.h"

namespace fyr_editor {

namespace {

constexpr u32 kInfoIcon = 0xF206;
constexpr f32 kWrapFontSizes = 35.0f;  // wrap width in font sizes

bool TooltipsOn(const Editor *editor) { return SettingOn(&editor->settings, "show_tool_tips"); }

void DrawSlotTooltip(const Editor *editor, u32 slot) {
    const char *text = slot < editor->tooltips.count ? *fyr__vector_at<const char *>(&editor->tooltips, slot) : "";
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(kWrapFontSizes * ImGui::GetFontSize());
    ImGui::Text("%s  ", IconText(kInfoIcon));
    ImGui::SameLine();
    ImGui::TextUnformatted(text ? text : "");
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

// The library's top-level items and folder contents, last first; sub-effects
// are not visited.
void DrawMarkedEffects(fyr_effect_library *library) {
    fyr_vector stack = {};
    for (u32 i = 0; i < library->effects.count; ++i)
        fyr__vector_push_back<fyr_effect_descriptor *>(&stack, *fyr__vector_at<fyr_effect_descriptor *>(&library->effects, i));
    while (stack.count > 0) {
        fyr_effect_descriptor *item = *fyr__vector_at<fyr_effect_descriptor *>(&stack, stack.count - 1);
        stack.count -= 1;
        if (item->type == FYR_DESCRIPTOR_FOLDER) {
            for (u32 i = 0; i < item->children.count; ++i)
                fyr__vector_push_back<fyr_effect_descriptor *>(&stack,
                                                               *fyr__vector_at<fyr_effect_descriptor *>(&item->children, i));
        } else if (item->effect_flags & FYR_EFFECT_INCLUDE_IN_SPRITE_DATA_EXPORT) {
            ImGui::Text("%s", item->name.data);
        }
    }
    fyr__vector_free(&stack);
}

}  // namespace

void Editor::ShowTooltip(u32 slot, bool force) {
    if (!ImGui::IsItemHovered() || !(force || TooltipsOn(this))) return;
    DrawSlotTooltip(this, slot);
}

void Editor::ShowTooltipWhenDisabled(u32 slot, bool flag) {
    if (!flag || !ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled) || !TooltipsOn(this)) return;
    DrawSlotTooltip(this, slot);
}

void Editor::ShowExportListTooltip() {
    if (!library || !ImGui::IsItemHovered() || !TooltipsOn(this)) return;
    ImGui::BeginTooltip();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6.0f, 6.0f));
    ImGui::TextUnformatted("The following effects will be exported: ");
    DrawMarkedEffects(library);
    ImGui::PopStyleVar();
    ImGui::EndTooltip();
}

}  // namespace fyr_editor
