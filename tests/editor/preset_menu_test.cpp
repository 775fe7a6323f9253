// The preset menus, headless: "Add Effect" lists the preset library's
// categories and presets; hovering a preset plays it alone in the preset
// stage, rebuilt once per change of preset and not while the mouse stays;
// choosing one adds a new effect holding it. An empty preset library gives a
// disabled "No presets available".
#include <string>

#include "editor/frame/main_frame.h"
#include "support/item_finder.h"
#include "support/ui_frame_test.h"

namespace {

using fyr_editor_test::FindItem;
using fyr_editor_test::ItemIdIn;

constexpr fyr_vec3 kMarked = {99.0f, 99.0f, 99.0f};

bool Enabled(const fyr_effect_descriptor *item) { return (item->option_flags & FYR_OPTION_ENABLED) != 0; }

class PresetMenuTest : public fyr_editor_test::UiFrameTest {
protected:
    void SetUp() override {
        UiFrameTest::SetUp();
        editor->main_thread_id = (u32)fyr__platform_thread_id();
        editor->library = fyr_CreateLibrary();
        editor->preset_library = fyr_CreateLibrary();
        ASSERT_TRUE(editor->library && editor->preset_library);
        fire = fyr__add_effect(editor->preset_library, "Fire");
        flames = fyr__add_particle_emitter(fire, "Flames");
        embers = fyr__add_particle_emitter(fire, "Embers");
        ASSERT_TRUE(flames && embers);
        fyr_stage_info info;
        editor->preset_stage = fyr_CreateStage(fyr_CreateStageInfo(&info, 0));
        ASSERT_NE(editor->preset_stage, nullptr);
    }
    void TearDown() override {
        fyr_FreeStage(editor->preset_stage);
        editor->preset_stage = nullptr;
        fyr_FreeLibrary(editor->preset_library);
        fyr_FreeLibrary(editor->library);
        editor->library = editor->preset_library = nullptr;
        UiFrameTest::TearDown();
    }
    void DrawMenu() {
        editor->preset_preview_open = 0;
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(300, 200));
        ImGui::Begin("Host");
        editor->DrawAddEffectMenu("Add Effect", true, true, false, nullptr);
        ImGui::End();
    }
    void MenuFrame() { Frame([&] { DrawMenu(); }); }
    // Moves the mouse onto the control and leaves it there.
    bool Hover(const char *window, const char *label) {
        ImVec2 point;
        return FindItem(window, ItemIdIn(window, label), [&] { MenuFrame(); }, &point);
    }
    bool OpenCategory() {
        MenuFrame();
        ImVec2 point;
        if (!FindItem("Host", ItemIdIn("Host", "Add Effect"), [&] { MenuFrame(); }, &point)) return false;
        ClickWith(point, [&] { MenuFrame(); });
        ImGui::GetIO().MousePos = point;
        MenuFrame();
        return Hover("##Menu_00", "Fire");
    }
    fyr_effect_state *PlayedInstance() {
        u32 count = 0;
        const fyr_effect_list_entry *list = fyr_GetStageEffectList(editor->preset_stage, &count);
        return count == 1 ? fyr__get_effect_state(editor->preset_stage, list[0].effect_index) : nullptr;
    }

    // Whether the tooltip's draw list shows the preset view's target (its
    // image callback stands before the image).
    bool TooltipShowsThePresetTarget() {
        ImGuiWindow *tooltip = ImGui::FindWindowByName("##Tooltip_00");
        if (!tooltip || !tooltip->Active) return false;
        for (const ImDrawCmd &command : tooltip->DrawList->CmdBuffer)
            if (command.UserCallback == fyr_editor::PresetTargetImageCallback && command.UserCallbackData == editor.get())
                return true;
        return false;
    }

    fyr_effect_descriptor *fire = nullptr, *flames = nullptr, *embers = nullptr;
};

TEST_F(PresetMenuTest, HoveringAPresetPlaysItAloneAndRebuildsOnlyOnAChange) {
    ASSERT_TRUE(OpenCategory());
    ASSERT_TRUE(Hover("##Menu_01", "Flames"));
    EXPECT_EQ(editor->preset_hover_emitter, flames);
    EXPECT_EQ(editor->preset_preview_open, 1);
    EXPECT_TRUE(TooltipShowsThePresetTarget());
    fyr_effect_state *instance = PlayedInstance();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->descriptor, fire);
    EXPECT_TRUE(Enabled(flames));
    EXPECT_FALSE(Enabled(embers));
    // Staying on the item keeps what plays: a rebuild would place it anew.
    instance->position = kMarked;
    MenuFrame();
    MenuFrame();
    ASSERT_NE(PlayedInstance(), nullptr);
    EXPECT_EQ(PlayedInstance()->position.x, kMarked.x);
    // Another preset of the category replaces it.
    ASSERT_TRUE(Hover("##Menu_01", "Embers"));
    EXPECT_EQ(editor->preset_hover_emitter, embers);
    ASSERT_NE(PlayedInstance(), nullptr);
    EXPECT_NE(PlayedInstance()->position.x, kMarked.x);
    EXPECT_FALSE(Enabled(flames));
    EXPECT_TRUE(Enabled(embers));
}

// The thumbnail stands beside the menu, level with the hovered preset, and
// covers none of the menu's names.
TEST_F(PresetMenuTest, TheThumbnailStandsBesideTheMenu) {
    ASSERT_TRUE(OpenCategory());
    ASSERT_TRUE(Hover("##Menu_01", "Embers"));
    MenuFrame();
    const ImGuiWindow *menu = ImGui::FindWindowByName("##Menu_01");
    const ImGuiWindow *tooltip = ImGui::FindWindowByName("##Tooltip_00");
    ASSERT_TRUE(menu && tooltip && tooltip->Active);
    EXPECT_FALSE(tooltip->Rect().Overlaps(menu->Rect()));
    EXPECT_GE(tooltip->Pos.x, menu->Pos.x + menu->Size.x);
    EXPECT_LE(tooltip->Pos.y, ImGui::GetIO().MousePos.y);
    EXPECT_GT(tooltip->Pos.y + tooltip->Size.y, ImGui::GetIO().MousePos.y);
}

TEST_F(PresetMenuTest, ChoosingAPresetAddsAnEffectWithIt) {
    ASSERT_TRUE(OpenCategory());
    ImVec2 point;
    ASSERT_TRUE(FindItem("##Menu_01", ItemIdIn("##Menu_01", "Embers"), [&] { MenuFrame(); }, &point));
    ClickWith(point, [&] { MenuFrame(); });
    ASSERT_EQ(editor->library->effects.count, 1u);
    fyr_effect_descriptor *added = fyr__descriptor_at(&editor->library->effects, 0);
    EXPECT_STREQ(added->name.data, "New Effect");
    ASSERT_EQ(added->children.count, 1u);
    EXPECT_STREQ(fyr__descriptor_at(&added->children, 0)->name.data, "Embers");
    EXPECT_EQ(editor->library->modified, 1);
}

TEST_F(PresetMenuTest, WithoutPresetsTheMenuSaysSo) {
    fyr_FreeLibrary(editor->preset_library);
    editor->preset_library = nullptr;
    MenuFrame();
    ImVec2 point;
    ASSERT_TRUE(FindItem("Host", ItemIdIn("Host", "Add Effect"), [&] { MenuFrame(); }, &point));
    ClickWith(point, [&] { MenuFrame(); });
    ImGui::GetIO().MousePos = point;
    MenuFrame();
    ImGuiWindow *menu = Window("##Menu_00");
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->Active);
    std::string text;
    Frame([&] { text = Logged([&] { DrawMenu(); }); });
    EXPECT_NE(text.find("No presets available"), std::string::npos) << text;
}

}  // namespace
