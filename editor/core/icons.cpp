// The icon table and the label helpers over it.
#include "editor/core/icons.h"

#include <cstring>

namespace fyr_editor {
namespace {

// Code point, glyph, the font's name for the glyph, the icon's meaning.
const IconMapping kIcons[] = {
    {0xF015, 0xE0C8, "file-output", "export path"},
    {0xF01A, 0xE357, "wand-sparkles", "new path from a preset"},
    {0xF036, 0xE038, "activity", "attributes over time"},
    {0xF039, 0xE0F6, "image", "particle or ribbon image"},
    {0xF04E, 0xE43C, "fold-vertical", "flatten an axis"},
    {0xF091, 0xE2EA, "rotate-3d", "particle rotation and alignment"},
    {0xF0C4, 0xE1DB, "locate-fixed", "go to the item of a change"},
    {0xF0C7, 0xE2A0, "redo-2", "redo"},
    {0xF0E0, 0xE226, "circle-check", "done, finished, copied"},
    {0xF0F7, 0xE19C, "unlink", "separate width and height"},
    {0xF0FC, 0xE28F, "eraser", "reset the colour gradient"},
    {0xF101, 0xE257, "scan", "draw outlines"},
    {0xF11C, 0xE145, "refresh-cw", "refresh"},
    {0xF12A, 0xE102, "link", "uniform size"},
    {0xF13D, 0xE12E, "pause", "pause"},
    {0xF159, 0xE2C5, "dices", "random seed"},
    {0xF181, 0xE1F9, "pencil", "graph open for editing, edit notes"},
    {0xF1C2, 0xE0C5, "file-input", "import path"},
    {0xF1E8, 0xE15F, "skip-back", "restart"},
    {0xF206, 0xE0F9, "info", "information"},
    {0xF24E, 0xE149, "rotate-cw", "rotate mode"},
    {0xF26E, 0xE412, "sparkles", "effect"},
    {0xF27F, 0xE2E5, "move-3d", "translate mode, emitter handles"},
    {0xF289, 0xE0F5, "house", "help home"},
    {0xF2AF, 0xE245, "settings-2", "effect properties"},
    {0xF2B4, 0xE131, "pen-tool", "edit path nodes"},
    {0xF2E5, 0xE35E, "flip-horizontal-2", "flip the gradient"},
    {0xF2F6, 0xE121, "move", "move here"},
    {0xF2F9, 0xE154, "settings", "options"},
    {0xF388, 0xE241, "badge-check", "done notice, current shape"},
    {0xF393, 0xE3EA, "step-forward", "step one frame"},
    {0xF3B8, 0xE042, "arrow-down", "move down"},
    {0xF3C4, 0xE14D, "save", "save"},
    {0xF3C6, 0xE193, "triangle-alert", "warning"},
    {0xF3DF, 0xE60D, "chart-spline", "open the graph or picker"},
    {0xF3E5, 0xE13C, "play", "play"},
    {0xF3F0, 0xE0B7, "ellipsis-vertical", "toolbar separator"},
    {0xF402, 0xE0D7, "folder", "folder"},
    {0xF408, 0xE2EC, "scaling", "scale mode"},
    {0xF409, 0xE142, "radio", "emission type"},
    {0xF416, 0xE1DD, "palette", "gradient presets"},
    {0xF429, 0xE081, "circle-plus", "add, new from this"},
    {0xF43E, 0xE20C, "bug", "crash notice"},
    {0xF45E, 0xE53E, "route", "path settings"},
    {0xF46F, 0xE64F, "spline-pointer", "edit path window"},
    {0xF475, 0xE064, "camera", "camera"},
    {0xF495, 0xE048, "arrow-left", "back, import all"},
    {0xF499, 0xE040, "aperture", "post-processing"},
    {0xF49A, 0xE29E, "focus", "solo"},
    {0xF4CC, 0xE09E, "copy", "copy"},
    {0xF4D4, 0xE14E, "scissors", "cut"},
    {0xF4D5, 0xE167, "square", "stop, reset graph"},
    {0xF4D9, 0xE049, "arrow-right", "forward"},
    {0xF50B, 0xE60C, "chart-no-axes-combined", "dragged graphs"},
    {0xF510, 0xE3FD, "copy-plus", "copy here"},
    {0xF523, 0xE247, "folder-open", "open library"},
    {0xF52D, 0xE101, "life-buoy", "recovery notice"},
    {0xF52E, 0xE04A, "arrow-up", "move up"},
    {0xF53E, 0xE1B2, "x", "clear"},
    {0xF54B, 0xE536, "scan-eye", "preview, search"},
    {0xF555, 0xE0C9, "file-plus", "new library"},
    {0xF581, 0xE2A1, "undo-2", "undo"},
    {0xF58B, 0xE0B9, "external-link", "link"},
    {0xF5D6, 0xE29A, "sliders-horizontal", "options section"},
    {0xF5F5, 0xE2B5, "magnet", "snap to grid"},
    {0xF60B, 0xE47E, "sparkle", "spawn options"},
    {0xF615, 0xE59F, "swatch-book", "colour swatches"},
    {0xF61F, 0xE0D2, "flame", "particle emitter"},
    {0xF620, 0xE21A, "expand", "fit to view"},
    {0xF621, 0xE38B, "spline", "ribbon emitter"},
    {0xF642, 0xE0AC, "crosshair", "centre the path"},
    {0xF64F, 0xE55B, "audio-waveform", "oscillator"},
    {0xF66E, 0xE345, "circle-dot", "centre the handle or pivot"},
    {0xF670, 0xE1B6, "zoom-in", "zoom"},
    {0xF67E, 0xE4B3, "shapes", "import shapes"},
    {0xF687, 0xE3E8, "clipboard-paste", "paste"},
};
// Counted from the array itself, so a new row also extends the search and the cached texts.
constexpr u32 kIconCount = sizeof(kIcons) / sizeof(kIcons[0]);

// UTF-8 bytes of a code point below U+10000 (the icon font's glyphs all are);
// returns the byte count.
u32 EncodeUtf8(u32 code_point, char *out) {
    // No terminator is written, so callers rely on the returned count or on a buffer zeroed
    // beforehand. The three-byte form turns U+E0C8 into EE 83 88.
    if (code_point < 0x80) {
        out[0] = (char)code_point;
        return 1;
    }
    if (code_point < 0x800) {
        out[0] = (char)(0xC0 | (code_point >> 6));
        out[1] = (char)(0x80 | (code_point & 0x3F));
        return 2;
    }
    out[0] = (char)(0xE0 | (code_point >> 12));
    out[1] = (char)(0x80 | ((code_point >> 6) & 0x3F));
    out[2] = (char)(0x80 | (code_point & 0x3F));
    return 3;
}

// The length of the UTF-8 character that starts with `lead` (1 for a byte
// that cannot start one, so that broken text is copied byte by byte).
u32 Utf8Length(unsigned char lead) {
    if (lead >= 0xF0 && lead < 0xF8) return 4;
    // Leads from 0xF8 up miss the first test and land here, where they count as 1; continuation
    // bytes 0x80 to 0xBF fall through to the last return.
    if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
    if (lead >= 0xC0) return 2;
    return 1;
}

// Binary search for the first row whose code point is not below the one asked for. It needs the
// rows in ascending order of code point: a row put out of place can be missed, and its icon then
// shows the placeholder. Returns null when there is no exact match.
const IconMapping *FindIcon(u32 code_point) {
    u32 low = 0, high = kIconCount;
    while (low < high) {
        const u32 middle = (low + high) / 2;
        if (kIcons[middle].code_point < code_point) low = middle + 1;
        else high = middle;
    }
    // A code point above the last row, 0xF687, leaves `low` at kIconCount, so the bound is tested
    // before the row is read.
    return low < kIconCount && kIcons[low].code_point == code_point ? &kIcons[low] : nullptr;
}

// The text of every table glyph, in table order, and of the placeholder.
struct IconTexts {
    char glyphs[kIconCount][4];
    char placeholder[4];
    IconTexts() {
        // Glyph texts fill three of their four bytes, and this zero fill supplies the terminator
        // that EncodeUtf8 leaves out. Clearing the whole object this way works because it holds
        // nothing but char arrays.
        memset(this, 0, sizeof(*this));
        for (u32 i = 0; i < kIconCount; ++i) EncodeUtf8(kIcons[i].glyph, glyphs[i]);
        EncodeUtf8(kIconPlaceholderGlyph, placeholder);
    }
};

// Built on the first call and kept until the program ends, so the pointers IconText hands out stay
// valid. C++ runs the initialisation once even when threads arrive here together.
const IconTexts &Texts() {
    static const IconTexts texts;
    return texts;
}

}  // namespace

const IconMapping *IconTable(u32 *count) {
    if (count) *count = kIconCount;
    return kIcons;
}

u32 IconGlyph(u32 code_point) {
    const IconMapping *icon = FindIcon(code_point);
    return icon ? icon->glyph : kIconPlaceholderGlyph;
}

const char *IconText(u32 code_point) {
    const IconMapping *icon = FindIcon(code_point);
    // The row's distance from the table's start is its index in `glyphs`, which the constructor
    // fills in the same order.
    return icon ? Texts().glyphs[icon - kIcons] : Texts().placeholder;
}

// Walks the input one character at a time: finds its length, swaps an icon's bytes for its
// glyph's, then appends the result if it fits whole. Null text counts as empty.
char *TranslateIconText(const char *text, char *out, u64 capacity) {
    // With no room for the terminator nothing is written; a zero capacity would also wrap
    // `capacity - 1` below to a huge value.
    if (!out || capacity == 0) return out;
    u64 used = 0;
    const unsigned char *in = (const unsigned char *)(text ? text : "");
    while (*in) {
        u32 length = Utf8Length(in[0]);
        // Setting `length` to 1 also ends the loop. A string cut off inside a character stops at
        // its zero, which is no continuation byte, so nothing past the terminator is read.
        for (u32 i = 1; i < length; ++i) {
            if ((in[i] & 0xC0) != 0x80) length = 1;  // broken sequence: copy the lead byte alone
        }
        char bytes[4];
        u32 count = length;
        memcpy(bytes, in, length);
        if (length == 3) {
            // Joins 4, 6 and 6 payload bits: EF 80 95 gives 0xF015, whose glyph 0xE0C8 is written
            // back as EE 83 88.
            const u32 code_point = ((in[0] & 0x0Fu) << 12) | ((in[1] & 0x3Fu) << 6) | (in[2] & 0x3Fu);
            if (code_point >= 0xF000 && code_point <= 0xF6A6) count = EncodeUtf8(IconGlyph(code_point), bytes);
        }
        // One byte stays reserved for the zero. With capacity 4 and two bytes used, a three-byte
        // icon needs 5 > 3, so copying ends there, even if a shorter character follows.
        if (used + count > capacity - 1) break;
        memcpy(out + used, bytes, count);
        used += count;
        in += length;
    }
    out[used] = 0;
    return out;
}

void IconGlyphRange(u32 *first, u32 *last) {
    // Starting from the placeholder keeps it inside the range. The glyph column is unsorted, hence
    // the full scan; the present table gives 0xE038 to 0xE64F.
    u32 low = kIconPlaceholderGlyph, high = kIconPlaceholderGlyph;
    for (const IconMapping &icon : kIcons) {
        if (icon.glyph < low) low = icon.glyph;
        if (icon.glyph > high) high = icon.glyph;
    }
    if (first) *first = low;
    if (last) *last = high;
}

}  // namespace fyr_editor
