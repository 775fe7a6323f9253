// Emitter links across renames (emitter_links.cpp).
// Plain data, zero at start (start values that are not zero are set by the
// Editor constructor): a base of the editor record (editor/shell/editor.h),
// so its fields are reached as `editor->name`.
#pragma once

#include <sparkweave/sparkweave.h>
#include <vorn_vulkan/vorn.h>

namespace fyr_editor {

// Emitter links across renames (editor/history/emitter_links.cpp): the
// emitter that had each path hash when the history recorded it, so that
// a restore can point links that hold an old hash at their partner.
// Emptied and freed with the records.
struct LinkState {
    fyr_storage_map link_targets;  // LinkTarget by path hash
};

}  // namespace fyr_editor
