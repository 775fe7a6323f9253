// The status bar along the bottom of the main window: the autoplay and trail
// modes, what the preview plays (its particles and ribbons, or that it is
// paused, with a button that steps one frame), or the frame rate.
#include <imgui.h>
#include <imgui_internal.h>

#include "editor/core/icons.h"
#include "editor/shell/bars.h"
#include "editor/shell/main_loop_steps.h"

namespace fyr_editor {

namespace {

// Height of the status bar (times the DPI factor).
constexpr f32 kBarHeight = 37.0f;
// Code point of the dot between two items of the status bar.
constexpr u32 kStatusSeparatorIcon = 0xF3F0;


void FrameRateStatus(const Editor *editor) {
    BarSeparator(editor);
    ImGui::Text("FPS: %u", editor->frames_per_second);
}

void AutoplayStatus(const Editor *editor) {
    if (editor->autoplay_effect >= 1) ImGui::Text("Autoplay Effect: Every %i seconds", editor->autoplay_effect);
    else if (editor->autoplay_effect == 0) ImGui::TextUnformatted("Autoplay Effect: Disabled");
    else ImGui::TextUnformatted("Autoplay Effect: When Effect Ends");
    if (!editor->preview_trail_mode) return;
    BarSeparator(editor);
    if (editor->trail_timeout != 0.0f) ImGui::Text("Trail Mode Active (Timeout: %i)", (i32)editor->trail_timeout);
    else ImGui::TextUnformatted("Trail Mode Active");
}

void PreviewStatus(Editor *editor) {
    if (editor->status_playing) {
        const fyr_effect_descriptor *effect = editor->status_effect;
        BarSeparator(editor);
        ImGui::Text("Now Playing: %s", IsLiveItem(effect) ? effect->name.data : "");
        BarSeparator(editor);
        ImGui::Text("Particles: %i", (i32)editor->status_sprites);
        BarSeparator(editor);
        ImGui::Text("Ribbons: %i", (i32)editor->status_ribbons);
    }
    if (!editor->paused) {
        FrameRateStatus(editor);
        return;
    }
    BarSeparator(editor);
    ImGui::TextUnformatted("PAUSED");
    if (editor->status_playing) {
        ImGui::SameLine();
        ImGui::Text(" - %i millisecs", editor->status_age_ms);
    }
    BarSeparator(editor);
    // Its whole frame, centred in the bar: a button as high as the room
    // under the bar's padding would cut its label.
    ImGui::SetCursorPosY(ImMax(0.0f, (ImGui::GetWindowHeight() - ImGui::GetFrameHeight()) * 0.5f));
    if (ImGui::Button("Next Frame (N)")) editor->step_once = 1;
}

}  // namespace

void Editor::TakePreviewStatus() {
    // While sprite data is recorded from the stage, the recording thread
    // holds it exclusively: the last status stands until it gives the stage
    // back. Otherwise the stage is read idle and under its lock, so that the
    // recorder cannot take it in the middle of the read.
    std::unique_lock<std::mutex> lock;
    if (preview_stage && !fyr__lock_idle_stage(preview_stage, lock, false)) return;
    u32 effects = 0;
    fyr_GetStageEffectList(preview_stage, &effects);
    status_playing = effects > 0;
    status_effect = nullptr;
    status_age_ms = 0;
    status_sprites = status_playing ? fyr_GetStageSpriteCount(preview_stage) : 0;
    status_ribbons = status_playing ? fyr_GetStageRibbonCount(preview_stage) : 0;
    const u32 index = (u32)preview_effect_index;
    if (status_playing && index < preview_stage->effect_states.count) {
        const fyr_effect_state *instance = fyr__get_effect_state(preview_stage, index);
        status_effect = instance->descriptor;
        status_age_ms = (i32)instance->age;
    }
}

void Editor::DrawStatusBar() {
    ImGui::SetNextWindowSize(ImVec2(display_size.x, kBarHeight * ui_scale));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse;
    const bool open = ImGui::Begin("Status", nullptr, flags);
    // The bar stays above the workspace's windows, whichever has the focus.
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    if (open) {
        ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
        ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(0, 0, 0, 0));
        ImGui::PushStyleColor(ImGuiCol_BorderShadow, ImVec4(0, 0, 0, 0));
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
        AutoplayStatus(this);
        if (!file_op_pending && preview_mode == 0) {
            PreviewStatus(this);
        } else {
            FrameRateStatus(this);
        }
        ImGui::PopStyleVar();
        ImGui::PopStyleColor(3);
        ImGui::SetWindowPos(ImVec2(0.0f, display_size.y - ImGui::GetWindowHeight()));
    }
    ImGui::End();
}

void BarSeparator(const Editor *editor) {
    const ImVec2 spacer(10.0f * editor->ui_scale, 5.0f);
    ImGui::SameLine();
    ImGui::Dummy(spacer);
    ImGui::SameLine();
    ImGui::TextColored(ImVec4(1.0f, 1.0f, 1.0f, 0.1f), "%s", IconText(kStatusSeparatorIcon));
    ImGui::SameLine();
    ImGui::Dummy(spacer);
    ImGui::SameLine();
}

}  // namespace fyr_editor
