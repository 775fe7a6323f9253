// Free disk space and the folder part of a file path, for the checks that a
// save makes before it writes.
#pragma once

#include <sparkweave/core/platform.h>

#include <string>

namespace fyr_editor {

// The folder that holds the file of `path`: everything before its last
// separator ('/' or '\\'), without the separators that end it. A file in the
// root folder gives "/"; a bare file name (or an empty path) gives "".
std::string FolderOfPath(const std::string &path);

// The bytes that the caller may still write on the volume of the folder that
// holds `path` (the current folder for a bare file name). False when the
// folder cannot be asked (it does not exist, for one); `*bytes` is then 0.
bool GetFreeDiskSpace(const std::string &path, u64 *bytes);

// Replaces the query for the whole process (tests); the hook gets the folder
// that would be asked ("." for the current folder). A null hook restores the
// real query.
typedef bool (*FreeDiskSpaceHook)(const std::string &folder, u64 *bytes, void *user);
void SetFreeDiskSpaceHook(FreeDiskSpaceHook hook, void *user);

}  // namespace fyr_editor
