/*
 * Holds text that starts as a borrowed literal and becomes an owned, zero-terminated stream once
 * written. CStr picks whichever of the two is current. SetRange and Appendf finish the new stream
 * before freeing the old one, so their source or arguments may point into the current text.
 */
#include "editor/core/text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace fyr_editor {

const char *Text::CStr() const {
    if (owned.size > 0 && owned.data) return owned.data;
    return literal ? literal : "";
}

u32 Text::Length() const { return (u32)strlen(CStr()); }

bool Text::Set(const char *text) { return SetRange(text ? text : "", text ? (u32)strlen(text) : 0); }

bool Text::SetRange(const char *text, u32 count) {
    literal = nullptr;
    // The source may be this text itself: copy through a stream of its own.
    fyr_stream copy;
    memset(&copy, 0, sizeof(copy));
    if (!fyr__stream_resize(&copy, (u64)count + 1)) {
        // The literal is already cleared, so size 0 makes CStr return the empty text.
        owned.size = 0;
        return false;
    }
    if (count) memcpy(copy.data, text, count);
    copy.data[count] = 0;
    fyr__stream_free(&owned);
    owned = copy;
    return true;
}

bool Text::Appendf(const char *format, ...) {
    va_list list;
    va_start(list, format);
    // The measuring vsnprintf uses up `list`, so the pass that writes needs its own copy.
    va_list again;
    va_copy(again, list);
    const int added = vsnprintf(nullptr, 0, format, list);
    va_end(list);
    if (added < 0) {
        va_end(again);
        return false;
    }
    const u32 before = Length();
    fyr_stream next;
    memset(&next, 0, sizeof(next));
    if (!fyr__stream_resize(&next, (u64)before + (u64)added + 1)) {
        va_end(again);
        return false;
    }
    memcpy(next.data, CStr(), before);
    vsnprintf(next.data + before, (size_t)added + 1, format, again);
    va_end(again);
    fyr__stream_free(&owned);
    owned = next;
    literal = nullptr;
    return true;
}

void Text::Free() {
    fyr__stream_free(&owned);
    memset(&owned, 0, sizeof(owned));
    literal = nullptr;
}

}  // namespace fyr_editor
