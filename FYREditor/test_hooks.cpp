// Frame-limited runs of the real program for the end-to-end test.
#include "FYREditor/test_hooks.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "editor/history/history_records.h"
#include "editor/library/effect_records.h"
#include "editor/preview/animation_view.h"
#include "render/preview/camera_maths.h"
#include "editor/ui/dock/dock.h"

namespace {

// A whole positive number from the environment, or 0.
long EnvironmentCount(const char *name) {
    const char *text = getenv(name);
    if (!text || !*text) return 0;
    char *end = nullptr;
    const long value = strtol(text, &end, 10);
    return *end == 0 && value > 0 ? value : 0;
}

// The toolkit's own record of the windows it drew in its last frame.
void PrintToolkitWindows() {
    const ImGuiContext &g = *GImGui;
    printf("Toolkit frame %d\n", g.FrameCount);
    for (const ImGuiWindow *window : g.Windows)
        if (window->Active && window->RootWindow == window)
            printf("Window %.0f %.0f %.0f %.0f %s\n", window->Pos.x, window->Pos.y, window->Size.x, window->Size.y,
                   window->Name);
}

void PauseForTest(long frame, u64 window) {
    PrintToolkitWindows();
    printf("Paused after frame %ld (window %llu)\n", frame, (unsigned long long)window);
    fflush(stdout);
    char byte = 0;
    while (read(STDIN_FILENO, &byte, 1) < 0 && errno == EINTR) {
    }
}

// What FYR_TEST_WATCH reports: the last lines printed.
struct Watch {
    std::string popups = "-";
    std::string library = "-";
    int request = 0;
    bool input_closes = false;
    std::string library_file = "-";
    std::string history = "-";
    long path_nodes = -1;
    std::string popup_rects;
    ImVec2 pointer = ImVec2(-2.0f, -2.0f);
    std::string emitter_gizmo = "-";
    std::string insights = "-";
    std::string tabs = "-";
    std::string help = "-";
    std::string animation = "-";
};

std::string OpenPopupNames() {
    std::string names;
    for (const ImGuiPopupData &popup : GImGui->OpenPopupStack) {
        char id[16];
        snprintf(id, sizeof id, "#%08X", popup.PopupId);
        names += " ";
        names += popup.Window ? popup.Window->Name : id;
    }
    return names;
}

// The visible items of the library, top-level items with their visible
// children: "Effect(Emitter,Emitter) Folder()", then the selected item.
std::string LibraryOutline(fyr_editor::Editor *editor) {
    std::string text;
    const fyr_effect_library *library = editor->library;
    for (u32 i = 0; library && i < library->effects.count; ++i) {
        fyr_effect_descriptor *item = fyr__descriptor_at(&library->effects, i);
        if (fyr__is_hidden(item)) continue;
        text += std::string(item->name.data) + "(";
        const char *comma = "";
        for (u32 k = 0; k < item->children.count; ++k) {
            fyr_effect_descriptor *child = fyr__descriptor_at(&item->children, k);
            if (fyr__is_hidden(child)) continue;
            text += std::string(comma) + child->name.data;
            comma = ",";
        }
        text += ") ";
    }
    return text + "selected=" + (editor->HasSelectedItem() ? editor->selected_item->name.data : "-");
}

// The open popup windows with their rectangles, and where the pointer is
// and which item it hovers, so that a test can find an item by its id.
void ReportPointer(Watch *watch) {
    std::string rects;
    for (const ImGuiPopupData &popup : GImGui->OpenPopupStack) {
        if (!popup.Window) continue;
        char line[160];
        snprintf(line, sizeof line, "Popup %.0f %.0f %.0f %.0f %s\n", popup.Window->Pos.x, popup.Window->Pos.y,
                 popup.Window->Size.x, popup.Window->Size.y, popup.Window->Name);
        rects += line;
    }
    // Every popup again whenever one moved, opened or took its size.
    if (rects != watch->popup_rects) fputs(rects.c_str(), stdout);
    watch->popup_rects = rects;
    const ImVec2 pointer = ImGui::GetIO().MousePos;
    if (pointer.x != watch->pointer.x || pointer.y != watch->pointer.y)
        printf("Pointer %.0f %.0f hovers %08X\n", pointer.x, pointer.y, GImGui->HoveredId);
    watch->pointer = pointer;
}

// While the emitter offset gizmo shows: the screen point of the middle of
// its X arrow, its hover and drag axes, the emitter's offset and the number
// of the effect's history entries.
std::string EmitterGizmoReport(fyr_editor::Editor *editor) {
    if (!editor->show_emitter_handles || !editor->HasCurrentEffect() || !editor->HasCurrentEmitter()) return "none";
    const fyr_effect_descriptor *e = editor->current_emitter;
    const vorn_vec3 handle = {e->emitter_handle_x + editor->effect_position.x,
                              e->emitter_handle_y + editor->effect_position.y,
                              e->emitter_handle_z + editor->effect_position.z};
    const vorn_vec3 camera = editor->preview_camera.position;
    const vorn_vec3 d = {camera.x - handle.x, camera.y - handle.y, camera.z - handle.z};
    const f32 size = std::fmin(std::fmax(0.1f, 0.15f * std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z)), 5.0f);
    fyr_editor::FyrUniform uniform = {};
    if (const void *data = vorn_GetUniformBufferData(vorn_GetUniformBuffer(editor->preview_render.uniform_buffer)))
        memcpy(&uniform, data, sizeof uniform);
    const vorn_vec2 at = fyr_editor::WorldToScreenPoint({handle.x + 0.6f * size, handle.y, handle.z},
                                                        editor->preview_size.x, editor->preview_size.y, uniform);
    const fyr_editor::EffectEditorRecord *record = editor->GetEffectRecord(editor->current_effect->user_data);
    char text[200];
    snprintf(text, sizeof text, "%.0f %.0f hover %d drag %d offset %.3f %.3f %.3f entries %u",
             at.x + editor->preview_screen_origin.x, at.y + editor->preview_screen_origin.y,
             editor->emitter_gizmo_hover_axis, editor->emitter_gizmo_drag_axis, e->emitter_handle_x,
             e->emitter_handle_y, e->emitter_handle_z, record ? record->history.count : 0u);
    return text;
}

// The current effect's current history entry: "<position> <description>",
// or "-" without one.
std::string CurrentHistoryEntry(fyr_editor::Editor *editor) {
    if (!editor->HasCurrentEffect()) return "-";
    fyr_effect_descriptor *root = fyr__get_root_effect(editor->current_effect);
    const fyr_editor::EffectEditorRecord *record =
        root ? editor->GetEffectRecord(fyr__get_descriptor_user_data(root)) : nullptr;
    if (!record || record->history_position < 0 || (u32)record->history_position >= record->history.count) return "-";
    const auto *entry = fyr__vector_at<fyr_editor::HistoryEntry>(&record->history, (u32)record->history_position);
    return std::to_string(record->history_position) + " " + entry->description.data;
}

// A text on one line: line breaks written as "\\n".
std::string OneLine(const char *text, u64 size) {
    std::string line;
    for (u64 i = 0; text && i < size && text[i]; ++i) line += text[i] == '\n' ? std::string("\\n") : std::string(1, text[i]);
    return line;
}

// The inspected item, the first line of its insights report, whether its
// notes are edited, and its notes: "Item | report line | editing N | notes".
std::string InsightsOutline(fyr_editor::Editor *editor) {
    fyr_effect_descriptor *item = editor->inspected_item;
    if (!fyr_editor::IsLiveItem(item)) return "-";
    const fyr_editor::EffectEditorRecord *record = editor->GetEffectRecord(fyr__get_descriptor_user_data(item));
    if (!record) return std::string(item->name.data) + " | no record";
    const fyr_stream &report = record->insights;
    std::string first = report.data && report.size ? std::string(report.data, report.size - 1) : std::string();
    first = first.substr(0, first.find('\n'));
    return std::string(item->name.data) + " | " + first + " | editing " + std::to_string(record->notes_editing) +
           " | " + OneLine(record->notes.data, fyr_editor::AuthorNotesLength(record));
}

// The tabs and leaves of the Insights and Author Notes windows:
// "Name: tab x y w h leaf x y w h shown S".
std::string InsightsTabs() {
    std::string text;
    for (const char *name : {"Insights", "Author Notes"}) {
        const fyr_dock::WindowDock dock = fyr_dock::FindWindowDock(name);
        char line[200];
        snprintf(line, sizeof line, "%s%s: tab %.0f %.0f %.0f %.0f leaf %.0f %.0f %.0f %.0f shown %d", text.empty() ? "" : "; ",
                 name, dock.tab_min.x, dock.tab_min.y, dock.tab_max.x - dock.tab_min.x, dock.tab_max.y - dock.tab_min.y,
                 dock.leaf_min.x, dock.leaf_min.y, dock.leaf_max.x - dock.leaf_min.x, dock.leaf_max.y - dock.leaf_min.y,
                 dock.shown ? 1 : 0);
        text += dock.has_tab ? line : (text.empty() ? "" : "; ") + std::string(name) + ": no tab";
    }
    return text;
}

void ReportInsights(fyr_editor::Editor *editor, Watch *watch) {
    const std::string insights = InsightsOutline(editor);
    if (insights != watch->insights) printf("Insights: %s\n", insights.c_str());
    watch->insights = insights;
    const std::string tabs = InsightsTabs();
    if (tabs != watch->tabs) printf("Tabs: %s\n", tabs.c_str());
    watch->tabs = tabs;
}

// The Help window: its rectangle while shown, its open pages by title, the history's length and
// position, and the pointer's shape (a hand over a link).
std::string HelpOutline(fyr_editor::Editor *editor) {
    const ImGuiWindow *window = ImGui::FindWindowByName("Help");
    char rect[96] = "rect=-";
    if (window && window->Active)
        snprintf(rect, sizeof rect, "rect=%.0f,%.0f,%.0f,%.0f", window->Pos.x, window->Pos.y, window->Size.x,
                 window->Size.y);
    std::string text = std::string(rect) + " pages=";
    const char *comma = "";
    for (u32 i = 0; i < fyr__storage_map_size(&editor->help_pages); ++i) {
        const fyr_editor::HelpPage *page = fyr__storage_map_at<fyr_editor::HelpPage>(&editor->help_pages, i);
        if (!page->open) continue;
        text += std::string(comma) + page->title.data;
        comma = ",";
    }
    char tail[64];
    snprintf(tail, sizeof tail, " history=%u@%u cursor=%d", editor->help_history.count, editor->help_history_position,
             (int)ImGui::GetMouseCursor());
    return text + tail;
}

// The Animation window's tab, the current effect's frame size, frames and
// export choice, the export's state and the files it wrote:
// "tab x y w h shown S frame WxH frames F export O state E files N".
std::string AnimationOutline(fyr_editor::Editor *editor) {
    const fyr_dock::WindowDock dock = fyr_dock::FindWindowDock(fyr_editor::kAnimationWindow);
    const fyr_animation_settings *a =
        editor->HasCurrentEffect() ? fyr__get_animation_settings(editor->current_effect) : nullptr;
    char text[200];
    snprintf(text, sizeof text, "tab %.0f %.0f %.0f %.0f shown %d frame %.0fx%.0f frames %u export %d state %d files %u",
             dock.tab_min.x, dock.tab_min.y, dock.tab_max.x - dock.tab_min.x, dock.tab_max.y - dock.tab_min.y,
             dock.shown ? 1 : 0, a ? a->frame_width : 0.0f, a ? a->frame_height : 0.0f, a ? a->frames : 0u,
             a ? a->export_option : -1, a ? a->export_state : -1, editor->export_files_written);
    return text;
}

void ReportChanges(fyr_editor::Editor *editor, Watch *watch) {
    const std::string help = HelpOutline(editor);
    if (help != watch->help) printf("Help: %s\n", help.c_str());
    watch->help = help;
    const std::string popups = OpenPopupNames();
    ReportPointer(watch);
    if (popups != watch->popups) printf("Open popups:%s\n", popups.c_str());
    watch->popups = popups;
    const std::string library = LibraryOutline(editor);
    if (library != watch->library) printf("Library: %s\n", library.c_str());
    watch->library = library;
    const int request = editor->request_code.load();
    if (request != watch->request) printf("Request code %d\n", request);
    watch->request = request;
    const fyr_effect_library *open = editor->library;
    char text[400] = "none";
    if (open)
        snprintf(text, sizeof text, "%s, %u items, modified %u", open->has_file ? open->file_name.data : "unsaved",
                 open->effects.count, (unsigned)open->modified);
    if (watch->library_file != text) printf("Library %s\n", text);
    const std::string history = CurrentHistoryEntry(editor);
    if (history != watch->history) printf("History: %s\n", history.c_str());
    watch->history = history;
    const long path_nodes = editor->path_edit ? (long)editor->path_edit->nodes.count : -1;
    if (path_nodes != watch->path_nodes) printf("Path nodes: %ld\n", path_nodes);
    watch->path_nodes = path_nodes;
    watch->library_file = text;
    const std::string gizmo = EmitterGizmoReport(editor);
    if (gizmo != watch->emitter_gizmo) printf("Emitter gizmo %s\n", gizmo.c_str());
    watch->emitter_gizmo = gizmo;
    ReportInsights(editor, watch);
    const std::string animation = AnimationOutline(editor);
    if (animation != watch->animation) printf("Animation: %s\n", animation.c_str());
    watch->animation = animation;
    fflush(stdout);
}

// Once resumed: a byte or the end of standard input, without waiting.
bool InputArrived() {
    char byte = 0;
    const ssize_t got = read(STDIN_FILENO, &byte, 1);
    return got >= 0 || (errno != EAGAIN && errno != EINTR);
}

}  // namespace

bool RunTestFrames(fyr_editor::Editor *editor) {
    const long frames = EnvironmentCount("FYR_TEST_FRAMES");
    if (frames == 0) return false;
    const long pause_frame = EnvironmentCount("FYR_TEST_PAUSE_FRAME");
    long frame = 0;
    Watch watch;
    const bool watching = EnvironmentCount("FYR_TEST_WATCH") > 0;
    if (EnvironmentCount("FYR_TEST_UNSAVED") && editor->library) editor->library->modified = 1;
    // As the main loop starts.
    editor->ResetFrameTiming();
    while (editor->RunFramePass()) {
        ++frame;
        if (watching) ReportChanges(editor, &watch);
        if (frame == pause_frame) {
            PauseForTest(frame, editor->window.native_window);
            watch.input_closes = watching && fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK) == 0;
        }
        const bool asked = watch.input_closes && InputArrived();
        if (asked) watch.input_closes = false;
        if (frame == frames || asked) fyr_editor::Editor::OnWindowClose(editor->window.window);
    }
    printf("Frames run: %ld\n", frame);
    fflush(stdout);
    return true;
}
