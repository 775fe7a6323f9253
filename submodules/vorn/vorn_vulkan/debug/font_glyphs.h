// The 8 x 8 glyphs of the debug font.
#pragma once

#include "../core/platform.h"

// Character codes 32 to 127, in order.
#define VORN_FONT_FIRST_CODE 32u
#define VORN_FONT_GLYPH_COUNT 96u
#define VORN_FONT_GLYPH_SIZE 8u

// One byte per row from the top; bit 0 of a row is its leftmost pixel.
// Code 127 is a full block (rectangles are drawn with it).
extern const u8 vorn__font_glyphs[VORN_FONT_GLYPH_COUNT][VORN_FONT_GLYPH_SIZE];
