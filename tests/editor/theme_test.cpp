// The editor's look without a window: the theme's sizes and colours, DPI
// scaling and its way back, the notification column after a change of
// scale, and the four fonts from the resources package (the icon font merged
// into the default font), with stand-ins for fonts the package lacks.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_freetype.h>

#include <cstring>
#include <string>
#include <vector>

#include "editor/core/icons.h"
#include "editor/shell/notifications.h"
#include "editor/shell/theme.h"
#include "render/resources/resource_package.h"
#include "support/editor_test.h"

namespace {

using fyr_editor::Notification;
using fyr_editor_test::EditorTest;
using fyr_editor_test::TempFolder;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// The order matters: entry i is the file whose bytes the editor keeps in font_data[i]. The tests
// below index both with the same i, and index 0 is the regular font, the one entry that stays
// valid in the incomplete package.
const char *const kFontEntries[] = {"fonts/Lato-Regular.ttf", "fonts/Lato-Italic.ttf", "fonts/Lato-Black.ttf",
                                    "fonts/Lucide.ttf"};

// Every size the DPI scaling multiplies, in one list.
std::vector<float> ScaledSizes(const ImGuiStyle &s) {
    // The list is compared with == as a whole, so one field that differs in its last bit fails the
    // test. Border sizes are left out because the toolkit's scaling does not touch them.
    return {s.WindowPadding.x,        s.WindowPadding.y,        s.WindowRounding,         s.WindowMinSize.x,
            s.WindowMinSize.y,        s.ChildRounding,          s.PopupRounding,          s.FramePadding.x,
            s.FramePadding.y,         s.FrameRounding,          s.ItemSpacing.x,          s.ItemSpacing.y,
            s.ItemInnerSpacing.x,     s.ItemInnerSpacing.y,     s.CellPadding.x,          s.CellPadding.y,
            s.TouchExtraPadding.x,    s.TouchExtraPadding.y,    s.IndentSpacing,          s.ColumnsMinSpacing,
            s.ScrollbarSize,          s.ScrollbarRounding,      s.GrabMinSize,            s.GrabRounding,
            s.LogSliderDeadzone,      s.TabRounding,            s.TabMinWidthForCloseButton,
            s.DisplayWindowPadding.x, s.DisplayWindowPadding.y, s.DisplaySafeAreaPadding.x,
            s.DisplaySafeAreaPadding.y, s.MouseCursorScale};
}

// The size is passed along because font data contains zero bytes that would end a C string early.
// A stream without data becomes an empty string, as std::string must not be built from a null
// pointer.
std::string StreamBytes(const fyr_stream &s) { return s.data ? std::string(s.data, s.size) : std::string(); }

// An editor with its settings and a Dear ImGui context of its own, building
// fonts with FreeType as the user-interface renderer does.
class ThemeTest : public EditorTest {
protected:
    // The order counts: the settings must exist before SetDpi writes one, and the context must
    // exist before GetIO is called.
    void SetUp() override {
        EditorTest::SetUp();
        editor->SetDefaultSettings();
        context = ImGui::CreateContext();
        // Without a file name the toolkit neither reads nor writes window settings, so no state
        // passes from one run to the next.
        ImGui::GetIO().IniFilename = nullptr;
        // The builder is chosen before any font is added, since the atlas uses it when it is
        // built.
        ImGui::GetIO().Fonts->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
        // The open package and its name belong to no editor record, so a test that switched
        // packages would affect the next one. Setup and teardown both close the package and put
        // the name back.
        fyr_editor::CloseResourcePackage();
        fyr_editor::SetResourcePackageName(FYR_RESOURCES_PKG);
    }
    void TearDown() override {
        // The context goes first because it owns the atlas, whose font configurations refer to the
        // bytes that FreeFontData releases next.
        ImGui::DestroyContext(context);
        editor->FreeFontData();
        fyr_editor::FreeNotifications(&editor->notifications);
        editor->FreeSettings();
        fyr_editor::CloseResourcePackage();
        fyr_editor::SetResourcePackageName(FYR_RESOURCES_PKG);
    }
    // Only the setting is written. Style, fonts and notifications change when UpdateDpi or
    // LoadFonts next reads it.
    void SetDpi(f32 factor) { fyr__set_data_value_float(&editor->settings, "dpi_factor", factor); }
    ImGuiContext *context = nullptr;
};

// The style is tripled first to show that ApplyTheme does not build on what it finds: sizes the
// theme sets get its own values, and sizes it leaves alone return to the toolkit's defaults
// instead of staying tripled.
TEST_F(ThemeTest, TheThemeWritesItsBaseSizesAndColours) {
    ImGui::GetStyle().ScaleAllSizes(3.0f);  // whatever the style held before
    fyr_editor::ApplyTheme();
    const ImGuiStyle &s = ImGui::GetStyle();
    // A freshly constructed style holds the toolkit's own values, so the last three rows need no
    // numbers written out here.
    const ImGuiStyle defaults;
    struct Size {
        const char *name;
        float value, expected;
    } sizes[] = {
        {"window padding", s.WindowPadding.x, 10},  {"window padding y", s.WindowPadding.y, 10},
        {"window rounding", s.WindowRounding, 0},   {"window minimum", s.WindowMinSize.x, 32},
        {"child rounding", s.ChildRounding, 0},     {"child border", s.ChildBorderSize, 1},
        {"popup rounding", s.PopupRounding, 0},     {"frame padding x", s.FramePadding.x, 6},
        {"frame padding y", s.FramePadding.y, 4},   {"frame rounding", s.FrameRounding, 4},
        {"frame border", s.FrameBorderSize, 1},     {"item spacing x", s.ItemSpacing.x, 10},
        {"item spacing y", s.ItemSpacing.y, 6},     {"inner spacing", s.ItemInnerSpacing.x, 5},
        {"cell padding x", s.CellPadding.x, 4},     {"cell padding y", s.CellPadding.y, 2},
        {"touch padding", s.TouchExtraPadding.x, 0}, {"indent", s.IndentSpacing, 20},
        {"columns spacing", s.ColumnsMinSpacing, 6}, {"scrollbar", s.ScrollbarSize, 14},
        {"scrollbar rounding", s.ScrollbarRounding, 1}, {"grab minimum", s.GrabMinSize, 10},
        {"grab rounding", s.GrabRounding, 1},
        // Not the theme's: back to the toolkit's own values.
        {"tab rounding", s.TabRounding, defaults.TabRounding},
        {"safe area", s.DisplaySafeAreaPadding.x, defaults.DisplaySafeAreaPadding.x},
        {"cursor scale", s.MouseCursorScale, defaults.MouseCursorScale},
    };
    // Exact comparison works because the theme's sizes are small whole numbers, which a float
    // holds without rounding.
    for (const Size &size : sizes) EXPECT_EQ(size.value, size.expected) << size.name;

    struct Colour {
        ImGuiCol slot;
        ImVec4 expected;
    } colours[] = {
        {ImGuiCol_Text, {1, 1, 1, 1}},
        {ImGuiCol_WindowBg, {0.15f, 0.15f, 0.15f, 0.95f}},
        {ImGuiCol_FrameBg, {0.11f, 0.11f, 0.11f, 1}},
        {ImGuiCol_SliderGrab, {0.11f, 0.11f, 0.11f, 1}},
        {ImGuiCol_CheckMark, {0.91f, 0.35f, 0.05f, 1}},
        {ImGuiCol_Button, {0.86f, 0.31f, 0.02f, 1}},
        {ImGuiCol_ButtonActive, {0.86f, 0.31f, 0.02f, 0.53f}},
        {ImGuiCol_ButtonHovered, {0.5f, 0.5f, 0.5f, 0.25f}},
        {ImGuiCol_HeaderHovered, {0, 0, 0, 0.36f}},
        {ImGuiCol_ResizeGrip, {0.86f, 0.31f, 0.02f, 1}},
        {ImGuiCol_TextSelectedBg, {0.26f, 0.59f, 0.98f, 0.35f}},
        {ImGuiCol_ModalWindowDimBg, {0.8f, 0.8f, 0.8f, 0.35f}},
    };
    // Each component is compared without a tolerance, so a colour changed in the theme must be
    // changed to the same literal here. On a mismatch the slot's name and actual values are
    // printed.
    for (const Colour &c : colours) {
        const ImVec4 &v = s.Colors[c.slot];
        EXPECT_TRUE(v.x == c.expected.x && v.y == c.expected.y && v.z == c.expected.z && v.w == c.expected.w)
            << ImGui::GetStyleColorName(c.slot) << ": " << v.x << " " << v.y << " " << v.z << " " << v.w;
    }
}

TEST_F(ThemeTest, ScalingUpAndBackRestoresEverySizeExactly) {
    fyr_editor::ApplyTheme();
    const std::vector<float> base = ScaledSizes(ImGui::GetStyle());

    SetDpi(1.5f);
    // Any height other than 0 would do; it makes the reset by UpdateDpi visible.
    editor->menu_bar_height = 31.0f;
    editor->UpdateDpi();
    EXPECT_EQ(editor->ui_scale, 1.5f);
    EXPECT_EQ(ImGui::GetIO().FontGlobalScale, 1.5f);
    EXPECT_EQ(editor->menu_bar_height, 0.0f);
    // This is a reference to the live style, so the checks after the second UpdateDpi read the new
    // values.
    const ImGuiStyle &s = ImGui::GetStyle();
    // The expected sizes are the theme's times 1.5: 10 gives 15, 4 gives 6 and 14 gives 21.
    EXPECT_EQ(s.WindowPadding.x, 15.0f);
    EXPECT_EQ(s.FramePadding.y, 6.0f);
    EXPECT_EQ(s.ItemSpacing.x, 15.0f);
    EXPECT_EQ(s.ScrollbarSize, 21.0f);
    // Changing to the same factor again does not compound.
    editor->UpdateDpi();
    // Scaling the already scaled padding would have given 15 x 1.5 = 22.5, cut to 22.
    EXPECT_EQ(s.WindowPadding.x, 15.0f);

    SetDpi(1.0f);
    editor->UpdateDpi();
    EXPECT_EQ(ScaledSizes(ImGui::GetStyle()), base);
    EXPECT_EQ(ImGui::GetIO().FontGlobalScale, 1.0f);
}

// A factor of 0 would shrink every size to nothing and a negative one would turn sizes negative,
// so both count as 1. ApplyTheme is not called here: the padding of 10 shows that UpdateDpi writes
// the theme itself.
TEST_F(ThemeTest, AFactorThatIsNotPositiveScalesByOne) {
    for (f32 factor : {0.0f, -2.0f}) {
        SetDpi(factor);
        editor->UpdateDpi();
        EXPECT_EQ(editor->ui_scale, 1.0f) << factor;
        EXPECT_EQ(ImGui::GetStyle().WindowPadding.x, 10.0f) << factor;
        EXPECT_EQ(ImGui::GetIO().FontGlobalScale, 1.0f) << factor;
    }
}

TEST_F(ThemeTest, AChangeOfScaleSendsNotificationsToTheNewColumn) {
    // The column is worked out from the display width, so the size is set before the first
    // notification is pushed.
    editor->display_size = {1280.0f, 720.0f};
    editor->PushNotification(nullptr, "one", nullptr);
    editor->PushNotification(nullptr, "two", nullptr);
    for (u32 i = 0; i < 2; ++i) {
        Notification *n = fyr__vector_at<Notification>(&editor->notifications, i);
        // The column starts 500 unscaled pixels from the right edge: 1280 - 500 = 780.
        EXPECT_EQ(n->target_x, 780.0f);
        // A count other than 0 lets the loop below see that the change of scale starts it again.
        n->frames = 12;
    }
    SetDpi(1.5f);
    editor->UpdateDpi();
    for (u32 i = 0; i < 2; ++i) {
        const Notification *n = fyr__vector_at<Notification>(&editor->notifications, i);
        // At 1.5 the distance from the right edge is 500 x 1.5 = 750, and 1280 - 750 = 530.
        EXPECT_EQ(n->target_x, 530.0f) << i;
        EXPECT_EQ(n->frames, 0u) << i;
    }
}

TEST_F(ThemeTest, TheFourFontsLoadFromThePackageWithTheIconsMerged) {
    SetDpi(1.25f);
    // Loading twice: the second load frees the first one's bytes after the
    // atlas has let go of them.
    editor->LoadFonts();
    editor->LoadFonts();
    ImFontAtlas *atlas = ImGui::GetIO().Fonts;
    ASSERT_TRUE(atlas->Build());  // names and sizes reach the fonts when the atlas is built
    // Seven fonts but eight configurations: the icon font adds a configuration and no font,
    // because it is merged. A second load that kept the first one's fonts would double both
    // numbers.
    ASSERT_EQ(atlas->Fonts.Size, 7);
    ASSERT_EQ(atlas->ConfigData.Size, 8);
    struct Expected {
        const char *name;
        float size;
    } fonts[] = {{"Lato-Regular.ttf, 18px", 18}, {"Lato-Regular.ttf, 14px", 14}, {"Lato-Black.ttf, 18px", 18},
                 {"Lato-Italic.ttf, 18px", 18},  {"Lato-Black.ttf, 28px", 28},   {"Lato-Black.ttf, 23px", 23},
                 {"Lato-Black.ttf, 20px", 20}};
    // The sizes stay unscaled although the factor is 1.25, as the scale is applied through
    // FontGlobalScale when text is drawn.
    for (int i = 0; i < atlas->Fonts.Size; ++i) {
        EXPECT_STREQ(atlas->Fonts[i]->ConfigData->Name, fonts[i].name) << i;
        EXPECT_EQ(atlas->Fonts[i]->FontSize, fonts[i].size) << i;
    }
    // The editor's pointers must lead into the atlas as it is after the second load; pointers kept
    // from the first would dangle.
    EXPECT_EQ(editor->small_font, atlas->Fonts[1]);
    EXPECT_EQ(editor->title_font, atlas->Fonts[2]);
    EXPECT_EQ(editor->italic_font, atlas->Fonts[3]);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(editor->heading_fonts[i], atlas->Fonts[4 + i]);
    EXPECT_EQ(editor->large_heading_font, editor->heading_fonts[0]);

    // The icon font merges into the default font, 2 pixels down.
    const ImFontConfig &icons = atlas->ConfigData[1];
    EXPECT_TRUE(icons.MergeMode);
    EXPECT_EQ(icons.DstFont, atlas->Fonts[0]);
    EXPECT_EQ(icons.GlyphOffset.y, 2.0f);
    u32 first = 0, last = 0;
    fyr_editor::IconGlyphRange(&first, &last);
    // The toolkit reads glyph ranges as pairs of first and last code, ended by a 0. The array must
    // outlive the call that adds the font, since it is read when the atlas is built.
    ASSERT_NE(icons.GlyphRanges, nullptr);
    EXPECT_EQ(icons.GlyphRanges[0], first);
    EXPECT_EQ(icons.GlyphRanges[1], last);
    EXPECT_EQ(icons.GlyphRanges[2], 0);
    for (const ImFontConfig &config : atlas->ConfigData) EXPECT_TRUE(config.PixelSnapH) << config.Name;
    // The editor keeps exactly the package's bytes.
    for (u32 i = 0; i < 4; ++i) {
        fyr_stream entry = {};
        ASSERT_TRUE(fyr_editor::ReadResourceFile(kFontEntries[i], nullptr, &entry));
        // EXPECT_TRUE around == keeps a failure from printing two whole font files.
        EXPECT_TRUE(StreamBytes(editor->font_data[i]) == StreamBytes(entry)) << kFontEntries[i];
        fyr__stream_free(&entry);
    }

    // FindGlyphNoFallback returns null for a glyph the font lacks, where FindGlyph would return
    // the fallback glyph and hide the difference. The icon is in the default font and not in the
    // small one, which has nothing merged into it.
    const ImWchar alert = (ImWchar)fyr_editor::IconGlyph(0xF52D);
    EXPECT_NE(atlas->Fonts[0]->FindGlyphNoFallback(alert), nullptr);
    EXPECT_EQ(atlas->Fonts[1]->FindGlyphNoFallback(alert), nullptr);
    EXPECT_NE(atlas->Fonts[0]->FindGlyphNoFallback('A'), nullptr);

    EXPECT_EQ(editor->ui_scale, 1.25f);
    EXPECT_EQ(ImGui::GetIO().FontGlobalScale, 1.25f);
    // 10 x 1.25 = 12.5, cut to 12. LoadFonts applied the scale here, as the test does not call
    // UpdateDpi.
    EXPECT_EQ(ImGui::GetStyle().WindowPadding.x, 12.0f);
    EXPECT_EQ(editor->notifications.count, 0u);
}

TEST_F(ThemeTest, FontsMissingFromThePackageAreReplacedAndReported) {
    // A package with the regular font, an icon font entry that is not a
    // font, and no italic or black font.
    TempFolder folder;
    const std::string path = folder.File("resources.pkg");
    fyr_stream regular = {};
    // The regular font is read while the full package is still the current one; the new package is
    // built from these bytes.
    ASSERT_TRUE(fyr_editor::ReadResourceFile("fonts/Lato-Regular.ttf", nullptr, &regular));
    fyr_package *package = fyr__create_package(path.c_str());
    ASSERT_TRUE(fyr__add_package_entry_bytes(package, "fonts/Lato-Regular.ttf", regular.data, regular.size));
    // 17 is the length of the text without its terminating zero.
    ASSERT_TRUE(fyr__add_package_entry_bytes(package, "fonts/Lucide.ttf", "not a font at all", 17));
    ASSERT_TRUE(fyr__save_package(package));
    fyr_FreePackage(package);
    fyr__stream_free(&regular);
    // The full package is closed before the name changes, so that LoadFonts reads from the new
    // file.
    fyr_editor::CloseResourcePackage();
    fyr_editor::SetResourcePackageName(path.c_str());

    CaptureStderr();
    editor->LoadFonts();
    const std::string log = GetCapturedStderr();
    // An entry that is present but unusable as a font is reported in the same words as one that is
    // absent.
    for (const char *missing : {"fonts/Lato-Italic.ttf", "fonts/Lato-Black.ttf", "fonts/Lucide.ttf"})
        EXPECT_NE(log.find(std::string("Font ") + missing + " is missing"), std::string::npos) << log;
    EXPECT_EQ(log.find("Lato-Regular"), std::string::npos) << log;

    ImFontAtlas *atlas = ImGui::GetIO().Fonts;
    ASSERT_TRUE(atlas->Build());
    ASSERT_EQ(atlas->Fonts.Size, 7);
    EXPECT_EQ(atlas->ConfigData.Size, 7);  // nothing to merge
    EXPECT_STREQ(atlas->Fonts[0]->ConfigData->Name, "Lato-Regular.ttf, 18px");
    // ProggyClean is the toolkit's built-in font. Its configuration name goes on with a size, so
    // only the beginning is compared: rfind with position 0 matches at the start or not at all.
    EXPECT_EQ(std::string(editor->italic_font->ConfigData->Name).rfind("ProggyClean", 0), 0u);
    // A replacement takes the size of the font it stands in for, so the layout keeps its
    // proportions.
    EXPECT_EQ(editor->title_font->FontSize, 18.0f);
    EXPECT_EQ(editor->heading_fonts[0]->FontSize, 28.0f);
    // The loop starts at 1 because the regular font's bytes are kept. The 17 bytes of the false
    // icon font must not be kept either.
    for (u32 i = 1; i < 4; ++i) EXPECT_EQ(editor->font_data[i].size, 0u) << kFontEntries[i];

    // Three fonts are missing but one notification names them all, in the order of kFontEntries,
    // with the package's file name and not its whole path.
    ASSERT_EQ(editor->notifications.count, 1u);
    const Notification *note = fyr__vector_at<Notification>(&editor->notifications, 0);
    EXPECT_STREQ(note->title.data, "Missing fonts");
    EXPECT_STREQ(note->body.data,
                 "Not in resources.pkg: fonts/Lato-Italic.ttf, fonts/Lato-Black.ttf, fonts/Lucide.ttf. "
                 "The built-in font is used instead.");
    EXPECT_STREQ(note->icon, fyr_editor::kIconAlert);
}

TEST_F(ThemeTest, WithoutAPackageEveryFontIsTheBuiltInOne) {
    TempFolder folder;
    fyr_editor::CloseResourcePackage();
    // Nothing has been written to the new folder, so the name leads to no file and opening the
    // package fails.
    fyr_editor::SetResourcePackageName(folder.File("resources.pkg").c_str());
    CaptureStderr();
    testing::internal::CaptureStdout();  // the package's own message that it cannot be opened
    editor->LoadFonts();
    testing::internal::GetCapturedStdout();
    GetCapturedStderr();
    ImFontAtlas *atlas = ImGui::GetIO().Fonts;
    ASSERT_TRUE(atlas->Build());
    // The number of fonts stays seven without a package, so each font the editor selects still
    // exists.
    ASSERT_EQ(atlas->Fonts.Size, 7);
    for (ImFont *font : atlas->Fonts) EXPECT_EQ(std::string(font->ConfigData->Name).rfind("ProggyClean", 0), 0u);
    EXPECT_EQ(editor->notifications.count, 1u);
}

}  // namespace
