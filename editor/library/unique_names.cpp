// Unique names among siblings for new and pasted items.
#include "editor/library/unique_names.h"

#include <cstring>

namespace fyr_editor {

namespace {

// Room for a name's characters, terminator excluded.
constexpr u32 kNameRoom = sizeof(fyr_str64{}.data) - 1;

bool TakenByVisibleSibling(const fyr_vector *siblings, const char *candidate) {
    if (!siblings) return false;
    for (u32 i = 0; i < siblings->count; ++i) {
        const fyr_effect_descriptor *sibling = fyr__descriptor_at(siblings, i);
        if (!sibling || (sibling->option_flags & FYR_OPTION_HIDDEN)) continue;
        if (strcmp(sibling->name.data, candidate) == 0) return true;
    }
    return false;
}

// How many bytes of `text` fit in `room` without cutting a UTF-8 character.
u32 FittingLength(const char *text, u32 room) {
    u32 length = (u32)strlen(text);
    if (length <= room) return length;
    length = room;
    while (length > 0 && ((u8)text[length] & 0xC0) == 0x80) --length;
    return length;
}

}  // namespace

fyr_str64 MakeUniqueName(const fyr_vector *siblings, const char *name) {
    // The base comes from the characters a name can hold.
    char text[kNameRoom + 1];
    const u32 length = name ? (u32)strnlen(name, kNameRoom) : 0;
    memcpy(text, name ? name : "", length);
    text[length] = 0;
    fyr_str64 base_text;
    const char *base = fyr__get_unique_name_base(&base_text, text)->data;
    fyr_str64 out;
    fyr__str_init(&out, base);
    // Candidates differ by their suffix, so each sibling can take at most one
    // of them and the counter stops by the sibling count + 1.
    for (u32 counter = 1; TakenByVisibleSibling(siblings, out.data); ++counter) {
        char suffix[16];
        const int suffix_length = fyr__snprintf(suffix, sizeof(suffix), ".%u", counter);
        const u32 keep = FittingLength(base, kNameRoom - (u32)suffix_length);
        fyr__str_setf(&out, "%.*s%s", (int)keep, base, suffix);
    }
    return out;
}

}  // namespace fyr_editor
