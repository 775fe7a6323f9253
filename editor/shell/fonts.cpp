// Fonts and DPI scaling. The four font files come from the resources
// package into the editor's `font_data` streams, which the atlas is told it
// does not own (this toolkit version then takes a copy of its own); the
// editor keeps them until the next LoadFonts or teardown. Fonts are
// rasterised at their base sizes; the DPI factor scales the style's sizes
// and the global font scale.
#include <imgui.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "editor/core/icons.h"
#include "editor/shell/editor.h"
#include "editor/shell/notifications.h"
#include "editor/shell/settings.h"
#include "editor/shell/theme.h"
#include "render/resources/resource_package.h"
#include "render/ui/imgui_textures.h"

namespace fyr_editor {

namespace {

enum FontFile : u32 { kRegular, kItalic, kBlack, kIcons, kFontFileCount };

constexpr const char *kFontEntries[kFontFileCount] = {"fonts/Lato-Regular.ttf", "fonts/Lato-Italic.ttf",
                                                      "fonts/Lato-Black.ttf", kIconFontEntry};

constexpr float kBodySize = 18.0f;
constexpr float kSmallSize = 14.0f;
constexpr float kHeadingSizes[3] = {28.0f, 23.0f, 20.0f};
// The icons sit this many pixels lower than the text's glyphs would.
constexpr float kIconOffsetY = 2.0f;

// A TrueType, OpenType or collection file starts with one of these tags; any
// other bytes would make the font builder fail.
bool LooksLikeFont(const fyr_stream &data) {
    if (!data.data || data.size < 12) return false;
    static const char *const kTags[] = {"\x00\x01\x00\x00", "OTTO", "true", "ttcf"};
    for (const char *tag : kTags)
        if (memcmp(data.data, tag, 4) == 0) return true;
    return false;
}

// Reads one font entry; false (and an empty stream) when the package does
// not hold a usable font under that name.
bool ReadFont(const char *entry, fyr_stream *data) {
    if (ReadResourceFile(entry, nullptr, data) && LooksLikeFont(*data)) return true;
    fyr__stream_free(data);
    return false;
}

// The glyph range merged from the icon font. The atlas keeps the pointer, so
// the array lives as long as the program.
const ImWchar *IconRanges() {
    static ImWchar ranges[3] = {};
    u32 first = 0, last = 0;
    IconGlyphRange(&first, &last);
    ranges[0] = (ImWchar)first;
    ranges[1] = (ImWchar)last;
    return ranges;
}

// Adds a font from its file's bytes, or the toolkit's built-in font at the
// same size when the file is missing.
ImFont *AddFont(ImFontAtlas *atlas, const fyr_stream &data, const ImFontConfig &base, float size,
                const char *entry) {
    if (!data.size) {
        ImFontConfig fallback;
        fallback.SizePixels = size;
        fallback.PixelSnapH = true;
        return atlas->AddFontDefault(&fallback);
    }
    ImFontConfig config = base;
    const char *name = strrchr(entry, '/');
    snprintf(config.Name, sizeof config.Name, "%s, %.0fpx", name ? name + 1 : entry, size);
    return atlas->AddFontFromMemoryTTF(data.data, (int)data.size, size, &config, config.GlyphRanges);
}

// "dpi_factor", or 1 when it is not a positive number (a factor of 0 or
// below would shrink the interface to nothing).
f32 DpiFactorSetting(const fyr_storage_map *settings) {
    const f32 factor = FloatSetting(settings, "dpi_factor", 1.0f);
    return std::isfinite(factor) && factor > 0.0f ? factor : 1.0f;
}

}  // namespace

void Editor::LoadFonts() {
    ImGuiIO &io = ImGui::GetIO();
    ui_scale = DpiFactorSetting(&settings);
    ImFontAtlas *atlas = io.Fonts;
    atlas->Clear();
    FreeFontData();

    ImFontConfig config;
    config.FontDataOwnedByAtlas = false;
    config.PixelSnapH = true;

    std::string missing;
    for (u32 file = 0; file < kFontFileCount; ++file) {
        if (ReadFont(kFontEntries[file], &font_data[file])) continue;
        fprintf(stderr, "Font %s is missing from the resources package; the built-in font stands in for it\n",
                kFontEntries[file]);
        missing += missing.empty() ? "" : ", ";
        missing += kFontEntries[file];
    }

    // The first font added is the default one; the icons merge into it.
    AddFont(atlas, font_data[kRegular], config, kBodySize, kFontEntries[kRegular]);
    if (font_data[kIcons].size) {
        ImFontConfig icons = config;
        icons.MergeMode = true;
        icons.GlyphOffset = ImVec2(0.0f, kIconOffsetY);
        icons.GlyphRanges = IconRanges();
        AddFont(atlas, font_data[kIcons], icons, kBodySize, kFontEntries[kIcons]);
    }
    small_font = AddFont(atlas, font_data[kRegular], config, kSmallSize, kFontEntries[kRegular]);
    title_font = AddFont(atlas, font_data[kBlack], config, kBodySize, kFontEntries[kBlack]);
    italic_font = AddFont(atlas, font_data[kItalic], config, kBodySize, kFontEntries[kItalic]);
    for (u32 i = 0; i < 3; ++i)
        heading_fonts[i] = AddFont(atlas, font_data[kBlack], config, kHeadingSizes[i], kFontEntries[kBlack]);
    large_heading_font = heading_fonts[0];
    SetMarkdownHeadingFonts();

    if (!missing.empty())
        PushNotification(kIconAlert, "Missing fonts", "Not in resources.pkg: %s. The built-in font is used instead.",
                         missing.c_str());
    UpdateDpi();
    // The atlas changed: build and upload it before the next frame starts.
    UpdateImGuiTextures(&imgui_renderer);
}

void Editor::UpdateDpi() {
    ui_scale = DpiFactorSetting(&settings);
    menu_bar_height = 0.0f;
    ApplyTheme();
    ImGui::GetStyle().ScaleAllSizes(ui_scale);
    ImGui::GetIO().FontGlobalScale = ui_scale;
    ResetNotificationLayout();
}

void Editor::ResetNotificationLayout() {
    fyr__spin_lock(&notifications_lock);
    for (u32 i = notifications.count; i-- > 0;) {
        Notification *notification = fyr__vector_at<Notification>(&notifications, i);
        notification->target_x = display_size.x - 500.0f * ui_scale;
        notification->frames = 0;
    }
    fyr__spin_unlock(&notifications_lock);
}

void Editor::FreeFontData() {
    for (fyr_stream &data : font_data) fyr__stream_free(&data);
}

}  // namespace fyr_editor
