/*
 * Lays parsed markdown out as toolkit items in the current window and supplies the default look.
 * Markdown parses the text and hands the lines in turn to one Renderer, which walks the spans of a
 * line and draws text, links and images. Words cuts text into pieces with PlacePiece and FitEnd;
 * it shares line_start_ with Image, so that the next item knows whether to continue the row or
 * begin one. Style changes go through Format as start and end calls that must pair up, because the
 * default format pushes on the start and pops on the end.
 */
#include "editor/ui/markdown/markdown.h"

#include <imgui_internal.h>

#include <cfloat>
#include <string_view>

#include "editor/ui/markdown/markdown_parse.h"

namespace fyr_editor::ui {

namespace {

using View = std::string_view;

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

// The end of the next word after `p`: leading blanks, then everything up
// to the next blank.
const char *WordEnd(const char *p, const char *end) {
    while (p < end && IsSpace(*p)) ++p;
    while (p < end && !IsSpace(*p)) ++p;
    return p;
}

// True for an empty range too. PlacePiece uses it to tell leftover blanks, which it drops, from a
// word that needs a new row.
bool AllBlank(const char *p, const char *end) {
    while (p < end && IsSpace(*p)) ++p;
    return p == end;
}

// Measures the range as one unwrapped row in the current font, so a heading or strong font must
// already be pushed when this is called.
float TextWidth(const char *begin, const char *end) {
    return ImGui::GetFont()->CalcTextSizeA(ImGui::GetFontSize(), FLT_MAX, 0.0f, begin, end).x;
}

// How much of [p, end) fits in `width`: whole words, or at line start
// (`may_split`) as many characters as fit, at least one (none of an empty
// range).
const char *FitEnd(const char *p, const char *end, float width, bool may_split) {
    if (p >= end) return p;
    const char *fit = p;
    float used = 0.0f;
    while (fit < end) {
        const char *word = WordEnd(fit, end);
        const float w = TextWidth(fit, word);
        // The blanks before a word are measured with it. With a width of 100 and words of 40, 45
        // and 30, `used` goes to 40, then 85, and the third word stops the loop at 115; its
        // leading blank stays behind with it.
        if (used + w > width) break;
        used += w;
        fit = word;
    }
    // Returning `p` itself means that nothing fits, which PlacePiece takes as the cue to start a
    // new row.
    if (fit > p || !may_split) return fit;
    // One word wider than the whole line: cut it by characters.
    const char *cut = p;
    do {
        // Steps over UTF-8 continuation bytes (10xxxxxx), so that the cut does not land inside a
        // character.
        const char *next = cut + 1;
        while (next < end && ((unsigned char)*next & 0xC0) == 0x80) ++next;
        // The first character passes even when it is wider than the row. Without that the piece
        // would be empty and the loop in Words would not advance.
        if (cut > p && TextWidth(p, next) > width) break;
        cut = next;
    } while (cut < end);
    return cut;
}

// Draws lines one after another. It holds the configuration by reference, so the configuration
// must outlive it.
class Renderer {
public:
    explicit Renderer(const MarkdownConfig &config) : config_(config) {}

    void Line(const MarkdownLine &line) {
        line_start_ = true;
        switch (line.kind) {
            case MarkdownLineKind::kBlank: ImGui::Dummy(ImVec2(0.0f, ImGui::GetFontSize() * 0.5f)); break;
            case MarkdownLineKind::kHeading: Heading(line); break;
            case MarkdownLineKind::kListItem: ListItem(line); break;
            case MarkdownLineKind::kParagraph:
                Format(MarkdownFormatType::kNormalText, 0, true);
                Spans(line);
                Format(MarkdownFormatType::kNormalText, 0, false);
                break;
        }
    }

private:
    // A callback from the caller replaces the default format altogether, so it has to handle the
    // element types it wants styled by itself.
    void Format(MarkdownFormatType type, int level, bool start, bool hovered = false) {
        MarkdownFormatInfo info;
        info.type = type;
        info.level = level;
        info.item_hovered = hovered;
        info.config = &config_;
        (config_.format_callback ? config_.format_callback : MarkdownDefaultFormat)(info, start);
    }

    void Heading(const MarkdownLine &line) {
        Format(MarkdownFormatType::kHeading, line.level, true);
        Spans(line);
        Format(MarkdownFormatType::kHeading, line.level, false);
    }

    void ListItem(const MarkdownLine &line) {
        // Kept in a variable because the format call below may change the font size, and Unindent
        // must take back the same amount. At font size 16 a level 2 item is indented by 32.
        const float indent = ImGui::GetFontSize() * (float)line.level;
        ImGui::Indent(indent);
        Format(MarkdownFormatType::kUnorderedList, line.level, true);
        const float size = ImGui::GetFontSize();
        const ImVec2 at = ImGui::GetCursorScreenPos();
        // Drawn straight to the draw list, which leaves the cursor alone, so the text starts on
        // the bullet's row. At size 16 the dot has radius 2.4 and its centre lies 4 right of and
        // 8.8 below the cursor.
        ImGui::GetWindowDrawList()->AddCircleFilled(ImVec2(at.x + size * 0.25f, at.y + size * 0.55f), size * 0.15f,
                                                    ImGui::GetColorU32(ImGuiCol_Text));
        const float bullet = size * 0.8f;
        // An indent rather than a cursor move, so that wrapped rows line up under the first word
        // instead of under the bullet.
        ImGui::Indent(bullet);
        Spans(line);
        ImGui::Unindent(bullet);
        Format(MarkdownFormatType::kUnorderedList, line.level, false);
        ImGui::Unindent(indent);
    }

    void Spans(const MarkdownLine &line) {
        for (const MarkdownSpan &span : line.spans) {
            // Emphasis encloses the whole span, so a link's own format nests inside it and the
            // default link colour wins over the italic colour.
            Emphasis(span.emphasis, true);
            if (span.kind == MarkdownSpanKind::kText) Words(span.text, nullptr);
            else if (span.kind == MarkdownSpanKind::kLink) Link(span);
            else Image(span);
            Emphasis(span.emphasis, false);
        }
    }

    void Emphasis(int emphasis, bool start) {
        if (start) {
            if (emphasis & kMarkdownStrong) Format(MarkdownFormatType::kEmphasis, 2, true);
            if (emphasis & kMarkdownItalic) Format(MarkdownFormatType::kEmphasis, 1, true);
        } else {
            // The reverse of the starting order, since fonts and colours are pushed on stacks.
            if (emphasis & kMarkdownItalic) Format(MarkdownFormatType::kEmphasis, 1, false);
            if (emphasis & kMarkdownStrong) Format(MarkdownFormatType::kEmphasis, 2, false);
        }
    }

    // Hover shared by the pieces of one wrapped link. Pieces drawn before the hovered one cannot
    // know of it yet, so last frame's answer lights them up as well.
    struct LinkState {
        bool was_hovered = false;  // last frame
        bool hovered = false;      // this frame, so far
        bool clicked = false;
    };

    // Places the cursor for the next piece of [*p, end) and returns where
    // the piece ends: on the current line when a word of it fits there,
    // else at the start of the next line, blanks skipped. Blanks alone that
    // do not fit on the line are dropped (an empty piece), not carried to a
    // line of their own.
    const char *PlacePiece(const char **p, const char *end) {
        if (!line_start_) {
            // No spacing, so that spans which touch in the text also touch on screen.
            ImGui::SameLine(0.0f, 0.0f);
            const char *fit = FitEnd(*p, end, ImGui::GetContentRegionAvail().x, false);
            if (fit > *p) return fit;
            if (AllBlank(*p, end)) {
                *p = end;
                return end;
            }
            // Nothing more fits on this line.
            ImGui::NewLine();
            line_start_ = true;
        }
        while (*p < end && IsSpace(**p)) ++*p;
        return FitEnd(*p, end, ImGui::GetContentRegionAvail().x, true);
    }

    // Draws text word-wrapped to the available width, as one item per piece
    // that fits on a line. For a link, every piece is drawn between the
    // link's format start and end, so that what the end draws (an
    // underline) goes with the piece just drawn.
    void Words(View text, LinkState *link) {
        const char *p = text.data(), *end = p + text.size();
        while (p < end) {
            if (line_start_) {
                while (p < end && IsSpace(*p)) ++p;
                // Blanks at the start of a row draw nothing and leave `line_start_` set, so the
                // next span still begins the row.
                if (p == end) break;
            }
            if (link) Format(MarkdownFormatType::kLink, 0, true, link->was_hovered || link->hovered);
            const char *fit = PlacePiece(&p, end);
            if (fit > p) {
                ImGui::TextUnformatted(p, fit);
                // Text left over means that the row is full and the next piece starts a new one.
                // When everything fitted, the next span carries on in this row.
                line_start_ = fit < end;
                p = fit;
                // Asks about the item submitted last, so this has to follow the text call
                // directly. The flag is set before the end format, which can then underline the
                // piece in this same frame.
                if (link && ImGui::IsItemHovered()) {
                    link->hovered = true;
                    if (ImGui::IsMouseReleased(ImGuiMouseButton_Left)) link->clicked = true;
                }
            }
            if (link) Format(MarkdownFormatType::kLink, 0, false, link->was_hovered || link->hovered);
        }
    }

    // The pointers lead into the text handed to Markdown and are good no longer than that text;
    // the lengths must travel with them.
    MarkdownLinkData LinkData(const MarkdownSpan &span, bool image) const {
        MarkdownLinkData data;
        data.text = span.text.data();
        data.text_length = (int)span.text.size();
        data.link = span.target.data();
        data.link_length = (int)span.target.size();
        data.user_data = config_.user_data;
        data.is_image = image;
        return data;
    }

    void Link(const MarkdownSpan &span) {
        ImGuiStorage *storage = ImGui::GetStateStorage();
        const ImGuiID id = ImGui::GetID(span.target.data());
        LinkState state;
        state.was_hovered = storage->GetBool(id, false);
        // A link without text shows its target: "[](notes.txt)" reads notes.txt.
        Words(span.text.empty() ? span.target : span.text, &state);
        // Stored also when false, so that the highlight goes out in the frame after the mouse
        // leaves.
        storage->SetBool(id, state.hovered);
        // Cursor, tooltip and click need the mouse over the link in this frame; last frame's hover
        // affects the look alone.
        if (!state.hovered) return;
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        MarkdownTooltipData tooltip{LinkData(span, false), config_.link_icon};
        (config_.tooltip_callback ? config_.tooltip_callback : MarkdownDefaultTooltip)(tooltip);
        if (state.clicked && config_.link_callback) config_.link_callback(LinkData(span, false));
    }

    void Image(const MarkdownSpan &span) {
        // An image that is not drawn leaves `line_start_` as it was, so the text around it flows
        // on as if the image were absent.
        if (!config_.image_callback) return;
        const MarkdownImageData image = config_.image_callback(LinkData(span, true));
        if (!image.is_valid) return;
        if (!line_start_) {
            ImGui::SameLine(0.0f, 0.0f);
            // An image too wide for the rest of the row moves to the next one. It is not scaled,
            // so one wider than the window's content runs past the edge.
            if (image.size.x > ImGui::GetContentRegionAvail().x) ImGui::NewLine();
        }
        ImGui::Image(image.user_texture_id, image.size, image.uv0, image.uv1, image.tint_col, image.border_col);
        line_start_ = false;
        if (image.use_link_callback && config_.link_callback && ImGui::IsItemHovered() &&
            ImGui::IsMouseReleased(ImGuiMouseButton_Left))
            config_.link_callback(LinkData(span, true));
    }

    const MarkdownConfig &config_;
    // Set while the next item is the first of its row: it then needs no SameLine, and leading
    // blanks are skipped.
    bool line_start_ = true;
};

// Level 5 clamps to 3 and reads `heading_formats[2]`. Null means that the current font stays.
ImFont *HeadingFont(const MarkdownConfig &config, int level) {
    const int index = ImClamp(level, 1, MarkdownConfig::kHeadingLevelCount) - 1;
    return config.heading_formats[index].font;
}

}  // namespace

// Null or empty text draws nothing, not even a gap. The spans point into `text`, which has to stay
// unchanged until this returns.
void Markdown(const char *text, size_t size, const MarkdownConfig &config) {
    if (!text || size == 0) return;
    Renderer renderer(config);
    for (const MarkdownLine &line : ParseMarkdown(View(text, size))) renderer.Line(line);
}

// Keeps no state between the two calls: the end call works out anew whether a font was pushed.
// Both calls must therefore see the same level and the same fonts in the configuration, or the
// font stack gets out of step.
void MarkdownDefaultFormat(const MarkdownFormatInfo &info, bool start) {
    const MarkdownConfig *config = info.config;
    switch (info.type) {
        case MarkdownFormatType::kHeading: {
            ImFont *font = config ? HeadingFont(*config, info.level) : nullptr;
            if (start) {
                ImGui::NewLine();
                if (font) ImGui::PushFont(font);
                return;
            }
            const int index = ImClamp(info.level, 1, MarkdownConfig::kHeadingLevelCount) - 1;
            if (config && config->heading_formats[index].separator) ImGui::Separator();
            if (font) ImGui::PopFont();
            return;
        }
        case MarkdownFormatType::kLink:
            if (start) {
                ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyle().Colors[ImGuiCol_ButtonHovered]);
                return;
            }
            ImGui::PopStyleColor();
            if (info.item_hovered) {
                // The rectangle of the item drawn last, which is why Words closes the format after
                // each piece of a wrapped link.
                const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
                ImGui::GetWindowDrawList()->AddLine(ImVec2(min.x, max.y), max,
                                                    ImGui::GetColorU32(ImGuiCol_ButtonHovered), 1.0f);
            }
            return;
        case MarkdownFormatType::kEmphasis:
            if (info.level == 1) {
                if (start) ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyle().Colors[ImGuiCol_TextDisabled]);
                else ImGui::PopStyleColor();
            } else if (ImFont *font = config ? HeadingFont(*config, MarkdownConfig::kHeadingLevelCount) : nullptr) {
                // Without a font for the third heading level, neither call touches the font stack
                // and strong text looks like normal text.
                if (start) ImGui::PushFont(font);
                else ImGui::PopFont();
            }
            return;
        // Normal text and list items get no styling here; the bullet comes from ListItem.
        default: return;
    }
}

void MarkdownDefaultTooltip(MarkdownTooltipData data) {
    ImGui::BeginTooltip();
    // The target is not terminated, so its length bounds the print. Without an icon the text still
    // begins with the blank from the format.
    ImGui::Text("%s %.*s", data.link_icon ? data.link_icon : "", data.link_data.link_length, data.link_data.link);
    ImGui::EndTooltip();
}

}  // namespace fyr_editor::ui
