// The unsaved-changes confirmation that every path which would close or
// replace the library goes through, and the modal error popup.
#include "editor/shell/confirm_popup.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include "editor/files/file_ops.h"
#include "editor/files/library_load.h"
#include "editor/shell/editor.h"

namespace fyr_editor {

namespace {

constexpr const char *kErrorPopupName = "Error";
constexpr const char *kLoadingMessage = "Loading library.";

// The look both popups give their buttons.
const ImVec2 kButtonSpacing(6.0f, 16.0f);
const ImVec2 kButtonPadding(14.0f, 10.0f);

void PushButtonStyle() {
    ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_BorderShadow, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, kButtonSpacing);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, kButtonPadding);
}

void PopButtonStyle() {
    ImGui::PopStyleColor(2);
    ImGui::PopStyleVar(2);
}

// Moves the cursor so that a group `width` wide is centred in the window.
void CentreNextGroup(f32 width) {
    const f32 free = ImGui::GetContentRegionAvail().x - width;
    if (free > 0.0f) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + free * 0.5f);
}

// The next window centred on the screen when it appears.
void CentreNextWindow() {
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
}

// Saves the library on the main thread for the Yes answer as the Save
// command would: into its file, or under a name the user picks (a recovery
// copy and a folder that takes no new file among them). The file-operation
// slot and the recovery save's block are left as they were, since no
// operation runs. Returns the save's result.
u32 SaveBeforeAction(Editor *editor) {
    const u8 done = editor->file_op_done;
    const i32 result_before = editor->file_op_result;
    const u8 blocked = editor->auto_save_blocked.load();
    u32 result = kFileOpFailed;
    if (editor->PrepareLibrarySave()) {
        fyr_effect_library *library = editor->library;
        result = SaveOperationFor(library) == kFileOpSave ? editor->WriteLibraryPackage(library->file_path.data)
                                                          : editor->SaveLibraryAs();
        editor->CollectLibrarySave();
        if (result == kFileOpDone) editor->NoteLibraryFile(false);
    }
    editor->file_op_done = done;
    editor->file_op_result = result_before;
    editor->auto_save_blocked.store(blocked);
    return result;
}

// Posts the load of a library (confirmation actions 2 and 3).
void PostLibraryLoad(Editor *editor, bool keep_path) {
    if (!keep_path) editor->file_op_path.Set("");
    editor->file_op_pending = 1;
    editor->file_op_done = 0;
    editor->file_op_code = 1;
    editor->file_op_message.Set(kLoadingMessage);
}

// What Yes (after a successful save) and No lead to.
void RunConfirmedAction(Editor *editor) {
    const i32 action = editor->confirm_action;
    if (action == kConfirmClose) {
        editor->UpdateLibraryTabTitle();
        // The close goes ahead now: the recovery offer is withdrawn.
        fyr__set_data_value_bool(&editor->settings, "try_autorecover", 0);
        editor->SaveSettings();
        if (editor->window.window) glfwSetWindowShouldClose(editor->window.window, GLFW_TRUE);
        return;
    }
    if (action != kConfirmNewLibrary) editor->UpdateLibraryTabTitle();
    editor->confirm_open = 0;
    ImGui::CloseCurrentPopup();
    if (action == kConfirmNewLibrary) editor->RequestNewLibrary();
    else PostLibraryLoad(editor, action == kConfirmOpenPath);
}

// The three buttons; true when the action is to run.
bool DrawConfirmButtons(Editor *editor) {
    const ImGuiStyle &style = ImGui::GetStyle();
    const f32 width = ImGui::CalcTextSize("Yes").x + ImGui::CalcTextSize("No").x +
                      ImGui::CalcTextSize("Cancel").x + 6.0f * style.FramePadding.x + 3.0f * style.ItemSpacing.x;
    CentreNextGroup(width);
    bool done = false;
    if (ImGui::Button("Yes##confirmyes")) {
        const u32 result = SaveBeforeAction(editor);
        if (result == kFileOpDone) {
            editor->library->modified = 0;
            done = true;
        } else if (result != kFileOpNothingDone) {
            // A cancelled save dialog keeps the question open and changes
            // nothing; a failed write says so on top of it.
            editor->ShowErrorPopup(kSaveFailedText);
        }
    }
    ImGui::SameLine();
    if (ImGui::Button("No##confirmno")) done = true;
    ImGui::SameLine();
    if (ImGui::Button("Cancel##confirmcancel")) {
        editor->confirm_open = 0;
        ImGui::CloseCurrentPopup();
    }
    return done;
}

// The error popup at the current popup level.
void DrawErrorPopupHere(Editor *editor) {
    if (editor->error_open && !ImGui::IsPopupOpen(kErrorPopupName)) ImGui::OpenPopup(kErrorPopupName);
    CentreNextWindow();
    if (!ImGui::BeginPopupModal(kErrorPopupName, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    ImGui::TextUnformatted(editor->error_text.CStr());
    PushButtonStyle();
    CentreNextGroup(ImGui::CalcTextSize("OK").x + 2.0f * ImGui::GetStyle().FramePadding.x);
    if (ImGui::Button("OK")) {
        editor->error_open = 0;
        ImGui::CloseCurrentPopup();
    }
    PopButtonStyle();
    editor->ClosePopupIfRequested();
    ImGui::EndPopup();
}

}  // namespace

const char *ConfirmQuestion(int action) {
    switch (action) {
    case kConfirmNewLibrary: return "There are unsaved changes, do you want to save them before creating a new library?";
    case kConfirmOpenLibrary:
    case kConfirmOpenPath: return "There are unsaved changes, do you want to save them before opening?";
    default: return "There are unsaved changes, do you want to save them before closing?";
    }
}

void Editor::AskToConfirm(i32 action) {
    confirm_action = action;
    confirm_text.Set(ConfirmQuestion(action));
    confirm_open = 1;
}

const char *Editor::LibraryReplaceBlockedReason() const {
    if (file_op_pending || file_op_thread) return "Not available while a file is being loaded or saved.";
    if (bake_thread) return "Not available while sprite data is being baked.";
    return nullptr;
}

void Editor::NewLibraryCommand() {
    if (LibraryReplaceBlockedReason()) return;
    if (library && library->modified) AskToConfirm(kConfirmNewLibrary);
    else RequestNewLibrary();
}

void Editor::ShowErrorPopup(const char *text) {
    error_text.Set(text);
    error_open = 1;
}

void Editor::DrawConfirmPopup() {
    if (confirm_open && !ImGui::IsPopupOpen(kConfirmPopupName)) ImGui::OpenPopup(kConfirmPopupName);
    CentreNextWindow();
    if (!ImGui::BeginPopupModal(kConfirmPopupName, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    ImGui::TextUnformatted(confirm_text.CStr());
    ImGui::Dummy(ImVec2(0.0f, 8.0f));
    PushButtonStyle();
    const bool done = DrawConfirmButtons(this);
    PopButtonStyle();
    if (done) RunConfirmedAction(this);
    DrawErrorPopupHere(this);
    ClosePopupIfRequested();
    ImGui::EndPopup();
}

void Editor::DrawErrorPopup() {
    // While the confirmation is open the error shows on top of it, drawn
    // from inside it.
    if (!ImGui::IsPopupOpen(kConfirmPopupName)) DrawErrorPopupHere(this);
}

}  // namespace fyr_editor
