// Small pieces the effect and emitter rows share beyond the common row form:
// property keys, the history widgets with their search twins and tooltips,
// one-key and several-key history entries, the row rectangle that grows with
// each widget drawn, and the named-value combo boxes.
#pragma once

#include <imgui.h>
#include <sparkweave/sparkweave.h>

#include "editor/properties/property_registry.h"

namespace fyr_editor {

// Widths of the rows' value widgets, in pixels (not scaled).
constexpr f32 kRowValueWidth = 150.0f;
constexpr f32 kRowComboWidth = 200.0f;
// The upper bound of the rows' unbounded float drags (milliseconds and
// ranges).
constexpr f32 kRowFloatLimit = 2147483648.0f;

fyr_str256 PropertyKey(const char *key);

// The rectangle of a row: the first widget's top-left corner and the last
// widget's bottom-right corner, taken after each widget.
struct RowRect {
    PropertyRowRect rect = {};
    bool started = false;
    void Add();
};

// Dear ImGui's current item was released after a change this frame.
bool ReleasedAfterEdit();

// A history checkbox over `bit` of `flags`, the label's search twin while
// the item is drawn in the search results. True when the toggle was
// committed and recorded.
bool RowHistoryCheckbox(Editor *editor, const PropertyItem *item, fyr_effect_descriptor *owner, const char *key,
                        const char *label, u32 *flags, u32 bit, i32 refresh_kind, const char *history_label,
                        RowRect *rect);
// The same, then the tooltip.
bool RowHistoryFlag(Editor *editor, const PropertyItem *item, fyr_effect_descriptor *owner, const char *key,
                    const char *label, u32 *flags, u32 bit, i32 refresh_kind, const char *history_label,
                    u32 tooltip, RowRect *rect);
// A history float drag, 150 pixels wide, then the tooltip.
bool RowHistoryDragFloat(Editor *editor, const PropertyItem *item, fyr_effect_descriptor *owner, const char *key,
                         const char *label, f32 *value, f32 speed, f32 minimum, f32 maximum, const char *format,
                         i32 refresh_kind, const char *history_label, u32 tooltip, RowRect *rect);
// A history unsigned drag, 150 pixels wide, then the tooltip.
bool RowHistoryDragUInt(Editor *editor, const PropertyItem *item, fyr_effect_descriptor *owner, const char *key,
                        const char *label, u32 *value, f32 speed, u32 minimum, u32 maximum, i32 refresh_kind,
                        const char *history_label, u32 tooltip, RowRect *rect);

// A checkbox over `bit` of `flags`, committed on release with the refresh
// kind; turning it on clears `other_bit` of `other_flags` first, so that the
// entry holds both keys then (else the key alone). True when recorded.
bool RowExclusiveFlag(Editor *editor, const PropertyItem *item, fyr_effect_descriptor *owner, const char *label,
                      const char *key, u32 *flags, u32 bit, const char *other_key, u32 *other_flags, u32 other_bit,
                      i32 refresh_kind, const char *history_label, u32 tooltip, RowRect *rect);

// One history entry for a key's current value; an empty history label names
// the key, a null value text shows the value.
void RecordRowKey(Editor *editor, fyr_effect_descriptor *owner, const char *key, const char *history_label,
                  const char *value_text);
// One entry holding `count` float keys, described as `label` changed to
// their values ("%f, %f" or "%f, %f, %f").
void RecordFloatKeys(Editor *editor, fyr_effect_descriptor *owner, const char *label, const char *const *keys,
                     const f32 *values, u32 count);

// Copies the library's emitter GPU records to the preview's buffer (nothing
// without a renderer context).
void UploadRowGpuRecords(Editor *editor);

// The name of `value` in an editor name table; `fallback` when it has none.
const char *RowValueName(const fyr_storage_map *table, i64 value, const char *fallback);

// A combo of named values: `values` in the order listed, each with its name
// from `table`; the current one selected and focused by default. `skip`
// (may be null) leaves values out. Returns the chosen value when it differs
// from `current`, else -1. Tooltips of entries: `entry_tooltip` + value when
// not 0.
i32 RowValueCombo(Editor *editor, const char *label, const fyr_storage_map *table, i32 current, const i32 *values,
                  u32 count, bool (*skip)(i32 value, void *data), void *skip_data, u32 entry_tooltip);

// The number of particles a single-shot emitter spawns when its amount is
// matched to its grid points: the particle library's own count of the
// emitter's grid.
u32 GridSpawnAmount(const fyr_effect_descriptor *owner, const fyr_emitter_properties *properties);

}  // namespace fyr_editor
