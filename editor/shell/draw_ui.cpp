// One frame of the user interface, drawn once per fixed-step tick of the main
// loop: the work that must happen before the toolkit's frame (the window back
// end's frame, the queued edits and requests, the crash notice, a pending
// window layout), the host window that the editor's windows dock into, the
// windows in their order, the file operations and popups, the toolkit's
// render, and what acts on the frame just drawn (the preview's focus, the
// row selection after a structural edit).
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <imgui.h>

#include <cstring>

#include "editor/commands/move_request.h"
#include "editor/preview/animation_view.h"
#include "editor/shell/main_loop_steps.h"
#include "editor/shell/notifications.h"
#include "editor/shell/support_address.h"

namespace fyr_editor {

namespace {

// Where the host window begins below the main menu bar, and how much of the
// work area's height the icon bar and the status bar take (times the DPI
// factor).
constexpr f32 kHostTopGap = 38.0f;
constexpr f32 kHostHeightTaken = 76.0f;

constexpr const char *kCrashNoticeTitle = "FYREditor crashed last time it ran";
constexpr const char *kCrashNoticeIcon = "\xEF\x90\xBE";  // U+F43E
constexpr u32 kCrashNoticeTime = 3600000;                  // ms

// Payload type of a shape dragged out of the Import window.
constexpr const char *kImportShapePayload = "dragging_import_shape";

// The window back end's frame needs the back end; headless, the
// caller has filled the toolkit's input. The back end reads the buttons as
// held at this moment; the queued events say how they went since the last
// frame, so the buttons keep their queued state and the queue then hands
// this frame its share of the events.
void RunPreFrame(Editor *editor) {
    FYR_ZONE("UI Pre-Frame");
    ImGuiIO &io = ImGui::GetIO();
    if (io.BackendPlatformUserData) {
        FYR_ZONE("ImGui GLFW NewFrame");
        bool buttons[IM_ARRAYSIZE(io.MouseDown)];
        memcpy(buttons, io.MouseDown, sizeof buttons);
        ImGui_ImplGlfw_NewFrame();
        memcpy(io.MouseDown, buttons, sizeof buttons);
    }
    editor->input_queue.Feed();
    {
        FYR_ZONE("Remove Deleted Shapes");
        editor->RemoveDeletedShapes();
    }
    {
        FYR_ZONE("Move Things");
        editor->MoveThings();
    }
    {
        FYR_ZONE("Process Requests");
        editor->ProcessRequests();
    }
    if (editor->shape_import_ready) editor->FinishShapeImport();
}

// The crash report found at start-up is announced once no file
// operation keeps the interface busy; the notice offers the report's folder.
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

// Headless (no context) the display size stands as the caller set it.
void TakeDisplaySize(Editor *editor) {
    if (editor->context)
        editor->display_size = {vorn_ScreenWidthf(editor->context), vorn_ScreenHeightf(editor->context)};
    ImGui::GetIO().DisplaySize = ImVec2(editor->display_size.x, editor->display_size.y);
}

// The window under the menu and icon bars and above the status bar
// that the editor's windows dock into. It takes no input and draws nothing.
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
    editor->DockSpace(ImGui::GetID("FYRDock"));
}

// The effect library and the import library; the import window is brought
// to the front when a command asked for it.
void DrawLibraries(Editor *editor) {
    FYR_ZONE("Effect Libraries");
    editor->DrawEffectLibrary();
    editor->DrawImportLibrary();
    if (!editor->focus_import_window) return;
    editor->focus_import_window = 0;
    editor->FocusWindow("Import Library");
}

// While a shape is dragged out of the Import window, the whole
// "Shapes" window takes the drop; a dropped shape is queued for import.
void DropTargetForShapes(Editor *editor) {
    const ImVec2 start = ImGui::GetCursorPos();
    ImVec2 size = ImGui::GetContentRegionAvail();
    if (size.x < 1.0f) size.x = 1.0f;
    if (size.y < 1.0f) size.y = 1.0f;
    ImGui::InvisibleButton("shape_window_drop_target", size);
    if (ImGui::BeginDragDropTarget()) {
        const ImGuiPayload *payload = ImGui::AcceptDragDropPayload(kImportShapePayload);
        if (payload && payload->DataSize == (int)sizeof(u64)) {
            MoveRequest request = {};
            memcpy(&request.source, payload->Data, sizeof(request.source));
            request.type = kImportOneShape;
            fyr__vector_push_back<MoveRequest>(&editor->move_queue, request);
        }
        ImGui::EndDragDropTarget();
    }
    ImGui::SetCursorPos(start);
}

void DrawShapesWindow(Editor *editor) {
    FYR_ZONE("Shapes Tab");
    const ImGuiPayload *drag = ImGui::GetDragDropPayload();
    const bool dragging_shape = drag && drag->IsDataType(kImportShapePayload);
    if (editor->BeginDockedWindow("Shapes", nullptr) && editor->request_code.load() == 0) {
        if (dragging_shape) DropTargetForShapes(editor);
        editor->DrawShapesTab();
    }
    editor->EndDockedWindow();
}

// A close asked for while a file operation or the recovery copy ran
// goes ahead once both threads are gone.
void RunDeferredClose(Editor *editor) {
    if (!editor->close_requested.load() || editor->file_op_thread || editor->recovery_thread) return;
    if (editor->window.window && editor->close_requested.exchange(0)) Editor::OnWindowClose(editor->window.window);
}

// The "Please wait..." modal, centred, shown while a long operation runs and
// closed when it asks to be.
void DrawPleaseWait(Editor *editor) {
    if (editor->please_wait_open && !ImGui::IsPopupOpen("Please wait...")) ImGui::OpenPopup("Please wait...");
    const ImGuiViewport *viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal("Please wait...", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    ImGui::TextUnformatted(editor->please_wait_text.CStr());
    // A file operation's progress line (the sprite-data export's).
    const fyr_str256 progress = editor->GetFileOpProgress();
    if (progress.data[0]) ImGui::TextUnformatted(progress.data);
    if (editor->please_wait_close) {
        editor->please_wait_open = 0;
        editor->please_wait_close = 0;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// Every window and popup of the editor, inside the host window: menus and
// shortcuts, the tabs, the bars, the popups, help and the list keys.
void DrawWindows(Editor *editor) {
    // A preset menu item sets these again while it is hovered.
    editor->preset_preview_open = 0;
    editor->preset_preview_hovered = 0;
    editor->DrawMainMenuBar();
    editor->HandleShortcuts();
    {
        FYR_ZONE("Graph Tab");
        editor->graphs_window_active = editor->DrawGraphsWindow() ? 1 : 0;
    }
    DrawLibraries(editor);
    editor->effect_view_visible = 0;
    editor->animation_view_visible = 0;
    editor->sprite_data_view_visible = 0;
    // The preview and animation tabs set these again when they draw their
    // images this frame; the main frame graph keys on them.
    editor->live_preview_drawn = 0;
    editor->sprite_data_drawn = 0;
    editor->sprite_sheet_drawn = 0;
    editor->DrawIconBar();
    editor->DrawStatusBar();
    editor->DrawNotifications();
    editor->DrawAnimationTab();
    {
        FYR_ZONE("Preview Tab");
        editor->DrawPreviewTab();
    }
    {
        FYR_ZONE("Property List");
        editor->DrawProperties();
    }
    DrawShapesWindow(editor);
    {
        FYR_ZONE("History Tab");
        editor->DrawHistoryTab();
    }
    if (!editor->properties_focused_once) {
        editor->properties_focused_once = 1;
        editor->FocusWindow("Properties");
    }
    editor->DrawImportShapeDialog();
    editor->DrawBakingProgress();
    editor->RunFileOperations();
    RunDeferredClose(editor);
    editor->DrawConfirmPopup();
    editor->DrawErrorPopup();
    DrawPleaseWait(editor);
    editor->DrawHelpWindow();
    editor->DrawInsightsTab();
    editor->DrawAuthorNotesTab();
    editor->DrawAboutWindow();
    if (!ImGui::GetIO().WantTextInput) editor->HandleListKeys();
    editor->RecoveryAutoSave();
}

// With a current effect and neither view shown this frame, the
// view of the preview mode comes to the front.
void FocusPreview(Editor *editor) {
    if (editor->effect_view_visible || editor->animation_view_visible || editor->sprite_data_view_visible) return;
    if (!editor->current_effect || !editor->HasCurrentEffect()) return;
    if (editor->preview_mode == 0) editor->FocusWindow("Preview");
    else if (editor->preview_mode == 1) editor->FocusWindow(kAnimationWindow);
}

// After a structural edit that left nothing selected, the row under
// the cursor is selected once.
void SelectRowAfterEdit(Editor *editor) {
    if (editor->selected_item || !editor->row_select_pending || editor->row_select_done) return;
    editor->FlattenLibraryTree();
    editor->SelectFlatRow(editor->row_cursor);
    editor->row_select_done = 1;
}

}  // namespace

void Editor::DrawUI() {
    RunPreFrame(this);
    close_popup_requested = 0;
    PushCrashNotice(this);
    ApplyPendingLayout();
    TakeDisplaySize(this);
    ImGui::NewFrame();
    // A right click on a path node is read in every toolkit frame, so that a
    // pass running several ticks loses none of its clicks.
    UpdatePathNodeMenu(this);
    BeginHostWindow(this);
    DrawWindows(this);
    ImGui::End();
    ImGui::EndFrame();
    {
        FYR_ZONE("ImGui Render");
        ImGui::Render();
    }
    FocusPreview(this);
    SelectRowAfterEdit(this);
}

}  // namespace fyr_editor
