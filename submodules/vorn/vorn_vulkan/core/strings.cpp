/*
 * Sets, formats and appends text in strings stored as counted arrays. Formatted calls first build
 * the whole text apart from the target, then reserve room in the holder, copy the text in and
 * update the count. The scratch text is released on success and failure alike.
 */
#include "strings.h"

#include <cstdio>
#include <cstring>

// Formatted text is built in a scratch buffer first, so that the arguments
// may name the very string being replaced or appended to.
struct formatted_text {
    // Texts of up to 255 characters fit here with their terminator; 256 or more take a block from
    // the allocator.
    char local[256];
    char *text;
    i32 length;
    vorn_allocator *allocator;
};

static i32 format_text(formatted_text *out, vorn_allocator *allocator, const char *format, va_list args) {
    out->text = nullptr;
    out->allocator = allocator;
    // The first vsnprintf uses up its argument list, so it works on a copy and leaves the original
    // for the second pass.
    va_list measure;
    va_copy(measure, args);
    i32 n = vsnprintf(out->local, sizeof out->local, format, measure);
    va_end(measure);
    out->length = n;
    if (n < 0) return 0;
    if ((u32)n < sizeof out->local) {
        out->text = out->local;
        return 1;
    }
    out->text = (char *)vorn__allocate_or_grow(allocator, (u64)n + 1);
    if (!out->text) return 0;
    vsnprintf(out->text, (size_t)n + 1, format, args);
    return 1;
}

// Frees only a heap block: after a failure the text is null, and a short text lies in the struct
// itself.
static void release_text(formatted_text *t) {
    if (t->text && t->text != t->local) vorn__allocator_free(t->allocator, t->text);
}

// A string grows to exactly the size it needs; a new empty string takes 8.
static i32 set_text(vorn_allocator *allocator, char **holder, const char *text, u64 length) {
    // The count is 32 bits wide and includes the terminator, so length + 1 has to fit.
    if (length >= 0xFFFFFFFFull) return 0;
    u32 needed = (u32)length + 1;
    u32 capacity = !*holder && length == 0 ? 8u : needed;
    if (!allocator || !vorn__vector_reserve(allocator, (void **)holder, 1, capacity)) return 0;
    // The text may lie inside the string itself (no reallocation then).
    memmove(*holder, text, (size_t)length);
    (*holder)[length] = '\0';
    // The count is set only after the reserve has succeeded, so it matches the bytes just written.
    vorn__vector_header(*holder)->count = needed;
    return 1;
}

i32 vorn_SetString(vorn_allocator *allocator, char **holder, const char *text) {
    if (!text) {
        vorn_FreeString(allocator, holder);
        return 1;
    }
    return set_text(allocator, holder, text, strlen(text));
}

i32 vorn__set_string_v(vorn_allocator *allocator, char **holder, const char *format, va_list args) {
    if (!allocator) return 0;
    formatted_text t;
    // A failed format stops here, so its negative length never reaches set_text.
    i32 ok = format_text(&t, allocator, format, args) && set_text(allocator, holder, t.text, (u64)t.length);
    release_text(&t);
    return ok;
}

i32 vorn_SetStringf(vorn_allocator *allocator, char **holder, const char *format, ...) {
    va_list args;
    va_start(args, format);
    i32 ok = vorn__set_string_v(allocator, holder, format, args);
    va_end(args);
    return ok;
}

i32 vorn__append_string_v(vorn_allocator *allocator, char **holder, const char *format, va_list args) {
    if (!allocator) return -1;
    formatted_text t;
    if (!format_text(&t, allocator, format, args) || t.length <= 0) {
        release_text(&t);
        return -1;
    }
    // The old terminator, when there is one, is overwritten.
    u32 count = vorn__vector_count(*holder);
    // Appending "de" to "abc" takes the count from 4 to 3, so needed is 3 + 2 + 1 = 6: the new
    // text starts at index 3 and the terminator lands at 5.
    if (count > 0 && (*holder)[count - 1] == '\0') count -= 1;
    u64 needed = (u64)count + (u64)t.length + 1;
    i32 result = -1;
    // The sum is made in 64 bits, so that a total too large for the 32-bit count is caught instead
    // of wrapping.
    if (needed <= 0xFFFFFFFFull && vorn__vector_reserve(allocator, (void **)holder, 1, (u32)needed)) {
        memcpy(*holder + count, t.text, (size_t)t.length);
        (*holder)[needed - 1] = '\0';
        vorn__vector_header(*holder)->count = (u32)needed;
        result = t.length;
    }
    release_text(&t);
    return result;
}

i32 vorn_AppendStringf(vorn_allocator *allocator, char **holder, const char *format, ...) {
    va_list args;
    va_start(args, format);
    i32 n = vorn__append_string_v(allocator, holder, format, args);
    va_end(args);
    return n;
}

void vorn_FreeString(vorn_allocator *allocator, char **holder) { vorn__vector_free(allocator, (void **)holder); }

u32 vorn_StringCount(const char *string) { return vorn__vector_count(string); }
