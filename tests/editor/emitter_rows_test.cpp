// The emitter, path and ribbon rows and the copying of properties, without a
// window: the segment-count rule, the unit normal that keeps the edited
// component, the source chooser's candidates, the centring of a path, the
// noise combo switching the noise rows, the size toggle, and header payloads
// dropped on effects and emitters.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "editor/graph/graph_selection.h"
#include "editor/history/history.h"
#include "editor/properties/emitter_rows.h"
#include "editor/properties/properties_window_state.h"
#include "editor/properties/property_availability.h"
#include "editor/properties/property_row_common.h"
#include "editor/properties/property_rows.h"
#include "support/headless_toolkit.h"
#include "support/recording_fixture.h"

namespace {

using fyr_editor::PropertyGroup;
using fyr_editor::PropertyItem;
using fyr_editor::PropertyRowRect;
using fyr_editor::PropertySection;

// Two rules are fixed here: a typed number is rounded down to a multiple of 32, and the result
// stays within 32 to 1024. So 100 becomes 3 * 32 = 96 and 1023 becomes 31 * 32 = 992, not the
// nearer 1024, while 0, 10 and 31 are lifted to 32.
TEST(RibbonSegmentCount, IsAMultipleOf32Within32To1024) {
    struct Case {
        // Wider than the stored u32, so that ~0ull fits in the table: the largest possible input
        // must end at 1024 and not wrap round to something small.
        u64 typed;
        u32 stored;
    };
    const Case cases[] = {{100, 96}, {10, 32},    {5000, 1024}, {128, 128}, {160, 160},
                          {0, 32},   {1023, 992}, {1024, 1024}, {31, 32},   {~0ull, 1024}};
    for (const Case &c : cases) EXPECT_EQ(fyr_editor::SnapRibbonSegmentCount(c.typed), c.stored) << c.typed;
}

// The component at index `keep` is held within -1 to 1, and the other two are scaled to fill what
// is left of the unit length. With 0.6 kept, 1 - 0.36 = 0.64 is left, so a lone y of 1.0 becomes
// sqrt(0.64) = 0.8.
TEST(NormalizeKeepComponent, KeepsTheEditedComponentAndUnitLength) {
    struct Case {
        f32 in[3];
        u32 keep;
        f32 out[3];
    };
    // With 0.6 kept and both others zero there is no direction to scale, so the remaining 0.64 is
    // split into two squares of 0.32 each.
    const f32 half = std::sqrt(0.32f);
    const Case cases[] = {
        {{0.0f, 0.0f, 2.0f}, 2, {0.0f, 0.0f, 1.0f}},     // typed above 1: held at 1
        {{0.6f, 1.0f, 0.0f}, 0, {0.6f, 0.8f, 0.0f}},     // x dragged from (0, 1, 0)
        {{0.6f, 0.0f, 0.0f}, 0, {0.6f, half, half}},     // nothing left to rescale: shared evenly
        {{-1.5f, 0.3f, 0.4f}, 0, {-1.0f, 0.0f, 0.0f}},   // typed below -1: held at -1
        {{0.0f, 3.0f, 4.0f}, 1, {0.0f, 1.0f, 0.0f}},
        {{0.0f, 0.5f, 0.5f}, 2, {0.0f, std::sqrt(0.75f), 0.5f}},
    };
    for (const Case &c : cases) {
        // The function works in place, so each case goes through a copy; the failure text below
        // still needs the input.
        f32 v[3] = {c.in[0], c.in[1], c.in[2]};
        fyr_editor::NormalizeKeepComponent(v, c.keep);
        for (u32 i = 0; i < 3; ++i) {
            // Scaling two zero components by their own length would divide by zero, which would
            // show up here as NaN.
            EXPECT_FALSE(std::isnan(v[i]));
            EXPECT_NEAR(v[i], c.out[i], 1e-5f) << "case (" << c.in[0] << ", " << c.in[1] << ", " << c.in[2]
                                               << ") component " << i;
        }
        EXPECT_NEAR(v[0] * v[0] + v[1] * v[1] + v[2] * v[2], 1.0f, 1e-5f);
    }
    // For a NaN in the kept component only the absence of NaN is required afterwards; which vector
    // comes out is left open.
    f32 nan_kept[3] = {NAN, 0.0f, 1.0f};
    fyr_editor::NormalizeKeepComponent(nan_kept, 0);
    for (f32 component : nan_kept) EXPECT_FALSE(std::isnan(component));
}

// Fixture for the rows and the drops. A row test draws its row in a headless ImGui frame, clicks
// where it was drawn, and then reads the emitter, the pending changes or the history. A drop test
// skips the mouse and calls the collect and copy functions through DropGroup.
class EmitterRowsTest : public fyr_editor_test::RecordingTest {
protected:
    // Effect 1 and a child 1 of the effect under test must exist in this library, since SetUp
    // fetches both by index.
    fyr_effect_library *MakeLibrary() override {
        const std::string bytes = fyr_test::package_bytes(fyr_test::generated_library_text(2, 2, false));
        return fyr_LoadEffectLibraryFromMemory(bytes.data(), (u32)bytes.size(), nullptr, nullptr, nullptr);
    }
    // The base class goes first, because the library, effect and editor used by the following
    // lines come from it.
    void SetUp() override {
        RecordingTest::SetUp();
        other_effect = fyr_GetLibraryEffect(library, 1);
        sibling = Child(effect, 1);
        editor->AddInitialRevision(other_effect);
        // A fatal check: GoogleTest skips the test body when SetUp fails fatally, so no test runs
        // on half-built tables.
        ASSERT_EQ(editor->InitGraphEditorRecords(&editor->graph_editor_records), 0);
        editor->InitNameTables();
        editor->InitGraphFlagTable();
        editor->BuildPropertyRegistry();
        // GetIO works on the current context, so the context is made before the display size is
        // set. Popups are fitted into that size, which matters for the list that must show without
        // scrolling.
        context = fyr_editor_test::CreateHeadlessToolkit();
        ImGui::GetIO().DisplaySize = ImVec2(800, 600);
    }
    // The toolkit goes first, then the editor's lists and tables, and the base class last, because
    // the frees in between still go through `editor`.
    void TearDown() override {
        ImGui::DestroyContext(context);
        fyr__vector_free(&editor->property_group_payload.items);
        fyr__vector_free(&editor->property_pending_changes);
        editor->FreePropertyTables();
        RecordingTest::TearDown();
    }

    // The group of that name in the first section of that owner kind.
    PropertyGroup *Group(const char *name, fyr_editor::PropertyOwnerKind owner) {
        for (u32 s = 0; s < editor->property_sections.count; ++s) {
            auto *section = fyr__vector_at<PropertySection>(&editor->property_sections, s);
            // The owner is checked as well as the name, so a group of the same name under another
            // owner kind is passed over.
            if (section->owner_kind != owner) continue;
            for (u32 g = 0; g < section->groups.count; ++g) {
                auto *group = fyr__vector_at<PropertyGroup>(&section->groups, g);
                // The whole stored name is compared, including the "##treenode" tail that ImGui
                // uses for the id but does not display. Callers have to pass that tail too.
                if (std::string(group->name.data) == name) return group;
            }
        }
        return nullptr;
    }
    // Drags the group's header (its payload as the window fills it) and
    // drops it on `target`; the copied lines.
    std::vector<std::string> DropGroup(const char *name, fyr_editor::PropertyOwnerKind owner, u32 source_kind,
                                       fyr_effect_descriptor *target) {
        PropertyGroup *group = Group(name, owner);
        // ASSERT_NE cannot be used in a function that returns a value, so the failure is noted
        // here and the next line leaves by hand before the null group is used.
        EXPECT_NE(group, nullptr) << name;
        if (!group) return {};
        fyr_editor::PropertyGroupPayload *payload = &editor->property_group_payload;
        // The payload belongs to the editor and outlives one drop. A test that drops twice would
        // otherwise start the second drop with the first one's items.
        payload->items.count = 0;
        payload->source_kind = source_kind;
        // Kind 0 has no source item, since the effect itself is passed beside it. Kind 1 takes the
        // editor's current emitter and other kinds its current ribbon, so a test must set that
        // before it drops.
        fyr_effect_descriptor *source = source_kind == 0 ? nullptr : source_kind == 1 ? editor->current_emitter
                                                                                      : editor->current_ribbon;
        fyr_editor::CollectGroupCopyItems(group, editor.get(), effect, source);
        fyr_stream text = fyr_editor::CopyPropertyPayload(editor.get(), payload, target);
        std::vector<std::string> lines;
        // The string stream holds its own copy of the text, and each line is copied again into the
        // vector, so the result stays valid after the stream is freed below.
        std::istringstream in(Text(text));
        // A final newline adds no empty line, and an empty text gives an empty vector, which is
        // how a refused drop without any message is recognised.
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        fyr__stream_free(&text);
        return lines;
    }
    static f32 First(fyr_effect_descriptor *item, u32 type) {
        return *fyr__get_graph_first_value_ptr(fyr_test::graph_of(item, type));
    }
    // Writes the first value of the graph only; First reads the same place back, so the two
    // together show whether a graph was copied.
    static void SetFirst(fyr_effect_descriptor *item, u32 type, f32 value) {
        *fyr__get_graph_first_value_ptr(fyr_test::graph_of(item, type)) = value;
    }
    static u32 EmissionType(fyr_effect_descriptor *item) { return fyr__get_emitter_properties(item)->emission_type; }

    // One frame with `draw` inside the host window.
    void Frame(const std::function<void()> &draw) {
        fyr_editor_test::BeginHostFrame();
        draw();
        fyr_editor_test::EndHostFrame();
    }
    // `draw` is submitted again in each frame of the click and after it, because an ImGui widget
    // or popup exists only while it is drawn. A popup opened by the click is therefore still open,
    // and laid out, when this returns.
    void Click(ImVec2 point, const std::function<void()> &draw) {
        fyr_editor_test::ClickAt(point, [&] { Frame(draw); });
        // Moves the pointer off the window, so that nothing stays hovered during the idle frames.
        ImGui::GetIO().MousePos = ImVec2(-1.0f, -1.0f);
        for (int i = 0; i < 20; ++i) Frame(draw);  // no double click with a later press
    }
    static ImVec2 Centre(const ImVec2 &min, const ImVec2 &max) {
        return ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f);
    }
    // The middle of entry `index` of the one open popup (a combo or a menu).
    static ImVec2 PopupEntry(u32 index) {
        // The position is worked out from the popup's last layout, so a frame must have drawn it
        // already; the idle frames in Click see to that.
        ImGuiContext &g = *ImGui::GetCurrentContext();
        EXPECT_EQ(g.OpenPopupStack.Size, 1);
        ImGuiWindow *popup = g.OpenPopupStack.Size ? g.OpenPopupStack[0].Window : nullptr;
        // A point outside the window lets the following click hit nothing, and the test fails on
        // its own checks instead of on a null window.
        if (!popup) return ImVec2(-1.0f, -1.0f);
        const f32 line = ImGui::GetTextLineHeightWithSpacing();
        // Entries are taken to be one text line high with spacing. At 17 pixels a line, entry 1 is
        // aimed at 17 * 1.5 = 25.5 pixels below the top of the content, the middle of the second
        // row.
        return ImVec2(popup->ContentRegionRect.Min.x + 20.0f, popup->ContentRegionRect.Min.y + line * (index + 0.5f));
    }

    // The library's second effect, target of the multiplier copy; its history is counted apart
    // from that of `effect`.
    fyr_effect_descriptor *other_effect = nullptr;
    // Child 1 of `effect`, a second particle emitter, used as paired source and as drop target.
    fyr_effect_descriptor *sibling = nullptr;
    ImGuiContext *context = nullptr;
};

// The last argument selects the kind of source wanted: a ribbon is refused for particle sources
// and offered for ribbon sources, and a particle emitter the other way round. The remaining
// refusals hold even where the kind fits.
TEST_F(EmitterRowsTest, SourceChooserOffersNeitherItselfNorChainsNorHiddenItems) {
    fyr_effect_descriptor *third = fyr_test::add_particle_emitter(effect, "Emitter 2");
    struct Case {
        fyr_effect_descriptor *child;
        bool ribbon;
        bool offered;
        const char *what;
    };
    const Case cases[] = {{emitter, false, false, "itself"},
                          {sibling, false, true, "a plain sibling"},
                          {ribbon, false, false, "a ribbon, for particle sources"},
                          {ribbon, true, true, "a ribbon, for ribbon sources"},
                          {sibling, true, false, "a particle emitter, for ribbon sources"},
                          {third, false, false, "a sibling that spawns on another emitter"}};
    // Makes `third` depend on another emitter, so that choosing it would form a chain. The table
    // holds pointers, so a change made after it was filled still counts in the loop.
    fyr__get_emitter_properties(third)->emission_type = EmissionType_OtherEmitter;
    for (const Case &c : cases) EXPECT_EQ(fyr_editor::IsPairingCandidate(emitter, c.child, c.ribbon), c.offered) << c.what;
    // The same sibling was offered in the table above, so the hidden flag alone makes the
    // difference here.
    sibling->option_flags |= FYR_OPTION_HIDDEN;
    EXPECT_FALSE(fyr_editor::IsPairingCandidate(emitter, sibling, false)) << "a hidden (deleted) sibling";
    sibling->option_flags &= ~FYR_OPTION_HIDDEN;
}

// The offset is the handle minus the middle of the built points. In y the handle 0.5 and the node
// 1.0 put the points at 1.5, which gives 0.5 - 1.5 = -1.0. Applied, the points lie at 0 and the
// result is -1.0 - 0 = -1.0 again, so centring twice moves nothing.
TEST_F(EmitterRowsTest, CentringAPathIsIdempotent) {
    fyr_emitter_path *path = fyr__get_emitter_path(emitter);
    ASSERT_NE(path, nullptr);
    fyr__vector_clear(&path->nodes);
    for (f32 x : {2.0f, 3.0f, 5.0f, 6.0f, 4.0f}) fyr__vector_push_back<fyr_path_node>(&path->nodes, {x, 1.0f, -3.0f});
    path->path_handle_x = 0.0f;
    // The one handle that does not start at zero: it shows that the present handle is taken into
    // account and not only the nodes.
    path->path_handle_y = 0.5f;
    path->path_handle_z = 0.0f;
    fyr__rebuild_path_nodes(path);
    f32 offset[3];
    fyr_editor::CenteredPathOffset(path, offset);
    EXPECT_FLOAT_EQ(offset[0], -4.0f);  // x spans 2 to 6
    EXPECT_FLOAT_EQ(offset[1], -1.0f);  // all points at 1.5
    EXPECT_FLOAT_EQ(offset[2], 3.0f);
    path->path_handle_x = offset[0];
    path->path_handle_y = offset[1];
    path->path_handle_z = offset[2];
    // The points must be built again with the new handles; otherwise the second call would combine
    // new handles with points still at the old place.
    fyr__rebuild_path_nodes(path);
    f32 again[3];
    fyr_editor::CenteredPathOffset(path, again);
    for (u32 i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(again[i], offset[i]);
}

// The two visibility checks read the emitter's stored algorithm, so they must swap answers as soon
// as the combo has written its choice.
TEST_F(EmitterRowsTest, NoiseComboSwitchesTheNoiseRowsAndRecordsTheName) {
    editor->current_emitter = emitter;
    fyr__get_emitter_settings(emitter)->noise_algorithm = FYR_NOISE_SIMPLEX;
    PropertyItem item = {};
    PropertyRowRect rect = {};
    // `rect` is captured by reference and holds the place of the row in the latest frame. No
    // pending list is passed, and the history entry is expected from the click itself.
    auto draw = [&] { rect = fyr_editor::DrawNoiseAlgorithmRow(&item, editor.get(), effect, emitter, nullptr, nullptr); };
    Frame(draw);
    EXPECT_TRUE(fyr_editor::UsesNoiseOffset(editor.get(), effect, emitter, nullptr));
    EXPECT_FALSE(fyr_editor::UsesMotionRandomness(editor.get(), effect, emitter, nullptr));
    const u32 entries = History()->count;

    // Open the combo, then pick its second entry, "White Noise".
    Click(Centre(rect.min, rect.max), draw);
    Click(PopupEntry(1), draw);

    EXPECT_EQ(fyr__get_emitter_settings(emitter)->noise_algorithm, FYR_NOISE_WHITE);
    EXPECT_TRUE(fyr_editor::UsesMotionRandomness(editor.get(), effect, emitter, nullptr));
    EXPECT_FALSE(fyr_editor::UsesNoiseOffset(editor.get(), effect, emitter, nullptr));
    // Exactly one more entry, although the row was drawn for many frames after the choice.
    ASSERT_EQ(History()->count, entries + 1);
    const std::string description = CurrentEntry()->description.data;
    EXPECT_NE(description.find("noise algorithm changed to White Noise."), std::string::npos) << description;
}

// All nine emission types show in the open list, the ninth without
// scrolling.
TEST_F(EmitterRowsTest, EmissionTypeListShowsItsNineEntriesWithoutScrolling) {
    editor->current_emitter = emitter;
    PropertyItem item = {};
    PropertyRowRect rect = {};
    auto draw = [&] { rect = fyr_editor::DrawEmissionTypeRow(&item, editor.get(), effect, emitter, nullptr, nullptr); };
    Frame(draw);
    Click(Centre(rect.min, rect.max), draw);
    ImGuiContext &g = *ImGui::GetCurrentContext();
    ASSERT_EQ(g.OpenPopupStack.Size, 1);
    const ImGuiWindow *list = g.OpenPopupStack[0].Window;
    ASSERT_NE(list, nullptr);
    // An ordinary ImGui combo is limited to about eight rows, so a ninth would need scrolling.
    // Zero scroll range together with a height of nine lines shows that all of them fit.
    EXPECT_EQ(list->ScrollMax.y, 0.0f);
    EXPECT_GE(list->Size.y, 9.0f * ImGui::GetTextLineHeightWithSpacing());
}

// Unlike the noise combo, this row puts its change into the pending list, and the history grows
// only when RecordEmitterPendingChanges is called.
TEST_F(EmitterRowsTest, SizeToggleSplitsTheRowAndQueuesOneUniformChange) {
    editor->current_emitter = emitter;
    emitter->property_flags |= FYR_PROPERTY_BASE_UNIFORM_SIZE;
    PropertyItem item = {};
    ImVec2 toggle[2] = {};
    auto draw = [&] {
        fyr_editor::DrawBaseSizeRow(&item, editor.get(), effect, emitter, &editor->property_pending_changes, nullptr);
        // GetItemRectMin and GetItemRectMax describe the last item submitted, here the toggle, so
        // they must be read directly after the row and before anything else is drawn.
        toggle[0] = ImGui::GetItemRectMin();
        toggle[1] = ImGui::GetItemRectMax();
    };
    Frame(draw);
    Click(Centre(toggle[0], toggle[1]), draw);
    EXPECT_EQ(emitter->property_flags & FYR_PROPERTY_BASE_UNIFORM_SIZE, 0u);
    ASSERT_EQ(editor->property_pending_changes.count, 1u);
    const auto *change = fyr__vector_at<fyr_editor::PendingChange>(&editor->property_pending_changes, 0);
    EXPECT_EQ(change->change_code, fyr_editor::kUniformSizeToggled);
    // One change, filed under the width graph, stands for the whole toggle; no second one is
    // queued for the height.
    EXPECT_EQ(change->graph_type, (i32)FYR_GRAPH_BASE_WIDTH);
    const u32 entries = History()->count;
    fyr_editor::RecordEmitterPendingChanges(nullptr, editor.get(), effect, emitter, &editor->property_pending_changes,
                                            nullptr);
    ASSERT_EQ(History()->count, entries + 1);
    const std::string description = CurrentEntry()->description.data;
    EXPECT_NE(description.find("uniform size"), std::string::npos) << description;
}

// Graph n of the source starts at 2 + n, so graph 3 must arrive as 5.0, and a value that lands in
// the wrong graph is noticed.
TEST_F(EmitterRowsTest, GlobalMultipliersCopyOntoAnotherEffect) {
    // Distinct values in every global graph of the source.
    for (u32 type = 0; type <= FYR_GRAPH_GLOBAL_EMITTER_DEPTH; ++type) SetFirst(effect, type, 2.0f + (f32)type);
    const u32 entries = EntryCount(other_effect);
    const std::vector<std::string> lines =
        DropGroup("Effect Global Multipliers##treenode", fyr_editor::kPropertyOwnerEffect, 0, other_effect);
    // The 14 items' graphs, and with the size and spin rows the height and the
    // pitch and yaw spins they show beside them.
    const u32 copied[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // An exact count, so that a graph copied twice or one too many fails even when the expected
    // titles are all present.
    ASSERT_EQ(lines.size(), std::size(copied));
    for (u32 i = 0; i < std::size(copied); ++i) {
        EXPECT_FLOAT_EQ(First(other_effect, copied[i]), 2.0f + (f32)copied[i]) << "graph " << copied[i];
        const fyr_editor::GraphEditorSelection *record = fyr_editor::GraphSelectionRecord(editor.get(), (i32)copied[i]);
        EXPECT_NE(std::find(lines.begin(), lines.end(), std::string(record->title)), lines.end()) << record->title;
    }
    // All 17 graphs share one entry in the target's history. Entries count from zero, so the old
    // count is the index of the new entry.
    ASSERT_EQ(EntryCount(other_effect), entries + 1);
    const std::string description = Entry(other_effect, entries)->description.data;
    EXPECT_NE(description.find("properties copied from Effect 0"), std::string::npos) << description;
    // Never onto the effect it came from.
    EXPECT_TRUE(DropGroup("Effect Global Multipliers##treenode", fyr_editor::kPropertyOwnerEffect, 0, effect).empty());
}

// The drop has to create a path, fill it and change the emission type. The three belong to one
// history entry, so they are undone together.
TEST_F(EmitterRowsTest, PathGroupGivesAPathlessEmitterThePath) {
    editor->current_emitter = emitter;
    fyr__get_emitter_properties(emitter)->emission_type = EmissionType_Path;
    fyr_emitter_path *source_path = fyr__get_emitter_path(emitter);
    source_path->path_rotation_range = 0.5f;
    sibling->emitter_path_index = FYR_INVALID_INDEX;
    // Without this precondition the later check on the emission type would prove nothing.
    ASSERT_NE(EmissionType(sibling), (u32)EmissionType_Path);
    const u32 entries = History()->count;
    const std::vector<std::string> lines =
        DropGroup("Path Settings##treenode", fyr_editor::kPropertyOwnerEmitter, 1, sibling);
    fyr_emitter_path *copied = fyr__get_emitter_path(sibling);
    ASSERT_NE(copied, nullptr);
    // The sibling must get a path of its own; with a shared one, editing either emitter would move
    // both.
    EXPECT_NE(copied, source_path);
    EXPECT_EQ(copied->nodes.count, source_path->nodes.count);
    EXPECT_FLOAT_EQ(copied->path_rotation_range, 0.5f);
    EXPECT_EQ(EmissionType(sibling), (u32)EmissionType_Path);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Emission type was also changed to path"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "All path settings copied to Emitter 1 and path built."),
              lines.end());
    EXPECT_EQ(History()->count, entries + 1);
}

TEST_F(EmitterRowsTest, NoiseGroupOntoARibbonOnlyExplains) {
    editor->current_emitter = emitter;
    const u32 entries = History()->count;
    const std::vector<std::string> lines =
        DropGroup("Particle Noise##treenode", fyr_editor::kPropertyOwnerEmitter, 1, ribbon);
    // The whole list is compared, so a line that reports a copied setting beside the explanation
    // would fail too.
    EXPECT_EQ(lines, std::vector<std::string>({"The noise algorithm can only be copied to other particle emitters."}));
    EXPECT_EQ(History()->count, entries);  // nothing recorded
}

// With uniform size on, the width stands for both sides and the source's height of 9 is left
// behind. The sibling's height is set to 1 beforehand to tell an untouched value from a copied
// one.
TEST_F(EmitterRowsTest, UniformBaseSizeCopiesOnlyTheWidth) {
    editor->current_emitter = emitter;
    emitter->property_flags |= FYR_PROPERTY_BASE_UNIFORM_SIZE;
    SetFirst(emitter, FYR_GRAPH_BASE_WIDTH, 7.0f);
    SetFirst(emitter, FYR_GRAPH_BASE_HEIGHT, 9.0f);
    SetFirst(sibling, FYR_GRAPH_BASE_HEIGHT, 1.0f);
    const std::vector<std::string> lines =
        DropGroup("Particle Size##treenode", fyr_editor::kPropertyOwnerEmitter, 1, sibling);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Base Size Graph"), lines.end());
    EXPECT_FLOAT_EQ(First(sibling, FYR_GRAPH_BASE_WIDTH), 7.0f);
    EXPECT_FLOAT_EQ(First(sibling, FYR_GRAPH_BASE_HEIGHT), 1.0f);
}

}  // namespace

namespace {

// Round 0 sets the pairing and adds one entry. Round 1 picks the same source again, so the count
// must stay at entries + 1 and the sibling must keep its source flag.
TEST_F(EmitterRowsTest, ChoosingTheStoredSourceAgainRecordsNothing) {
    editor->current_emitter = emitter;
    fyr__get_emitter_properties(emitter)->emission_type = EmissionType_OtherEmitter;
    PropertyItem item = {};
    PropertyRowRect rect = {};
    ImVec2 button[2] = {};
    auto draw = [&] {
        rect = fyr_editor::DrawPairedEmitterRow(&item, editor.get(), effect, emitter, nullptr, nullptr);
        button[0] = rect.min;
        // Only the first 20 pixels from the left of the row are aimed at, so the click lands on
        // the button and not in the middle of the whole row.
        button[1] = ImVec2(rect.min.x + 20.0f, rect.max.y);
    };
    Frame(draw);
    const u32 entries = History()->count;
    for (int round = 0; round < 2; ++round) {
        Click(Centre(button[0], button[1]), draw);
        Click(PopupEntry(0), draw);  // "Emitter 1": the emitter itself and the ribbon are not offered
        EXPECT_EQ(fyr__get_emitter_properties(emitter)->paired_emitter_hash, sibling->path_hash);
        EXPECT_NE(sibling->option_flags & FYR_OPTION_SPAWN_LOCATION_SOURCE, 0u);
        EXPECT_EQ(History()->count, entries + 1) << "round " << round;
    }
}

// The ribbon starts as a point without a path, so choosing the first entry has to create one, make
// it linear and select it in the editor.
TEST_F(EmitterRowsTest, ChoosingPathGivesARibbonWithoutOneItsPath) {
    editor->current_ribbon = ribbon;
    fyr__get_emitter_properties(ribbon)->emission_type = EmissionType_Point;
    ribbon->emitter_path_index = FYR_INVALID_INDEX;
    PropertyItem item = {};
    PropertyRowRect rect = {};
    auto draw = [&] { rect = fyr_editor::DrawRibbonEmissionTypeRow(&item, editor.get(), effect, ribbon, nullptr, nullptr); };
    Frame(draw);
    Click(Centre(rect.min, rect.max), draw);
    Click(PopupEntry(0), draw);
    EXPECT_EQ(EmissionType(ribbon), (u32)EmissionType_Path);
    fyr_emitter_path *path = fyr__get_emitter_path(ribbon);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->path_extrusion_type, FYR_PATH_EXTRUSION_LINEAR);
    EXPECT_EQ(editor->path_index, (i32)ribbon->emitter_path_index);
    // Nodes alone are not enough: the new path must be built at once, without a further edit.
    EXPECT_GT(path->points.count, 0u);
}

}  // namespace
