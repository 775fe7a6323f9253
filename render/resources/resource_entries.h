// What the editor expects in its resources package: the shader entries with
// their stages and GLSL sources, every entry start-up needs, and the check
// that start-up runs over them.
#pragma once

#include <sparkweave/sparkweave.h>

namespace fyr_editor {

// One precompiled shader of the package.
struct ResourceShaderEntry {
    const char *entry;        // entry name, such as "tonemap.spv"
    u32 stage;                // ShaderStage
    const char *source_path;  // the GLSL source it is built from, under shaders/
};

// Every shader entry, in the order the editor loads them.
const ResourceShaderEntry *ResourceShaderEntries(u32 *count);
// The shader entry of that name, or null.
const ResourceShaderEntry *FindResourceShaderEntry(const char *entry);

// Every entry start-up needs: the shaders, the fonts, the preset library and
// the window layouts (help pages are optional).
const char *const *RequiredResourceEntries(u32 *count);

// Writes "missing resource: <name>" to standard error for each name that the
// package does not hold with at least one byte (every name when the package
// cannot be opened); true when none is missing.
bool CheckResourceEntries(const char *const *names, u32 count);

// Whether a missing required entry stops start-up: true in test builds
// (FYR_STRICT_RESOURCES), false in release builds, which keep running
// without the entry.
bool MissingResourcesStopStartup();

}  // namespace fyr_editor
