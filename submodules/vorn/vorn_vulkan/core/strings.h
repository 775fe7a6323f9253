// Renderer strings: growable char arrays (vorn_vector) whose count includes
// the terminating zero. The holder keeps a pointer to the characters, null for
// no string; the memory comes from the allocator the caller passes. A failed
// allocation keeps the old string and reports failure.
#pragma once

#include "objects.h"

#include <cstdarg>

// Copies a zero-terminated text into the holder's string (count = length + 1),
// reallocating to exactly that size (8 for an empty text) when the capacity
// is too small. A null text frees the string and sets the holder to null.
// 1 on success, 0 when memory cannot be had.
i32 vorn_SetString(vorn_allocator *allocator, char **holder, const char *text);
// Replaces the string with printf-formatted text (count = length + 1),
// reallocating as vorn_SetString does. 1 on success, 0 when formatting fails
// or memory cannot be had.
i32 vorn_SetStringf(vorn_allocator *allocator, char **holder, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
// Appends printf-formatted text, overwriting the old terminating zero; the
// capacity grows to exactly what is needed. Returns the number of characters
// appended, or -1 (nothing changes) when the text is empty, formatting fails
// or memory cannot be had.
i32 vorn_AppendStringf(vorn_allocator *allocator, char **holder, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
// The same with a va_list.
i32 vorn__set_string_v(vorn_allocator *allocator, char **holder, const char *format, va_list args);
i32 vorn__append_string_v(vorn_allocator *allocator, char **holder, const char *format, va_list args);
// Frees the string and sets the holder to null.
void vorn_FreeString(vorn_allocator *allocator, char **holder);
// The stored count (characters plus terminator); 0 for no string.
u32 vorn_StringCount(const char *string);
