// Unique names among siblings for new and pasted items.
#include "editor/library/unique_names.h"

#include <cstring>

namespace fyr_editor {

namespace {

// Room for a name's characters, terminator excluded.
constexpr u32 kNameRoom = sizeof(fyr_str64{}.data) - 1;

// The base of a name, at most kNameRoom characters.
void NameBase(const char *name, char base[kNameRoom + 1]) {
    const char *starts[kNameRoom + 1];
    u32 lengths[kNameRoom + 1];
    u32 pieces = 0;
    const u32 length = (u32)strnlen(name, kNameRoom);
    for (u32 i = 0; i < length;) {
        u32 end = i;
        while (end < length && name[end] != '.') ++end;
        if (end > i) {
            starts[pieces] = name + i;
            lengths[pieces++] = end - i;
        }
        i = end + 1;
    }
    u32 written = 0;
    if (pieces <= 1) {
        memcpy(base, name, length);
        written = length;
    } else {
        const u32 used = pieces == 2 ? 1 : pieces - 2;
        for (u32 p = 0; p < used; ++p) {
            memcpy(base + written, starts[p], lengths[p]);
            written += lengths[p];
        }
    }
    base[written] = 0;
}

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
    char base[kNameRoom + 1];
    NameBase(name ? name : "", base);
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
