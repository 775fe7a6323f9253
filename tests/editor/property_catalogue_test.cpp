// The property registry as start-up builds it, compared whole with tables
// written from the catalogue (tests/data/editor/property_registry/): every
// section, group and item in order with every field, the callbacks by name,
// and the id index.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "editor/core/icons.h"
#include "editor/properties/property_availability.h"
#include "editor/properties/property_rows.h"
#include "support/editor_test.h"

namespace {

using namespace fyr_editor;
using Row = std::vector<std::string>;

// The lines of a table file, split at commas outside double quotes; lines
// starting with '#' are comments.
std::vector<Row> ReadTable(const char *name) {
    // A file that cannot be opened makes the first getline fail, so the result is an empty list
    // rather than an error. The tests that assert a fixed row count stop there.
    std::ifstream file(std::string(FYR_TEST_DATA_DIR) + "/editor/property_registry/" + name);
    std::vector<Row> rows;
    for (std::string line; std::getline(file, line);) {
        if (line.empty() || line[0] == '#') continue;
        // The row starts with one empty cell, so row.back() is valid from the first character. A
        // line with n commas outside quotes gives n + 1 cells, empty ones included: "a,,b" becomes
        // "a", "" and "b". Callback columns rely on this, because an empty cell there stands for a
        // null callback.
        Row row(1);
        bool quoted = false;
        for (char c : line) {
            // A quote only flips the state and is not stored, so 7,"a,b",x gives the cells 7, a,b
            // and x. A doubled quote flips twice and disappears, so a cell cannot contain a quote
            // character. The state starts afresh on each line, so a quoted cell cannot run over a
            // line break.
            if (c == '"') quoted = !quoted;
            else if (c == ',' && !quoted) row.emplace_back();
            else row.back() += c;
        }
        // Rows keep the order of the file, which the group and item tests compare position by
        // position.
        rows.push_back(row);
    }
    return rows;
}

// Views the vector's storage without copying it, so the addresses of elements are those in the
// registry. The cast is unchecked: T must be the type the vector was filled with. The span is good
// only until the vector grows or is freed.
template <class T> std::span<T> Elements(const fyr_vector &vector) {
    return {static_cast<T *>(vector.data), vector.count};
}

// std::stoi throws on empty or non-numeric text, so a blank number cell ends the test instead of
// passing as 0.
i32 Number(const std::string &text) { return std::stoi(text); }

// Builds the key from the function's own identifier, so a name in these tables cannot drift from
// the pointer beside it. NAMED(IsPathEmitter) expands to {"IsPathEmitter", IsPathEmitter}. It has
// to stay defined until the last of the three tables.
#define NAMED(function) {#function, function}

// There is no entry for the empty name here, unlike in the two tables below: each section, group
// and item must name a predicate, and a blank cell fails in Named.
const std::map<std::string, PropertyPredicate> kPredicates = {
    NAMED(AlwaysAvailable), NAMED(IsEffectSelected), NAMED(IsParticleEmitterSelected),
    NAMED(IsEmitterOrRibbonSelected), NAMED(HasRibbonPredicate), NAMED(IsPathEmitter), NAMED(IsPathRibbon),
    NAMED(HasEmissionPath), NAMED(HasEmissionArea),
    NAMED(IsAreaEllipseOrCylinder), NAMED(CanSpawnOnGrid), NAMED(IsGridSpawnEnabled), NAMED(IsIcosphereEmitter),
    NAMED(IsClosedArea), NAMED(HasEmissionDirection), NAMED(IsLineOrPathEmitter), NAMED(UsesPathAsTrajectory),
    NAMED(IsNotPathTrajectory), NAMED(HasEmitterSize), NAMED(IsEllipseOrCylinder), NAMED(IsLineEmitter),
    NAMED(HasSpawnArea), NAMED(IsOtherEmitterEmission), NAMED(IsSpawnOnRibbonEmission), NAMED(IsPairedEmission),
    NAMED(IsSingleShotEmitter), NAMED(IsNotFreeAligned), NAMED(IsCameraAligned), NAMED(IsFreeOrVectorAligned),
    NAMED(UsesMotionRandomness), NAMED(UsesNoiseOffset), NAMED(IsFixedAngleRibbon), NAMED(HasArcExtrusion),
    NAMED(HasLinearExtrusion), NAMED(HasPathRotationRange), NAMED(HasPathRotationCycle),
};

// The empty name maps to null, so a blank copy cell states that the item must have no copy
// callback.
const std::map<std::string, PropertyCopyCallback> kCopies = {
    {"", nullptr}, NAMED(CopyEffectGraph), NAMED(CopyEmitterGraph), NAMED(CopyBaseSizeGraphs),
    NAMED(CopyVariationSizeGraphs), NAMED(CopyOvertimeSizeGraphs), NAMED(CopyColorOvertimeGraphs),
    NAMED(CopyRibbonColorOvertimeGraphs), NAMED(CopyEmissionType), NAMED(CopyRibbonEmissionType),
    NAMED(CopyEmitterHandle), NAMED(CopyBillboarding), NAMED(CopyEmitterLayer), NAMED(CopyDelaySpawning),
    NAMED(CopyParticleImage), NAMED(CopyNoiseAlgorithm), NAMED(CopyPathItemSettings),
};

// Every draw callback of the catalogue: the rows, the sections' after-draw
// callbacks and the layout markers.
const std::map<std::string, PropertyDrawCallback> kDraws = {
    {"", nullptr},
    NAMED(DrawEffectOffsetRow), NAMED(DrawEffectLoopLengthRow), NAMED(DrawEffectWarmupTimeRow),
    NAMED(DrawNoiseBaseOffsetRangeRow), NAMED(DrawDrawOrderRow), NAMED(DrawEffectHueRow),
    NAMED(DrawEffectTransformRollRow), NAMED(DrawEffectTransformPitchRow), NAMED(DrawEffectTransformYawRow),
    NAMED(DrawEffectTranslateXRow), NAMED(DrawEffectTranslateYRow), NAMED(DrawEffectTranslateZRow),
    NAMED(DrawGlobalLifeRow), NAMED(DrawGlobalAmountRow), NAMED(DrawGlobalVelocityRow), NAMED(DrawGlobalNoiseRow),
    NAMED(DrawGlobalParticleSizeRow), NAMED(DrawGlobalWeightRow), NAMED(DrawGlobalSpinRow),
    NAMED(DrawGlobalStretchRow), NAMED(DrawGlobalOverallScaleRow), NAMED(DrawGlobalIntensityRow),
    NAMED(DrawGlobalSplatterRow), NAMED(DrawGlobalEmitterWidthRow), NAMED(DrawGlobalEmitterHeightRow),
    NAMED(DrawGlobalEmitterDepthRow),
    NAMED(DrawEmissionTypeRow), NAMED(DrawAreaSizeRow), NAMED(DrawFillAreaRow), NAMED(DrawSpawnOnGridRow),
    NAMED(DrawGridSpawnOptionsRow), NAMED(DrawGridPointsRow), NAMED(DrawIcosphereSubDivisionsRow),
    NAMED(DrawIcosphereSpawnRandomRow), NAMED(DrawAreaOpenEndsRow), NAMED(DrawEmissionDirectionRow),
    NAMED(DrawEdgeTraversalRow), NAMED(DrawUsePathAsTrajectoryRow), NAMED(DrawEmitterOffsetRow),
    NAMED(DrawEmitterWidthRow), NAMED(DrawEmitterHeightRow), NAMED(DrawEmitterDepthRow), NAMED(DrawArcSizeRow),
    NAMED(DrawArcOffsetRow), NAMED(DrawLineLengthRow), NAMED(DrawSplatterRow), NAMED(DrawEmissionRangeRow),
    NAMED(DrawEmissionPitchRow), NAMED(DrawEmissionYawRow), NAMED(DrawEmitterTransformRollRow),
    NAMED(DrawEmitterTransformPitchRow), NAMED(DrawEmitterTransformYawRow), NAMED(DrawEmitterTranslateXRow),
    NAMED(DrawEmitterTranslateYRow), NAMED(DrawEmitterTranslateZRow), NAMED(DrawDelaySpawningRow),
    NAMED(DrawUseSpawnRatioRow), NAMED(DrawSingleRow), NAMED(DrawSpawnAmountRow), NAMED(DrawSpawnAmountVariationRow),
    NAMED(DrawSingleShotLimitRow), NAMED(DrawWrapSingleSpriteRow), NAMED(DrawBaseAmountRow),
    NAMED(DrawVariationAmountRow),
    NAMED(DrawBillboardingRow), NAMED(DrawVectorAlignmentRow), NAMED(DrawCameraAlignedAngleRow),
    NAMED(DrawFreeAlignedAngleRow), NAMED(DrawLayerRow), NAMED(DrawEmitterLoopLengthRow),
    NAMED(DrawRelativePositionRow), NAMED(DrawImageRow), NAMED(DrawImageHandleRow), NAMED(DrawAnimationOptionsRow),
    NAMED(DrawPairedEmitterRow), NAMED(DrawPairedRibbonEmitterRow), NAMED(DrawBaseLifetimeRow),
    NAMED(DrawVariationLifeRow), NAMED(DrawLifeFactorRow), NAMED(DrawBaseSizeRow), NAMED(DrawVariationSizeRow),
    NAMED(DrawOvertimeSizeRow), NAMED(DrawOvertimeStretchRow), NAMED(DrawSizeFactorRow), NAMED(DrawBaseVelocityRow),
    NAMED(DrawVariationVelocityRow), NAMED(DrawOvertimeVelocityRow), NAMED(DrawOvertimePathPositionRow),
    NAMED(DrawVelocityAdjusterRow), NAMED(DrawVelocityFactorRow), NAMED(DrawBaseWeightRow),
    NAMED(DrawVariationWeightRow), NAMED(DrawOvertimeWeightRow), NAMED(DrawBaseSpinRow), NAMED(DrawVariationSpinRow),
    NAMED(DrawOvertimeSpinRow),
    NAMED(DrawNoiseUnavailableRow), NAMED(DrawNoiseAlgorithmRow), NAMED(DrawBaseNoiseOffsetRow),
    NAMED(DrawVariationNoiseOffsetRow), NAMED(DrawNoiseResolutionRow), NAMED(DrawVelocityTurbulanceRow),
    NAMED(DrawOvertimeNoiseResolutionRow), NAMED(DrawVariationMotionRandomnessRow),
    NAMED(DrawMotionRandomnessResolutionRow), NAMED(DrawOvertimeMotionRandomnessRow), NAMED(DrawColorOvertimeRow),
    NAMED(DrawColorInterpolationRow), NAMED(DrawEmitterHueRow), NAMED(DrawRandomColorRow),
    NAMED(DrawExcludeFromGlobalHueRow), NAMED(DrawBlendFactorRow), NAMED(DrawHeatResponseRow),
    NAMED(DrawGradientMapperRow), NAMED(DrawOvertimeIntensityRow), NAMED(DrawIntensityFactorRow),
    NAMED(DrawAlphaSharpnessRow), NAMED(DrawCurvedAlphaRow),
    NAMED(DrawPathReverseDirectionRow), NAMED(DrawPathOffsetRow), NAMED(DrawPathExtrusionTypeRow),
    NAMED(DrawPathExtrusionAmountRow), NAMED(DrawPathArcSizeRow), NAMED(DrawPathArcOffsetRow),
    NAMED(DrawPathRotationRangeTypeRow), NAMED(DrawPathRotationRangeRow), NAMED(DrawPathRotationPitchYawRow),
    NAMED(DrawPathMaximumActivePathsRow), NAMED(DrawPathMaximumPathsRow), NAMED(DrawPathRotationCycleLengthRow),
    NAMED(DrawPathRotationStaggerRow), NAMED(DrawPathPositionDictatesLifeRow), NAMED(DrawPathScaleVariationRow),
    NAMED(DrawRibbonEmissionTypeRow), NAMED(DrawRibbonSegmentCountRow), NAMED(DrawRibbonComputeShaderRow),
    NAMED(DrawRibbonFixedAngleRow), NAMED(DrawRibbonFixedAngleNormalRow), NAMED(DrawRibbonRelativePositionRow),
    NAMED(DrawRibbonBaseWidthRow), NAMED(DrawRibbonWidthVariationRow), NAMED(DrawRibbonWidthOvertimeRow),
    NAMED(DrawRibbonOvertimeScaleRow), NAMED(DrawRibbonWidthOverLengthRow), NAMED(DrawRibbonUvOffsetRow),
    NAMED(DrawRibbonUvScaleRow), NAMED(DrawRibbonOverlengthIntensityRow),
    NAMED(DrawRibbonOverlengthAlphaSharpnessRow), NAMED(DrawRibbonOverlengthCurvedAlphaRow),
    NAMED(DrawRibbonOverlengthGradientMapRow), NAMED(DrawRibbonClipStartRow), NAMED(DrawRibbonClipEndRow),
    NAMED(DrawSpawnOverlengthOfRibbonRow),
    NAMED(RecordEffectPendingChanges), NAMED(RecordEmitterPendingChanges), NAMED(RecordPathPendingChanges),
    NAMED(DrawPanelBeginMarker), NAMED(DrawPanelEndMarker), NAMED(DrawSpacerMarker),
};

#undef NAMED

// Looks a name up in one of the tables above, failing the test for a name
// the table does not have.
template <class F> F Named(const std::map<std::string, F> &table, const std::string &name) {
    // Uses find because the table is const and an unknown name must not add an entry. EXPECT is
    // used instead of ASSERT because a fatal assertion needs a function that returns void. After
    // the failure the caller goes on with null.
    auto found = table.find(name);
    EXPECT_NE(found, table.end()) << "no callback named " << name;
    return found == table.end() ? nullptr : found->second;
}

// One registered item with its place.
struct PlacedItem {
    // Position in the editor's property_sections.
    i32 section;
    // Position within the section, starting again from 0 in each one; it is not a running number
    // over all groups.
    i32 group;
    // Position within the group, also from 0.
    i32 index;
    // Points into the registry's own storage, so it must not be used after FreePropertyTables.
    const PropertyItem *item;
};

// Fixture that gives each test a complete, freshly built registry and read access to it as
// sections, as a flat list of groups and as a flat list of items. The tests only read the tables,
// so the positions and addresses they collect hold for the whole test body.
class PropertyCatalogueTest : public fyr_editor_test::EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        editor->BuildPropertyRegistry();
    }
    // Runs after the test body, so pointers from Groups and Items are no longer in use when the
    // storage goes.
    void TearDown() override { editor->FreePropertyTables(); }

    std::span<PropertySection> Sections() const { return Elements<PropertySection>(editor->property_sections); }

    // Flattens the groups by section and then by place in the section, the order in which
    // groups.csv lists them. The loops bind by reference; with copies, the stored addresses would
    // dangle and the address comparison in the group test would mean nothing.
    std::vector<const PropertyGroup *> Groups() const {
        std::vector<const PropertyGroup *> groups;
        for (const PropertySection &section : Sections())
            for (const PropertyGroup &group : Elements<PropertyGroup>(section.groups)) groups.push_back(&group);
        return groups;
    }

    // Flattens the registry to items in registration order and records where each was found. The
    // third item of the second group in the first section becomes {0, 1, 2, pointer}. The item
    // test uses the order, and the index test uses the three positions.
    std::vector<PlacedItem> Items() const {
        std::vector<PlacedItem> items;
        for (i32 s = 0; s < (i32)Sections().size(); ++s) {
            std::span<PropertyGroup> groups = Elements<PropertyGroup>(Sections()[s].groups);
            for (i32 g = 0; g < (i32)groups.size(); ++g) {
                std::span<PropertyItem> group_items = Elements<PropertyItem>(groups[g].items);
                for (i32 i = 0; i < (i32)group_items.size(); ++i) items.push_back({s, g, i, &group_items[i]});
            }
        }
        return items;
    }
};

// Columns: section, name, icon, predicate, reason, owner kind, after-draw.
TEST_F(PropertyCatalogueTest, SectionsMatchTheirTable) {
    const std::vector<Row> table = ReadTable("sections.csv");
    // Fixed counts keep the test from passing on nothing: if the table could not be read and the
    // registry were empty too, comparing the two sizes alone would succeed.
    ASSERT_EQ(table.size(), 16u);
    ASSERT_EQ(Sections().size(), table.size());
    for (const Row &row : table) {
        // The row's first cell chooses the section, not the row's position in the table. Span
        // indexing is unchecked, so the cell has to lie between 0 and 15.
        const PropertySection &section = Sections()[Number(row[0])];
        SCOPED_TRACE(row[1]);
        EXPECT_STREQ(section.name.data, row[1].c_str());
        // Stored lengths include the terminating zero, hence the + 1: a four-letter name has
        // length 5.
        EXPECT_EQ(section.name.length, row[1].size() + 1);
        // Skips a two-character prefix and reads the rest as hexadecimal, so a cell such as 0xF036
        // is converted from "F036". IconText then gives the text to compare with.
        EXPECT_STREQ(section.icon.data, IconText(std::stoul(row[2].substr(2), nullptr, 16)));
        // Code points from U+0800 to U+FFFF take three bytes in UTF-8, and the terminator makes
        // four. U+F036, for example, is EF 80 B6 followed by 0.
        EXPECT_EQ(section.icon.length, 4u);
        EXPECT_EQ(section.predicate, Named(kPredicates, row[3]));
        EXPECT_EQ(section.reason, Number(row[4]));
        EXPECT_EQ(section.owner_kind, Number(row[5]));
        // A blank cell looks up the empty name and so requires a null after-draw callback.
        EXPECT_EQ(section.after_draw, Named(kDraws, row[6]));
        // This callback is the same for all sections, so the table has no column for it.
        EXPECT_EQ(section.collect, CollectSectionCopyItems);
    }
}

// Columns: section, group, name, predicate, reason, tree node.
TEST_F(PropertyCatalogueTest, GroupsMatchTheirTable) {
    const std::vector<Row> table = ReadTable("groups.csv");
    const std::vector<const PropertyGroup *> groups = Groups();
    ASSERT_EQ(table.size(), 35u);
    ASSERT_EQ(groups.size(), table.size());
    for (size_t g = 0; g < table.size(); ++g) {
        const Row &row = table[g];
        const PropertyGroup &group = *groups[g];
        SCOPED_TRACE(row[2]);
        // Compares addresses, not contents. The group at flat position g must be the very object
        // found through the row's section and group numbers, so a table row out of order fails
        // even if two groups have equal fields.
        EXPECT_EQ(&group, &Elements<PropertyGroup>(Sections()[Number(row[0])].groups)[Number(row[1])]);
        EXPECT_STREQ(group.name.data, row[2].c_str());
        EXPECT_EQ(group.name.length, row[2].size() + 1);
        // Dear ImGui does not display the text from "##" onwards but still uses it for the
        // widget's id. The name was compared with the registry just above, so checking the table's
        // text covers the registered name too.
        EXPECT_TRUE(row[2].ends_with("##treenode"));
        EXPECT_EQ(group.predicate, Named(kPredicates, row[3]));
        EXPECT_EQ(group.reason, Number(row[4]));
        EXPECT_EQ(group.tree_node, Number(row[5]));
        EXPECT_EQ(group.collect, CollectGroupCopyItems);
        // A group without items would have no row in items.csv and would otherwise go unnoticed
        // here.
        EXPECT_GT(group.items.count, 0u);
    }
}

// Columns: section, id, hash, owner kind, indexed, group, graph type,
// keywords, predicate, reason, copy, row ("own", "row of <id>" for a row
// drawn by another item's callback, or a layout marker), draw.
TEST_F(PropertyCatalogueTest, ItemsMatchTheirTable) {
    const std::vector<Row> table = ReadTable("items.csv");
    const std::vector<PlacedItem> items = Items();
    ASSERT_EQ(table.size(), 204u);
    ASSERT_EQ(items.size(), table.size());
    for (size_t i = 0; i < table.size(); ++i) {
        const Row &row = table[i];
        // Row i is matched with item i by position, so two items registered in swapped order fail
        // although both are present.
        const PropertyItem &item = *items[i].item;
        SCOPED_TRACE(row[1]);
        EXPECT_EQ(items[i].section, Number(row[0]));
        EXPECT_STREQ(item.id.data, row[1].c_str());
        EXPECT_EQ(item.id.length, row[1].size() + 1);
        // The table holds the 64-bit hash in hexadecimal. This check pins the value itself, while
        // the next one ties it to the id: a changed hash function would still pass the second but
        // fail this one.
        EXPECT_EQ(item.id_hash, std::stoull(row[2], nullptr, 16));
        EXPECT_EQ(item.id_hash, fyr__storage_map_key(row[1].c_str()));
        EXPECT_EQ(item.owner_kind, Number(row[3]));
        EXPECT_EQ(item.indexed, Number(row[4]));
        EXPECT_EQ(items[i].group, Number(row[5]));
        EXPECT_EQ(item.graph_type, Number(row[6]));
        EXPECT_STREQ(item.keywords.data, row[7].c_str());
        EXPECT_EQ(item.keywords.length, row[7].size() + 1);
        EXPECT_EQ(item.predicate, Named(kPredicates, row[8]));
        EXPECT_EQ(item.reason, Number(row[9]));
        EXPECT_EQ(item.copy, Named(kCopies, row[10]));
        // Cell 11 is passed over here. It tells whose row the item draws, and
        // SharedRowsAreTheSameCallback checks it.
        EXPECT_EQ(item.draw, Named(kDraws, row[12]));
        // Both search flags are run-time state with no column in the table, and must be clear in a
        // registry that was just built.
        EXPECT_EQ(item.search_hit, 0);
        EXPECT_EQ(item.drawn_in_search_results, 0);
    }
}

// An item whose row is "row of" another item draws with that item's
// callback; every item with a row of its own has a callback no other item
// with an own row has.
TEST_F(PropertyCatalogueTest, SharedRowsAreTheSameCallback) {
    std::map<std::string, PropertyDrawCallback> draw_of;
    // Collects the callbacks by id first, because a "row of" entry may name an item that comes
    // later in the table.
    for (const PlacedItem &placed : Items()) draw_of[placed.item->id.data] = placed.item->draw;
    // Maps each callback to the first item that claims it as its own row, so that a second claim
    // can name the earlier one.
    std::map<PropertyDrawCallback, std::string> owner_of;
    for (const Row &row : ReadTable("items.csv")) {
        SCOPED_TRACE(row[1]);
        const std::string &words = row[11];
        if (words.starts_with("row of ")) {
            // substr(7) removes "row of " and leaves the other item's id. An id that is not
            // registered yields null from operator[], which differs from the callback of an item
            // that draws something.
            EXPECT_EQ(draw_of[row[1]], draw_of[words.substr(7)]);
        } else if (words == "own") {
            // emplace leaves an existing entry alone: on a repeated callback, added is false and
            // place refers to the earlier owner, which the message prints. Layout markers match
            // neither branch, so many markers may share one callback.
            auto [place, added] = owner_of.emplace(draw_of[row[1]], row[1]);
            EXPECT_TRUE(added) << "shares its row with " << place->second;
        }
    }
}

// Checks the totals from the registry alone, without the tables, and that neither ids nor hashes
// repeat.
TEST_F(PropertyCatalogueTest, CountsAndUniqueIds) {
    std::set<std::string> ids;
    std::set<u64> hashes;
    u32 indexed = 0, markers = 0;
    for (const PlacedItem &placed : Items()) {
        const PropertyItem &item = *placed.item;
        EXPECT_TRUE(ids.insert(item.id.data).second) << item.id.data;
        // Hashes need their own check, since two different ids could still produce the same hash.
        EXPECT_TRUE(hashes.insert(item.id_hash).second) << item.id.data;
        indexed += item.indexed;
        // Spacers are left out on purpose: like ordinary rows they are expected to be indexed, and
        // only the two panel markers are not.
        const bool panel_marker = item.draw == DrawPanelBeginMarker || item.draw == DrawPanelEndMarker;
        markers += panel_marker;
        EXPECT_EQ(item.indexed, panel_marker ? 0 : 1) << item.id.data;
    }
    EXPECT_EQ(Sections().size(), 16u);
    EXPECT_EQ(Groups().size(), 35u);
    EXPECT_EQ(ids.size(), 204u);
    // 204 items less the 12 panel markers leaves 192 indexed ones.
    EXPECT_EQ(indexed, 192u);
    EXPECT_EQ(markers, 12u);
}

// Every indexed item is found by its id at its place; the panel markers are
// not found.
TEST_F(PropertyCatalogueTest, IndexHoldsEveryIndexedItemAtItsPlace) {
    for (const PlacedItem &placed : Items()) {
        // Looks up by the id text, so the entry is reached the way a caller reaches it, and its
        // stored positions are then compared with those found by walking the registry.
        const PropertyIndexEntry *entry = editor->FindPropertyEntry(placed.item->id.data);
        SCOPED_TRACE(placed.item->id.data);
        if (!placed.item->indexed) {
            EXPECT_EQ(entry, nullptr);
            continue;
        }
        // Fatal on purpose, because the lines below read through the pointer.
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->section_index, placed.section);
        // The key packs both positions into one number, with the group in the low 16 bits. Section
        // 2, group 3 gives 2 * 65536 + 3 = 131075. Keys stay distinct as long as a section has
        // fewer than 65536 groups.
        EXPECT_EQ(entry->group_key, placed.section * 65536 + placed.group);
        EXPECT_EQ(entry->item_index, placed.index);
        EXPECT_EQ(entry->id_hash, placed.item->id_hash);
    }
    // The loop proves that the expected entries exist; the count proves that there are no others.
    EXPECT_EQ(editor->property_id_index.keys.count, 192u);
}

// Every panel that a begin marker opens is closed by an end marker of the
// same group before the next one opens, so the window ends each panel in the
// frame it began it. Markers have no keywords, so search never lists them.
TEST_F(PropertyCatalogueTest, PanelMarkersPairWithinTheirGroup) {
    for (const PropertyGroup *group : Groups()) {
        SCOPED_TRACE(group->name.data);
        // Number of panels open at this point, restarted for each group so that a panel cannot be
        // closed by a marker in another one.
        i32 open = 0;
        for (const PropertyItem &item : Elements<PropertyItem>(group->items)) {
            const bool begin = item.draw == DrawPanelBeginMarker, end = item.draw == DrawPanelEndMarker;
            if (begin || end || item.draw == DrawSpacerMarker) {
                // Length 1 is the terminator alone, which means empty keywords.
                EXPECT_EQ(item.keywords.length, 1u) << item.id.data;
            }
            if (begin) {
                // The post-increment compares the count before this marker: it must be 0 and
                // becomes 1. A begin inside an open panel would see 1 and fail.
                EXPECT_EQ(open++, 0) << item.id.data;
            }
            if (end) {
                // The count before an end marker must be 1 and drops back to 0. An end with no
                // begin before it would see 0 and fail.
                EXPECT_EQ(open--, 1) << item.id.data;
            }
        }
        // Catches a panel that is still open after the group's last item, which neither check
        // inside the loop can see.
        EXPECT_EQ(open, 0);
    }
}

}  // namespace
