// The icon font's glyphs by the icon code points the editor's labels use.
// The editor names its icons by code points U+F000 to U+F6A6; the packed
// icon font ("fonts/Lucide.ttf", lucide-static 1.87.0) has its glyphs at other
// code points. One table maps every icon code point the editor uses to the
// glyph of the same meaning; everything that draws an icon goes through it.
#pragma once

#include <sparkweave/sparkweave.h>

namespace fyr_editor {

// The icon font's entry in the resources package.
inline constexpr const char *kIconFontEntry = "fonts/Lucide.ttf";
// The glyph shown for a code point the table does not know: a dashed square
// ("square-dashed"), so that a missing icon is visible.
inline constexpr u32 kIconPlaceholderGlyph = 0xE1CB;

struct IconMapping {
    u32 code_point;       // as the editor's labels use it (U+F000 to U+F6A6)
    u32 glyph;            // code point of the glyph in the icon font
    const char *name;     // the icon font's name for the glyph
    const char *meaning;  // what the icon stands for in the editor
};

// The table, ordered by code point.
const IconMapping *IconTable(u32 *count);

// The icon font's glyph for an icon code point; the placeholder glyph for a
// code point the table does not know.
u32 IconGlyph(u32 code_point);

// The UTF-8 text of IconGlyph(code_point), for labels: a string that lives
// as long as the program.
const char *IconText(u32 code_point);

// Copies UTF-8 text into `out` (at most `capacity` - 1 bytes, always
// terminated, never cutting a character) with every code point of U+F000 to
// U+F6A6 replaced by its glyph (IconGlyph). Returns `out`.
char *TranslateIconText(const char *text, char *out, u64 capacity);

// The lowest and highest glyph the table and the placeholder use: the range
// the font loader merges from the icon font.
void IconGlyphRange(u32 *first, u32 *last);

}  // namespace fyr_editor
