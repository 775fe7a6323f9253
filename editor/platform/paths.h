// The folders the editor works from, the parts of a path (separators, file
// name, extension), and moving a previous log aside.
//
// The folders are found at start-up, before the particle library's memory
// exists, so this layer uses std::string. Paths with either separator are
// accepted; the separators this layer appends are '/'.
#pragma once

#include <string>

namespace fyr_editor {

// '/' or '\\'.
bool IsPathSeparator(char c);
// `folder` with a '/' appended, unless it is empty or ends in a separator.
std::string WithTrailingSeparator(std::string folder);
// Where the path's file name starts: just after its last separator, or 0.
size_t FileNameStart(const std::string &path);
// Where the '.' that starts the file name's extension is: the name's last
// '.', unless it is the name's first character. npos when there is none.
size_t ExtensionDot(const std::string &path);

// Reads one environment variable: its value, or null when it is not set.
typedef const char *(*EnvironmentLookup)(const char *name, void *user);

// The longest folder value taken from the environment, and the size of the
// buffer the executable path is read into.
constexpr unsigned kPathBufferSize = 260;

// The running executable's folder with its trailing separator; "./" when the
// path cannot be read, is 260 characters or longer, or has no separator.
std::string GetExecutableFolder();
// The rules above for a path `length` characters long as read into the
// 260-character buffer (`length` < 1 means the read failed).
std::string ExecutableFolderFromPath(const char *path, long length);

// The per-user folder ".../FYREditor/", created with all its parents. Its
// parent is LOCALAPPDATA when set and not empty, else XDG_DATA_HOME when it is
// absolute, else $HOME/.local/share. Empty when no parent can be had, the
// parent is 260 characters or longer, or the folder cannot be created.
std::string GetUserDataFolder();
std::string GetUserDataFolder(EnvironmentLookup lookup, void *user);

// The user's documents folder with a trailing '/': XDG_DOCUMENTS_DIR from
// user-dirs.dirs in the configuration folder when it names an existing folder,
// else $HOME/Documents when it exists, else $HOME. Empty without any of them.
std::string GetDocumentsFolder();
std::string GetDocumentsFolder(EnvironmentLookup lookup, void *user);

// Moves the log at `log_path` to its predecessor path (the file name's
// extension replaced by ".prev.txt"), replacing an older predecessor. Failures
// are ignored. Returns the predecessor path, also when there was no log; an
// empty path gives an empty result.
std::string RotateLogFile(const std::string &log_path);
// The predecessor path alone; touches no file.
std::string LogPredecessorPath(const std::string &log_path);

}  // namespace fyr_editor
