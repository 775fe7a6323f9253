// The hue shift of colour graphs: turning colours on the colour wheel from the
// base copies in the emitters' records, the exclusion flag, hidden emitters,
// base resets, and the history entry of an effect-wide shift.
#include <array>
#include <initializer_list>
#include <string>
#include <vector>

#include "editor/history/hue_shift.h"
#include "support/recording_fixture.h"

namespace {

using Rgb = std::array<f32, 3>;

class HueShiftTest : public fyr_editor_test::RecordingTest {
protected:
    // Gives the item's colour graphs one node per colour (frames 0, 0.1, ...)
    // and makes them its hue base.
    void SetColours(fyr_effect_descriptor *item, std::initializer_list<Rgb> colours) {
        for (u32 c = 0; c < 3; ++c) {
            fyr_graph *graph = Colour(item, c);
            fyr__clear_graph_nodes(graph);
            f32 x = 0.0f;
            for (const Rgb &colour : colours) {
                fyr__insert_graph_node(graph, x, colour[c], 0, x, colour[c], x, colour[c]);
                x += 0.1f;
            }
            fyr__reindex_graph_nodes(graph);
            // Unclamped, as colours read from older files may be.
            u32 i = 0;
            for (const Rgb &colour : colours) fyr__get_graph_node(graph, i++)->value = colour[c];
        }
        editor->ResetHueBase(item);
    }
    static Rgb ColourAt(fyr_effect_descriptor *item, u32 i) {
        Rgb out;
        for (u32 c = 0; c < 3; ++c) out[c] = fyr__get_graph_node(Colour(item, c), i)->value;
        return out;
    }
    static Rgb FromHsv(f32 h) {
        const fyr_vec3 rgb = fyr__hsv_to_rgb(h, 1.0f, 1.0f);
        return {rgb.x, rgb.y, rgb.z};
    }
    static void ExpectNear(const Rgb &a, const Rgb &b) {
        for (u32 c = 0; c < 3; ++c) EXPECT_NEAR(a[c], b[c], 1e-4f) << "channel " << c;
    }
};

TEST_F(HueShiftTest, TurnsFromTheBaseWithoutWrappingAt360) {
    // Hue 200 shifted by 200 comes round to 40; by 160 it reaches 360, the
    // red that also starts the wheel.
    SetColours(emitter, {FromHsv(200.0f)});
    editor->ApplyHueShift(effect, 200.0f, 1.0f);
    ExpectNear(ColourAt(emitter, 0), FromHsv(40.0f));
    EXPECT_EQ(Record(emitter)->hue, 200.0f);
    editor->ApplyHueShift(effect, 160.0f, 1.0f);
    ExpectNear(ColourAt(emitter, 0), Rgb{1.0f, 0.0f, 0.0f});
}

TEST_F(HueShiftTest, GreyStaysAndZeroOnlyClampsChannelsAboveOne) {
    SetColours(emitter, {{0.4f, 0.4f, 0.4f}, {1.5f, 0.25f, 0.5f}, {0.2f, 0.6f, 0.9f}});
    editor->ApplyHueShift(effect, 123.0f, 1.0f);
    EXPECT_EQ(ColourAt(emitter, 0), (Rgb{0.4f, 0.4f, 0.4f}));

    editor->ApplyHueShift(effect, 0.0f, 1.0f);
    EXPECT_EQ(ColourAt(emitter, 0), (Rgb{0.4f, 0.4f, 0.4f}));
    ExpectNear(ColourAt(emitter, 1), {1.0f, 0.25f, 0.5f});
    ExpectNear(ColourAt(emitter, 2), {0.2f, 0.6f, 0.9f});
    // The factor scales before the clamp.
    editor->ApplyHueShift(effect, 0.0f, 2.0f);
    ExpectNear(ColourAt(emitter, 2), {0.4f, 1.0f, 1.0f});
}

TEST_F(HueShiftTest, ShiftsStartFromTheBaseUntilTheBaseIsReset) {
    SetColours(emitter, {{0.9f, 0.3f, 0.1f}, {0.1f, 0.5f, 0.8f}});
    editor->ApplyHueShift(effect, 60.0f, 1.0f);
    const Rgb once[2] = {ColourAt(emitter, 0), ColourAt(emitter, 1)};
    editor->ApplyHueShift(effect, 30.0f, 1.0f);
    editor->ApplyHueShift(effect, 60.0f, 1.0f);
    EXPECT_EQ(ColourAt(emitter, 0), once[0]);
    EXPECT_EQ(ColourAt(emitter, 1), once[1]);

    // Editing the colours makes the shifted colours the base: a shift by 0
    // keeps them.
    editor->ResetHueBase(effect);
    EXPECT_EQ(Record(emitter)->hue, 0.0f);
    editor->ApplyHueShift(effect, 0.0f, 1.0f);
    ExpectNear(ColourAt(emitter, 0), once[0]);
    ExpectNear(ColourAt(emitter, 1), once[1]);
}

TEST_F(HueShiftTest, AnExcludedEmitterKeepsItsColoursButItsChildrenTurn) {
    fyr_effect_descriptor *child = fyr_test::add_particle_emitter(emitter, "Child");
    editor->SyncLibraryRecords(library);
    ASSERT_NE(Record(child), nullptr);
    SetColours(emitter, {{0.9f, 0.3f, 0.1f}});
    SetColours(child, {{0.9f, 0.3f, 0.1f}});
    emitter->option_flags |= FYR_OPTION_EXCLUDE_FROM_GLOBAL_HUE;

    editor->ApplyHueShift(effect, 120.0f, 1.0f);
    EXPECT_EQ(ColourAt(emitter, 0), (Rgb{0.9f, 0.3f, 0.1f}));
    EXPECT_EQ(Record(emitter)->hue, 0.0f);
    EXPECT_EQ(Record(child)->hue, 120.0f);
    const fyr_vec3 hsv = fyr__rgb_to_hsv(ColourAt(child, 0)[0], ColourAt(child, 0)[1], ColourAt(child, 0)[2]);
    EXPECT_NEAR(hsv.x, 15.0f + 120.0f, 0.01f);
}

// A deleted (hidden) emitter is left out with everything below it: undo
// can only show it again by going back before the shift.
TEST_F(HueShiftTest, AHiddenEmitterAndItsChildrenKeepTheirColours) {
    fyr_effect_descriptor *child = fyr_test::add_particle_emitter(emitter, "Child");
    editor->SyncLibraryRecords(library);
    SetColours(emitter, {{0.9f, 0.3f, 0.1f}});
    SetColours(child, {{0.9f, 0.3f, 0.1f}});
    fyr__hide_descriptor(emitter);

    editor->ApplyHueShift(effect, 120.0f, 1.0f);
    EXPECT_EQ(ColourAt(emitter, 0), (Rgb{0.9f, 0.3f, 0.1f}));
    EXPECT_EQ(ColourAt(child, 0), (Rgb{0.9f, 0.3f, 0.1f}));
    EXPECT_EQ(Record(emitter)->hue, 0.0f);
    EXPECT_EQ(Record(child)->hue, 0.0f);
}

TEST_F(HueShiftTest, MismatchedNodeCountsShiftOnlyTheCommonNodes) {
    SetColours(emitter, {{0.9f, 0.3f, 0.1f}, {0.9f, 0.3f, 0.1f}, {0.9f, 0.3f, 0.1f}});
    // A node deleted from the green graph only, and one added to the red
    // graph, since the base was taken.
    fyr_graph *green = Colour(emitter, 1);
    fyr__delete_graph_node(green, fyr__get_graph_node(green, 2));
    fyr__add_graph_node_at(Colour(emitter, 0), 0.9f, 0.5f, 0, 0.9f, 0.5f, 0.9f, 0.5f);

    editor->ApplyHueShift(effect, 120.0f, 1.0f);
    ExpectNear(ColourAt(emitter, 0), {0.1f, 0.9f, 0.3f});
    ExpectNear(ColourAt(emitter, 1), {0.1f, 0.9f, 0.3f});
    EXPECT_EQ(fyr__get_graph_node(Colour(emitter, 0), 2)->value, 0.9f);
    EXPECT_EQ(fyr__get_graph_node(Colour(emitter, 0), 3)->value, 0.5f);
    EXPECT_EQ(fyr__get_graph_node(Colour(emitter, 2), 2)->value, 0.1f);
}

// After a shift the colour graphs are what a load of the saved text gives:
// their automatic handles follow the shifted values, so save, open and save
// again writes the same bytes.
TEST_F(HueShiftTest, ASavedShiftLoadsBackToTheSameText) {
    SetColours(emitter, {{0.9f, 0.3f, 0.1f}, {0.2f, 0.8f, 0.4f}, {0.1f, 0.2f, 0.9f}, {0.6f, 0.6f, 0.2f}});
    SetColours(ribbon, {{1.0f, 0.5f, 0.0f}, {0.0f, 0.4f, 1.0f}, {0.7f, 0.1f, 0.5f}});
    for (f32 hue : {120.0f, 250.0f}) {
        SCOPED_TRACE(hue);
        editor->ApplyHueShift(effect, hue, 1.0f);
        const std::string saved = fyr_test::library_text(library);
        const std::string bytes = fyr_test::package_bytes(saved);
        fyr_effect_library *opened =
            fyr_LoadEffectLibraryFromMemory(bytes.data(), (u32)bytes.size(), nullptr, nullptr, nullptr);
        ASSERT_NE(opened, nullptr);
        EXPECT_EQ(fyr_test::library_text(opened), saved);
        fyr_FreeLibrary(opened);
    }
}

TEST_F(HueShiftTest, RecordingTheShiftAppendsAHueEntry) {
    SetColours(emitter, {{0.9f, 0.3f, 0.1f}});
    Record(effect)->insights_stale = 0;
    editor->ApplyHueShift(effect, 45.0f, 0.5f);
    const fyr_editor::HistoryEntry *entry = editor->RecordHueChange(effect, 45.0f, 0.5f);
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(History()->count, 2u);
    EXPECT_EQ(entry, Entry(1));
    EXPECT_EQ(entry->kind, fyr_editor::kHistoryHue);
    EXPECT_EQ(entry->item, effect);
    EXPECT_EQ(entry->graph_index, -1);
    EXPECT_EQ(entry->graph_type, fyr_editor::kHistoryNoGraphType);
    EXPECT_EQ(entry->hue, 45.0f);
    EXPECT_EQ(entry->hue_factor, 0.5f);
    EXPECT_TRUE(Record(effect)->insights_stale);
}

}  // namespace
