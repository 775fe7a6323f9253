// Leading the user to a property by id: the "Properties" window is brought
// to the front and told which section, group and row to open; when the
// property does not apply to the current selection, a notification says why.
#include <cstring>

#include "editor/core/icons.h"
#include "editor/properties/property_availability.h"
#include "editor/shell/editor.h"

namespace fyr_editor {

namespace {

constexpr u32 kUnableIcon = 0xF206;
constexpr const char *kUnableTitle = "Unable to Open Property";

// Which level of an open-property request failed.
enum class FailedLevel : u64 { kSection = 1, kGroup = 2, kItem = 3 };

// The noise rows name no reason of their own (their condition is the noise
// algorithm); these words stand in for the placeholder.
struct NoiseReason {
    PropertyPredicate predicate;
    const char *text;
};
constexpr NoiseReason kNoiseReasons[] = {
    {UsesMotionRandomness, "the emitter's noise algorithm must be White Noise."},
    {UsesNoiseOffset, "the emitter's noise algorithm must not be White Noise."},
};
constexpr const char *kNoiseAlgorithmId = "noise_algorithm";

// An index outside the table reads as an empty reason.
const PropertyReason *ReasonAt(const Editor *editor, i32 reason) {
    static const PropertyReason kEmpty = {};
    if (reason < 0 || (u32)reason >= editor->property_reasons.count) return &kEmpty;
    return fyr__vector_at<PropertyReason>(&editor->property_reasons, (u32)reason);
}

// The remembered notification to pass: the last one, when it told this very
// failure; else one that is never listed.
i32 RememberedNotice(const Editor *editor, u64 key) {
    return key == editor->open_property_notice_key ? editor->open_property_notice_id : -1;
}

u64 FailureKey(const PropertyIndexEntry &entry, FailedLevel level) { return entry.id_hash + (u64)level; }

void TellUnopenable(Editor *editor, const PropertyIndexEntry &entry, FailedLevel level, const char *format,
                    const char *reason_text) {
    const u64 key = FailureKey(entry, level);
    editor->open_property_notice_id =
        editor->PushNotificationOnce(IconText(kUnableIcon), RememberedNotice(editor, key), kUnableTitle, format,
                                     reason_text);
    editor->open_property_notice_key = key;
}

void TellUnavailableItem(Editor *editor, const PropertyIndexEntry &entry, const PropertyItem *item) {
    const PropertyReason *reason = ReasonAt(editor, item->reason);
    const char *text = reason->text.data;
    const char *link = reason->property_id.data;
    if (item->reason == kReasonNone) {
        for (const NoiseReason &noise : kNoiseReasons) {
            if (item->predicate != noise.predicate) continue;
            text = noise.text;
            link = kNoiseAlgorithmId;
        }
    }
    const u64 key = FailureKey(entry, FailedLevel::kItem);
    editor->open_property_notice_id = editor->PushPropertyNotification(
        IconText(kUnableIcon), RememberedNotice(editor, key), link, kUnableTitle,
        "Cannot highlight the property because %s", text);
    editor->open_property_notice_key = key;
}

}  // namespace

void Editor::OpenProperty(const char *id) {
    fyr_effect_descriptor *effect = HasCurrentEffect() ? current_effect : nullptr;
    fyr_effect_descriptor *emitter = nullptr;
    if (HasCurrentEmitter())
        emitter = current_emitter;
    else if (HasCurrentRibbon())
        emitter = current_ribbon;

    const PropertyIndexEntry *found = FindPropertyEntry(id);
    if (!found) return;
    const PropertyIndexEntry entry = *found;
    FocusWindow("Properties");

    const PropertySection *section = fyr__vector_at<PropertySection>(&property_sections, (u32)entry.section_index);
    if (!section->predicate(this, effect, emitter, nullptr)) {
        TellUnopenable(this, entry, FailedLevel::kSection, "Cannot open the section containing that property because %s",
                       ReasonAt(this, section->reason)->text.data);
        return;
    }
    const PropertyGroup *group =
        fyr__vector_at<PropertyGroup>(&section->groups, (u32)PropertyGroupOfKey(entry.group_key));
    if (!group->predicate(this, effect, emitter, nullptr)) {
        TellUnopenable(this, entry, FailedLevel::kGroup, "Cannot open the group containing that property because %s",
                       ReasonAt(this, group->reason)->text.data);
        return;
    }
    const PropertyItem *item = fyr__vector_at<PropertyItem>(&group->items, (u32)entry.item_index);
    if (!item->predicate(this, effect, emitter, nullptr)) {
        TellUnavailableItem(this, entry, item);
        return;
    }
    open_property_request = entry;
    open_property_request.section_time = open_property_request.group_time = open_property_request.item_time = 0.0;
    open_property_request.section_scrolled = open_property_request.group_scrolled = 0;
    open_property_request.item_scrolled = 0;
}

}  // namespace fyr_editor
