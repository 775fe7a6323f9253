// A small markdown layer on top of the toolkit: a parser from text to a flat
// list of elements (markdown_parse.h) and a renderer that lays them out with
// word wrap in the current window. It knows nothing of the editor record:
// what a link does, where an image comes from and which fonts and colours
// the elements get are left to the caller's callbacks in MarkdownConfig.
//
// Supported: headings "#", "##", "###" (deeper levels use the third level's
// format), paragraphs (every line break ends a line, a blank line adds a
// gap), unordered lists "* " / "- " indented two spaces per level, links
// [text](target), images ![alt](target), *emphasis* and **strong emphasis**.
#pragma once

#include <imgui.h>

#include <cstddef>

namespace fyr_editor::ui {

struct MarkdownConfig;

// The element a format callback is called for.
enum class MarkdownFormatType : int {
    kNormalText = 0,
    kHeading = 1,
    kUnorderedList = 2,
    kLink = 3,
    kEmphasis = 4,
};

struct MarkdownFormatInfo {
    MarkdownFormatType type = MarkdownFormatType::kNormalText;
    int level = 0;          // heading level (1..), emphasis level (1 italic, 2 strong), list depth (1..)
    bool item_hovered = false;  // links: the mouse is over the link's text
    const MarkdownConfig *config = nullptr;
};

// A link or image as written: `text` is the link's text (an image's alt
// text), `link` its target; neither is terminated.
struct MarkdownLinkData {
    const char *text = nullptr;
    int text_length = 0;
    const char *link = nullptr;
    int link_length = 0;
    void *user_data = nullptr;
    bool is_image = false;
};

struct MarkdownTooltipData {
    MarkdownLinkData link_data;
    const char *link_icon = nullptr;
};

// What the image callback answers: `valid` clear draws nothing.
struct MarkdownImageData {
    bool is_valid = false;
    bool use_link_callback = false;  // a click on the image calls the link callback
    ImTextureID user_texture_id = nullptr;
    ImVec2 size = ImVec2(100.0f, 100.0f);
    ImVec2 uv0 = ImVec2(0.0f, 0.0f);
    ImVec2 uv1 = ImVec2(1.0f, 1.0f);
    ImVec4 tint_col = ImVec4(1.0f, 1.0f, 1.0f, 1.0f);
    ImVec4 border_col = ImVec4(0.0f, 0.0f, 0.0f, 0.0f);
    ImVec4 bg_col = ImVec4(0.0f, 0.0f, 0.0f, 0.0f);
};

using MarkdownLinkCallback = void (*)(MarkdownLinkData data);
using MarkdownTooltipCallback = void (*)(MarkdownTooltipData data);
using MarkdownImageCallback = MarkdownImageData (*)(MarkdownLinkData data);
// Called with start true before an element is drawn and with start false
// after it, in nesting order.
using MarkdownFormatCallback = void (*)(const MarkdownFormatInfo &info, bool start);

struct MarkdownHeadingFormat {
    ImFont *font = nullptr;  // null: the current font
    bool separator = false;  // a separator line under the heading
};

struct MarkdownConfig {
    static constexpr int kHeadingLevelCount = 3;
    MarkdownLinkCallback link_callback = nullptr;        // null: links do nothing
    MarkdownTooltipCallback tooltip_callback = nullptr;  // null: the default tooltip (icon and target)
    MarkdownImageCallback image_callback = nullptr;      // null: images are not drawn
    const char *link_icon = nullptr;                     // UTF-8, shown in the default tooltip (null: none)
    MarkdownHeadingFormat heading_formats[kHeadingLevelCount];
    void *user_data = nullptr;                           // handed to the link and image callbacks
    MarkdownFormatCallback format_callback = nullptr;    // null: MarkdownDefaultFormat
    float font_size = 0.0f;                              // 0: each font at its own size
};

// Parses and draws `size` bytes of `text` (no terminator needed) in the
// current window, wrapped to the available width.
void Markdown(const char *text, size_t size, const MarkdownConfig &config);

// The default format: headings push their level's font (with a blank line
// before and an optional separator after), links take the button-hovered
// colour and an underline while hovered, strong emphasis the third
// heading's font, emphasis the disabled-text colour.
void MarkdownDefaultFormat(const MarkdownFormatInfo &info, bool start);

// The default tooltip of a link: the icon and the target.
void MarkdownDefaultTooltip(MarkdownTooltipData data);

}  // namespace fyr_editor::ui
