// Pieces the effect and emitter rows share: keys, history widgets with
// their search twins, history entries, the growing row rectangle and the
// named-value combos.
#include "editor/properties/row_widgets.h"

#include <cstdio>

#include "editor/history/history.h"
#include "editor/properties/property_row_common.h"
#include "editor/shell/editor.h"
#include "editor/shell/name_tables.h"

namespace fyr_editor {

// Gives property rows their shared widgets and history entries. The widget helpers turn C strings
// into the library's fixed strings, with null becoming empty, pick the normal or search label,
// draw, grow the row rectangle and return whether the edit was recorded. RowRect::Add reads Dear
// ImGui's last item, so it has to follow its widget before another is drawn. The recording helpers
// pass the history an owner and keys rather than new values, so callers store a value before
// recording it.
fyr_str256 PropertyKey(const char *key) {
    fyr_str256 text;
    fyr__str_init(&text, key ? key : "");
    return text;
}

// The top-left corner is fixed by the first call and the bottom-right one replaced by each:
// widgets spanning x 10 to 60 and 70 to 120 give 10 to 120. It is no union, so the widget that
// ends the row should be added last.
void RowRect::Add() {
    if (!started) rect.min = ImGui::GetItemRectMin();
    started = true;
    rect.max = ImGui::GetItemRectMax();
}

// The answer belongs to the last item submitted, so ask before drawing the next widget.
bool ReleasedAfterEdit() { return ImGui::IsItemDeactivatedAfterEdit(); }

bool RowHistoryCheckbox(Editor *editor, const PropertyItem *item, fyr_effect_descriptor *owner, const char *key,
                        const char *label, u32 *flags, u32 bit, i32 refresh_kind, const char *history_label,
                        RowRect *rect) {
    const fyr_str256 key_text = PropertyKey(key);
    const fyr_str256 history = PropertyKey(history_label);
    const fyr_str64 widget = RowWidgetLabel(item, label, nullptr);
    const bool recorded =
        editor->HistoryCheckboxFlags(owner, &key_text, widget.data, flags, bit, refresh_kind, &history);
    // The rectangle is optional; a caller that tracks none passes null.
    if (rect) rect->Add();
    return recorded;
}

bool RowHistoryFlag(Editor *editor, const PropertyItem *item, fyr_effect_descriptor *owner, const char *key,
                    const char *label, u32 *flags, u32 bit, i32 refresh_kind, const char *history_label,
                    u32 tooltip, RowRect *rect) {
    const bool recorded =
        RowHistoryCheckbox(editor, item, owner, key, label, flags, bit, refresh_kind, history_label, rect);
    editor->ShowTooltip(tooltip);
    return recorded;
}

bool RowHistoryDragFloat(Editor *editor, const PropertyItem *item, fyr_effect_descriptor *owner, const char *key,
                         const char *label, f32 *value, f32 speed, f32 minimum, f32 maximum, const char *format,
                         i32 refresh_kind, const char *history_label, u32 tooltip, RowRect *rect) {
    const fyr_str256 key_text = PropertyKey(key);
    const fyr_str256 history = PropertyKey(history_label);
    const fyr_str64 widget = RowWidgetLabel(item, label, nullptr);
    // The width holds for the next widget only, so this must stay directly before the drag.
    ImGui::SetNextItemWidth(kRowValueWidth);
    const bool recorded = editor->HistoryDragFloat(owner, &key_text, widget.data, value, speed, minimum, maximum,
                                                   format, refresh_kind, &history);
    if (rect) rect->Add();
    editor->ShowTooltip(tooltip);
    return recorded;
}

bool RowHistoryDragUInt(Editor *editor, const PropertyItem *item, fyr_effect_descriptor *owner, const char *key,
                        const char *label, u32 *value, f32 speed, u32 minimum, u32 maximum, i32 refresh_kind,
                        const char *history_label, u32 tooltip, RowRect *rect) {
    const fyr_str256 key_text = PropertyKey(key);
    const fyr_str256 history = PropertyKey(history_label);
    const fyr_str64 widget = RowWidgetLabel(item, label, nullptr);
    ImGui::SetNextItemWidth(kRowValueWidth);
    const bool recorded = editor->HistoryDragUInt(owner, &key_text, widget.data, value, speed, minimum, maximum,
                                                  refresh_kind, &history);
    if (rect) rect->Add();
    editor->ShowTooltip(tooltip);
    return recorded;
}

// Two flags that must not both stay on, in one word or in two, since each is masked on its own.
bool RowExclusiveFlag(Editor *editor, const PropertyItem *item, fyr_effect_descriptor *owner, const char *label,
                      const char *key, u32 *flags, u32 bit, const char *other_key, u32 *other_flags, u32 other_bit,
                      i32 refresh_kind, const char *history_label, u32 tooltip, RowRect *rect) {
    const fyr_str64 widget = RowWidgetLabel(item, label, nullptr);
    // A plain checkbox, not the history one, because the entry may have to hold two keys and is
    // built below.
    ImGui::CheckboxFlags(widget.data, flags, bit);
    if (rect) rect->Add();
    const bool recorded = editor->CommitPropertyEdit(refresh_kind, 1, nullptr);
    if (recorded) {
        // Only turning this flag on while the other is set needs the pair. Turning it off, or on
        // with the other already clear, leaves the other word alone.
        if ((*flags & bit) && (*other_flags & other_bit)) {
            *other_flags &= ~other_bit;
            HistoryEntry entry;
            // The other bit has been cleared by now, so both keys are added with their final state
            // and one entry covers the switch.
            editor->BeginValueHistoryEntry(&entry, owner);
            const fyr_str256 keys[2] = {PropertyKey(key), PropertyKey(other_key)};
            for (const fyr_str256 &k : keys) editor->AddValueToHistoryEntry(owner, &entry, &k);
            // A null or empty label falls back to the key, so the entry is never nameless.
            const char *name = history_label && history_label[0] ? history_label : key;
            editor->CommitValueHistoryEntry(owner, &entry, name, "on, %s off", other_key);
        } else {
            RecordRowKey(editor, owner, key, history_label, nullptr);
        }
    }
    editor->ShowTooltip(tooltip);
    return recorded;
}

// Call this after the new value is in the owner. The value text only affects how the entry reads.
void RecordRowKey(Editor *editor, fyr_effect_descriptor *owner, const char *key, const char *history_label,
                  const char *value_text) {
    const fyr_str256 key_text = PropertyKey(key);
    const fyr_str256 history = PropertyKey(history_label);
    fyr_str32 value;
    fyr__str_init(&value, value_text ? value_text : "");
    editor->RecordPropertyChange(owner, &key_text, &history, &value);
}

// The values serve the description alone; what is recorded comes from the owner through the keys,
// so both must agree. At least one value is needed whatever the count.
void RecordFloatKeys(Editor *editor, fyr_effect_descriptor *owner, const char *label, const char *const *keys,
                     const f32 *values, u32 count) {
    HistoryEntry entry;
    editor->BeginValueHistoryEntry(&entry, owner);
    for (u32 i = 0; i < count; ++i) {
        const fyr_str256 key = PropertyKey(keys[i]);
        editor->AddValueToHistoryEntry(owner, &entry, &key);
    }
    // Any count other than 2 or 3 describes the first value only, though every key is still added.
    if (count == 3)
        editor->CommitValueHistoryEntry(owner, &entry, label, "%f, %f, %f", values[0], values[1], values[2]);
    else if (count == 2)
        editor->CommitValueHistoryEntry(owner, &entry, label, "%f, %f", values[0], values[1]);
    else
        editor->CommitValueHistoryEntry(owner, &entry, label, "%f", values[0]);
}

void UploadRowGpuRecords(Editor *editor) {
    if (editor->context && editor->library) editor->UploadEmitterGpuProperties(editor->context, &editor->preview_render, editor->library);
}

// A null table is allowed and gives the fallback, as does a value the table has no name for.
const char *RowValueName(const fyr_storage_map *table, i64 value, const char *fallback) {
    const char *name = table ? NameTableText(table, value) : nullptr;
    return name ? name : fallback;
}

// Stores nothing itself; the caller applies the result. With 2 current, clicking 5 returns 5,
// while clicking 2 or nothing returns -1. Since -1 means no choice, it cannot serve as one of the
// values.
i32 RowValueCombo(Editor *editor, const char *label, const fyr_storage_map *table, i32 current, const i32 *values,
                  u32 count, bool (*skip)(i32 value, void *data), void *skip_data, u32 entry_tooltip) {
    i32 chosen = -1;
    ImGui::SetNextItemWidth(kRowComboWidth);
    if (!ImGui::BeginCombo(label, RowValueName(table, current, "Unknown"))) return -1;
    for (u32 i = 0; i < count; ++i) {
        const i32 value = values[i];
        // Skipped before anything is drawn, so a left-out value gets neither an entry nor a
        // tooltip, even if it is the current one.
        if (skip && skip(value, skip_data)) continue;
        const bool selected = value == current;
        if (ImGui::Selectable(RowValueName(table, value, "Unknown"), selected) && !selected) chosen = value;
        // The offset is the value, not the position in the list: with a base of 100, value 3 uses
        // tooltip 103 wherever it stands.
        if (entry_tooltip) editor->ShowTooltip(entry_tooltip + (u32)value);
        if (selected) ImGui::SetItemDefaultFocus();
    }
    ImGui::EndCombo();
    return chosen;
}

}  // namespace fyr_editor
