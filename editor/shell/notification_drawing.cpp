// Drawing the notifications: each is a small window that eases from below
// the screen into its place in a stack at the bottom right (the newest
// lowest), and once its time is up slides out to the right, faster every
// frame, until it is past the edge and leaves the list.
#include <imgui.h>
#include <imgui_internal.h>

#include "editor/platform/clock.h"
#include "editor/shell/crash_reports.h"
#include "editor/shell/editor.h"
#include "editor/shell/notifications.h"

namespace fyr_editor {

namespace {

constexpr f32 kWidth = 450.0f;      // window width (x ui_scale)
constexpr f32 kWrapWidth = 430.0f;  // where the text wraps, from the window's left edge (x ui_scale)
constexpr f32 kStackBottom = 75.0f;  // gap between the stack and the screen's bottom (x ui_scale)
constexpr f32 kEase = 0.1f;
constexpr f32 kSlideGrowth = 1.5f;

// What a click asks for; done once the list is no longer held.
struct NoticeActions {
    bool open_crash_folder = false;
    bool crash_report_seen = false;
};

// Eases towards the stack place from the third frame on, and slides out once
// expired. True when the notification has left the screen.
bool MoveNotification(Notification *n, u32 now, f32 screen_width, f32 ui_scale) {
    if (n->frames <= 1) return false;
    n->x += (n->target_x - n->x) * kEase;
    n->y += (n->target_y - n->y) * kEase;
    if (n->expiry >= now) return false;
    n->x += n->slide;
    n->slide *= kSlideGrowth;
    return n->x > screen_width + kWidth * ui_scale;
}

// A button over the window's whole width.
bool WideButton(const char *label) { return ImGui::Button(label, ImVec2(ImGui::GetContentRegionAvail().x, 0.0f)); }

void DrawButtons(Editor *editor, Notification *n, u32 now, NoticeActions *actions) {
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_BorderShadow, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
    if (n->show_crash_folder && WideButton("Open Crash Report Folder")) {
        actions->open_crash_folder = true;
        actions->crash_report_seen = true;
    }
    if (n->property_link.id_hash) {
        if (WideButton("Show Related Property")) {
            editor->open_property_request = n->property_link;
            n->expiry = now;
        }
    } else if (n->show_ok && WideButton("OK")) {
        n->expiry = now;
    }
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(3);
}

void DrawContent(Editor *editor, Notification *n, u32 now, NoticeActions *actions) {
    ImGui::TextUnformatted(n->icon ? n->icon : "");
    ImGui::SameLine();
    // The title beside the icon and the body under it wrap at one place
    // inside the window.
    ImGui::PushTextWrapPos(kWrapWidth * editor->ui_scale);
    if (editor->title_font) ImGui::PushFont(editor->title_font);
    ImGui::TextWrapped("%s", n->title.data);
    if (editor->title_font) ImGui::PopFont();
    if (n->body.size > 1) ImGui::TextWrapped("%s", n->body.data);
    ImGui::PopTextWrapPos();
    DrawButtons(editor, n, now, actions);
}

// Draws one notification's window and places it in the stack; `stack` is the
// top of the stack drawn so far (0 before the newest).
void DrawNotification(Editor *editor, Notification *n, bool newest, u32 now, f32 *stack, NoticeActions *actions) {
    fyr_str32 name;
    fyr__str_set(&name, "notification##");
    fyr__str_appendf(&name, "%u", n->id);
    ImGui::SetNextWindowPos(ImVec2(n->x, n->y));
    ImGui::SetNextWindowSize(ImVec2(kWidth * editor->ui_scale, 0.0f));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                                   ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoFocusOnAppearing;
    // Opaque, unlike the theme's windows: the rows of the window behind
    // would show through a message's lines.
    ImVec4 background = ImGui::GetStyleColorVec4(ImGuiCol_WindowBg);
    background.w = 1.0f;
    ImGui::PushStyleColor(ImGuiCol_WindowBg, background);
    const bool open = ImGui::Begin(name.data, nullptr, flags);
    ImGui::PopStyleColor();
    // Messages show above the workspace's windows, whichever has the focus.
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    if (open) DrawContent(editor, n, now, actions);
    const f32 height = ImGui::GetWindowHeight();
    const bool second_frame = n->frames == 1;
    n->frames += 1;
    if (second_frame) n->target_y = editor->display_size.y - (kStackBottom * editor->ui_scale + height) - *stack;
    if (!newest && *stack > 0.0f) n->target_y = *stack - height;
    if (n->frames > 1) *stack = n->target_y;
    ImGui::End();
}

}  // namespace

void Editor::DrawNotifications() {
    const u32 now = NowMilliseconds();
    NoticeActions actions;
    fyr__spin_lock(&notifications_lock);
    i32 leaving = -1;
    f32 stack = 0.0f;
    for (u32 i = notifications.count; i-- > 0;) {
        Notification *n = fyr__vector_at<Notification>(&notifications, i);
        if (MoveNotification(n, now, display_size.x, ui_scale)) leaving = (i32)i;
        DrawNotification(this, n, i + 1 == notifications.count, now, &stack, &actions);
    }
    // Only the oldest of those that left goes this frame; the others are
    // drawn once more (past the edge) and go in the next frames. The body is
    // freed only with its record.
    if (leaving >= 0) {
        Notification *gone = fyr__vector_at<Notification>(&notifications, (u32)leaving);
        if (gone->show_crash_folder) actions.crash_report_seen = true;
        fyr__stream_free(&gone->body);
        fyr__vector_erase<Notification>(&notifications, (u32)leaving);
    }
    fyr__spin_unlock(&notifications_lock);
    if (actions.open_crash_folder) ShowInExplorer(crash_report_path.CStr());
    if (actions.crash_report_seen) MarkCrashReportSeen();
}

}  // namespace fyr_editor
