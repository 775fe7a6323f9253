// The editor's folders on Linux: the executable's folder from /proc/self/exe,
// the per-user data folder under the XDG data folder, and the documents folder
// from the user-dirs.dirs file that xdg-user-dirs keeps.
#include "editor/platform/paths.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fyr_editor {

namespace {

const char *ReadRealEnvironment(const char *name, void *) { return std::getenv(name); }

// The variable's value, or empty when it is not set.
std::string Lookup(EnvironmentLookup lookup, void *user, const char *name) {
    const char *value = lookup(name, user);
    return value ? std::string(value) : std::string();
}

bool IsAbsolute(const std::string &path) { return !path.empty() && IsPathSeparator(path[0]); }

// `folder` + '/' + `name`, without doubling a separator `folder` ends with.
std::string Join(std::string folder, const char *name) {
    while (!folder.empty() && IsPathSeparator(folder.back())) folder.pop_back();
    return folder + '/' + name;
}

bool IsFolder(const std::string &path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_directory(path, error);
}

// The folder the per-user folder goes in; empty when none can be had.
std::string UserDataParent(EnvironmentLookup lookup, void *user) {
    std::string local = Lookup(lookup, user, "LOCALAPPDATA");
    if (!local.empty()) return local;
    std::string data_home = Lookup(lookup, user, "XDG_DATA_HOME");
    if (IsAbsolute(data_home)) return data_home;
    std::string home = Lookup(lookup, user, "HOME");
    return home.empty() ? std::string() : Join(home, ".local/share");
}

// The value of one assignment line's right-hand side as xdg-user-dirs writes
// it: a double-quoted path, starting with "$HOME" or '/', with backslash
// escapes. Empty when the value is not of that form or $HOME is unknown.
std::string DocumentsValue(const std::string &text, size_t at, const std::string &home) {
    bool quoted = at < text.size() && text[at] == '"';
    if (quoted) ++at;
    std::string value;
    for (; at < text.size(); ++at) {
        char c = text[at];
        if (quoted ? c == '"' : (c == ' ' || c == '\t' || c == '#')) break;
        if (c == '\\' && at + 1 < text.size()) c = text[++at];
        value += c;
    }
    if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || IsPathSeparator(value[5]))) {
        if (home.empty()) return std::string();
        return Join(home, "") + value.substr(value.size() == 5 ? 5 : 6);
    }
    return IsAbsolute(value) ? value : std::string();
}

// XDG_DOCUMENTS_DIR from the user-dirs.dirs file; the last assignment counts.
std::string DocumentsFromUserDirs(EnvironmentLookup lookup, void *user, const std::string &home) {
    std::string config = Lookup(lookup, user, "XDG_CONFIG_HOME");
    if (!IsAbsolute(config)) {
        if (home.empty()) return std::string();
        config = Join(home, ".config");
    }
    std::ifstream file(Join(config, "user-dirs.dirs"));
    static const std::string key = "XDG_DOCUMENTS_DIR=";
    std::string line, found;
    while (std::getline(file, line)) {
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
        found = DocumentsValue(line, start + key.size(), home);
    }
    return found;
}

}  // namespace

bool IsPathSeparator(char c) { return c == '/' || c == '\\'; }

std::string WithTrailingSeparator(std::string folder) {
    if (!folder.empty() && !IsPathSeparator(folder.back())) folder += '/';
    return folder;
}

size_t FileNameStart(const std::string &path) {
    size_t start = path.size();
    while (start > 0 && !IsPathSeparator(path[start - 1])) --start;
    return start;
}

size_t ExtensionDot(const std::string &path) {
    // A '.' in a folder name, or a file name's leading '.', starts none.
    const size_t dot = path.rfind('.');
    return dot != std::string::npos && dot > FileNameStart(path) ? dot : std::string::npos;
}

std::string ExecutableFolderFromPath(const char *path, long length) {
    if (!path || length < 1 || length >= (long)kPathBufferSize) return "./";
    for (long i = length; i > 0; --i)
        if (IsPathSeparator(path[i - 1])) return std::string(path, (size_t)i);
    return "./";
}

std::string GetExecutableFolder() {
    char buffer[kPathBufferSize];
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
    return ExecutableFolderFromPath(buffer, (long)length);
}

std::string GetUserDataFolder() { return GetUserDataFolder(ReadRealEnvironment, nullptr); }

std::string GetUserDataFolder(EnvironmentLookup lookup, void *user) {
    std::string parent = UserDataParent(lookup, user);
    if (parent.empty() || parent.size() >= kPathBufferSize) return std::string();
    std::string folder = Join(parent, "FYREditor");
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // An existing file in the way is reported as an error by some libraries
    // and not by others; the folder must be there either way.
    if (error || !IsFolder(folder)) return std::string();
    return folder + '/';
}

std::string GetDocumentsFolder() { return GetDocumentsFolder(ReadRealEnvironment, nullptr); }

std::string GetDocumentsFolder(EnvironmentLookup lookup, void *user) {
    std::string home = Lookup(lookup, user, "HOME");
    std::string documents = DocumentsFromUserDirs(lookup, user, home);
    if (IsFolder(documents)) return WithTrailingSeparator(documents);
    if (home.empty()) return std::string();
    documents = Join(home, "Documents");
    return WithTrailingSeparator(IsFolder(documents) ? documents : home);
}

std::string LogPredecessorPath(const std::string &log_path) {
    if (log_path.empty()) return std::string();
    const size_t dot = ExtensionDot(log_path);
    return log_path.substr(0, dot != std::string::npos ? dot : log_path.size()) + ".prev.txt";
}

std::string RotateLogFile(const std::string &log_path) {
    std::string predecessor = LogPredecessorPath(log_path);
    if (predecessor.empty()) return predecessor;
    std::error_code error;
    std::filesystem::file_status status = std::filesystem::status(log_path, error);
    if (std::filesystem::exists(status) && !std::filesystem::is_directory(status)) {
        std::filesystem::remove(predecessor, error);
        std::filesystem::rename(log_path, predecessor, error);
    }
    return predecessor;
}

}  // namespace fyr_editor
