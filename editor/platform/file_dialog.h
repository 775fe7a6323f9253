// Native open and save dialogs. The dialog is the desktop's file chooser,
// run as a separate program ("zenity --file-selection") with an argument
// vector, so no text of a path ever passes through a shell. The call blocks
// until the user answers; it may be made from any thread (the editor makes it
// on its file-operation thread).
#pragma once

#include <string>
#include <vector>

namespace fyr_editor {

struct FileDialogRequest {
    bool save;                // a save dialog, which asks before it overwrites
    std::string title;
    std::string default_path; // the folder and file name to start with; may be empty
    std::string pattern;      // one pattern, "*.fyr"; may be empty
    std::string description;  // what the pattern names, "Sparkweave Files"
};

// The user's answer: the chosen path, or cancelled. A dialog that cannot be
// shown (no chooser program, no display) or ends in an error counts as
// cancelled, as does an empty answer.
struct FileDialogResult {
    bool chosen;
    std::string path;  // empty unless chosen
};

FileDialogResult ShowFileDialog(const FileDialogRequest &request);
FileDialogResult SaveFileDialog(const std::string &title, const std::string &default_path,
                                const std::string &pattern, const std::string &description);
FileDialogResult OpenFileDialog(const std::string &title, const std::string &default_path,
                                const std::string &pattern, const std::string &description);

// The arguments the chooser program is run with (the program's name first).
std::vector<std::string> FileDialogArguments(const FileDialogRequest &request);

// Replaces the dialog for the whole process (tests give scripted answers); a
// null hook restores the real dialog.
typedef FileDialogResult (*FileDialogHook)(const FileDialogRequest &request, void *user);
void SetFileDialogHook(FileDialogHook hook, void *user);

}  // namespace fyr_editor
