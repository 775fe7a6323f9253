// Graph lookup table and colour ramp atlas.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "effect_tree_fixture.h"

using namespace fyr_test;

namespace {

// Every test starts from a library of one effect, "Fx".
class LookupTest : public OwnLibraryTest {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OwnLibraryTest::SetUp());
        effect = fyr__add_effect(library, "Fx");
    }
    fyr_effect_descriptor *effect = nullptr;
};

const fyr_graph_lookup_record *table() { return (const fyr_graph_lookup_record *)fyr_GetGraphLookupData(); }
u32 record_count() { return fyr_GetGraphLookupDataSize() / 48; }

std::vector<u8> bytes_of(const void *p, size_t n) { return std::vector<u8>((const u8 *)p, (const u8 *)p + n); }

std::vector<u8> record_bytes(std::initializer_list<f32> floats, u32 easing, u32 flags) {
    std::vector<u8> out(48, 0);
    size_t at = 0;
    for (f32 f : floats) {
        memcpy(&out[at], &f, 4);
        at += 4;
    }
    memcpy(&out[32], &easing, 4);
    memcpy(&out[36], &flags, 4);
    return out;
}

// Red, green, blue, blend factor and heat response of an emitter set.
void set_ramp(fyr_effect_descriptor *e, std::initializer_list<std::pair<f32, f32>> red,
              std::initializer_list<std::pair<f32, f32>> green, std::initializer_list<std::pair<f32, f32>> blue,
              std::initializer_list<std::pair<f32, f32>> blend, std::initializer_list<std::pair<f32, f32>> heat,
              u32 mode) {
    set_nodes(graph_of(e, FYR_GRAPH_OVERTIME_RED), red);
    set_nodes(graph_of(e, FYR_GRAPH_OVERTIME_GREEN), green);
    set_nodes(graph_of(e, FYR_GRAPH_OVERTIME_BLUE), blue);
    set_nodes(graph_of(e, FYR_GRAPH_OVERTIME_BLENDFACTOR), blend);
    set_nodes(graph_of(e, FYR_GRAPH_OVERTIME_HEAT_RESPONSE), heat);
    set_of(e)->color_interpolation_mode = mode;
}

const u8 *ramp_row(fyr_effect_library *library, u32 position) {
    fyr_color_ramp_page *page = fyr_GetColorRampBitmap(library, (position >> 16) & 0x7FFF);
    return (const u8 *)page->pixels + (position & 0xFFFF) * 2048;
}

std::vector<u8> read_file(const char *name) {
    std::string path = std::string(FYR_TEST_DATA_DIR) + "/ramps/" + name;
    std::vector<u8> out;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return out;
    u8 buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0) out.insert(out.end(), buffer, buffer + n);
    fclose(f);
    return out;
}

f32 half_to_float(u16 h) {
    u32 sign = (h >> 15) & 1, exponent = (h >> 10) & 0x1F, mantissa = h & 0x3FF;
    f32 v = exponent == 0 ? std::ldexp((f32)mantissa, -24) : std::ldexp((f32)(mantissa | 0x400), (int)exponent - 25);
    return sign ? -v : v;
}

// ---------------------------------------------------------------------------
// Records and slots

TEST_F(LookupTest, RecordBytesOfAnEasingGraph) {
    fyr_effect_descriptor *emitter = add_particle_emitter(effect, "E");
    // The first easing graph of a particle emitter set is overtime_intensity.
    fyr_graph *graph = graph_of(emitter, FYR_GRAPH_OVERTIME_INTENSITY);
    set_nodes(graph, {{0.0f, 0.0f}, {1.0f, 3.0f}});
    graph->easing_type = FYR_EASING_SMOOTH_STEP;
    graph->oscillator_frequency = 2.0f;
    graph->oscillator_amplitude = 0.5f;
    graph->oscillator_offset_x = 0.25f;
    graph->oscillator_offset_y = -1.0f;
    graph->flags = FYR_GRAPH_ENABLE_OSCILLATOR | FYR_GRAPH_MULTI_NODE;

    fyr__rebuild_graph_lookup_data();
    ASSERT_EQ(emitter->lookup_slot, 0u);
    EXPECT_EQ(bytes_of(&table()[0], 48),
              record_bytes({0.0f, 1.0f, 2.0f, 3.0f, 2.0f, 0.5f, 0.25f, -1.0f}, FYR_EASING_SMOOTH_STEP, 2u));

    // With bezier sampling the handles are the nodes' own heights.
    graph->flags = FYR_GRAPH_USE_BEZIER_SAMPLING;
    fyr__get_graph_node(graph, 0)->right_y = 7.0f;
    fyr__get_graph_node(graph, 1)->left_y = -5.0f;
    fyr__rebuild_graph_lookup_data();
    EXPECT_EQ(bytes_of(&table()[0], 48),
              record_bytes({0.0f, 7.0f, -5.0f, 3.0f, 2.0f, 0.5f, 0.25f, -1.0f}, FYR_EASING_SMOOTH_STEP, 1u));

    // A lone node: end value and end handle 0.
    fyr_graph lone;
    fyr__init_graph(&lone, 8);
    lone.graph_type = FYR_GRAPH_OVERTIME_WIDTH;
    fyr__insert_graph_node(&lone, 0.0f, 3.0f, 0, 0, 0, 0, 0);
    fyr_graph_lookup_record record;
    fyr__write_graph_lookup_record(&record, &lone);
    EXPECT_EQ(bytes_of(&record, 48), record_bytes({3.0f, 2.0f, 0.0f, 0.0f, 0, 0, 0, 0}, 0u, 0u));
    fyr__free_graph_nodes(&lone);
}

TEST_F(LookupTest, SlotsFollowStackOrderAndReserve31) {
    fyr_effect_descriptor *first = add_particle_emitter(effect, "A");

    fyr__rebuild_graph_lookup_data();
    EXPECT_EQ(first->lookup_slot, 0u);
    EXPECT_EQ(record_count(), 31u);
    EXPECT_EQ(fyr_GetGraphLookupDataSize(), 31u * 48u);

    // An update at slot 0 with 31 records is not below the count: it falls
    // back to the whole rebuild, which hands the slot out again.
    first->lookup_slot = 9;
    fyr__update_graph_lookup_data(first);
    EXPECT_EQ(first->lookup_slot, 0u);

    fyr_effect_descriptor *second = add_particle_emitter(effect, "B");
    fyr_effect_descriptor *ribbon = fyr__add_emitter(effect, "R");
    fyr__rebuild_graph_lookup_data();
    // The last child is taken first.
    EXPECT_EQ(ribbon->lookup_slot, 0u);
    EXPECT_EQ(second->lookup_slot, 16u);
    EXPECT_EQ(first->lookup_slot, 37u);
    EXPECT_EQ(record_count(), 93u);
    // The unwritten reserve is zero, so uploads are deterministic.
    for (u32 i = 58; i < 93; ++i) EXPECT_EQ(bytes_of(&table()[i], 48), std::vector<u8>(48, 0)) << i;

    // A top-level item with property bit 0x1000 stays out, with its subtree.
    fyr_effect_descriptor *other = fyr__add_effect(library, "Skipped");
    add_particle_emitter(other, "C");
    other->property_flags |= FYR_PROPERTY_ALT_COLOR_LIFETIME_SAMPLING;
    fyr__rebuild_graph_lookup_data();
    EXPECT_EQ(record_count(), 93u);

    // A second library follows the first.
    fyr_effect_library *library2 = fyr_CreateLibrary();
    fyr_effect_descriptor *effect2 = fyr__add_effect(library2, "Fx2");
    fyr_effect_descriptor *third = add_particle_emitter(effect2, "D");
    fyr__rebuild_graph_lookup_data();
    EXPECT_EQ(third->lookup_slot, 58u);
    EXPECT_EQ(record_count(), 124u);
}

TEST_F(LookupTest, UpdateRewritesOnlyItsEmitter) {
    fyr_effect_descriptor *a = add_particle_emitter(effect, "A");
    fyr_effect_descriptor *b = add_particle_emitter(effect, "B");
    fyr__rebuild_graph_lookup_data();
    ASSERT_EQ(a->lookup_slot, 21u);
    std::vector<u8> before = bytes_of(table(), 62 * 48);

    set_nodes(graph_of(a, FYR_GRAPH_OVERTIME_INTENSITY), {{0.0f, 4.0f}, {1.0f, 8.0f}});
    fyr__update_graph_lookup_data(a);
    EXPECT_EQ(a->lookup_slot, 21u);
    EXPECT_EQ(b->lookup_slot, 0u);
    std::vector<u8> after = bytes_of(table(), 62 * 48);
    EXPECT_EQ(table()[21].start_value, 4.0f);
    EXPECT_EQ(table()[21].end_value, 8.0f);
    after.erase(after.begin() + 21 * 48, after.begin() + 22 * 48);
    before.erase(before.begin() + 21 * 48, before.begin() + 22 * 48);
    EXPECT_EQ(after, before);

    // Descriptors that are not emitters are ignored.
    fyr__update_graph_lookup_data(effect);
    fyr__update_graph_lookup_data(nullptr);
}

// ---------------------------------------------------------------------------
// Half floats and colour conversions

TEST(HalfFloat, RoundsToNearestEven) {
    struct Case {
        f32 in;
        u16 out;
    } cases[] = {
        {0.0f, 0x0000},          {-0.0f, 0x8000},         {0.5f, 0x3800},           {1.0f, 0x3C00},
        {-2.0f, 0xC000},         {65504.0f, 0x7BFF},      {65519.0f, 0x7BFF},       {65520.0f, 0x7C00},
        {1e10f, 0x7C00},         {INFINITY, 0x7C00},      {-INFINITY, 0xFC00},      {5.9604645e-8f, 0x0001},
        {2.9802322e-8f, 0x0000},  // half of the smallest subnormal: ties to even (0)
        {8.940697e-8f, 0x0002},   // 1.5 subnormal steps: ties to even (2)
        {1.0f + 1.0f / 2048.0f, 0x3C00},  // halfway between 1 and the next half: even
        {1.0f + 3.0f / 2048.0f, 0x3C02},  // halfway, rounds up to even
        {6.1035156e-5f, 0x0400},          // smallest normal
    };
    for (const Case &c : cases) EXPECT_EQ(fyr__f32_to_f16(c.in), c.out) << c.in;
    EXPECT_EQ(fyr__f32_to_f16(NAN) & 0x7C00, 0x7C00);
    EXPECT_NE(fyr__f32_to_f16(NAN) & 0x3FF, 0);
}

TEST(ColorConversion, OklabToSrgb) {
    fyr_color_rgb white = fyr__oklab_to_srgb(1.0f, 0.0f, 0.0f);
    EXPECT_NEAR(white.r, 1.0f, 1e-4f);
    EXPECT_NEAR(white.g, 1.0f, 1e-4f);
    EXPECT_NEAR(white.b, 1.0f, 1e-4f);
    fyr_color_rgb black = fyr__oklab_to_srgb(0.0f, 0.0f, 0.0f);
    EXPECT_EQ(black.r, 0.0f);
    // Pure sRGB red is L 0.6279554, a 0.22486306, b 0.1258463.
    fyr_color_rgb red = fyr__oklab_to_srgb(0.6279554f, 0.22486306f, 0.1258463f);
    EXPECT_NEAR(red.r, 1.0f, 1e-3f);
    EXPECT_NEAR(red.g, 0.0f, 1e-3f);
    EXPECT_NEAR(red.b, 0.0f, 1e-3f);
    // Out of gamut is clamped.
    fyr_color_rgb bright = fyr__oklab_to_srgb(2.0f, 0.0f, 0.0f);
    EXPECT_EQ(bright.r, 1.0f);
}

// ---------------------------------------------------------------------------
// Baking

TEST_F(LookupTest, LinearSrgbRampTexelBytes) {
    fyr_effect_descriptor *e = add_particle_emitter(effect, "E");
    set_ramp(e, {{0.0f, 1.0f}, {1.0f, 0.0f}}, {{0.0f, 0.0f}}, {{0.0f, 0.0f}}, {{0.0f, 1.0f}}, {{0.0f, 1.0f}},
             FYR_COLOR_MODE_LINEAR_SRGB);
    fyr__rebuild_color_ramp_registry(library);
    const u8 *row = ramp_row(library, (u32)set_of(e)->color_ramp_position);
    const u8 texel128[8] = {0x00, 0x38, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3C};
    const u8 texel255[8] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3C};
    const u8 texel0[8] = {0x00, 0x3C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3C};
    EXPECT_EQ(bytes_of(row + 128 * 8, 8), bytes_of(texel128, 8));
    EXPECT_EQ(bytes_of(row + 255 * 8, 8), bytes_of(texel255, 8));
    EXPECT_EQ(bytes_of(row + 0, 8), bytes_of(texel0, 8));

    // Heat response scales the colour, not the alpha; linear RGB mixes in
    // linear light (the halfway value of 1 and 0 is 0.7354 encoded).
    set_ramp(e, {{0.0f, 1.0f}, {1.0f, 0.0f}}, {{0.0f, 0.0f}}, {{0.0f, 0.0f}}, {{0.0f, 0.5f}}, {{0.0f, 2.0f}},
             FYR_COLOR_MODE_LINEAR_RGB);
    fyr__update_color_ramp(library, e->graph_set_index);
    row = ramp_row(library, (u32)set_of(e)->color_ramp_position);
    u16 texel[4];
    memcpy(texel, row + 128 * 8, 8);
    EXPECT_NEAR(half_to_float(texel[0]), 2.0f * 0.7353570f, 2e-3f);
    EXPECT_EQ(half_to_float(texel[3]), 0.5f);
}

// Rows computed by tests/data/ramps/make_ramp_rows.py, an independent
// double-precision reference; texels may differ by one half-float step.
void expect_golden_row(const u8 *row, const char *file) {
    std::vector<u8> golden = read_file(file);
    ASSERT_EQ(golden.size(), 2048u) << file;
    for (u32 i = 0; i < 1024; ++i) {
        u16 got, want;
        memcpy(&got, row + i * 2, 2);
        memcpy(&want, &golden[i * 2], 2);
        EXPECT_LE(std::abs((int)got - (int)want), 1) << file << " texel " << i / 4 << " channel " << i % 4;
    }
}

TEST_F(LookupTest, GoldenOklchAndHslRows) {
    fyr_effect_descriptor *oklch = add_particle_emitter(effect, "Oklch");
    fyr_effect_descriptor *hsl = add_particle_emitter(effect, "Hsl");
    // Keep in step with make_ramp_rows.py.
    set_ramp(oklch, {{0.0f, 1.0f}, {0.5f, 0.2f}, {1.0f, 0.0f}}, {{0.0f, 0.0f}, {0.3f, 0.8f}, {1.0f, 0.5f}},
             {{0.0f, 0.2f}, {1.0f, 1.0f}}, {{0.0f, 1.0f}, {1.0f, 0.5f}}, {{0.0f, 1.25f}}, FYR_COLOR_MODE_OKLCH);
    set_ramp(hsl, {{0.0f, 1.0f}, {1.0f, 1.0f}}, {{0.0f, 0.0f}, {0.6f, 0.1f}, {1.0f, 0.4f}},
             {{0.0f, 0.3f}, {1.0f, 0.0f}}, {{0.0f, 0.25f}, {1.0f, 1.0f}}, {{0.0f, 0.8f}}, FYR_COLOR_MODE_HSL);
    fyr__rebuild_color_ramp_registry(library);
    expect_golden_row(ramp_row(library, (u32)set_of(oklch)->color_ramp_position), "oklch_row.bin");
    expect_golden_row(ramp_row(library, (u32)set_of(hsl)->color_ramp_position), "hsl_row.bin");
}

TEST_F(LookupTest, HslHueTakesTheShortWay) {
    fyr_effect_descriptor *e = add_particle_emitter(effect, "E");
    // Hue 0.9 (1, 0, 0.6) at x 0 to hue 0.1 (1, 0.6, 0) at x 1: halfway is
    // hue 0, pure red, not cyan.
    set_ramp(e, {{0.0f, 1.0f}, {1.0f, 1.0f}}, {{0.0f, 0.0f}, {1.0f, 0.6f}}, {{0.0f, 0.6f}, {1.0f, 0.0f}},
             {{0.0f, 1.0f}}, {{0.0f, 1.0f}}, FYR_COLOR_MODE_HSL);
    fyr__rebuild_color_ramp_registry(library);
    const u8 *row = ramp_row(library, (u32)set_of(e)->color_ramp_position);
    u16 texel[4];
    memcpy(texel, row + 128 * 8, 8);
    EXPECT_NEAR(half_to_float(texel[0]), 1.0f, 1e-3f);
    EXPECT_NEAR(half_to_float(texel[1]), 0.0f, 1e-3f);
    EXPECT_NEAR(half_to_float(texel[2]), 0.0f, 1e-3f);
}

// ---------------------------------------------------------------------------
// The atlas

TEST_F(LookupTest, SharingRowsOnlyWhenRowsAreEqual) {
    fyr_effect_descriptor *a = add_particle_emitter(effect, "A");
    fyr_effect_descriptor *b = add_particle_emitter(effect, "B");
    fyr_effect_descriptor *c = add_particle_emitter(effect, "C");
    fyr_effect_descriptor *d = add_particle_emitter(effect, "D");
    fyr_effect_descriptor *ribbon = fyr__add_emitter(effect, "R");
    for (fyr_effect_descriptor *e : {a, b, c, d, ribbon})
        set_ramp(e, {{0.0f, 1.0f}, {1.0f, 0.0f}}, {{0.0f, 0.5f}}, {{0.0f, 0.25f}}, {{0.0f, 1.0f}}, {{0.0f, 1.0f}},
                 FYR_COLOR_MODE_LINEAR_SRGB);
    // Same colour and blend graphs, but another interpolation mode or heat
    // response: the rows differ, so they must not share.
    set_of(c)->color_interpolation_mode = FYR_COLOR_MODE_OKLCH;
    set_nodes(graph_of(d, FYR_GRAPH_OVERTIME_HEAT_RESPONSE), {{0.0f, 3.0f}});

    fyr__rebuild_color_ramp_registry(library);
    i32 pa = set_of(a)->color_ramp_position;
    EXPECT_EQ(set_of(b)->color_ramp_position, pa);
    EXPECT_EQ(set_of(ribbon)->color_ramp_position, pa);  // ribbon sets share too
    EXPECT_NE(set_of(c)->color_ramp_position, pa);
    EXPECT_NE(set_of(d)->color_ramp_position, pa);
    EXPECT_NE(set_of(c)->color_ramp_position, set_of(d)->color_ramp_position);
    EXPECT_EQ((u32)pa & FYR_COLOR_RAMP_OWNED, 0u);
    EXPECT_EQ(library->color_ramps.row_count, 3u);
    EXPECT_EQ(fyr_GetColorRampBitmapCount(library), 1u);

    // The emitters' GPU words follow the positions after compilation.
    fyr__update_children_color_ramp_indices(effect);
    EXPECT_EQ(fyr__get_emitter_gpu_data(b)->color_ramp_position, fyr__color_ramp_gpu_word((u32)pa));

    // Editing a shared set gives it a row of its own; the others keep theirs.
    std::vector<u8> shared = bytes_of(ramp_row(library, (u32)pa), 2048);
    set_nodes(graph_of(a, FYR_GRAPH_OVERTIME_GREEN), {{0.0f, 1.0f}});
    EXPECT_TRUE(fyr__update_color_ramp(library, a->graph_set_index));
    u32 own = (u32)set_of(a)->color_ramp_position;
    EXPECT_EQ(own, FYR_COLOR_RAMP_OWNED | 3u);
    EXPECT_EQ(bytes_of(ramp_row(library, (u32)pa), 2048), shared);
    EXPECT_NE(bytes_of(ramp_row(library, own), 2048), shared);

    // An owned row is re-baked in place.
    set_nodes(graph_of(a, FYR_GRAPH_OVERTIME_GREEN), {{0.0f, 0.0f}});
    EXPECT_FALSE(fyr__update_color_ramp(library, a->graph_set_index));
    EXPECT_EQ((u32)set_of(a)->color_ramp_position, own);
    EXPECT_EQ(library->color_ramps.row_count, 4u);
    u16 texel[4];
    memcpy(texel, ramp_row(library, own) + 8, 8);
    EXPECT_EQ(texel[1], 0u);

    // Effects: only emitter children are updated; true when one got a row.
    EXPECT_FALSE(fyr__update_effect_color_ramps(a));
    EXPECT_TRUE(fyr__update_effect_color_ramps(effect));
    EXPECT_FALSE(fyr__update_effect_color_ramps(effect));
}

TEST_F(LookupTest, PagesRowsAndLayers) {
    fyr_effect_descriptor *e = add_particle_emitter(effect, "E");
    set_ramp(e, {{0.0f, 1.0f}}, {{0.0f, 1.0f}}, {{0.0f, 1.0f}}, {{0.0f, 1.0f}}, {{0.0f, 1.0f}},
             FYR_COLOR_MODE_LINEAR_SRGB);
    fyr__rebuild_color_ramp_registry(library);

    fyr_color_ramp_page *page = fyr_GetColorRampBitmap(library, 0);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->width, 256u);
    EXPECT_EQ(page->height, 256u);
    EXPECT_EQ(page->bytes_per_texel, 8u);
    EXPECT_EQ(page->one, 1u);
    EXPECT_EQ(page->row_pitch, 2048u);
    EXPECT_EQ(page->zero, 0u);
    EXPECT_EQ(page->size, 524288u);
    EXPECT_EQ((uintptr_t)page->pixels % 16, 0u);
    EXPECT_EQ(fyr_GetColorRampBitmap(library, 1), nullptr);
    // Rows no ramp uses are zero.
    const u8 *pixels = (const u8 *)page->pixels;
    EXPECT_EQ(bytes_of(pixels + 2048, 524288 - 2048), std::vector<u8>(524288 - 2048, 0));

    // Row n lies in layer n / 256: the 257th row opens layer 1.
    fyr_color_ramp_registry registry = {};
    u32 position = 0;
    for (u32 i = 0; i < 257; ++i) position = fyr__allocate_paged_slot(&registry, set_of(e));
    EXPECT_EQ(position, 0x10000u);
    EXPECT_EQ(registry.pages.count, 2u);
    EXPECT_EQ(registry.row_count, 257u);
    fyr__free_color_ramp_registry(&registry);
    EXPECT_EQ(registry.pages.count, 0u);
}

TEST_F(LookupTest, FreedSetsLoseTheirRowOnRebuild) {
    add_particle_emitter(effect, "A");
    fyr_effect_descriptor *b = add_particle_emitter(effect, "B");
    set_nodes(graph_of(b, FYR_GRAPH_OVERTIME_RED), {{0.0f, 0.3f}});
    fyr__rebuild_color_ramp_registry(library);
    EXPECT_TRUE(fyr__update_color_ramp(library, b->graph_set_index));
    u32 freed_set = b->graph_set_index;

    // Drop B: its set goes back to the free list without graphs.
    effect->children.count -= 1;
    fyr__free_effect_descriptor(b);
    fyr__rebuild_color_ramp_registry(library);
    // The set claims no row of the new atlas (its old owned row number now
    // belongs to someone else).
    EXPECT_EQ(fyr__get_graph_set(library, freed_set)->color_ramp_position, 0);
    EXPECT_EQ(library->color_ramps.row_count, 1u);
}

}  // namespace
