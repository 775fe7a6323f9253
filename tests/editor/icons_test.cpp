// The icon table: every icon code point the editor's labels use maps to a
// glyph of that meaning that the packed icon font ("fonts/Lucide.ttf") has
// (checked with FreeType and against the font package's own code point list),
// unknown code points give the visible placeholder, and the label helpers
// translate UTF-8 text without cutting characters.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "editor/core/icons.h"
#include "render/resources/resource_package.h"

namespace {

using fyr_editor::IconGlyph;
using fyr_editor::IconText;
using fyr_editor::kIconPlaceholderGlyph;

// Every icon code point the editor's labels, buttons and notifications use.
const u32 kEditorIcons[] = {
    0xF015, 0xF01A, 0xF036, 0xF039, 0xF04E, 0xF091, 0xF0C4, 0xF0C7, 0xF0E0, 0xF0F7, 0xF0FC, 0xF101, 0xF11C,
    0xF12A, 0xF13D, 0xF159, 0xF181, 0xF1C2, 0xF1E8, 0xF206, 0xF24E, 0xF26E, 0xF27F, 0xF289, 0xF2AF, 0xF2B4,
    0xF2E5, 0xF2F6, 0xF2F9, 0xF388, 0xF393, 0xF3B8, 0xF3C4, 0xF3C6, 0xF3DF, 0xF3E5, 0xF3F0, 0xF402, 0xF408,
    0xF409, 0xF416, 0xF429, 0xF43E, 0xF45E, 0xF46F, 0xF475, 0xF495, 0xF499, 0xF49A, 0xF4CC, 0xF4D4, 0xF4D5,
    0xF4D9, 0xF50B, 0xF510, 0xF523, 0xF52D, 0xF52E, 0xF53E, 0xF54B, 0xF555, 0xF581, 0xF58B, 0xF5D6, 0xF5F5,
    0xF60B, 0xF615, 0xF61F, 0xF620, 0xF621, 0xF642, 0xF64F, 0xF66E, 0xF670, 0xF67E, 0xF687,
};

std::string Utf8(u32 c) {
    if (c < 0x80) return std::string(1, (char)c);
    if (c < 0x800) return {(char)(0xC0 | (c >> 6)), (char)(0x80 | (c & 0x3F))};
    return {(char)(0xE0 | (c >> 12)), (char)(0x80 | ((c >> 6) & 0x3F)), (char)(0x80 | (c & 0x3F))};
}

// The icon font as packed, opened with FreeType.
class IconFont : public testing::Test {
protected:
    void SetUp() override {
        fyr_InitialiseMemory(64ull << 20);
        fyr_editor::SetResourcePackageName(FYR_RESOURCES_PKG);
        memset(&font_, 0, sizeof(font_));
        ASSERT_TRUE(fyr_editor::ReadResourceFile(fyr_editor::kIconFontEntry, nullptr, &font_));
        ASSERT_EQ(FT_Init_FreeType(&library_), 0);
        ASSERT_EQ(FT_New_Memory_Face(library_, (const FT_Byte *)font_.data, (FT_Long)font_.size, 0, &face_), 0);
    }
    void TearDown() override {
        if (face_) FT_Done_Face(face_);
        if (library_) FT_Done_FreeType(library_);
        fyr__stream_free(&font_);
        fyr_editor::CloseResourcePackage();
    }
    bool HasGlyph(u32 code_point) const { return FT_Get_Char_Index(face_, code_point) != 0; }

    fyr_stream font_;
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

TEST_F(IconFont, EveryEditorIconHasAGlyphInTheFont) {
    for (u32 code_point : kEditorIcons) {
        const u32 glyph = IconGlyph(code_point);
        EXPECT_NE(glyph, kIconPlaceholderGlyph) << std::hex << code_point;
        EXPECT_TRUE(HasGlyph(glyph)) << std::hex << code_point << " -> " << glyph;
        EXPECT_EQ(IconText(code_point), Utf8(glyph)) << std::hex << code_point;
    }
    EXPECT_TRUE(HasGlyph(kIconPlaceholderGlyph));
    u32 first = 0, last = 0;
    fyr_editor::IconGlyphRange(&first, &last);
    u32 count = 0;
    const fyr_editor::IconMapping *table = fyr_editor::IconTable(&count);
    EXPECT_EQ(count, sizeof(kEditorIcons) / sizeof(kEditorIcons[0]));
    for (u32 i = 0; i < count; ++i) {
        EXPECT_GE(table[i].glyph, first);
        EXPECT_LE(table[i].glyph, last);
        EXPECT_TRUE(HasGlyph(table[i].glyph)) << table[i].name;
    }
    EXPECT_LE(last, 0xFFFFu);  // within the toolkit's 16-bit glyph ranges
}

// The font package lists its glyphs by name: each table entry's glyph is the
// one of the name it gives.
TEST(IconTable, GlyphsAreTheNamedOnesOfTheFontPackage) {
    std::ifstream in(FYR_LUCIDE_CODEPOINTS);
    const std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(json.empty());
    u32 count = 0;
    const fyr_editor::IconMapping *table = fyr_editor::IconTable(&count);
    for (u32 i = 0; i < count; ++i) {
        if (i > 0) {
            EXPECT_LT(table[i - 1].code_point, table[i].code_point) << "the table must stay sorted";
        }
        const std::string key = "\"" + std::string(table[i].name) + "\":";
        const size_t at = json.find(key);
        ASSERT_NE(at, std::string::npos) << table[i].name;
        EXPECT_EQ(strtoul(json.c_str() + at + key.size(), nullptr, 10), table[i].glyph) << table[i].name;
        EXPECT_GT(strlen(table[i].meaning), 0u);
    }
    const std::string placeholder = "\"square-dashed\":";
    ASSERT_NE(json.find(placeholder), std::string::npos);
    EXPECT_EQ(strtoul(json.c_str() + json.find(placeholder) + placeholder.size(), nullptr, 10), kIconPlaceholderGlyph);
}

TEST(IconTable, UnknownCodePointsGiveThePlaceholder) {
    for (u32 code_point : {0xF000u, 0xF6A6u, 0xF016u, 0x41u, 0u, 0xE1CBu, 0xFFFFFFFFu}) {
        EXPECT_EQ(IconGlyph(code_point), kIconPlaceholderGlyph) << std::hex << code_point;
        EXPECT_EQ(IconText(code_point), Utf8(kIconPlaceholderGlyph)) << std::hex << code_point;
    }
}

TEST(IconTable, TranslatedLabelsSwapOnlyIconCodePoints) {
    const std::string save = Utf8(IconGlyph(0xF3C4)), placeholder = Utf8(kIconPlaceholderGlyph);
    struct Case {
        std::string in;
        u64 capacity;
        std::string out;
    } cases[] = {
        {"Plain text", 64, "Plain text"},
        {Utf8(0xF3C4) + " Save##save", 64, save + " Save##save"},
        {Utf8(0xF000) + Utf8(0xF6A6), 64, placeholder + placeholder},  // in the range, not in the table
        {"caf" + Utf8(0xE9) + Utf8(0xEFFF) + Utf8(0xF6A7), 64, "caf" + Utf8(0xE9) + Utf8(0xEFFF) + Utf8(0xF6A7)},
        {"ab" + Utf8(0xF3C4), 4, "ab"},  // the glyph does not fit: not cut in half
        {"ab" + Utf8(0xF3C4), 6, "ab" + save},
        {std::string("\xEF\x8F", 2) + "x", 64, std::string("\xEF\x8F", 2) + "x"},  // a broken sequence stays as it is
        {"", 1, ""},
    };
    for (const Case &c : cases) {
        char out[64];
        memset(out, 'z', sizeof(out));
        fyr_editor::TranslateIconText(c.in.c_str(), out, c.capacity);
        EXPECT_EQ(std::string(out), c.out) << c.in;
    }
    char out[8] = "zzz";
    EXPECT_STREQ(fyr_editor::TranslateIconText(nullptr, out, sizeof(out)), "");
}

}  // namespace
