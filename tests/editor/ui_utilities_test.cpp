// The small user-interface utilities: the easing curves, the text field that
// edits a stream in place (its callback alone, and typed into on a headless
// toolkit context), and the Escape rule of the editor's popups.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "editor/core/easing.h"
#include "editor/core/text_field.h"
#include "support/editor_test.h"
#include "support/headless_toolkit.h"

namespace {

using fyr_editor::StreamTextCallback;

// --- Easing ---

TEST(Easing, CurvesFixTheEndsAndTheMiddle) {
    const struct {
        double x, in_out_cubic, out_in_quad;
    } rows[] = {
        {0.0, 0.0, 0.0},         {0.25, 0.0625, 0.375}, {0.5, 0.5, 0.5},
        {0.75, 0.9375, 0.625},   {1.0, 1.0, 1.0},       {0.1, 0.004, 0.18},
        {0.9, 0.996, 0.82},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.x);
        EXPECT_NEAR(fyr_editor::EaseInOutCubic(row.x), row.in_out_cubic, 1e-15);
        EXPECT_NEAR(fyr_editor::EaseOutInQuad(row.x), row.out_in_quad, 1e-15);
    }
}

TEST(Easing, CurvesAreContinuousAtOneHalfAndRising) {
    const double below = std::nextafter(0.5, 0.0);
    EXPECT_NEAR(fyr_editor::EaseInOutCubic(below), 0.5, 1e-15);
    EXPECT_NEAR(fyr_editor::EaseOutInQuad(below), 0.5, 1e-15);
    for (int i = 0; i < 100; ++i) {
        const double x = i / 100.0, next = (i + 1) / 100.0;
        EXPECT_LT(fyr_editor::EaseInOutCubic(x), fyr_editor::EaseInOutCubic(next)) << x;
        EXPECT_LT(fyr_editor::EaseOutInQuad(x), fyr_editor::EaseOutInQuad(next)) << x;
    }
}

// --- The stream callback on its own ---

// A stream in the particle library's memory holding `text` and its zero in a
// block of `capacity` bytes; freed with the test.
struct Stream {
    fyr_stream s;
    Stream() { memset(&s, 0, sizeof(s)); }
    Stream(const char *text, u64 capacity) : Stream() {
        fyr__stream_reserve(&s, capacity);
        memset(s.data, 'x', capacity);
        s.size = strlen(text) + 1;
        memcpy(s.data, text, s.size);
    }
    ~Stream() { fyr__stream_free(&s); }
    std::string Text() const { return s.data ? std::string(s.data) : std::string(); }
    bool ZeroFrom(u64 start) const {
        for (u64 i = start; i < s.capacity; ++i)
            if (s.data[i] != 0) return false;
        return true;
    }
};

ImGuiInputTextCallbackData Event(ImGuiInputTextFlags event, fyr_stream *stream, int text_length, int buf_size) {
    ImGuiInputTextCallbackData data;
    data.EventFlag = event;
    data.Flags = fyr_editor::kStreamTextFlags;
    data.UserData = stream;
    data.BufTextLen = text_length;
    data.BufSize = buf_size;
    return data;
}

class StreamCallbackTest : public fyr_editor_test::EditorTest {};

TEST_F(StreamCallbackTest, ResizeGrowsToTwiceTheSizeOrTheRequestAndTakesTheNewText) {
    const struct {
        const char *text;
        u64 capacity;
        int text_length, requested;
        u64 capacity_after, size_after;
    } rows[] = {
        {"abc", 4, 4, 5, 8, 5},       // twice the size
        {"abc", 4, 9, 10, 10, 10},    // the request
        {"abc", 16, 4, 5, 16, 5},     // room enough: the block stays
        {"", 1, 1, 2, 2, 2},          // the first character
        {"abcdef", 7, 3, 7, 7, 4},    // shorter text: the size follows it
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string(row.text) + " to " + std::to_string(row.requested));
        Stream stream(row.text, row.capacity);
        ImGuiInputTextCallbackData data =
            Event(ImGuiInputTextFlags_CallbackResize, &stream.s, row.text_length, row.requested);
        EXPECT_EQ(StreamTextCallback(&data), 0);
        EXPECT_EQ(stream.s.capacity, row.capacity_after);
        EXPECT_EQ(stream.s.size, row.size_after);
        EXPECT_EQ(data.Buf, stream.s.data);
        EXPECT_EQ(data.BufSize, row.requested);
        EXPECT_EQ(data.BufTextLen, row.text_length);
        // The text itself is the field's to copy.
        EXPECT_EQ(stream.Text(), row.text);
    }
}

TEST_F(StreamCallbackTest, EditShrinksTheSizeKeepsTheCapacityAndZeroesTheTail) {
    Stream stream("hello", 16);
    ImGuiInputTextCallbackData shorter = Event(ImGuiInputTextFlags_CallbackEdit, &stream.s, 2, 16);
    EXPECT_EQ(StreamTextCallback(&shorter), 0);
    EXPECT_EQ(stream.s.size, 3u);
    EXPECT_EQ(stream.s.capacity, 16u);
    EXPECT_EQ(stream.Text(), "he");
    EXPECT_TRUE(stream.ZeroFrom(2));

    // As long or longer: the resize that follows deals with it.
    Stream same("hello", 16);
    for (int length : {6, 9}) {
        ImGuiInputTextCallbackData longer = Event(ImGuiInputTextFlags_CallbackEdit, &same.s, length, 16);
        StreamTextCallback(&longer);
        EXPECT_EQ(same.s.size, 6u);
        EXPECT_EQ(same.Text(), "hello");
        EXPECT_EQ(same.s.data[6], 'x');
    }
}

TEST_F(StreamCallbackTest, OtherEventsAndMissingStreamsChangeNothing) {
    Stream stream("hello", 8);
    for (ImGuiInputTextFlags event : {ImGuiInputTextFlags_CallbackAlways, ImGuiInputTextFlags_CallbackCharFilter,
                                      ImGuiInputTextFlags_CallbackCompletion}) {
        ImGuiInputTextCallbackData data = Event(event, &stream.s, 1, 64);
        EXPECT_EQ(StreamTextCallback(&data), 0);
        EXPECT_EQ(stream.s.size, 6u);
        EXPECT_EQ(stream.s.capacity, 8u);
        EXPECT_EQ(data.Buf, nullptr);
    }
    ImGuiInputTextCallbackData orphan = Event(ImGuiInputTextFlags_CallbackResize, nullptr, 1, 64);
    EXPECT_EQ(StreamTextCallback(&orphan), 0);
    EXPECT_EQ(orphan.Buf, nullptr);
}

TEST_F(StreamCallbackTest, PreparingGivesEveryStreamAZeroToEndItsText) {
    Stream empty;
    ASSERT_TRUE(fyr_editor::PrepareStreamText(&empty.s));
    EXPECT_EQ(empty.s.size, 1u);
    EXPECT_GE(empty.s.capacity, 1u);
    EXPECT_EQ(empty.s.data[0], 0);

    // Text as read from a file, without its zero.
    Stream unterminated;
    fyr__stream_copy_data(&unterminated.s, "abc", 3);
    ASSERT_TRUE(fyr_editor::PrepareStreamText(&unterminated.s));
    EXPECT_EQ(unterminated.s.size, 4u);
    EXPECT_EQ(unterminated.Text(), "abc");

    Stream ready("abc", 8);
    const char *data = ready.s.data;
    ASSERT_TRUE(fyr_editor::PrepareStreamText(&ready.s));
    EXPECT_EQ(ready.s.size, 4u);
    EXPECT_EQ(ready.s.data, data);
}

// --- A headless toolkit context ---

class ToolkitTest : public fyr_editor_test::EditorTest {
protected:
    static constexpr int kBackspace = 1;
    static constexpr int kLeft = 2;

    void SetUp() override {
        EditorTest::SetUp();
        context = fyr_editor_test::CreateHeadlessToolkit();
        ImGuiIO &io = ImGui::GetIO();
        io.KeyMap[ImGuiKey_Backspace] = kBackspace;
        io.KeyMap[ImGuiKey_LeftArrow] = kLeft;
    }
    void TearDown() override { ImGui::DestroyContext(context); }

    // One frame with `body` drawn inside a host window.
    void Frame(const std::function<void()> &body) {
        fyr_editor_test::BeginHostFrame();
        body();
        fyr_editor_test::EndHostFrame();
    }

    ImGuiContext *context = nullptr;
};

// A notes field as a panel draws it, focused from its first frame on.
class TextFieldTest : public ToolkitTest {
protected:
    void DrawField() {
        Frame([this] {
            if (focus) ImGui::SetKeyboardFocusHere();
            focus = false;
            fyr_editor::InputStreamTextMultiline("##notes", &notes.s, ImVec2(400, 200));
            active = ImGui::IsItemActive();
        });
    }
    void Type(const char *text) {
        ImGui::GetIO().AddInputCharactersUTF8(text);
        DrawField();
    }
    void Press(int key, int times) {
        for (int i = 0; i < times; ++i) {
            ImGui::GetIO().KeysDown[key] = true;
            DrawField();
            ImGui::GetIO().KeysDown[key] = false;
            DrawField();
        }
    }

    Stream notes;
    bool focus = true;
    bool active = false;
};

TEST_F(TextFieldTest, TypingIntoEmptyNotesGrowsTheStreamFromTheFirstCharacter) {
    DrawField();
    DrawField();
    ASSERT_TRUE(active);
    EXPECT_EQ(notes.s.size, 1u);  // the empty text's zero, before the first draw
    Type("a");
    EXPECT_EQ(notes.Text(), "a");
    EXPECT_EQ(notes.s.size, 2u);
    EXPECT_GE(notes.s.capacity, 2u);
    Type("bcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(notes.Text(), "abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(notes.s.size, 27u);
    EXPECT_GE(notes.s.capacity, 27u);
}

TEST_F(TextFieldTest, DeletingShrinksTheSizeButKeepsTheCapacity) {
    DrawField();
    DrawField();
    ASSERT_TRUE(active);
    Type("hello world");
    ASSERT_EQ(notes.Text(), "hello world");
    const u64 capacity = notes.s.capacity;
    Press(kBackspace, 6);
    EXPECT_EQ(notes.Text(), "hello");
    // The size counts the text and its zero only, so saved notes hold no
    // zero bytes; the block stays for the next characters.
    EXPECT_EQ(notes.s.size, 6u);
    EXPECT_EQ(notes.s.capacity, capacity);
    EXPECT_TRUE(notes.ZeroFrom(5));
    // A deletion inside the text: the field copies the new text over.
    Press(kLeft, 2);
    Press(kBackspace, 1);
    EXPECT_EQ(notes.Text(), "helo");
    EXPECT_EQ(notes.s.size, 5u);
    EXPECT_EQ(notes.s.capacity, capacity);
    EXPECT_TRUE(notes.ZeroFrom(4));
    Type("!");
    EXPECT_EQ(notes.Text(), "he!lo");
    EXPECT_EQ(notes.s.size, 6u);
    EXPECT_EQ(notes.s.capacity, capacity);
}

// --- The Escape rule ---

// Popup "A" of the host window, and popup "B" opened from inside it; each
// checks the Escape request just before it ends, so the inner one checks
// first.
class PopupTest : public ToolkitTest {
protected:
    void DrawPopups() {
        a_shown = b_shown = false;
        Frame([this] {
            if (open_a) ImGui::OpenPopup("A");
            open_a = false;
            if (ImGui::BeginPopupModal("A")) {
                a_shown = true;
                if (open_b) ImGui::OpenPopup("B");
                open_b = false;
                if (ImGui::BeginPopupModal("B")) {
                    b_shown = true;
                    editor->ClosePopupIfRequested();
                    ImGui::EndPopup();
                }
                editor->ClosePopupIfRequested();
                ImGui::EndPopup();
            }
            a_listed = ImGui::IsPopupOpen("A");
        });
    }
    int OpenPopups() const { return context->OpenPopupStack.Size; }

    bool open_a = true, open_b = true;
    bool a_shown = false, b_shown = false, a_listed = false;
};

TEST_F(PopupTest, EscapeClosesOnlyThePopupThatChecksFirst) {
    DrawPopups();
    DrawPopups();
    ASSERT_TRUE(a_shown && b_shown);
    ASSERT_EQ(OpenPopups(), 2);

    editor->escape_pressed = 1;
    DrawPopups();
    EXPECT_EQ(editor->escape_pressed, 0);
    EXPECT_TRUE(a_listed);
    EXPECT_EQ(OpenPopups(), 1);
    DrawPopups();
    EXPECT_TRUE(a_shown);
    EXPECT_FALSE(b_shown);

    editor->escape_pressed = 1;
    DrawPopups();
    EXPECT_FALSE(a_listed);
    EXPECT_EQ(OpenPopups(), 0);
    DrawPopups();
    EXPECT_FALSE(a_shown);
}

TEST_F(PopupTest, WithoutARequestEveryPopupStaysOpen) {
    for (int frame = 0; frame < 4; ++frame) DrawPopups();
    EXPECT_TRUE(a_shown && b_shown);
    EXPECT_EQ(OpenPopups(), 2);
}

TEST_F(PopupTest, TheListKeysEscapeIsTheSameRequest) {
    DrawPopups();
    editor->escape_pressed = 1;
    DrawPopups();
    EXPECT_EQ(editor->escape_pressed, 0);
    EXPECT_EQ(OpenPopups(), 1);
}

TEST_F(PopupTest, EscapeDismissesTheEditorsPopupsAndCancelsTheShapeImport) {
    DrawPopups();
    editor->error_open = 1;
    editor->confirm_open = 1;
    editor->rename_name_taken = 1;
    editor->shape_import_dialog_open = 1;
    editor->escape_pressed = 1;
    editor->escape_pressed = 1;
    DrawPopups();
    EXPECT_EQ(editor->error_open + editor->confirm_open + editor->rename_name_taken, 0);
    EXPECT_EQ(editor->shape_import_dialog_open, 0);
    EXPECT_EQ(editor->close_popup_requested, 1);
    EXPECT_EQ(editor->escape_pressed, 0);
    EXPECT_EQ(OpenPopups(), 1);
}

}  // namespace
