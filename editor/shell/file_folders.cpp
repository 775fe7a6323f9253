// Write probes, the start folder of save dialogs and file-name extensions.
#include "editor/shell/file_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "editor/platform/disk_space.h"
#include "editor/platform/paths.h"
#include "editor/shell/editor.h"

namespace fyr_editor {

bool WriteProbe(const std::string &folder) {
    std::string at = folder;
    if (at.empty()) {
        char current[4096];
        if (!getcwd(current, sizeof(current))) return false;
        at = current;
    }
    struct stat info;
    if (stat(at.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    std::string probe = WithTrailingSeparator(at) + kWriteProbePrefix + "XXXXXX";
    // mkostemp creates the file with O_EXCL: a name that exists, a link
    // among them, makes it try another name.
    const int descriptor = mkostemp(probe.data(), O_CLOEXEC);
    if (descriptor < 0) return false;
    close(descriptor);
    unlink(probe.c_str());
    return true;
}

bool IsFileFolderWritable(const std::string &path) { return WriteProbe(FolderOfPath(path)); }

std::string GetFileExtension(const std::string &path) {
    const size_t dot = ExtensionDot(path);
    return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

void Editor::GetDefaultSaveFolder(Text *out) {
    // The folder of the open library's file, when it accepts new files.
    if (library && library->file_path.data && library->file_path.data[0]) {
        const std::string folder = FolderOfPath(library->file_path.data);
        if (!folder.empty() && WriteProbe(folder)) {
            out->Set(WithTrailingSeparator(folder).c_str());
            return;
        }
    }
    // Then the user's documents folder, then the per-user folder.
    const std::string documents = GetDocumentsFolder();
    if (!documents.empty() && WriteProbe(documents)) {
        out->Set(WithTrailingSeparator(documents).c_str());
        return;
    }
    out->Set(WithTrailingSeparator(user_folder.CStr()).c_str());
}

}  // namespace fyr_editor
