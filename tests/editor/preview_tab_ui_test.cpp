// The Preview window's controls in headless toolkit frames, without a
// device: what the toolbar shows with and without an effect, the rows of
// "Resimulate on edit", the step of a paused preview, and the insert time a
// right click at the slider's far left gives its menu.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <string>

#include "editor/core/icons.h"
#include "editor/library/effect_records.h"
#include "editor/preview/preview_bookmarks.h"
#include "editor/preview/preview_toolbar.h"
#include "support/ui_frame_test.h"

namespace {

const ImVec2 kWindowPos(0.0f, 0.0f), kWindowSize(900.0f, 400.0f);

class PreviewTabUi : public fyr_editor_test::UiFrameTest {
protected:
    void SetUp() override {
        UiFrameTest::SetUp();
        library = fyr_CreateLibrary();
        ASSERT_NE(library, nullptr);
        editor->library = library;
        effect = fyr__add_effect(library, "Spark");
        ASSERT_NE(effect, nullptr);
        editor->CreateEffectEditorRecord(effect, false);
        ASSERT_NE(Record(), nullptr);
        editor->tick_ms = 1000.0f / 60.0f;
    }
    void TearDown() override {
        // The editor's teardown frees the records and the library.
        editor->current_effect = nullptr;
        UiFrameTest::TearDown();
    }
    fyr_editor::EffectEditorRecord *Record() { return editor->GetEffectRecord(effect->user_data); }

    void Draw() {
        ImGui::SetNextWindowPos(kWindowPos);
        ImGui::SetNextWindowSize(kWindowSize);
        editor->DrawPreviewTab();
    }
    std::string Text() {
        std::string text;
        Frame([&] { text = Logged([&] { Draw(); }); });
        return text;
    }
    // The screen point over the item of that label in the Preview window:
    // the cursor is moved over the toolbar rows until the toolkit hovers it.
    bool FindItem(const char *label, ImVec2 *point) {
        ImGuiIO &io = ImGui::GetIO();
        for (f32 y = 2.0f; y < 90.0f; y += 3.0f) {
            for (f32 x = 2.0f; x < 700.0f; x += 3.0f) {
                io.MousePos = ImVec2(x, y);
                ImGuiID id = 0;
                Frame([&] {
                    Draw();
                    ImGuiWindow *window = ImGui::FindWindowByName("Preview");
                    id = window ? window->GetID(label) : 0;
                });
                if (id && GImGui->HoveredId == id) {
                    *point = io.MousePos;
                    return true;
                }
            }
        }
        return false;
    }

    fyr_effect_library *library = nullptr;
    fyr_effect_descriptor *effect = nullptr;
};

TEST_F(PreviewTabUi, WithoutAnEffectOnlyThePopupButtonsShow) {
    const std::string text = Text();
    EXPECT_EQ(text.find("Resimulate on edit"), std::string::npos) << text;
    EXPECT_EQ(text.find("Sprite Data Baking"), std::string::npos) << text;
    EXPECT_EQ(editor->live_preview_drawn, 1);
    EXPECT_GT(editor->preview_size.x, 100.0f);
    EXPECT_EQ(editor->effect_view_visible, 1);

    editor->current_effect = effect;
    const std::string live = Text();
    EXPECT_NE(live.find("Resimulate on edit"), std::string::npos) << live;
    EXPECT_NE(live.find("Sprite Data Baking"), std::string::npos) << live;
    EXPECT_EQ(live.find("Time (ms)"), std::string::npos) << live;
    EXPECT_EQ(live.find("Seed"), std::string::npos) << live;
}

TEST_F(PreviewTabUi, ResimulatingAddsThePlaybackRowSliderAndSeed) {
    editor->current_effect = effect;
    editor->resimulate_on_edit = 1;
    editor->status_playing = 1;
    const std::string text = Text();
    EXPECT_NE(text.find("Time (ms)"), std::string::npos) << text;
    EXPECT_NE(text.find("Seed"), std::string::npos) << text;
}

TEST_F(PreviewTabUi, AStepOfAPausedPreviewAdvancesTheSliderByOneTick) {
    editor->current_effect = effect;
    editor->resimulate_on_edit = 1;
    editor->paused = 1;
    editor->scrub_time = 100.0f;
    ImVec2 step;
    ASSERT_TRUE(FindItem(fyr_editor::IconLabel(0xF393, "##step").data, &step));
    Click(step, [&] { Draw(); });
    EXPECT_EQ(editor->step_once, 1);
    EXPECT_FLOAT_EQ(editor->scrub_time, 100.0f + 1000.0f / 60.0f);
    EXPECT_EQ(editor->paused, 1);
}

TEST_F(PreviewTabUi, ARightClickAtTheSlidersLeftEndOpensItsMenuAtOneMillisecond) {
    editor->current_effect = effect;
    editor->resimulate_on_edit = 1;
    editor->status_playing = 1;
    editor->paused = 1;
    editor->effect_duration_ms = 3000.0f;
    ImVec2 slider;
    ASSERT_TRUE(FindItem("Time (ms)", &slider));
    ImGuiIO &io = ImGui::GetIO();
    // From a point on the slider leftwards to its first pixel: a right click
    // there opens the menu with the insert time at 1 ms.
    for (f32 x = slider.x; x > 0.0f; x -= 3.0f) {
        io.MousePos = ImVec2(x, slider.y);
        ImGuiID hovered = 0;
        Frame([&] {
            Draw();
            hovered = GImGui->HoveredId;
        });
        if (!hovered) {
            io.MousePos = ImVec2(x + 3.0f, slider.y);
            break;
        }
    }
    io.MouseDown[1] = true;
    Frame([&] { Draw(); });
    io.MouseDown[1] = false;
    Frame([&] { Draw(); });
    EXPECT_FLOAT_EQ(editor->bookmark_insert_time, 1.0f);
    EXPECT_TRUE(ImGui::IsPopupOpen("##scrubber_context", ImGuiPopupFlags_AnyPopupId));
}

}  // namespace
