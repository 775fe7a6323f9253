// The "Properties" window on a toolkit context without a window: the keyword
// search over the registry, a drag of the "Global Amount" row that commits
// and records once ("... graph node changed to ..."), and a row drawn both in the search results and in its
// section keeping its own widget state in each place.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <set>
#include <string>
#include <vector>

#include "editor/graph/graph_selection.h"
#include "editor/history/history.h"
#include "editor/properties/properties_window.h"
#include "editor/properties/property_rows.h"
#include "support/headless_toolkit.h"
#include "support/recording_fixture.h"

namespace {

using fyr_editor::PropertyItem;
using fyr_editor::PropertyRowRect;

// The rectangles the "Global Amount" row returned when last drawn, in its
// section [0] and in the search results [1].
PropertyRowRect g_amount_rects[2];

PropertyRowRect SpyAmountRow(PropertyItem *item, fyr_editor::Editor *editor, fyr_effect_descriptor *effect,
                             fyr_effect_descriptor *emitter, fyr_vector *pending, fyr_emitter_path *path) {
    const PropertyRowRect rect = fyr_editor::DrawGlobalAmountRow(item, editor, effect, emitter, pending, path);
    g_amount_rects[item->drawn_in_search_results ? 1 : 0] = rect;
    return rect;
}

class PropertiesWindowTest : public fyr_editor_test::RecordingTest {
protected:
    void SetUp() override {
        RecordingTest::SetUp();
        context = fyr_editor_test::CreateHeadlessToolkit();
        ImGui::GetIO().DisplaySize = ImVec2(1280, 1000);
        ASSERT_EQ(editor->InitGraphEditorRecords(&editor->graph_editor_records), 0);
        editor->BuildPropertyRegistry();
        editor->BuildPropertyReasons();
        editor->selected_item = effect;
        g_amount_rects[0] = g_amount_rects[1] = {};
    }
    void TearDown() override {
        ImGui::DestroyContext(context);
        editor->FreePropertiesWindow();
        editor->FreePropertyTables();
        RecordingTest::TearDown();
    }

    // The ids of the items the search finds for `text`.
    std::vector<std::string> Search(const char *text) {
        snprintf(editor->property_search_text, sizeof(editor->property_search_text), "%s", text);
        editor->RunPropertySearch();
        std::vector<std::string> ids;
        for (u32 i = 0; i < fyr__storage_map_size(&editor->property_search_results); ++i)
            ids.push_back(fyr__storage_map_at<PropertyItem>(&editor->property_search_results, i)->id.data);
        return ids;
    }
    std::set<i32> OwnerKinds() {
        std::set<i32> kinds;
        for (u32 i = 0; i < fyr__storage_map_size(&editor->property_search_results); ++i)
            kinds.insert(fyr__storage_map_at<PropertyItem>(&editor->property_search_results, i)->owner_kind);
        return kinds;
    }
    PropertyItem *RegistryItem(const char *id) {
        const fyr_editor::PropertyIndexEntry *entry = editor->FindPropertyEntry(id);
        if (!entry) return nullptr;
        auto *section = fyr__vector_at<fyr_editor::PropertySection>(&editor->property_sections, (u32)entry->section_index);
        auto *group = fyr__vector_at<fyr_editor::PropertyGroup>(&section->groups,
                                                                 (u32)fyr_editor::PropertyGroupOfKey(entry->group_key));
        return fyr__vector_at<PropertyItem>(&group->items, (u32)entry->item_index);
    }

    void Frame() {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(700, 1000));
        editor->DrawProperties();
        ImGui::Render();
    }
    // Opens a header or tree node of the window by its label.
    void OpenNode(const char *label) {
        ImGuiWindow *window = ImGui::FindWindowByName("Properties");
        ASSERT_NE(window, nullptr);
        window->StateStorage.SetInt(ImHashStr(label, 0, window->ID), 1);
    }
    // The window with the global multipliers open, and the search header open
    // with `search` in its box.
    void ShowGlobalMultipliers(const char *search) {
        RegistryItem("global_amount")->draw = SpyAmountRow;
        Frame();
        OpenNode("Effect Attributes Overtime");
        OpenNode("Effect Global Multipliers##treenode");
        if (search) {
            OpenNode("Search All Properties");
            snprintf(editor->property_search_text, sizeof(editor->property_search_text), "%s", search);
            editor->property_search_dirty = 1;
        }
        Frame();
        Frame();
    }
    // The middle of the value widget's frame: left of its label "Global
    // Amount" and 150 pixels wide.
    static ImVec2 ValueCentre(const PropertyRowRect &rect) {
        const f32 label = ImGui::CalcTextSize("Global Amount").x + ImGui::GetStyle().ItemInnerSpacing.x;
        return ImVec2(rect.max.x - label - 75.0f, (rect.min.y + rect.max.y) * 0.5f);
    }
    // Drags the value widget of a row rectangle over five frames by `step`
    // pixels each, then releases it.
    void DragRowValue(int which, f32 step) {
        const PropertyRowRect rect = g_amount_rects[which];
        ASSERT_GT(rect.max.x, rect.min.x) << "row " << which << " was not drawn";
        const ImVec2 start = ValueCentre(rect);
        ImGuiIO &io = ImGui::GetIO();
        io.MousePos = start;
        Frame();
        io.MouseDown[0] = true;
        Frame();
        for (int i = 1; i <= 5; ++i) {
            io.MousePos = ImVec2(start.x + step * (f32)i, start.y);
            Frame();
        }
        io.MouseDown[0] = false;
        Frame();
        io.MousePos = ImVec2(-1.0f, -1.0f);
        for (int i = 0; i < 30; ++i) Frame();  // no double click with the next press
    }
    f32 GlobalAmount() { return *fyr__get_graph_first_value_ptr(fyr_test::graph_of(effect, FYR_GRAPH_GLOBAL_AMOUNT)); }

    ImGuiContext *context = nullptr;
};

// With nothing asked for, no section opens by itself however long the
// window shows: a closed header is opened only by a request or a click.
TEST_F(PropertiesWindowTest, NoSectionOpensWithoutARequest) {
    editor->tick_timer.tick_length = 1000000.0 / 60.0;
    for (int i = 0; i < 90; ++i) Frame();  // a second and a half of ticks
    ImGuiWindow *window = ImGui::FindWindowByName("Properties");
    ASSERT_NE(window, nullptr);
    for (const char *header : {"Effect Properties", "Effect Attributes Overtime"})
        EXPECT_EQ(window->StateStorage.GetInt(ImHashStr(header, 0, window->ID), 0), 0) << header;
}

TEST_F(PropertiesWindowTest, SearchNeedsThreeCharactersAndIgnoresCase) {
    EXPECT_TRUE(Search("gl").empty());
    const std::vector<std::string> lower = Search("glo");
    EXPECT_FALSE(lower.empty());
    EXPECT_EQ(Search("GLO"), lower);
    EXPECT_EQ(Search("gLoBaL"), Search("global"));
    EXPECT_NE(std::find(lower.begin(), lower.end(), "global_amount"), lower.end());
    // Results keep registry order: global life comes before global amount.
    EXPECT_LT(std::find(lower.begin(), lower.end(), "global_life"), std::find(lower.begin(), lower.end(), "global_amount"));
    // Only keywords are searched, never ids; nothing is longer than its keywords.
    EXPECT_TRUE(Search("global_amount").empty());
    EXPECT_TRUE(Search("zzzzzzzzzzzzzzz").empty());
}

TEST_F(PropertiesWindowTest, SearchTakesOnlyTheSectionsOfTheSelection) {
    // Only the effect.
    Search("width");
    EXPECT_EQ(OwnerKinds(), std::set<i32>({fyr_editor::kPropertyOwnerEffect}));
    // A particle emitter: effect and particle emitter sections.
    editor->current_emitter = emitter;
    Search("width");
    EXPECT_TRUE(OwnerKinds().count(fyr_editor::kPropertyOwnerEmitter));
    EXPECT_FALSE(OwnerKinds().count(fyr_editor::kPropertyOwnerRibbon));
    // A ribbon: no particle emitter section takes part.
    editor->current_emitter = nullptr;
    editor->current_ribbon = ribbon;
    Search("width");
    EXPECT_TRUE(OwnerKinds().count(fyr_editor::kPropertyOwnerRibbon));
    EXPECT_FALSE(OwnerKinds().count(fyr_editor::kPropertyOwnerEmitter));
}

TEST_F(PropertiesWindowTest, DraggingGlobalAmountCommitsAndRecordsOnce) {
    ShowGlobalMultipliers(nullptr);
    const f32 before = GlobalAmount();
    library->modified = 0;
    DragRowValue(0, 10.0f);
    EXPECT_GT(GlobalAmount(), before);
    EXPECT_EQ(library->modified, 1);
    ASSERT_EQ(History()->count, 2u);
    const std::string description = Entry(1)->description.data;
    EXPECT_EQ(description.rfind("Effect 0 (effect): ", 0), 0u) << description;
    EXPECT_NE(description.find("global_amount graph node changed to 0.000000, "), std::string::npos) << description;

    // A drag that ends where it began records nothing and changes nothing.
    const f32 after = GlobalAmount();
    library->modified = 0;
    const PropertyRowRect rect = g_amount_rects[0];
    ImGuiIO &io = ImGui::GetIO();
    const ImVec2 start = ValueCentre(rect);
    io.MousePos = start;
    Frame();
    io.MouseDown[0] = true;
    Frame();
    io.MousePos = ImVec2(start.x + 30.0f, start.y);
    Frame();
    io.MousePos = start;
    Frame();
    io.MouseDown[0] = false;
    Frame();
    EXPECT_FLOAT_EQ(GlobalAmount(), after);
    EXPECT_EQ(History()->count, 2u);
    EXPECT_EQ(library->modified, 0);
}

TEST_F(PropertiesWindowTest, RowInSearchResultsAndSectionHasItsOwnWidgets) {
    ShowGlobalMultipliers("global amount");
    ASSERT_EQ(fyr__storage_map_size(&editor->property_search_results), 1u);
    ASSERT_GT(g_amount_rects[1].max.y, 0.0f);
    ASSERT_NE(g_amount_rects[0].min.y, g_amount_rects[1].min.y);

    f32 value = GlobalAmount();
    DragRowValue(1, 10.0f);
    const f32 search_change = GlobalAmount() - value;
    EXPECT_EQ(History()->count, 2u);
    value = GlobalAmount();
    DragRowValue(0, 10.0f);
    const f32 section_change = GlobalAmount() - value;
    EXPECT_EQ(History()->count, 3u);
    // Had both drawings shared one widget, the drag would have moved the value
    // twice as far.
    EXPECT_GT(search_change, 0.0f);
    EXPECT_FLOAT_EQ(search_change, section_change);
}

TEST_F(PropertiesWindowTest, GraphButtonOpensTheRowsGraph) {
    ShowGlobalMultipliers(nullptr);
    const PropertyRowRect rect = g_amount_rects[0];
    fyr_editor_test::ClickAt(ImVec2(rect.min.x + 4.0f, rect.min.y + 4.0f), [&] { Frame(); });
    ASSERT_NE(editor->current_graph_selection, nullptr);
    EXPECT_EQ(editor->current_graph_selection->graph_type, (i32)FYR_GRAPH_GLOBAL_AMOUNT);
    EXPECT_EQ(editor->current_graph_selection->item, effect);
}

TEST_F(PropertiesWindowTest, AnotherSelectionRunsTheSearchAgain) {
    Frame();
    OpenNode("Search All Properties");
    snprintf(editor->property_search_text, sizeof(editor->property_search_text), "%s", "width");
    editor->property_search_dirty = 1;
    Frame();
    EXPECT_EQ(OwnerKinds(), std::set<i32>({fyr_editor::kPropertyOwnerEffect}));
    editor->current_emitter = emitter;
    editor->selected_item = emitter;
    Frame();
    EXPECT_TRUE(OwnerKinds().count(fyr_editor::kPropertyOwnerEmitter));
    EXPECT_EQ(editor->property_search_dirty, 0);
}

TEST_F(PropertiesWindowTest, WithoutAnEffectTheWindowAsksForOne) {
    editor->current_effect = nullptr;
    Frame();
    std::string text;
    ImGuiIO &io = ImGui::GetIO();
    io.ClipboardUserData = &text;
    io.SetClipboardTextFn = [](void *user, const char *logged) { *static_cast<std::string *>(user) = logged; };
    ImGui::NewFrame();
    ImGui::LogToClipboard();
    editor->DrawProperties();
    ImGui::LogFinish();
    ImGui::Render();
    io.SetClipboardTextFn = nullptr;
    EXPECT_NE(text.find("Select an effect in the effects list"), std::string::npos) << text;
    EXPECT_NE(text.find("Select a particle or ribbon emitter"), std::string::npos) << text;
}

}  // namespace
