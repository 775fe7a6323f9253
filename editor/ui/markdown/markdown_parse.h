// The markdown parser: text to a flat list of lines, each a list of spans.
// Spans point into the text (nothing is copied), so the text must outlive
// the parse.
#pragma once

#include <string_view>
#include <vector>

namespace fyr_editor::ui {

enum class MarkdownSpanKind : int { kText = 0, kLink = 1, kImage = 2 };

// Emphasis bits of a span.
constexpr int kMarkdownItalic = 1;
constexpr int kMarkdownStrong = 2;

struct MarkdownSpan {
    MarkdownSpanKind kind = MarkdownSpanKind::kText;
    int emphasis = 0;         // kMarkdownItalic | kMarkdownStrong
    std::string_view text;    // the words (a link's text, an image's alt text)
    std::string_view target;  // links and images: what the parentheses hold
};

enum class MarkdownLineKind : int {
    kParagraph = 0,  // a line of text; every line break ends one
    kHeading = 1,
    kListItem = 2,
    kBlank = 3,      // an empty line: a gap between paragraphs
};

struct MarkdownLine {
    MarkdownLineKind kind = MarkdownLineKind::kParagraph;
    int level = 0;  // heading level (1..6); list depth (1.., two leading spaces a level)
    std::vector<MarkdownSpan> spans;
};

// Parses `text`. Headings are "#" to "######" and a space; list items
// "* ", "- " or "+ " after any indent; links [text](target), images
// ![alt](target); *italic*, **strong** (a marker opens only when it is
// closed later on the same line and is not followed by a space); a
// backslash makes the next punctuation character plain text.
std::vector<MarkdownLine> ParseMarkdown(std::string_view text);

}  // namespace fyr_editor::ui
