// Stage output: fixed ribbon buffer sizes per stage and over all stages,
// ribbon geometry counts, the layer accessors, the ribbon data copy with its
// destination capacities, the ribbon dispatch iterator and the ribbon flags.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sparkweave/sparkweave.h"

namespace {

// Checks the ribbon and sprite figures a stage reports against hand-worked numbers. Stages
// register themselves in one global store, and the library-wide totals add up whatever is
// registered there, so the fixture empties the store around each test. No simulation runs: tests
// write counts, flags and transfer sizes straight into the stage, or let TwoBuckets leave two
// ribbon buckets with known live ranges. The copy and the dispatch then walk those buckets, and
// the tests expect the stage's shared bucket cursor to be back at 0 after each full walk.
class OutputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fyr_InitialiseMemory(64ull << 20);
        free_all_stages();
    }
    void TearDown() override { free_all_stages(); }

    // Takes index 0 again and again because freeing a stage removes it from the registry and the
    // rest move up. The loop ends only because fyr_FreeStage unregisters the stage.
    static void free_all_stages() {
        fyr_global_store *store = fyr__get_global_store();
        while (fyr__storage_map_size(&store->stage_registry) > 0)
            fyr_FreeStage(*fyr__storage_map_at<fyr_stage *>(&store->stage_registry, 0));
    }

    // The defaults reappear as literals in the expected sizes below, so changing one means
    // changing those too. The check is an EXPECT because a fatal ASSERT cannot be used in a
    // function that returns a value; a failed creation is reported and null is returned.
    static fyr_stage *make_stage(u32 segments = 32678, u32 ribbons = 1000, u32 effects = 1000, u32 subdivisions = 1) {
        fyr_stage_info info;
        // Fills the whole record first; the four settings after it must come later or they would
        // be overwritten.
        fyr_CreateStageInfo(&info, 0);
        info.max_ribbon_segments = segments;
        info.max_ribbons = ribbons;
        info.max_effects = effects;
        info.ribbon_subdivisions = subdivisions;
        fyr_stage *s = fyr_CreateStage(&info);
        EXPECT_NE(s, nullptr);
        return s;
    }
};

// ---------------------------------------------------------------------------
// Fixed sizes

TEST_F(OutputTest, RibbonBufferSizesOfTheDefaultsAndOfOtherSettings) {
    fyr_stage *d = make_stage();
    EXPECT_EQ(fyr_GetRibbonSegmentBufferSize(d), 32678ull * 32);
    EXPECT_EQ(fyr_GetRibbonInstanceBufferSize(d), 1000ull * 64);
    EXPECT_EQ(fyr_GetRibbonEmitterBufferSize(d), 1000ull * 80);
    // Each segment takes 12 indices of 4 bytes per subdivision, so one subdivision costs 48 bytes
    // a segment.
    EXPECT_EQ(fyr_GetRibbonIndexBufferSize(d), 32678ull * 1 * 12 * 4);
    // The second argument is the vertex size in bytes, with 0 standing for 32. A segment has 2 *
    // (subdivisions + 1) vertices: 4 with one subdivision, 8 with the three used further down.
    EXPECT_EQ(fyr_GetRibbonVertexBufferSize(d, 0), (2ull + 2) * 32678 * 32);
    EXPECT_EQ(fyr_GetRibbonVertexBufferSize(d, 16), (2ull + 2) * 32678 * 16);

    // Four different small numbers, so that a size computed from the wrong setting shows. For
    // example the indices take 100 * 3 * 12 * 4 = 14400 bytes and the vertices 8 * 100 * 32 =
    // 25600.
    fyr_stage *o = make_stage(100, 7, 5, 3);
    EXPECT_EQ(fyr_GetRibbonSegmentBufferSize(o), 100ull * 32);
    EXPECT_EQ(fyr_GetRibbonInstanceBufferSize(o), 7ull * 64);
    EXPECT_EQ(fyr_GetRibbonEmitterBufferSize(o), 5ull * 80);
    EXPECT_EQ(fyr_GetRibbonIndexBufferSize(o), 100ull * 3 * 12 * 4);
    EXPECT_EQ(fyr_GetRibbonVertexBufferSize(o, 0), 8ull * 100 * 32);

    // Totals add every registered stage.
    EXPECT_EQ(fyr_GetTotalRibbonSegmentBufferSize(), 32678ull * 32 + 100 * 32);
    EXPECT_EQ(fyr_GetTotalRibbonInstanceBufferSize(), 1000ull * 64 + 7 * 64);
    EXPECT_EQ(fyr_GetTotalRibbonEmitterBufferSize(), 1000ull * 80 + 5 * 80);
    EXPECT_EQ(fyr_GetTotalRibbonIndexBufferSize(), 32678ull * 48 + 100 * 3 * 48);
    // The subdivisions differ between the stages, so the total has to be summed from each stage's
    // own size: factor 4 for the first, 8 for the second.
    EXPECT_EQ(fyr_GetTotalRibbonVertexBufferSize(0), 4ull * 32678 * 32 + 8 * 100 * 32);

    EXPECT_EQ(fyr_GetRibbonSegmentBufferSize(nullptr), 0u);
}

TEST_F(OutputTest, TotalsWithoutStagesAreZero) {
    EXPECT_EQ(fyr_GetTotalRibbonSegmentBufferSize(), 0u);
    EXPECT_EQ(fyr_GetTotalRibbonVertexBufferSize(0), 0u);
    EXPECT_FALSE(fyr_StageHasRibbons(nullptr));
    fyr_ribbon_data_sizes sizes;
    // Filled with a non-zero pattern so that the zeros below must have been written by the call.
    memset(&sizes, 0xAB, sizeof(sizes));
    fyr_GetRibbonDataSizes(&sizes);
    EXPECT_EQ(sizes.segment_bytes, 0u);
    EXPECT_EQ(sizes.ribbon_bytes, 0u);
    EXPECT_EQ(sizes.ribbon_record_bytes, 0u);
}

// For n segments the first three counts are 2 * (n + 1), 4 * n and 12 * n: three segments give 8,
// 12 and 36. Zero segments still give 2 in the first field.
TEST_F(OutputTest, GeometryCounts) {
    struct Case {
        u32 n;
        fyr_ribbon_geometry_counts expected;
    } cases[] = {{1, {4, 4, 12, 0, 0, 0, 0, 0}}, {3, {8, 12, 36, 0, 0, 0, 0, 0}}, {0, {2, 0, 0, 0, 0, 0, 0, 0}}};
    for (const Case &c : cases) {
        fyr_ribbon_geometry_counts g;
        // The 0xFF fill makes the memcmp fail if the call leaves one of the five trailing zero
        // fields unwritten.
        memset(&g, 0xFF, sizeof(g));
        EXPECT_EQ(fyr_GetRibbonGeometryCounts(&g, c.n), &g);
        EXPECT_EQ(memcmp(&g, &c.expected, sizeof(g)), 0) << c.n;
    }
}

TEST_F(OutputTest, RibbonDataSizesAndFlagsSumTheStages) {
    fyr_stage *a = make_stage();
    fyr_stage *b = make_stage();
    // Slots 0, 1 and 2 hold the segment, ribbon and record bytes. Stage b leaves slot 1 alone, so
    // the sums are 64 + 32 = 96, 128 + 0 = 128 and 80 + 160 = 240.
    a->ribbon_transfer_sizes[0] = 64;
    a->ribbon_transfer_sizes[1] = 128;
    a->ribbon_transfer_sizes[2] = 80;
    b->ribbon_transfer_sizes[0] = 32;
    b->ribbon_transfer_sizes[2] = 160;
    fyr_ribbon_data_sizes sizes;
    EXPECT_EQ(fyr_GetRibbonDataSizes(&sizes), &sizes);
    EXPECT_EQ(sizes.segment_bytes, 96u);
    EXPECT_EQ(sizes.ribbon_bytes, 128u);
    EXPECT_EQ(sizes.ribbon_record_bytes, 240u);
    // The walk over the stages keeps its position in the global store, and it must be back at the
    // start for the next caller.
    EXPECT_EQ(fyr__get_global_store()->ribbon_stage_cursor, 0u);
    // The store keeps the library-wide totals in its own record.
    ASSERT_NE(fyr__get_global_store()->ribbon_data_sizes, nullptr);
    EXPECT_EQ(fyr__get_global_store()->ribbon_data_sizes->ribbon_record_bytes, 240u);

    // A null stage asks about all stages together: false while none has the flag, true as soon as
    // b has it, although a still answers false.
    EXPECT_FALSE(fyr_StageHasRibbons(nullptr));
    EXPECT_FALSE(fyr_StageHasRibbons(b));
    b->flags |= FYR_STAGE_HAS_RIBBONS;
    EXPECT_TRUE(fyr_StageHasRibbons(b));
    EXPECT_FALSE(fyr_StageHasRibbons(a));
    EXPECT_TRUE(fyr_StageHasRibbons(nullptr));
}

// ---------------------------------------------------------------------------
// Sprites

TEST_F(OutputTest, LayerAccessorsFollowTheLayerCounts) {
    fyr_stage *s = make_stage();
    // The layers lie one after another in a single array of 48-byte sprites, so a layer starts
    // after the counts of the layers before it. Layer 2 starts at sprite 3 + 5 = 8, byte 384.
    const u32 counts[4] = {3, 5, 2, 7};
    for (u32 l = 0; l < 4; ++l) s->layer_sprite_counts[l] = counts[l];
    fyr_sprite_instance *base = fyr_GetStageSprites(s);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ((u8 *)fyr_GetLayerSprites(s, 0), (u8 *)base);
    EXPECT_EQ((u8 *)fyr_GetLayerSprites(s, 2), (u8 *)base + 48 * (3 + 5));
    EXPECT_EQ((u8 *)fyr_GetLayerSprites(s, 3), (u8 *)base + 48 * (3 + 5 + 2));
    // Layers run from 0 to 3; an index beyond them gives null here and a count of 0 below.
    EXPECT_EQ(fyr_GetLayerSprites(s, 4), nullptr);
    for (u32 l = 0; l < 4; ++l) EXPECT_EQ(fyr_GetLayerSpriteCount(s, l), counts[l]);
    EXPECT_EQ(fyr_GetLayerSpriteCount(s, 9), 0u);
    EXPECT_EQ(fyr_GetStageSpriteCount(s), 17u);
    s->ribbon_count = 4;
    EXPECT_EQ(fyr_GetStageRibbonCount(s), 4u);
    // Starts at 99 so that the 0 expected afterwards proves the call wrote it.
    u32 count = 99;
    fyr_GetStageEffectList(s, &count);
    EXPECT_EQ(count, 0u);
}

// ---------------------------------------------------------------------------
// Ribbon data

// Two buckets with live ribbons and segments as a ribbon phase leaves them.
struct TwoBuckets {
    // Borrowed: the fixture frees the stage, and the buckets with it.
    fyr_stage *stage;
    explicit TwoBuckets(fyr_stage *s) : stage(s) {
        fyr_ribbon_settings settings;
        fyr__init_ribbon_settings(&settings);
        settings.ribbon_segment_count = 4;
        EXPECT_NE(fyr__add_ribbon_bucket(s, 4, &settings, 1), nullptr);
        settings.ribbon_segment_count = 5;
        EXPECT_NE(fyr__add_ribbon_bucket(s, 5, &settings, 1), nullptr);
        // Bucket 0 has ten segments with 2 to 5 live, and ribbons 1 to 3 live. Bucket 1 has all
        // five segments and its single ribbon live.
        fill(bucket(0), 10, 2, 6, 1, 3, 100);
        fill(bucket(1), 5, 0, 5, 0, 0, 200);
        for (u32 i = 0; i < 2; ++i) {
            fyr_ribbon_emitter_record r;
            memset(&r, 0, sizeof(r));
            r.lookup_slot = 7 + i;
            fyr__vector_push_back<fyr_ribbon_emitter_record>(&s->ribbon_records, r);
        }
    }
    fyr_ribbon_bucket *bucket(u32 i) { return fyr__storage_map_at<fyr_ribbon_bucket>(&stage->ribbon_buckets, i); }
    // Segment i carries x = tag + i; ribbon i has width tag + i.
    static void fill(fyr_ribbon_bucket *b, u32 segments, u32 first, u32 end, u32 low, u32 high, u32 tag) {
        for (u32 i = 0; i < segments; ++i) {
            fyr_ribbon_segment seg;
            memset(&seg, 0, sizeof(seg));
            seg.position[0] = (f32)(tag + i);
            fyr__vector_push_back<fyr_ribbon_segment>(&b->segments, seg);
        }
        // The segment range excludes its end, while the ribbon range includes both low and high.
        b->touched_segment_first = first;
        b->touched_segment_end = end;
        b->touched_low = low;
        b->touched_high = high;
        // Starts at 0 rather than at low, so that a dead ribbon copied by mistake would show by
        // its width, such as 100 in bucket 0.
        for (u32 i = 0; i <= high; ++i) {
            memset(&b->ribbons.instances[i], 0, sizeof(fyr_ribbon_instance));
            b->ribbons.instances[i].width = (f32)(tag + i);
        }
        b->geometry.indices_per_ribbon = b->header.segments_per_ribbon * b->geometry.indices_per_segment;
    }
};

TEST_F(OutputTest, CopyRibbonDataCopiesLiveRangesBucketAfterBucket) {
    fyr_stage *s = make_stage();
    TwoBuckets t(s);
    std::vector<fyr_ribbon_segment> segments(16);
    std::vector<fyr_ribbon_instance> ribbons(8);
    std::vector<fyr_ribbon_emitter_record> records(4);
    EXPECT_TRUE(fyr_CopyRibbonData(s, segments.data(), 16 * 32, ribbons.data(), 8 * 64, records.data(), 4 * 80));
    // Four live segments of bucket 0 (tag 100, from index 2) are followed directly by the five of
    // bucket 1.
    const f32 segment_x[] = {102, 103, 104, 105, 200, 201, 202, 203, 204};
    for (u32 i = 0; i < 9; ++i) EXPECT_EQ(segments[i].position[0], segment_x[i]) << i;
    const f32 widths[] = {101, 102, 103, 200};
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(ribbons[i].width, widths[i]) << i;
    EXPECT_EQ(records[0].lookup_slot, 7u);
    EXPECT_EQ(records[1].lookup_slot, 8u);
    // Segment offsets: segments copied before the bucket less its first live one.
    EXPECT_EQ(t.bucket(0)->header.segment_offset, (u32)(0 - 2));
    // Bucket 0's offset of 0 - 2 wraps around in u32, and adding the live index 2 wraps back to
    // slot 0. For bucket 1 it is 4 - 0.
    EXPECT_EQ(t.bucket(1)->header.segment_offset, 4u);
    EXPECT_EQ(s->ribbon_buckets.cursor, 0u);
}

TEST_F(OutputTest, CopyRibbonDataNeverWritesPastTheCapacities) {
    fyr_stage *s = make_stage();
    TwoBuckets t(s);
    // Room for six segments: the second bucket (five) no longer fits and is left out.
    std::vector<u8> segments(32 * 16, 0xCD);
    std::vector<u8> ribbons(64 * 8, 0xCD);
    std::vector<u8> records(80 * 4, 0xCD);
    // Bucket 0 uses four of the six segment slots, leaving two for a bucket that needs five. Its
    // ribbon is left out along with its segments, and one of the two records fits.
    EXPECT_FALSE(fyr_CopyRibbonData(s, segments.data(), 6 * 32, ribbons.data(), 8 * 64, records.data(), 1 * 80));
    for (u32 i = 4 * 32; i < segments.size(); ++i) ASSERT_EQ(segments[i], 0xCD) << i;
    for (u32 i = 3 * 64; i < ribbons.size(); ++i) ASSERT_EQ(ribbons[i], 0xCD) << i;
    for (u32 i = 80; i < records.size(); ++i) ASSERT_EQ(records[i], 0xCD) << i;
    EXPECT_EQ(((fyr_ribbon_segment *)segments.data())[0].position[0], 102.0f);

    // Room for two ribbons: the first bucket (three) is left out, the second fits.
    std::vector<u8> few(64 * 3, 0xCD);
    // Skipping bucket 0 does not end the copy: the single ribbon of bucket 1 lands at the very
    // start of the buffer.
    EXPECT_FALSE(fyr_CopyRibbonData(s, segments.data(), segments.size(), few.data(), 2 * 64, nullptr, 0));
    EXPECT_EQ(((fyr_ribbon_instance *)few.data())[0].width, 200.0f);
    for (u32 i = 64; i < few.size(); ++i) ASSERT_EQ(few[i], 0xCD) << i;

    // Without a segment or ribbon buffer nothing is copied.
    std::vector<u8> untouched(64 * 8, 0xCD);
    EXPECT_FALSE(fyr_CopyRibbonData(s, nullptr, 0, untouched.data(), untouched.size(), nullptr, 0));
    for (u8 b : untouched) ASSERT_EQ(b, 0xCD);
    EXPECT_FALSE(fyr_CopyRibbonData(nullptr, segments.data(), 1, ribbons.data(), 1, nullptr, 0));
}

TEST_F(OutputTest, DispatchWalksLiveBucketsWithRunningTotals) {
    fyr_stage *s = make_stage();
    fyr_SetStageCamera(s, {0, 0, 0}, {1.0f, 2.0f, 3.0f});
    fyr_ribbon_dispatch d;
    // The pattern shows that the init call, not a lucky zero, clears the running totals.
    memset(&d, 0xAB, sizeof(d));
    fyr_InitRibbonDispatch(&d);
    EXPECT_FALSE(fyr_NextRibbonDispatch(s, &d));  // no bucket at all
    EXPECT_EQ(s->ribbon_buckets.cursor, 0u);

    TwoBuckets t(s);
    // A third bucket without live ribbons is skipped.
    fyr_ribbon_settings settings;
    fyr__init_ribbon_settings(&settings);
    settings.ribbon_segment_count = 6;
    ASSERT_NE(fyr__add_ribbon_bucket(s, 6, &settings, 1), nullptr);

    ASSERT_TRUE(fyr_NextRibbonDispatch(s, &d));
    fyr_ribbon_bucket *b0 = t.bucket(0);
    EXPECT_EQ(d.bucket, b0);
    EXPECT_EQ(d.segment_count, 3u * 4);
    EXPECT_EQ(d.index_offset, 0u);
    EXPECT_EQ(d.vertex_offset, 0u);
    // A ribbon of 4 segments has 3 stretches between them, so one segment's 12 indices come off: 3
    // * (48 - 12) = 108.
    EXPECT_EQ(d.index_count, 3u * (4 * 12 - 12));
    EXPECT_EQ(d.vertex_count, 4u * 4 * 3);
    EXPECT_EQ(d.ribbon_offset, 0u);
    EXPECT_EQ(b0->header.camera[2], 3.0f);
    EXPECT_EQ(b0->header.ribbons, 3u);
    // Counts all ten segments the bucket holds, not just the four live ones.
    EXPECT_EQ(d.segment_total, 10u);

    ASSERT_TRUE(fyr_NextRibbonDispatch(s, &d));
    fyr_ribbon_bucket *b1 = t.bucket(1);
    EXPECT_EQ(d.bucket, b1);
    // Offsets are the sums of the buckets already returned, here 108 indices, 48 vertices and 3
    // ribbons; the bucket's header gets the same values.
    EXPECT_EQ(d.index_offset, 3u * 36);
    EXPECT_EQ(d.vertex_offset, 48u);
    EXPECT_EQ(d.ribbon_offset, 3u);
    EXPECT_EQ(b1->header.index_offset, 3u * 36);
    EXPECT_EQ(b1->header.vertex_offset, 48u);
    EXPECT_EQ(b1->header.ribbon_offset, 3u);
    EXPECT_EQ(b1->header.ribbons, 1u);

    EXPECT_FALSE(fyr_NextRibbonDispatch(s, &d));
    EXPECT_EQ(s->ribbon_buckets.cursor, 0u);
    EXPECT_EQ(d.ribbon_total, 4u);
    EXPECT_EQ(d.segment_total, 15u);
    // 108 + 48 = 156 indices in all, and 48 + 20 = 68 vertices. The bucket without live ribbons
    // adds nothing.
    EXPECT_EQ(d.index_total, 3u * 36 + 1 * (5 * 12 - 12));
    EXPECT_EQ(d.vertex_total, 48u + 5 * 4);

    // The bucket walk of the editor uses the same cursor.
    fyr_ribbon_bucket *walked = nullptr;
    u32 n = 0;
    while (fyr__next_ribbon_emitter(s, &walked)) ++n;
    // Unlike the dispatch, this walk also visits the bucket without live ribbons.
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(s->ribbon_buckets.cursor, 0u);
}

}  // namespace
