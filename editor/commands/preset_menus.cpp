// The preset menus: "Add Effect" (a new effect from a preset) and "Add
// Emitter" (a preset into the current effect). One sub-menu per category
// of the preset library (a folder there gives one per category inside it),
// one item per preset. While an item is hovered, its tooltip shows the
// preset playing alone in the preset stage.
#include <imgui.h>
#include <imgui_internal.h>

#include "editor/frame/main_frame.h"
#include "editor/shell/editor.h"
#include "editor/shell/main_loop_steps.h"
#include "render/ui/image_widgets.h"

namespace fyr_editor {

namespace {

constexpr f32 kPreviewSize = 256.0f;

// Puts the hovered preset alone into the preset stage, unless the stage
// already plays it.
void PlayPresetAlone(Editor *editor, fyr_effect_descriptor *category, fyr_effect_descriptor *preset) {
    fyr_stage *stage = editor->preset_stage;
    if (!stage || (preset == editor->preset_hover_emitter && StageHasEffects(stage))) return;
    fyr_ClearParticles(stage, false);
    fyr__enable_only_sub_effector(category, preset);
    fyr_ReleaseStageMemory(stage);
    fyr_AddEffectToStage(stage, category);
    editor->preset_hover_emitter = preset;
    u32 first = 0;
    if (FirstStageEffect(stage, &first)) editor->PositionPresetEffect(first);
}

// Beside the menu, level with the hovered preset (to the left when there is
// no room to the right): a tooltip at the pointer would cover the names of
// the presets around it.
void PlaceBesideMenu(Editor *editor) {
    const ImGuiWindow *menu = ImGui::GetCurrentWindow();
    const f32 gap = ImGui::GetStyle().ItemSpacing.x;
    const ImVec2 screen(editor->display_size.x, editor->display_size.y);
    f32 x = menu->Pos.x + menu->Size.x + gap;
    if (x + kPreviewSize > screen.x) x = menu->Pos.x - gap - kPreviewSize;
    const f32 y = ImClamp(ImGui::GetItemRectMin().y, 0.0f, ImMax(0.0f, screen.y - kPreviewSize));
    ImGui::SetNextWindowPos(ImVec2(ImMax(0.0f, x), y));
}

void ShowPresetPreview(Editor *editor, fyr_effect_descriptor *category, fyr_effect_descriptor *preset) {
    editor->preset_preview_open = 1;
    editor->preset_preview_hovered = 1;
    PlaceBesideMenu(editor);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(kPreviewSize, kPreviewSize));
    ImGui::BeginTooltip();
    DrawImageAspectFit(&editor->preset_image_region, kPreviewSize, kPreviewSize, PresetTargetImageCallback, editor);
    ImGui::Dummy(ImVec2(kPreviewSize, kPreviewSize));
    ImGui::EndTooltip();
    ImGui::PopStyleVar();
    PlayPresetAlone(editor, category, preset);
}

// The sub-menu of one category effect.
void CategoryMenu(Editor *editor, fyr_effect_descriptor *category, bool enabled, bool new_effect, bool into_folder,
                  const ShapeRecord *shape) {
    if (!ImGui::BeginMenu(category->name.data, enabled)) return;
    editor->DrawPresetMenuItems(category, enabled, new_effect, into_folder, shape);
    ImGui::EndMenu();
}

// The categories of the preset library; `inner_enabled` for the sub-menus
// and items.
void CategoryMenus(Editor *editor, bool inner_enabled, bool new_effect, bool into_folder, const ShapeRecord *shape) {
    fyr_effect_library *presets = editor->preset_library;
    const u32 count = presets ? presets->effects.count : 0;
    if (count == 0) ImGui::MenuItem("No presets available", nullptr, false, false);
    for (u32 i = 0; i < count; ++i) {
        fyr_effect_descriptor *item = fyr__descriptor_at(&presets->effects, i);
        if (fyr__is_hidden(item)) continue;
        if (item->type != FYR_DESCRIPTOR_FOLDER) {
            CategoryMenu(editor, item, inner_enabled, new_effect, into_folder, shape);
            continue;
        }
        if (!ImGui::BeginMenu(item->name.data, inner_enabled)) continue;
        for (u32 c = 0; c < item->children.count; ++c) {
            fyr_effect_descriptor *category = fyr__descriptor_at(&item->children, c);
            if (!fyr__is_hidden(category))
                CategoryMenu(editor, category, inner_enabled, new_effect, into_folder, shape);
        }
        ImGui::EndMenu();
    }
}

}  // namespace

void Editor::DrawAddEffectMenu(const char *label, bool enabled, bool new_effect, bool into_folder,
                               const ShapeRecord *shape) {
    if (!ImGui::BeginMenu(label, enabled)) return;
    CategoryMenus(this, enabled, new_effect, into_folder, shape);
    ImGui::EndMenu();
}

void Editor::DrawAddEmitterMenu(const char *label, bool enabled, bool new_effect, const ShapeRecord *shape) {
    if (!ImGui::BeginMenu(label, enabled)) return;
    CategoryMenus(this, true, new_effect, false, shape);
    ImGui::EndMenu();
}

void Editor::DrawPresetMenuItems(fyr_effect_descriptor *preset_effect, bool enabled, bool new_effect,
                                 bool into_folder, const ShapeRecord *shape) {
    for (u32 i = 0; i < preset_effect->children.count; ++i) {
        fyr_effect_descriptor *preset = fyr__descriptor_at(&preset_effect->children, i);
        if (fyr__is_hidden(preset)) continue;
        if (ImGui::MenuItem(preset->name.data, nullptr, false, enabled)) {
            if (new_effect) AddEffectFromPresetEmitter(preset, into_folder, shape);
            else AddEmitterFromPreset(preset, shape);
            UploadColorRamps();
        }
        if (ImGui::IsItemHovered()) ShowPresetPreview(this, preset_effect, preset);
    }
}

}  // namespace fyr_editor
