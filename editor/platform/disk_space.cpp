// Free space through statvfs: the blocks available to unprivileged callers
// (f_bavail), not the free blocks that only the superuser may fill.
#include "editor/platform/disk_space.h"

#include <sys/statvfs.h>

#include <atomic>
#include <cerrno>

#include "editor/platform/paths.h"

namespace fyr_editor {

namespace {

std::atomic<FreeDiskSpaceHook> free_space_hook{nullptr};
std::atomic<void *> free_space_user{nullptr};

}  // namespace

std::string FolderOfPath(const std::string &path) {
    // The last element, then the separators before it.
    size_t end = FileNameStart(path);
    if (end == 0) return std::string();
    while (end > 1 && IsPathSeparator(path[end - 2])) --end;
    // What is left is the folder without its closing separator; a path whose
    // only separators lead it lies in the root.
    return end == 1 ? path.substr(0, 1) : path.substr(0, end - 1);
}

bool GetFreeDiskSpace(const std::string &path, u64 *bytes) {
    *bytes = 0;
    // A bare file name lies in the working folder.
    const std::string folder = FileNameStart(path) == 0 ? std::string(".") : FolderOfPath(path);
    if (FreeDiskSpaceHook hook = free_space_hook.load(std::memory_order_acquire))
        return hook(folder, bytes, free_space_user.load(std::memory_order_relaxed));
    struct statvfs info;
    int result;
    do {
        result = statvfs(folder.c_str(), &info);
    } while (result != 0 && errno == EINTR);
    if (result != 0) return false;
    *bytes = (u64)info.f_bavail * (u64)info.f_frsize;
    return true;
}

void SetFreeDiskSpaceHook(FreeDiskSpaceHook hook, void *user) {
    free_space_user.store(user, std::memory_order_relaxed);
    free_space_hook.store(hook, std::memory_order_release);
}

}  // namespace fyr_editor
