// The markdown layer: the parser's lines and spans, and a render in a
// headless toolkit that fires the format events in order, wraps to the
// window and calls the link callback when a link is clicked.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "editor/ui/markdown/markdown.h"
#include "editor/ui/markdown/markdown_parse.h"
#include "support/headless_toolkit.h"

namespace fyr_editor_test {
namespace {

using namespace fyr_editor::ui;

// A line as "<kind><level>:" and its spans, with emphasis and links marked.
std::string Describe(const std::vector<MarkdownLine> &lines) {
    std::string out;
    for (const MarkdownLine &line : lines) {
        if (!out.empty()) out += "|";
        const char *kinds[] = {"P", "H", "L", "B"};
        out += kinds[(int)line.kind];
        if (line.level) out += std::to_string(line.level);
        out += ":";
        for (const MarkdownSpan &span : line.spans) {
            std::string text(span.text);
            if (span.kind == MarkdownSpanKind::kLink) text = "<a " + std::string(span.target) + ">" + text + "</a>";
            if (span.kind == MarkdownSpanKind::kImage) text = "<img " + std::string(span.target) + " " + text + ">";
            if (span.emphasis & kMarkdownItalic) text = "<i>" + text + "</i>";
            if (span.emphasis & kMarkdownStrong) text = "<b>" + text + "</b>";
            out += text;
        }
    }
    return out;
}

TEST(MarkdownParse, LinesAndSpans) {
    struct Case {
        const char *text;
        const char *expected;
    };
    const Case cases[] = {
        {"# Title", "H1:Title"},
        {"### Three\n#### Four", "H3:Three|H4:Four"},
        {"#NoSpace", "P:#NoSpace"},
        {"* one\n  - two\n    + three", "L1:one|L2:two|L3:three"},
        {"*not a list", "P:*not a list"},
        {"a [link](target) b", "P:a <a target>link</a> b"},
        {"![alt text](docs/images/x.png)", "P:<img docs/images/x.png alt text>"},
        {"*it* and **bold**", "P:<i>it</i> and <b>bold</b>"},
        {"**[strong link](x)**", "P:<b><a x>strong link</a></b>"},
        {"2 * 3 = 6", "P:2 * 3 = 6"},
        {"**unclosed", "P:**unclosed"},
        {"\\*plain\\*", "P:*plain*"},
        {"[broken](no close", "P:[broken](no close"},
        {"[a [nested] one](t(1))", "P:<a t(1)>a [nested] one</a>"},
        {"one\r\n\r\ntwo\n", "P:one|B:|P:two"},
        {"  \t", "B:"},
    };
    for (const Case &c : cases) EXPECT_EQ(Describe(ParseMarkdown(c.text)), c.expected) << c.text;
}

TEST(MarkdownParse, EmptyTextHasNoLines) { EXPECT_TRUE(ParseMarkdown("").empty()); }

// What the callbacks saw.
struct Seen {
    std::vector<std::string> events;
    std::vector<std::string> links;
    std::vector<void *> link_users;
    ImRect link_rect;
};
Seen *seen = nullptr;

const char *TypeName(MarkdownFormatType type) {
    switch (type) {
        case MarkdownFormatType::kNormalText: return "text";
        case MarkdownFormatType::kHeading: return "heading";
        case MarkdownFormatType::kUnorderedList: return "list";
        case MarkdownFormatType::kLink: return "link";
        case MarkdownFormatType::kEmphasis: return "emphasis";
    }
    return "?";
}

void RecordFormat(const MarkdownFormatInfo &info, bool start) {
    seen->events.push_back(std::string(start ? "+" : "-") + TypeName(info.type) + std::to_string(info.level));
    MarkdownDefaultFormat(info, start);
    if (!start && info.type == MarkdownFormatType::kLink)
        seen->link_rect = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
}

void RecordLink(MarkdownLinkData data) {
    seen->links.emplace_back(data.link, data.link_length);
    seen->link_users.push_back(data.user_data);
}

class MarkdownRender : public ::testing::Test {
protected:
    void SetUp() override {
        context_ = CreateHeadlessToolkit();
        seen = &seen_;
        config_.format_callback = RecordFormat;
        config_.link_callback = RecordLink;
        config_.user_data = this;
    }
    void TearDown() override {
        seen = nullptr;
        ImGui::DestroyContext(context_);
    }
    // One frame drawing `text` in the host window; the height it took.
    float Frame(const std::string &text) {
        seen_.events.clear();
        BeginHostFrame();
        const float top = ImGui::GetCursorPosY();
        Markdown(text.data(), text.size(), config_);
        const float height = ImGui::GetCursorPosY() - top;
        EndHostFrame();
        return height;
    }

    Seen seen_;
    MarkdownConfig config_;
    ImGuiContext *context_ = nullptr;
};

TEST_F(MarkdownRender, FormatEventsComeInNestingOrder) {
    Frame("# Head\nSome *it* and [go](page_x)\n* item **b**");
    const std::vector<std::string> expected = {
        "+heading1", "-heading1",                                         // the heading
        "+text0",    "+emphasis1", "-emphasis1", "+link0", "-link0", "-text0",  // the paragraph
        "+list1",    "+emphasis2", "-emphasis2", "-list1",                // the list item
    };
    EXPECT_EQ(seen_.events, expected);
}

TEST_F(MarkdownRender, ClickOnALinkCallsTheLinkCallbackOnce) {
    const std::string text = "Read [the page](help_particle_noise) now.";
    Frame(text);
    ASSERT_GT(seen_.link_rect.GetWidth(), 0.0f);
    EXPECT_TRUE(seen_.links.empty());
    ClickAt(seen_.link_rect.GetCenter(), [&] { Frame(text); });
    ASSERT_EQ(seen_.links, std::vector<std::string>{"help_particle_noise"});
    EXPECT_EQ(seen_.link_users, std::vector<void *>{this});
    // A click beside it does nothing.
    ClickAt(ImVec2(seen_.link_rect.Max.x + 200.0f, seen_.link_rect.GetCenter().y), [&] { Frame(text); });
    EXPECT_EQ(seen_.links.size(), 1u);
}

TEST_F(MarkdownRender, LongTextWrapsToTheWindowWidth) {
    std::string text;
    for (int i = 0; i < 60; ++i) text += "word ";
    const float line = ImGui::GetFontSize();
    const float height = Frame(text);
    EXPECT_GT(height, line * 3.0f);  // 300 characters do not fit on one 600-pixel line
    ImGuiWindow *host = ImGui::FindWindowByName("Host");
    ASSERT_NE(host, nullptr);
    EXPECT_LE(host->ContentSize.x, host->ContentRegionRect.GetWidth() + 1.0f);
    // One word wider than the window is cut, not lost.
    EXPECT_GT(Frame(std::string(400, 'x')), line * 1.5f);
}

// Where each link piece's format end is called: the last item then must be
// that piece, on its own line.
struct LinkPiece {
    ImRect before, after;  // the last item at the link format's start and end
};
std::vector<LinkPiece> *link_pieces = nullptr;

void RecordLinkPieces(const MarkdownFormatInfo &info, bool start) {
    MarkdownDefaultFormat(info, start);
    if (info.type != MarkdownFormatType::kLink) return;
    const ImRect last(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    if (start) link_pieces->push_back({last, ImRect()});
    else link_pieces->back().after = last;
}

// A link that does not fit on the line starts on the next one, and a link
// wrapped over two lines ends each piece under its own text: every format
// end follows a piece of the link drawn since its start.
TEST_F(MarkdownRender, EachLinkPieceIsItsOwnLastItem) {
    BeginHostFrame();
    const int per_line = (int)(ImGui::GetContentRegionAvail().x / ImGui::CalcTextSize("x").x);
    EndHostFrame();
    std::vector<LinkPiece> pieces;
    link_pieces = &pieces;
    config_.format_callback = RecordLinkPieces;
    struct Case {
        int filler;  // characters of the line before the link
        const char *link;
        size_t pieces;
    } cases[] = {
        {per_line - 3, " [Help](help)", 1},                      // does not fit: the next line
        {per_line - 9, " [one two three four](help)", 2},  // "one two", then the rest
    };
    for (const Case &c : cases) {
        const std::string text = std::string((size_t)c.filler, 'x') + c.link;
        SCOPED_TRACE(text);
        pieces.clear();
        Frame(text);
        ASSERT_EQ(pieces.size(), c.pieces);
        const float first_line = pieces[0].before.Min.y;
        for (size_t i = 0; i < pieces.size(); ++i) {
            SCOPED_TRACE(i);
            const ImRect &a = pieces[i].after, &b = pieces[i].before;
            EXPECT_FALSE(a.Min.x == b.Min.x && a.Min.y == b.Min.y && a.Max.x == b.Max.x && a.Max.y == b.Max.y)
                << "the end follows a piece drawn since the start";
            EXPECT_GT(pieces[i].after.GetWidth(), 0.0f);
        }
        EXPECT_GT(pieces.back().after.Min.y, first_line) << "the last piece is on the second line";
    }
    link_pieces = nullptr;
}

// Blanks left over at the end of a line are dropped without reading past
// the text (which here has no terminator).
TEST_F(MarkdownRender, BlanksThatEndALineStayInsideTheText) {
    float width = 0.0f;
    BeginHostFrame();
    width = ImGui::GetContentRegionAvail().x;
    EndHostFrame();
    const int per_line = (int)(width / ImGui::CalcTextSize("x").x);
    const std::string text = std::string(2 * per_line, 'x') + "   ";
    std::unique_ptr<char[]> exact(new char[text.size()]);
    memcpy(exact.get(), text.data(), text.size());
    BeginHostFrame();
    const float top = ImGui::GetCursorPosY();
    Markdown(exact.get(), text.size(), config_);
    const float height = ImGui::GetCursorPosY() - top;
    EndHostFrame();
    EXPECT_LT(height, ImGui::GetFontSize() * 2.0f + ImGui::GetStyle().ItemSpacing.y * 2.0f + 1.0f);
}

TEST_F(MarkdownRender, ImagesComeFromTheImageCallback) {
    static int asked = 0;
    asked = 0;
    config_.image_callback = [](MarkdownLinkData data) {
        ++asked;
        EXPECT_TRUE(data.is_image);
        EXPECT_EQ(std::string(data.link, data.link_length), "docs/images/a.png");
        MarkdownImageData image;
        image.is_valid = asked > 1;  // drawn from the second frame on
        image.size = ImVec2(40.0f, 30.0f);
        return image;
    };
    const float first = Frame("![a](docs/images/a.png)");
    const float second = Frame("![a](docs/images/a.png)");
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(first, 0.0f);
    EXPECT_GE(second, 30.0f);
}

}  // namespace
}  // namespace fyr_editor_test
