// The editor's resources package: "resources.pkg", one file in the particle
// library's package format beside the program, holding the shaders, fonts,
// preset library, window layouts and help pages. One process-wide package
// object is opened on first use from the name set at start-up; an open that
// fails is forgotten, so the next read tries again.
//
// Threads: SetResourcePackageName, ReadResourceFile, ResourceEntryExists and
// the shader loader may be called from any thread (a background file
// operation may read resources while the main thread does); they take one
// lock for the whole open, lookup and copy. GetResourcePackage hands out the
// package itself: use that pointer on the main thread only, while no other
// thread reads resources. CloseResourcePackage runs at shut-down, when no
// other thread reads resources any more.
#pragma once

#include <sparkweave/sparkweave.h>

namespace fyr_editor {

// Stores the package's file name (the start value is "resources.pkg", looked
// for in the working folder). Start-up passes an absolute name (the
// program's folder followed by "resources.pkg"), so that the package is found
// whatever the working folder. A package already open stays open.
void SetResourcePackageName(const char *path);
// A copy of the current file name into `out` (cut to `capacity` - 1
// characters); returns `out`.
char *GetResourcePackageName(char *out, u64 capacity);

// The open package, opening it when it is not open yet; null when it cannot
// be opened (nothing of the failed attempt is kept). See the note on threads.
fyr_package *GetResourcePackage();

// Replaces the stream's contents with a copy of the named entry's bytes (the
// exact entry name, such as "fonts/Lato-Regular.ttf"). `folder` is not read.
// False, with the stream untouched, when there is no package, no such entry
// or the entry is empty; otherwise whether the stream now holds the bytes.
// The caller owns the stream.
bool ReadResourceFile(const char *entry_name, const char *folder, fyr_stream *stream);

// Whether the package opens and holds the named entry with at least one byte.
bool ResourceEntryExists(const char *entry_name);

// Frees the package and its entries' bytes (once read they stay in memory
// until now); the next read opens the file again. Call before the particle
// library's memory ends.
void CloseResourcePackage();

}  // namespace fyr_editor
