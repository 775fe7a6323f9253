// Input queued between toolkit frames: a key tapped or a button clicked
// between two frames reaches the interface (a click, a text field committed
// with Return, a shortcut that acts once), each key and button changing at
// most once per frame and the events keeping their order.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "editor/ui/keys/input_queue.h"
#include "editor/ui/keys/keys.h"
#include "support/ui_frame_test.h"

namespace fyr_editor_test {
namespace {

using fyr_keys::Key;

constexpr int kGlfwKeyEnter = 257;
constexpr int kKeyA = (int)Key::kA;

class InputQueueTest : public UiFrameTest {
protected:
    void SetUp() override {
        UiFrameTest::SetUp();
        ImGui::GetIO().KeyMap[ImGuiKey_Enter] = kGlfwKeyEnter;
    }
    // One frame as the editor runs it: the queue's share of the events, then
    // the frame around `draw`.
    void QueuedFrame(const std::function<void()> &draw) {
        queue.Feed();
        Frame(draw);
    }
    // Frames until the queue is empty, then one more; how many ran.
    int FramesUntilEmpty(const std::function<void()> &draw) {
        int frames = 0;
        do {
            QueuedFrame(draw);
            ++frames;
        } while (queue.Pending() > 0 && frames < 100);
        QueuedFrame(draw);
        return frames + 1;
    }
    // The host window the widgets are drawn in, inside a frame.
    static void BeginHost() {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(600, 400));
        ImGui::Begin("Host");
    }
    void Tap(int key) {
        queue.PushKey(key, true);
        queue.PushKey(key, false);
    }

    fyr_keys::InputQueue queue;
};

TEST_F(InputQueueTest, AClickBetweenTwoFramesPressesTheButtonOnce) {
    int clicks = 0;
    ImRect button;
    const auto draw = [&] {
        BeginHost();
        if (ImGui::Button("Pause", ImVec2(120, 40))) ++clicks;
        button = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        ImGui::End();
    };
    QueuedFrame(draw);
    // The pointer is elsewhere until the click: the click carries its place.
    ImGui::GetIO().MousePos = ImVec2(700, 500);
    queue.PushButton(ImGuiMouseButton_Left, true, button.GetCenter());
    queue.PushButton(ImGuiMouseButton_Left, false, button.GetCenter());
    FramesUntilEmpty(draw);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(ImGui::GetIO().MouseDown[ImGuiMouseButton_Left]);
}

TEST_F(InputQueueTest, ReturnTappedAfterTypingCommitsTheField) {
    char text[32] = "";
    std::vector<std::string> commits;
    ImRect field;
    const auto draw = [&] {
        BeginHost();
        if (ImGui::InputText("##value", text, sizeof text, ImGuiInputTextFlags_EnterReturnsTrue))
            commits.push_back(text);
        field = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        ImGui::End();
    };
    QueuedFrame(draw);
    queue.PushButton(ImGuiMouseButton_Left, true, field.GetCenter());
    queue.PushButton(ImGuiMouseButton_Left, false, field.GetCenter());
    FramesUntilEmpty(draw);
    ASSERT_TRUE(ImGui::GetIO().WantTextInput);
    // Typed and committed within one frame's time.
    queue.PushCharacter('4');
    queue.PushCharacter('2');
    Tap(kGlfwKeyEnter);
    FramesUntilEmpty(draw);
    EXPECT_EQ(commits, std::vector<std::string>{"42"});
}

TEST_F(InputQueueTest, AChordTappedBetweenTwoFramesActsOnce) {
    ASSERT_EQ(editor->preview_trail_mode, 0);
    queue.PushKey((int)Key::kLeftCtrl, true);
    Tap((int)fyr_keys::Letter('T'));
    queue.PushKey((int)Key::kLeftCtrl, false);
    FramesUntilEmpty([&] { editor->HandleShortcuts(); });
    EXPECT_EQ(editor->preview_trail_mode, 1);
    // A latched chord too: F4 sets the zoom once per press.
    editor->SetPreviewZoom(0.25f);
    Tap((int)fyr_keys::Function(4));
    FramesUntilEmpty([&] { editor->HandleShortcuts(); });
    EXPECT_EQ(editor->preview_zoom, 1.0f);
    EXPECT_EQ(editor->command_latch, 0);
}

TEST_F(InputQueueTest, EachKeyChangesOncePerFrameInTheOrderOfTheEvents) {
    // Two taps of A, Shift held across the first: frames see A down, up,
    // down, up; Shift goes down with the first A and up with its release.
    queue.PushKey((int)Key::kLeftShift, true);
    Tap(kKeyA);
    queue.PushKey((int)Key::kLeftShift, false);
    Tap(kKeyA);
    std::vector<std::string> seen;
    for (int frame = 0; frame < 5; ++frame) {
        QueuedFrame([&] {
            const ImGuiIO &io = ImGui::GetIO();
            seen.push_back(std::string(io.KeysDown[kKeyA] ? "A" : "-") + (io.KeyShift ? "S" : "-"));
        });
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"AS", "--", "A-", "--", "--"}));
    EXPECT_EQ(queue.Pending(), 0);
}

TEST_F(InputQueueTest, CharactersKeepTheirPlaceAmongTheKeys) {
    // "a", then Return, then "b": the Return's frame takes "a" only.
    queue.PushCharacter('a');
    Tap(kGlfwKeyEnter);
    queue.PushCharacter('b');
    std::vector<std::string> seen;
    for (int frame = 0; frame < 3; ++frame) {
        queue.Feed();
        const ImGuiIO &io = ImGui::GetIO();
        std::string text;
        for (ImWchar c : io.InputQueueCharacters) text += (char)c;
        seen.push_back(text + (io.KeysDown[kGlfwKeyEnter] ? "+" : "-"));
        Frame([] {});
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"a+", "b-", "-"}));
}

TEST_F(InputQueueTest, AFullQueueHandsItsOldestEventsOverAndLosesNone) {
    // 200 taps with no frame: more than the queue holds.
    for (int i = 0; i < 200; ++i) Tap(kKeyA);
    EXPECT_EQ(queue.Pending(), 256);
    int downs = 0;
    while (queue.Pending() > 0) {
        queue.Feed();
        downs += ImGui::GetIO().KeysDown[kKeyA] ? 1 : 0;
        Frame([] {});
    }
    EXPECT_EQ(downs, 128);  // the taps still queued, one frame down each
    EXPECT_FALSE(ImGui::GetIO().KeysDown[kKeyA]);
}

TEST_F(InputQueueTest, CodesOutsideTheTablesAreDropped) {
    queue.PushKey(-1, true);
    queue.PushKey(512, true);
    queue.PushButton(5, true, ImVec2(1, 1));
    queue.PushCharacter(0);
    EXPECT_EQ(queue.Pending(), 0);
}

}  // namespace
}  // namespace fyr_editor_test
