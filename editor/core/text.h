// A growable text of the editor record. A zeroed Text is the empty text. It
// can start out pointing at a fixed literal (the record's start values are set
// before the particle library's memory exists) and takes its own copy from the
// particle library's allocator the first time it is set.
#pragma once

#include <sparkweave/sparkweave.h>

namespace fyr_editor {

struct Text {
    const char *literal;  // start value, used while `owned` holds nothing
    fyr_stream owned;     // the text with its terminator once set

    // The text; never null.
    const char *CStr() const;
    // Characters without the terminator.
    u32 Length() const;
    bool Empty() const { return Length() == 0; }
    // Copies `text` (null is the empty text). False when memory ran out; the
    // text is then empty.
    bool Set(const char *text);
    // Copies `count` characters of `text`.
    bool SetRange(const char *text, u32 count);
    // Appends printf-formatted text.
    bool Appendf(const char *format, ...) __attribute__((format(printf, 2, 3)));
    // Gives the memory back; the text becomes empty (the literal too).
    void Free();
};

// Sets a text's start value without allocating.
inline Text TextLiteral(const char *literal) {
    Text text = {};
    text.literal = literal;
    return text;
}

}  // namespace fyr_editor
