// The unsaved-changes confirmation: what runs once the user answered Yes
// (and the save succeeded) or No (`confirm_action`).
#pragma once

namespace fyr_editor {

enum ConfirmAction : int {
    kConfirmClose = 0,         // close the editor
    kConfirmNewLibrary = 1,    // start a new library (request 1)
    kConfirmOpenLibrary = 2,   // open a library chosen in the open dialog
    kConfirmOpenPath = 3,      // open the library at `file_op_path`
};

// The popup's name and its error text.
constexpr const char *kConfirmPopupName = "Are you sure?##confirm";
constexpr const char *kSaveFailedText = "Not enough space on the disk to save the file";

// The question of an action; the close question for an unknown one.
const char *ConfirmQuestion(int action);

}  // namespace fyr_editor
