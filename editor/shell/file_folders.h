// Folders and names around saving: whether a folder accepts new files, the
// folder a save dialog starts in (Editor::GetDefaultSaveFolder) and the
// extension of a file name.
#pragma once

#include <string>

namespace fyr_editor {

// The start of the name of the file that a write probe creates and removes
// again; six random characters follow it.
constexpr const char *kWriteProbePrefix = ".fyr_write_probe.";

// Whether the folder exists, is a folder and accepts a new file there. The
// probe creates a file of a new, unique name (never opening one that exists,
// nor following a link of that name) and removes it again, so no file of
// the user's is touched. An empty folder is the current one.
bool WriteProbe(const std::string &folder);
// WriteProbe of the folder that holds the file (the current folder for a
// bare file name).
bool IsFileFolderWritable(const std::string &path);
// The text after the last '.' of the path's file name; empty when the name
// has no '.' or its only '.' is its first character. Folders of the path
// take no part.
std::string GetFileExtension(const std::string &path);

}  // namespace fyr_editor
