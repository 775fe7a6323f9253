// Arrow keys over the library list: a held arrow moves the cursor at once,
// again after 25 + 6 editor ticks and then every 6; Right and Left open and
// close rows; Escape asks the popups to close. And the reveal pulse.
#include <gtest/gtest.h>

#include <cmath>

#include "editor/library/effect_records.h"
#include "support/ui_frame_test.h"

namespace fyr_editor_test {
namespace {

class ListKeysTest : public UiFrameTest {
protected:
    void SetUp() override {
        UiFrameTest::SetUp();
        editor->InitGraphLookupTables();
        editor->library = fyr_CreateLibrary();
        for (const char *name : {"A", "B", "C"}) {
            fyr_effect_descriptor *row = fyr__add_effect(editor->library, name);
            editor->CreateEffectEditorRecord(row, true);
            fyr__vector_push_back<fyr_effect_descriptor *>(&editor->flat_rows, row);
        }
    }
    fyr_effect_descriptor *Row(u32 i) { return *fyr__vector_at<fyr_effect_descriptor *>(&editor->flat_rows, i); }
    fyr_editor::EffectEditorRecord *Record(fyr_effect_descriptor *item) {
        return editor->GetEffectRecord(fyr__get_descriptor_user_data(item));
    }
    void Keys() {
        Frame([&] { editor->HandleListKeys(); });
    }
    // One editor tick followed by the frame it draws.
    void Tick() {
        editor->CountKeyRepeatTick();
        Keys();
    }
};

TEST_F(ListKeysTest, HeldDownMovesAtOnceThenAfterThirtyOneTicks) {
    editor->selected_item = Row(0);
    editor->row_cursor = 0;
    SetKey(kGlfwKeyDown, true);
    Keys();
    EXPECT_EQ(editor->row_cursor, 1);
    EXPECT_EQ(editor->selected_item, Row(1));
    for (int tick = 1; tick <= 30; ++tick) {
        Tick();
        ASSERT_EQ(editor->row_cursor, 1) << "tick " << tick;
    }
    Tick();
    EXPECT_EQ(editor->row_cursor, 2);
    EXPECT_EQ(editor->selected_item, Row(2));
    for (int tick = 0; tick < 20; ++tick) Tick();
    EXPECT_EQ(editor->row_cursor, 2);  // the last row holds it

    // Released, the next press acts at once.
    SetKey(kGlfwKeyDown, false);
    Keys();
    EXPECT_EQ(editor->key_repeat_armed, 0);
    SetKey(kGlfwKeyUp, true);
    Keys();
    EXPECT_EQ(editor->row_cursor, 1);
    // Later repeats come every 6 ticks once the first delay has passed.
    for (int tick = 0; tick < 31; ++tick) Tick();
    EXPECT_EQ(editor->row_cursor, 0);
}

TEST_F(ListKeysTest, WithoutASelectionDownStartsAtTheTopAndUpAtTheBottom) {
    editor->row_cursor = 1;
    SetKey(kGlfwKeyDown, true);
    Keys();
    EXPECT_EQ(editor->row_cursor, 0);
    SetKey(kGlfwKeyDown, false);
    Keys();
    editor->selected_item = nullptr;
    SetKey(kGlfwKeyUp, true);
    Keys();
    EXPECT_EQ(editor->row_cursor, 2);
}

TEST_F(ListKeysTest, RightOpensAndLeftClosesTheSelectedRow) {
    fyr_effect_descriptor *effect = Row(0);
    editor->current_effect = effect;
    editor->selected_item = effect;
    Record(effect)->row_close_request = 0;
    SetKey(kGlfwKeyRight, true);
    Keys();
    EXPECT_EQ(Record(effect)->row_open_request, 1);
    SetKey(kGlfwKeyRight, false);
    SetKey(kGlfwKeyLeft, true);
    Keys();
    EXPECT_EQ(Record(effect)->row_close_request, 1);  // no parent: the current effect's row
}

TEST_F(ListKeysTest, EscapeAsksPopupsToClose) {
    SetKey(kGlfwKeyEscape, true);
    Keys();
    EXPECT_EQ(editor->escape_pressed, 1);
}

TEST_F(ListKeysTest, RevealPulsesUntilTwoSecondsHavePassedNearItsMinimum) {
    fyr_editor::EffectEditorRecord *record = Record(Row(1));
    const f32 rect[4] = {10.0f, 50.0f, 200.0f, 70.0f};
    std::copy(rect, rect + 4, record->row_rect);
    editor->reveal_record = record;
    editor->reveal_active = 1;
    vorn_CreateTimer(&editor->tick_timer, 60.0);
    const f64 tick_us = vorn_TimerFrameLength(&editor->tick_timer);
    ASSERT_GT(tick_us, 0.0);
    u32 frames = 0;
    while (editor->reveal_active && frames < 100000) {
        Frame([&] {
            ImGui::Begin("Library");
            editor->DrawRevealHighlight();
            ImGui::End();
        });
        ++frames;
    }
    ASSERT_EQ(editor->reveal_active, 0);
    EXPECT_GT(editor->reveal_time, 2000000.0);
    EXPECT_LT((std::sin(editor->reveal_time * 0.00001) + 1.0) * 0.5, 0.1);
    EXPECT_LE(editor->reveal_time - tick_us, 2000000.0 + 2.0 * M_PI / 0.00001);
}

}  // namespace
}  // namespace fyr_editor_test
