// The property registry's building blocks: items made from their fields,
// sections and groups registered one after another while their vectors grow,
// the layout markers drawn in a frame, and freeing every level.
#include <gtest/gtest.h>

#include <string>

#include "editor/core/icons.h"
#include "editor/properties/property_availability.h"
#include "support/headless_toolkit.h"
#include "support/editor_test.h"

namespace fyr_editor_test {
namespace {

using namespace fyr_editor;

// Fixture that starts with no sections registered, so each test registers just what it needs. The
// three accessors walk down from section to group to item by index.
class PropertyRegistryTest : public EditorTest {
protected:
    // Also runs after a test that has already freed the tables itself, so FreePropertyTables must
    // cope with an empty registry.
    void TearDown() override { editor->FreePropertyTables(); }

    // Looks the element up afresh on each call, so the tests keep no pointer across a registration
    // that could move a vector's storage.
    static const PropertySection *Section(const Editor *e, u32 s) {
        return fyr__vector_at<PropertySection>(&e->property_sections, s);
    }
    static const PropertyGroup *Group(const Editor *e, u32 s, u32 g) {
        return fyr__vector_at<PropertyGroup>(&Section(e, s)->groups, g);
    }
    static const PropertyItem *Item(const Editor *e, u32 s, u32 g, u32 i) {
        return fyr__vector_at<PropertyItem>(&Group(e, s, g)->items, i);
    }
};

PropertyRowRect Row(PropertyItem *, Editor *, fyr_effect_descriptor *, fyr_effect_descriptor *, fyr_vector *,
                    fyr_emitter_path *) {
    return PropertyRowRect{ImVec2(1, 2), ImVec2(3, 4)};
}

TEST_F(PropertyRegistryTest, MadeItemsKeepTheirFieldsWithSearchFlagsClear) {
    const PropertyItem item = MakePropertyItem("global_life", kPropertyOwnerEffect, 0, "global life", Row,
                                               IsEffectSelected, kReasonNoEffect, nullptr, true);
    EXPECT_STREQ(item.id.data, "global_life");
    // Eleven characters and the terminator.
    EXPECT_EQ(item.id.length, 12u);
    EXPECT_EQ(item.id_hash, fyr__storage_map_key("global_life"));
    EXPECT_STREQ(item.keywords.data, "global life");
    EXPECT_EQ(item.keywords.length, 12u);
    EXPECT_EQ(item.draw, Row);
    EXPECT_EQ(item.predicate, IsEffectSelected);
    EXPECT_EQ(item.reason, kReasonNoEffect);
    EXPECT_EQ(item.copy, nullptr);
    EXPECT_EQ(item.owner_kind, kPropertyOwnerEffect);
    EXPECT_EQ(item.graph_type, 0);
    EXPECT_EQ(item.indexed, 1);
    EXPECT_EQ(item.search_hit, 0);
    EXPECT_EQ(item.drawn_in_search_results, 0);
    // Empty keywords hold only the terminator; a marker is left unindexed.
    const PropertyItem marker = MakePropertyItem("open_path_graphs", kPropertyOwnerLayout, kPropertyNoGraph, "",
                                                 DrawPanelBeginMarker, AlwaysAvailable, kReasonPath, nullptr, false);
    EXPECT_EQ(marker.keywords.length, 1u);
    EXPECT_EQ(marker.indexed, 0);
    // An id past 63 characters is cut, and the hash is the stored id's.
    const std::string long_id(80, 'x');
    // Null keywords are passed here on purpose: they must be stored as empty text, with length 1,
    // just like the "" of the marker above.
    const PropertyItem cut = MakePropertyItem(long_id.c_str(), kPropertyOwnerEmitter, kPropertyNoGraph, nullptr, Row,
                                              AlwaysAvailable, kReasonNone, nullptr, true);
    // Of the 80 characters 63 are kept, and the terminator brings the length to 64. Hashing the
    // stored 63 instead of the full 80 keeps id and id_hash consistent with each other.
    EXPECT_EQ(cut.id.length, 64u);
    EXPECT_EQ(cut.id_hash, fyr__storage_map_key(std::string(63, 'x').c_str()));
    EXPECT_EQ(cut.keywords.length, 1u);
}

// Every registration writes to the section and group registered last, also
// after the vectors grew many times.
TEST_F(PropertyRegistryTest, RegistrationFillsTheLastSectionAndGroupInOrder) {
    // Makes 12 * 9 * 11 = 1188 items, enough to make the vectors at all three levels grow. The
    // three numbers differ, so a mix-up between levels shows in the counts.
    constexpr u32 kSections = 12, kGroups = 9, kItems = 11;
    for (u32 s = 0; s < kSections; ++s) {
        const std::string name = "Section " + std::to_string(s);
        AddPropertySection(editor.get(), name.c_str(), 0xF036, IsEffectSelected, kReasonNoEffect,
                           kPropertyOwnerRibbon);
        for (u32 g = 0; g < kGroups; ++g) {
            const std::string group = "Group " + std::to_string(g) + "##treenode";
            // Only the first group of each section is registered without a tree node, so both
            // values of the flag are covered.
            AddPropertyGroup(editor.get(), group.c_str(), AlwaysAvailable, kReasonNone, g != 0);
            for (u32 i = 0; i < kItems; ++i) {
                const std::string id = "item_" + std::to_string(s) + "_" + std::to_string(g) + "_" + std::to_string(i);
                AddPropertyItem(editor.get(), MakePropertyItem(id.c_str(), kPropertyOwnerRibbon, kPropertyNoGraph,
                                                               "k", Row, AlwaysAvailable, kReasonNone, nullptr, true));
            }
        }
        // The setter names no section and acts on the one registered last, so it has to follow
        // that section's registration. Calling it only for the last one lets the checks below show
        // that the earlier sections keep a null callback.
        if (s == kSections - 1) SetPropertySectionAfterDraw(editor.get(), Row);
    }
    ASSERT_EQ(editor->property_sections.count, kSections);
    for (u32 s = 0; s < kSections; ++s) {
        const PropertySection *section = Section(editor.get(), s);
        EXPECT_EQ(section->name.data, "Section " + std::to_string(s));
        EXPECT_STREQ(section->icon.data, IconText(0xF036));
        EXPECT_EQ(section->icon.length, 4u);
        EXPECT_EQ(section->predicate, IsEffectSelected);
        EXPECT_EQ(section->reason, kReasonNoEffect);
        EXPECT_EQ(section->owner_kind, kPropertyOwnerRibbon);
        EXPECT_EQ(section->collect, CollectSectionCopyItems);
        EXPECT_EQ(section->after_draw, s == kSections - 1 ? Row : nullptr);
        ASSERT_EQ(section->groups.count, kGroups);
        for (u32 g = 0; g < kGroups; ++g) {
            const PropertyGroup *group = Group(editor.get(), s, g);
            EXPECT_EQ(group->tree_node, g != 0 ? 1 : 0);
            EXPECT_EQ(group->collect, CollectGroupCopyItems);
            ASSERT_EQ(group->items.count, kItems);
            // Each id spells out its own place, such as item_3_2_10 for the last item of section
            // 3, group 2. Together with the item count, this shows that the final item landed in
            // the right group.
            EXPECT_EQ(std::string(Item(editor.get(), s, g, kItems - 1)->id.data),
                      "item_" + std::to_string(s) + "_" + std::to_string(g) + "_" + std::to_string(kItems - 1));
        }
    }
    // Freed here rather than left to TearDown, so that the emptied state can be checked: a zero
    // count and a null data pointer.
    editor->FreePropertyTables();
    EXPECT_EQ(editor->property_sections.count, 0u);
    EXPECT_EQ(editor->property_sections.data, nullptr);
}

// Markers shape the layout and give no rectangle to outline: the spacer is
// five pixels whatever the interface scale, and a panel groups the rows
// between its begin and end markers.
TEST_F(PropertyRegistryTest, LayoutMarkersShapeTheLayoutAndReturnNoRectangle) {
    ImGuiContext *toolkit = CreateHeadlessToolkit();
    // Cursor positions and widgets are only meaningful inside an open frame, so this comes before
    // the first measurement.
    BeginHostFrame();
    const f32 spacing = ImGui::GetStyle().ItemSpacing.y;
    const f32 top = ImGui::GetCursorScreenPos().y;
    const PropertyRowRect spacer = DrawSpacerMarker(nullptr, editor.get(), nullptr, nullptr, nullptr, nullptr);
    // Dear ImGui adds the vertical item spacing after each item, so the cursor moves by the
    // spacer's five pixels plus that spacing. With a spacing of 4 it would move 9.
    EXPECT_FLOAT_EQ(ImGui::GetCursorScreenPos().y, top + 5.0f + spacing);
    const PropertyRowRect begin = DrawPanelBeginMarker(nullptr, editor.get(), nullptr, nullptr, nullptr, nullptr);
    // The explicit size gives the panel contents of known height.
    ImGui::Button("inside", ImVec2(40, 20));
    const PropertyRowRect end = DrawPanelEndMarker(nullptr, editor.get(), nullptr, nullptr, nullptr, nullptr);
    // Has to be read before another item is submitted. A height equal to the button's shows that
    // the markers add no padding of their own.
    EXPECT_FLOAT_EQ(ImGui::GetItemRectSize().y, 20.0f);  // the panel is the last item
    for (const PropertyRowRect &r : {spacer, begin, end}) {
        EXPECT_EQ(r.min.x, 0.0f);
        EXPECT_EQ(r.min.y, 0.0f);
        EXPECT_EQ(r.max.x, 0.0f);
        EXPECT_EQ(r.max.y, 0.0f);
    }
    // The frame is closed before its context is destroyed.
    EndHostFrame();
    ImGui::DestroyContext(toolkit);
}

}  // namespace
}  // namespace fyr_editor_test
