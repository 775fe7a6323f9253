// One frame of the user interface, drawn once per fixed-step tick of the main
// loop: the work that must happen before the toolkit's frame (the window back
// end's frame, the pending request), the host window that the editor's
// windows are laid out in, the windows, the status bar and the popups, and
// the toolkit's render. The editor's windows are added here in their order as
// their subsystems come.
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <imgui.h>

#include <cstring>

#include "editor/core/icons.h"
#include "editor/shell/main_loop_steps.h"
#include "editor/shell/notifications.h"
#include "editor/shell/support_address.h"

namespace fyr_editor {

namespace {

// Heights of the icon bar and the status bar, and where the host window
// begins below the main menu bar (times the DPI factor).
constexpr f32 kBarHeight = 37.0f;
constexpr f32 kHostTopGap = 38.0f;
constexpr f32 kHostHeightTaken = 76.0f;

constexpr const char *kCrashNoticeTitle = "FYREditor crashed last time it ran";
constexpr const char *kCrashNoticeIcon = "\xEF\x90\xBE";  // U+F43E
constexpr u32 kCrashNoticeTime = 3600000;                  // ms
// Code point of the dot between two items of the status bar.
constexpr u32 kStatusSeparatorIcon = 0xF3F0;

void RunPreFrame(Editor *editor) {
    FYR_ZONE("UI Pre-Frame");
    {
        FYR_ZONE("ImGui GLFW NewFrame");
        ImGui_ImplGlfw_NewFrame();
    }
    FYR_ZONE("Process Requests");
    editor->ProcessRequests();
}

// The crash report found at start-up is announced once no file operation
// keeps the interface busy; the notice offers the report's folder.
void PushCrashNotice(Editor *editor) {
    if (!editor->crash_notice_pending || editor->file_op_pending) return;
    editor->crash_notice_pending = 0;
    editor->PushTimedNotification(
        kCrashNoticeTime, kCrashNoticeIcon, kCrashNoticeTitle,
        "Sorry about that. A crash report was saved that would really help track down what went wrong.\n\n"
        "Please email %s to %s along with a note about what you were doing at the time.%s\n\nThanks for testing!",
        editor->crash_report_name.CStr(), kSupportAddress,
        editor->crash_report_zipped ? "" : " Send the .txt file next to it as well.");
    fyr__spin_lock(&editor->notifications_lock);
    for (u32 i = editor->notifications.count; i-- > 0;) {
        Notification *notice = fyr__vector_at<Notification>(&editor->notifications, i);
        if (strcmp(notice->title.data, kCrashNoticeTitle) == 0) {
            notice->show_crash_folder = 1;
            break;
        }
    }
    fyr__spin_unlock(&editor->notifications_lock);
}

// The window under the menu and icon bars and above the status bar that the
// editor's windows are laid out in. It takes no input and draws nothing.
void BeginHostWindow(Editor *editor) {
    const ImGuiViewport *viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(viewport->WorkPos.x, editor->menu_bar_height + kHostTopGap * editor->ui_scale));
    ImGui::SetNextWindowSize(ImVec2(viewport->WorkSize.x, viewport->WorkSize.y - kHostHeightTaken * editor->ui_scale));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBackground |
                                   ImGuiWindowFlags_NoMouseInputs | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                   ImGuiWindowFlags_NoNavInputs | ImGuiWindowFlags_NoNavFocus;
    ImGui::Begin("Sparkweave Docspace", nullptr, flags);
    ImGui::PopStyleVar(3);
}

// A close asked for while a file operation or the recovery copy ran goes
// ahead once both threads are gone.
void RunDeferredClose(Editor *editor) {
    if (!editor->close_requested.load() || editor->file_op_thread || editor->recovery_thread) return;
    if (editor->close_requested.exchange(0)) Editor::OnWindowClose(editor->window.window);
}

void DrawPleaseWait(Editor *editor) {
    if (editor->please_wait_open && !ImGui::IsPopupOpen("Please wait...")) ImGui::OpenPopup("Please wait...");
    const ImGuiViewport *viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal("Please wait...", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    ImGui::TextUnformatted(editor->please_wait_text.CStr());
    if (editor->please_wait_close) {
        editor->please_wait_open = 0;
        editor->please_wait_close = 0;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// --- The status bar ---

void StatusSeparator(const Editor *editor) {
    const ImVec2 spacer(10.0f * editor->ui_scale, 5.0f);
    ImGui::SameLine();
    ImGui::Dummy(spacer);
    ImGui::SameLine();
    ImGui::TextColored(ImVec4(1.0f, 1.0f, 1.0f, 0.1f), "%s", IconText(kStatusSeparatorIcon));
    ImGui::SameLine();
    ImGui::Dummy(spacer);
    ImGui::SameLine();
}

void AutoplayStatus(const Editor *editor) {
    if (editor->autoplay_effect >= 1) ImGui::Text("Autoplay Effect: Every %i seconds", editor->autoplay_effect);
    else if (editor->autoplay_effect == 0) ImGui::TextUnformatted("Autoplay Effect: Disabled");
    else ImGui::TextUnformatted("Autoplay Effect: When Effect Ends");
    if (!editor->preview_trail_mode) return;
    StatusSeparator(editor);
    if (editor->trail_timeout != 0.0f) ImGui::Text("Trail Mode Active (Timeout: %i)", (i32)editor->trail_timeout);
    else ImGui::TextUnformatted("Trail Mode Active");
}

void PreviewStatus(Editor *editor) {
    if (editor->status_playing) {
        const fyr_effect_descriptor *effect = editor->status_effect;
        StatusSeparator(editor);
        ImGui::Text("Now Playing: %s", IsLiveItem(effect) ? effect->name.data : "");
        StatusSeparator(editor);
        ImGui::Text("Particles: %i", (i32)editor->status_sprites);
        StatusSeparator(editor);
        ImGui::Text("Ribbons: %i", (i32)editor->status_ribbons);
    }
    if (!editor->paused) {
        StatusSeparator(editor);
        ImGui::Text("FPS: %u", editor->frames_per_second);
        return;
    }
    StatusSeparator(editor);
    ImGui::TextUnformatted("PAUSED");
    if (editor->status_playing) {
        ImGui::SameLine();
        ImGui::Text(" - %i millisecs", editor->status_age_ms);
    }
    StatusSeparator(editor);
    if (ImGui::Button("Next Frame (N)", ImVec2(0.0f, ImGui::GetContentRegionAvail().y - 4.0f))) editor->step_once = 1;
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
    const f32 screen_height = vorn_ScreenHeightf(context);
    ImGui::SetNextWindowSize(ImVec2(vorn_ScreenWidthf(context), kBarHeight * ui_scale));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse;
    if (ImGui::Begin("Status", nullptr, flags)) {
        ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
        ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(0, 0, 0, 0));
        ImGui::PushStyleColor(ImGuiCol_BorderShadow, ImVec4(0, 0, 0, 0));
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
        AutoplayStatus(this);
        if (!file_op_pending && preview_mode == 0) {
            PreviewStatus(this);
        } else {
            StatusSeparator(this);
            ImGui::Text("FPS: %u", frames_per_second);
        }
        ImGui::PopStyleVar();
        ImGui::PopStyleColor(3);
        ImGui::SetWindowPos(ImVec2(0.0f, screen_height - ImGui::GetWindowHeight()));
    }
    ImGui::End();
}

void Editor::DrawUI() {
    RunPreFrame(this);
    close_popup_requested = 0;
    PushCrashNotice(this);
    ImGui::GetIO().DisplaySize = ImVec2(vorn_ScreenWidthf(context), vorn_ScreenHeightf(context));
    ImGui::NewFrame();
    BeginHostWindow(this);
    effect_view_visible = 0;
    animation_view_visible = 0;
    sprite_data_view_visible = 0;
    // The preview and animation tabs set these again when they draw their
    // images this frame; the main frame graph keys on them.
    live_preview_drawn = 0;
    sprite_data_drawn = 0;
    sprite_sheet_drawn = 0;
    DrawStatusBar();
    RunDeferredClose(this);
    DrawPleaseWait(this);
    ImGui::End();
    FYR_ZONE("ImGui Render");
    ImGui::Render();
}

}  // namespace fyr_editor
