// The one-line descriptions of history entries. The history tab shows each
// entry's description as a button; every description ends in "###" (or "##"
// for several-graph and path entries) so that the tab can append a suffix
// that keeps the button ids unique while Dear ImGui hides it.
#pragma once

#include <sparkweave/sparkweave.h>

namespace fyr_editor {

// The word for an item's kind: "effect", "particle emitter" or "ribbon
// emitter"; null for folders (and anything else).
const char *ItemKindWord(const fyr_effect_descriptor *item);

// Appends "%s (%s): " with the item's name and kind word; nothing for an item
// without a kind word.
void AppendItemPrefix(fyr_str512 *out, const fyr_effect_descriptor *item);

// Appends the id suffix ("###" or "##"), first cutting the text when the
// suffix would not fit, so that a long label never loses it.
void EndDescription(fyr_str512 *out, const char *suffix);

// The data type of a property key in the particle library's property
// dictionary (fyr_data_type); FYR_INVALID_INDEX for an unknown key.
u32 PropertyValueKind(const char *key);

// The description of one property change: the item prefix, the text chosen
// by the key's value kind, "###". The label replaces the key and the value
// label replaces the value text when they are not empty (either may be null).
void DescribePropertyChange(fyr_str512 *out, const fyr_effect_descriptor *item, const char *key, const char *label,
                            const char *value_label, const char *value_text);

// The description of a graph setting change: as a property change, with the
// graph's name in front of the label or key.
void DescribeGraphSettingChange(fyr_str512 *out, const fyr_effect_descriptor *item, const char *graph_name,
                                const char *key, const char *label, const char *value_label,
                                const char *value_text);

}  // namespace fyr_editor
