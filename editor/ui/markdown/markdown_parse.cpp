/*
 * Turns markdown text into lines of spans that point back into it. ParseMarkdown cuts at line
 * breaks, ParseLine picks the kind of a line from its first characters, and InlineParser splits
 * what is left. The inline parser gathers plain text lazily: `start_` marks where text not yet
 * emitted begins, and a recognised marker flushes what stands before it. Markers that do not work
 * out stay in the text as written. Emphasis starts afresh on each line.
 */
#include "editor/ui/markdown/markdown_parse.h"

#include <cctype>

namespace fyr_editor::ui {

namespace {

using View = std::string_view;

bool IsBlank(View line) {
    for (char c : line)
        if (c != ' ' && c != '\t') return false;
    return true;
}

// The closing bracket matching the one at `open` (nesting counted), or npos.
size_t MatchingClose(View line, size_t open, char opening, char closing) {
    int depth = 0;
    for (size_t i = open; i < line.size(); ++i) {
        // A backslash hides the character after it, so an escaped bracket neither opens nor
        // closes.
        if (line[i] == '\\') {
            ++i;
            continue;
        }
        // In "[a[b]c]" the depth goes 1, 2, 1, 0, and the result is index 6 rather than the inner
        // bracket at 4.
        if (line[i] == opening) ++depth;
        else if (line[i] == closing && --depth == 0) return i;
    }
    return View::npos;
}

// [text](target) starting at `open`; the index after it, or 0.
size_t ParseLinkAt(View line, size_t open, View *text, View *target) {
    // For "[ab](cd)" `close` is 3 and `end` is 7, so the text is "ab", the target "cd" and the
    // result 8. The round bracket must follow the square one directly.
    const size_t close = MatchingClose(line, open, '[', ']');
    if (close == View::npos || close + 1 >= line.size() || line[close + 1] != '(') return 0;
    const size_t end = MatchingClose(line, close + 1, '(', ')');
    if (end == View::npos) return 0;
    *text = line.substr(open + 1, close - open - 1);
    *target = line.substr(close + 2, end - close - 2);
    return end + 1;
}

// Whether a marker of `width` stars closes later on the line, after `from`.
bool ClosesLater(View line, size_t from, int width) {
    for (size_t i = from; i < line.size(); ++i) {
        if (line[i] == '\\') {
            ++i;
            continue;
        }
        if (line[i] != '*') continue;
        size_t run = 0;
        while (i + run < line.size() && line[i + run] == '*') ++run;
        // Two stars in a row are a strong marker and do not close a single one. A run of three can
        // close either.
        if ((width == 2 && run >= 2) || (width == 1 && run != 2)) return true;
        // Together with the loop's own step this moves past the whole run.
        i += run - 1;
    }
    return false;
}

class InlineParser {
public:
    InlineParser(View line, std::vector<MarkdownSpan> *spans) : line_(line), spans_(spans) {}

    void Run() {
        // Step returns an index beyond the one it got, so the loop ends; the last Flush emits the
        // text after the final marker.
        size_t i = 0;
        while (i < line_.size()) i = Step(i);
        Flush(line_.size());
    }

private:
    size_t Step(size_t i) {
        const char c = line_[i];
        // The backslash is left out by starting the next text after it, and the escaped character
        // is stepped over so that it is not read as a marker: "a\*b" gives "a" and "*b".
        if (c == '\\' && i + 1 < line_.size() && std::ispunct((unsigned char)line_[i + 1])) {
            Flush(i);
            start_ = i + 1;
            return i + 2;
        }
        // The span starts at the "!", which keeps that character out of the text before the image.
        if (c == '!' && i + 1 < line_.size() && line_[i + 1] == '[') {
            if (size_t after = Link(i + 1, MarkdownSpanKind::kImage, i)) return after;
        }
        if (c == '[') {
            if (size_t after = Link(i, MarkdownSpanKind::kLink, i)) return after;
        }
        if (c == '*') return Emphasis(i);
        return i + 1;
    }

    // Nothing is flushed until the link is known to be complete, so a failed try leaves the parser
    // unchanged. The link's text is taken whole, and stars in it stay as written.
    size_t Link(size_t open, MarkdownSpanKind kind, size_t span_start) {
        MarkdownSpan span;
        const size_t after = ParseLinkAt(line_, open, &span.text, &span.target);
        if (!after) return 0;
        Flush(span_start);
        span.kind = kind;
        span.emphasis = emphasis_;
        spans_->push_back(span);
        start_ = after;
        return after;
    }

    // Takes two stars at most per step. "***a***" opens strong, then italic, and closes strong
    // before italic; emphasis is kept as bits, so this order does no harm.
    size_t Emphasis(size_t i) {
        size_t run = 0;
        while (i + run < line_.size() && line_[i + run] == '*') ++run;
        const int width = run >= 2 ? 2 : 1;
        const int bit = width == 2 ? kMarkdownStrong : kMarkdownItalic;
        const size_t after = i + width;
        const bool closing = (emphasis_ & bit) != 0;
        const bool opening = !closing && after < line_.size() && line_[after] != ' ' && ClosesLater(line_, after, width);
        // An unmatched run is skipped as a whole and remains text, like the star in "2 * 3".
        if (!closing && !opening) return i + run;
        // Flush stamps the text with the current emphasis, so it must come before the bit flips.
        Flush(i);
        emphasis_ ^= bit;
        start_ = after;
        return after;
    }

    void Flush(size_t end) {
        if (end > start_)
            spans_->push_back(MarkdownSpan{MarkdownSpanKind::kText, emphasis_, line_.substr(start_, end - start_), {}});
        start_ = end;
    }

    View line_;
    std::vector<MarkdownSpan> *spans_;
    size_t start_ = 0;
    int emphasis_ = 0;
};

// "#"s and a space: the level, and the rest in `rest`; 0 for none.
int HeadingLevel(View line, View *rest) {
    size_t n = 0;
    while (n < line.size() && line[n] == '#') ++n;
    // "##" alone is a heading without text; "#tag" and seven or more "#"s are ordinary text.
    if (n == 0 || n > 6 || (n < line.size() && line[n] != ' ')) return 0;
    const int level = (int)n;
    while (n < line.size() && line[n] == ' ') ++n;
    *rest = line.substr(n);
    return level;
}

// An indent and a bullet: the depth, and the rest in `rest`; 0 for none.
int ListDepth(View line, View *rest) {
    size_t spaces = 0;
    while (spaces < line.size() && line[spaces] == ' ') ++spaces;
    if (spaces + 1 >= line.size()) return 0;
    const char bullet = line[spaces];
    if ((bullet != '*' && bullet != '-' && bullet != '+') || line[spaces + 1] != ' ') return 0;
    *rest = line.substr(spaces + 2);
    // Rounds down: two or three leading spaces give depth 2, four give depth 3.
    return (int)(spaces / 2) + 1;
}

MarkdownLine ParseLine(View line) {
    MarkdownLine out;
    if (IsBlank(line)) {
        out.kind = MarkdownLineKind::kBlank;
        return out;
    }
    // Stays the whole line when neither test below matches.
    View rest = line;
    if (int level = HeadingLevel(line, &rest)) {
        out.kind = MarkdownLineKind::kHeading;
        out.level = level;
    } else if (int depth = ListDepth(line, &rest)) {
        out.kind = MarkdownLineKind::kListItem;
        out.level = depth;
    }
    InlineParser(rest, &out.spans).Run();
    return out;
}

}  // namespace

std::vector<MarkdownLine> ParseMarkdown(View text) {
    std::vector<MarkdownLine> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == View::npos) end = text.size();
        View line = text.substr(start, end - start);
        // Drops the carriage return of a CRLF line end.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(ParseLine(line));
        // A final line break adds no blank line: "a\n" is one line, "a\n\nb" is three.
        start = end + 1;
    }
    return lines;
}

}  // namespace fyr_editor::ui
