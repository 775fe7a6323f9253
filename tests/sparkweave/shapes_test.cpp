// Shape images of a library, linking emitters to them, and GPU shape lists.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include <sparkweave/sparkweave.h>

#include "child_process.h"

namespace {

// The editor's kind of image object: one atlas region per frame.
struct AtlasRegion {
    // Four floats, 16 bytes, the length that FillFromAtlas copies as a literal; changing this type
    // or count means changing that copy too.
    f32 uv[4];
    u8 description[8];
    u32 layer;
};

// Copies region i's UV rectangle, its eight description bytes and its layer
// into the frame record, and nothing else (as the editor's callback does).
void FillFromAtlas(void *image, fyr_shape_frame *frame, u32 frame_index) {
    // The image pointer is the start of an array with one region per frame, so frame_index 2 on
    // atlas_b reads atlas_b[2]. The array must hold at least as many regions as the record's frame
    // count.
    const AtlasRegion *region = (const AtlasRegion *)image + frame_index;
    // Literal byte offsets are used instead of field names, so the test also pins the frame
    // record's layout: UVs at 0 to 15, description at 16 to 23.
    memcpy((u8 *)frame + 0, region->uv, 16);
    memcpy((u8 *)frame + 16, region->description, 8);
    // Bytes 24 to 31 are skipped on purpose: they hold width and height, which the build takes
    // from the image record.
    memcpy((u8 *)frame + 32, &region->layer, 4);
}

// Writes the UV rectangle of every frame but the description only on frame
// 0, so later frames show what the reused buffer still holds.
void FillDescriptionOnce(void *image, fyr_shape_frame *frame, u32 frame_index) {
    // uv[0] carries the frame number within its own image, which lets the test see where the
    // numbering restarts.
    frame->uv[0] = (f32)frame_index;
    if (frame_index == 0) memset(frame->description, 0xAB, sizeof(frame->description));
}

// The record keeps the raw image pointer, so the object behind it must outlive the record's use.
// The frame count is a float as in the record itself, which lets a test pass values such as 2.5 or
// NAN.
fyr_image_record MakeImage(void *image, u32 index, u64 hash, f32 frames, f32 width = 64, f32 height = 32) {
    fyr_image_record record;
    // Fields not set below, such as first_shape_index, start at zero.
    memset(&record, 0, sizeof(record));
    record.image = image;
    record.image_index = index;
    fyr__str_set(&record.name, "shape.png");
    record.image_hash = hash;
    record.width = width;
    record.height = height;
    record.frame_count = frames;
    return record;
}

// Gives each test a fresh library with one effect. The atlases are members because library records
// point straight into them: they have to stay alive until TearDown has freed the library. Their
// lengths of 1, 4 and 2 regions cap the frame count a record may claim when a build reads them
// through FillFromAtlas.
class ShapesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Memory comes first, since fyr_CreateLibrary returns null while the library is not
        // initialised.
        fyr_InitialiseMemory(64ull << 20);
        library = fyr_CreateLibrary();
        ASSERT_NE(library, nullptr);
        effect = fyr__add_effect(library, "Effect");
        ASSERT_NE(effect, nullptr);
    }
    void TearDown() override { fyr_FreeLibrary(library); }

    // A particle emitter child of the effect with its own properties record.
    fyr_effect_descriptor *AddParticleEmitter(const char *name) {
        // Built by hand because fyr__add_emitter, used elsewhere in these tests, makes ribbon
        // emitters.
        fyr_effect_descriptor *e = fyr_CreateEffectDescriptor(FYR_DESCRIPTOR_PARTICLE_EMITTER);
        e->library = library;
        fyr__set_descriptor_name(e, name);
        // Properties() looks the record up through this index, so it must be set before a test
        // touches the emitter's properties.
        e->properties_index = fyr__allocate_emitter_properties(library);
        return fyr__add_effect_child(effect, e, FYR_DESCRIPTOR_PARTICLE_EMITTER);
    }
    fyr_emitter_properties *Properties(fyr_effect_descriptor *d) {
        // The record is looked up again on each call rather than held, so a later emitter's
        // allocation in the same vector cannot leave a test with an old pointer.
        return fyr__vector_at<fyr_emitter_properties>(&library->emitter_properties, d->properties_index);
    }

    fyr_effect_library *library = nullptr;
    fyr_effect_descriptor *effect = nullptr;
    AtlasRegion atlas_a[1] = {};
    AtlasRegion atlas_b[4] = {};
    AtlasRegion atlas_c[2] = {};
};

// Checks the packed list byte by byte: the frames of both images in library order, each mixing
// what the callback wrote with the size and frame count from the image record.
TEST_F(ShapesTest, OneAndFourFrameImagesGiveFiveFrameRecords) {
    for (u32 i = 0; i < 4; ++i) {
        // Every region differs, so a swapped or repeated frame shows up. For i = 1 the UVs are
        // 0.25, 0.5, 0.5, 1, the last description byte is 1 and the layer is 11.
        atlas_b[i] = AtlasRegion{{0.25f * i, 0.5f, 0.25f * (i + 1), 1.0f}, {1, 2, 3, 4, 5, 6, 7, (u8)i}, 10 + i};
    }
    atlas_a[0] = AtlasRegion{{0, 0, 1, 1}, {9, 9, 9, 9, 9, 9, 9, 9}, 3};
    fyr_image_record a = MakeImage(atlas_a, 0, 111, 1, 16, 16);
    fyr_image_record b = MakeImage(atlas_b, 1, 222, 4, 128, 64);
    ASSERT_TRUE(fyr__add_library_image(library, &a));
    ASSERT_TRUE(fyr__add_library_image(library, &b));
    library->shape_callback = FillFromAtlas;

    fyr_RebuildLibraryGpuShapes(library);
    fyr_gpu_shapes *shapes = fyr_GetLibraryGpuShapes(library);
    ASSERT_EQ(fyr_GetGpuShapeCount(shapes), 5u);
    // Five records of 48 bytes each.
    EXPECT_EQ(fyr_GetGpuShapeDataSize(shapes), 240u);
    EXPECT_EQ(fyr__get_library_image(library, 111)->first_shape_index, 0u);
    // The first index is the running total of frames before the image: the one-frame image takes
    // slot 0, so this one starts at 1.
    EXPECT_EQ(fyr__get_library_image(library, 222)->first_shape_index, 1u);

    const u8 *bytes = (const u8 *)fyr_GetGpuShapeData(shapes);
    for (u32 n = 0; n < 5; ++n) {
        const u8 *frame = bytes + n * 48;
        // Slot 0 belongs to the first image and slots 1 to 4 to the second, so n = 3 compares with
        // atlas_b[2].
        const AtlasRegion &region = n == 0 ? atlas_a[0] : atlas_b[n - 1];
        const fyr_image_record &image = n == 0 ? a : b;
        SCOPED_TRACE(n);
        EXPECT_EQ(memcmp(frame + 0, region.uv, 16), 0);
        EXPECT_EQ(memcmp(frame + 16, region.description, 8), 0);
        f32 width, height, frames;
        u32 layer, reserved[2];
        memcpy(&width, frame + 24, 4);
        memcpy(&height, frame + 28, 4);
        memcpy(&layer, frame + 32, 4);
        memcpy(&frames, frame + 36, 4);
        memcpy(reserved, frame + 40, 8);
        EXPECT_EQ(width, image.width);
        EXPECT_EQ(height, image.height);
        EXPECT_EQ(layer, region.layer);
        EXPECT_EQ(frames, image.frame_count);
        // The callback never writes these last eight bytes, so they show that the build hands over
        // zeros there.
        EXPECT_EQ(reserved[0], 0u);
        EXPECT_EQ(reserved[1], 0u);
    }

    // Rebuilding gives the same list, not a longer one.
    fyr_RebuildLibraryGpuShapes(library);
    // The pointer fetched before the second rebuild is still used here: a rebuild empties and
    // refills the same list object.
    EXPECT_EQ(fyr_GetGpuShapeCount(shapes), 5u);
}

// Pins that one frame buffer is reused for the whole build. Callbacks may rely on it, so clearing
// the buffer between frames would change what they produce.
TEST_F(ShapesTest, CallbackFieldsItLeavesAloneKeepThePreviousFramesBytes) {
    fyr_gpu_shapes *shapes = fyr_CreateGpuShapes();
    ASSERT_NE(shapes, nullptr);
    fyr_image_record records[2] = {MakeImage(atlas_b, 0, 1, 3, 8, 8), MakeImage(atlas_c, 1, 2, 2, 4, 2)};
    fyr__build_gpu_shapes_from_array(records, 2, shapes, FillDescriptionOnce);
    ASSERT_EQ(fyr_GetGpuShapeCount(shapes), 5u);
    const fyr_shape_frame *frames = fyr_GetGpuShapeData(shapes);
    for (u32 n = 0; n < 5; ++n) {
        SCOPED_TRACE(n);
        // Slots 0 and 3 are frame 0 of their images and write the mark themselves; slots 1, 2 and
        // 4 show it only because it is carried over.
        for (u8 byte : frames[n].description) EXPECT_EQ(byte, 0xAB);
        // The callback never sets the layer, so zero here means the buffer starts out cleared.
        EXPECT_EQ(frames[n].layer, 0u);
    }
    EXPECT_EQ(frames[2].uv[0], 2.0f);
    EXPECT_EQ(frames[3].uv[0], 0.0f);  // the second image starts at its frame 0
    // Size and frame count are taken anew from the second record, not carried over from the first.
    EXPECT_EQ(frames[3].width, 4.0f);
    EXPECT_EQ(frames[4].frame_count, 2.0f);
    EXPECT_EQ(records[1].first_shape_index, 3u);
    fyr_FreeGpuShapes(shapes);
}

// The array build accepts a frame count of 0, which fyr__add_library_image refuses. The totals run
// 2, 2, 3, so the empty image and the one after it share first index 2.
TEST_F(ShapesTest, ImageWithoutFramesAddsNoneAndTakesTheRunningIndex) {
    fyr_gpu_shapes *shapes = fyr_CreateGpuShapes();
    fyr_image_record records[3] = {MakeImage(atlas_c, 0, 1, 2), MakeImage(atlas_a, 1, 2, 0),
                                   MakeImage(atlas_a, 2, 3, 1)};
    fyr__build_gpu_shapes_from_array(records, 3, shapes, FillFromAtlas);
    EXPECT_EQ(fyr_GetGpuShapeCount(shapes), 3u);
    EXPECT_EQ(records[1].first_shape_index, 2u);
    EXPECT_EQ(records[2].first_shape_index, 2u);
    fyr_FreeGpuShapes(shapes);
}

TEST_F(ShapesTest, GpuShapeListOperations) {
    fyr_gpu_shapes *shapes = fyr_CreateGpuShapes();
    ASSERT_NE(shapes, nullptr);
    EXPECT_EQ(shapes->tag, 0x571F8u);
    EXPECT_EQ(fyr_GetGpuShapeCount(shapes), 0u);
    EXPECT_EQ(fyr_GetGpuShapeDataSize(shapes), 0u);
    fyr_shape_frame frame;
    memset(&frame, 0, sizeof(frame));
    for (u32 i = 0; i < 20; ++i) {
        frame.layer = i;
        fyr_AddGpuShape(shapes, &frame);
    }
    ASSERT_EQ(fyr_GetGpuShapeCount(shapes), 20u);
    EXPECT_EQ(fyr_GetGpuShapeData(shapes)[19].layer, 19u);
    // The frame array must start on a 16-byte boundary, also after it has grown.
    EXPECT_EQ((uintptr_t)fyr_GetGpuShapeData(shapes) % 16, 0u);
    fyr_ClearGpuShapes(shapes);
    EXPECT_EQ(fyr_GetGpuShapeCount(shapes), 0u);
    EXPECT_NE(fyr_GetGpuShapeData(shapes), nullptr);  // the array stays
    fyr_FreeGpuShapes(shapes);

    // Objects of another kind are left alone.
    u32 not_shapes[16] = {0x471F8u};
    // The first word differs from the list's tag, so the call must return without touching the
    // block. This one lies on the stack, where a real free would be invalid.
    fyr_FreeGpuShapes((fyr_gpu_shapes *)not_shapes);
    fyr_FreeGpuShapes(nullptr);
    EXPECT_EQ(not_shapes[0], 0x471F8u);
}

// A rebuild clears the list before it looks for work, so stale frames do not survive when the
// callback is taken away: the count goes from 2 back to 0.
TEST_F(ShapesTest, RebuildWithoutCallbackOrImagesLeavesTheListEmpty) {
    fyr_gpu_shapes *shapes = fyr_GetLibraryGpuShapes(library);
    ASSERT_NE(shapes, nullptr);
    library->shape_callback = FillFromAtlas;
    fyr_RebuildLibraryGpuShapes(library);  // no images
    EXPECT_EQ(fyr_GetGpuShapeCount(shapes), 0u);

    fyr_image_record a = MakeImage(atlas_c, 0, 5, 2);
    ASSERT_TRUE(fyr__add_library_image(library, &a));
    fyr_RebuildLibraryGpuShapes(library);
    EXPECT_EQ(fyr_GetGpuShapeCount(shapes), 2u);
    library->shape_callback = nullptr;
    fyr_RebuildLibraryGpuShapes(library);  // no callback: emptied
    EXPECT_EQ(fyr_GetGpuShapeCount(shapes), 0u);
}

// The cases sit on both edges of the range (0 and 1, 1024 and 1025) and add a fraction and the
// non-finite values. The stand-alone check and the library's add must agree on each.
TEST_F(ShapesTest, FrameCountsOutsideOneTo1024AreRefused) {
    struct Case {
        f32 frames;
        bool accepted;
    } cases[] = {{1, true},     {4, true},       {1024, true},      {0, false},    {-1, false},
                 {1025, false}, {1e9f, false},   {2.5f, false},     {NAN, false},  {INFINITY, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.frames);
        // The image pointer is valid, so the frame count is the sole reason for a refusal.
        fyr_image_record record = MakeImage(atlas_a, 0, 77, c.frames);
        EXPECT_EQ(fyr__is_valid_image_frame_count(c.frames), c.accepted);
        EXPECT_EQ(fyr__add_library_image(library, &record), c.accepted);
        EXPECT_EQ(fyr__library_has_image(library, 77), c.accepted);
        // Each round reuses hash 77. Without this removal the record accepted for 1024 would still
        // be found in the next round, where 0 must leave nothing behind. The result is ignored
        // because refused rounds have nothing to remove.
        fyr__remove_library_image(library, 77);
    }
    // A record without an image object is not kept either.
    fyr_image_record empty = MakeImage(nullptr, 0, 78, 1);
    EXPECT_FALSE(fyr__add_library_image(library, &empty));
    EXPECT_FALSE(fyr__library_has_image(library, 78));
}

TEST_F(ShapesTest, LinkingFindsByHashThenIndexThenDefault) {
    // The image indices 1, 3 and 5 differ from the records' positions 0, 1 and 2, so a lookup that
    // confused the two would fail.
    fyr_image_record images[3] = {MakeImage(atlas_a, 1, 1001, 1), MakeImage(atlas_b, 3, 1003, 4),
                                  MakeImage(atlas_c, 5, 1005, 2)};
    for (fyr_image_record &r : images) ASSERT_TRUE(fyr__add_library_image(library, &r));

    fyr_effect_descriptor *by_hash = AddParticleEmitter("ByHash");
    fyr_effect_descriptor *by_index = AddParticleEmitter("ByIndex");
    fyr_effect_descriptor *unknown = AddParticleEmitter("Unknown");
    fyr_effect_descriptor *no_index_match = AddParticleEmitter("NoIndexMatch");
    fyr_effect_descriptor *ribbon = fyr__add_emitter(effect, "Ribbon");
    ASSERT_NE(ribbon, nullptr);
    Properties(by_hash)->image_hash = 1005;
    Properties(by_index)->image_hash = 0;
    Properties(by_index)->image_index = 3;
    Properties(unknown)->image_hash = 424242;
    Properties(no_index_match)->image_hash = 0;
    Properties(no_index_match)->image_index = 9;
    Properties(ribbon)->image_hash = 1003;

    // The second argument is the hash of the default image, used when neither hash nor index finds
    // one.
    fyr__link_emitter_images(library, 1001);

    struct Expect {
        fyr_effect_descriptor *emitter;
        u64 hash;
        // The last frame's number, one less than the image's frame count: 2 frames give 1, 4 give
        // 3 and 1 gives 0.
        f32 end_frame;
    } expects[] = {{by_hash, 1005, 1}, {by_index, 1003, 3}, {unknown, 1001, 0}, {no_index_match, 1001, 0},
                   {ribbon, 1003, 3}};
    for (const Expect &e : expects) {
        SCOPED_TRACE(e.emitter->name.data);
        ASSERT_NE(e.emitter->image, nullptr);
        EXPECT_EQ(((fyr_image_record *)e.emitter->image)->image_hash, e.hash);
        EXPECT_EQ(e.emitter->image, fyr__get_library_image(library, e.hash));
        // Linking writes the found hash back into the properties: by_index goes from 0 to 1003,
        // and the two fallbacks end up with the default's hash.
        EXPECT_EQ(Properties(e.emitter)->image_hash, e.hash);
        EXPECT_EQ(e.emitter->image_end_frame, e.end_frame);
    }
}

TEST_F(ShapesTest, LinkingByIndexTakesTheLastMatch) {
    fyr_image_record images[2] = {MakeImage(atlas_a, 3, 2001, 1), MakeImage(atlas_c, 3, 2002, 2)};
    for (fyr_image_record &r : images) ASSERT_TRUE(fyr__add_library_image(library, &r));
    fyr_effect_descriptor *e = AddParticleEmitter("E");
    Properties(e)->image_index = 3;
    // The default is the first of the two images, so ending at 2002 proves that the index matched
    // and that the later record won; a first match or a fallback would both give 2001.
    fyr__link_emitter_images(library, 2001);
    EXPECT_EQ(Properties(e)->image_hash, 2002u);
    EXPECT_EQ(e->image, fyr__get_library_image(library, 2002));
    EXPECT_EQ(e->image_end_frame, 1.0f);
}

TEST_F(ShapesTest, MissingDefaultImageLeavesTheEmitterUnlinked) {
    fyr_image_record a = MakeImage(atlas_c, 0, 3001, 2);
    ASSERT_TRUE(fyr__add_library_image(library, &a));
    fyr_effect_descriptor *e = AddParticleEmitter("E");
    Properties(e)->image_hash = 3001;
    fyr__link_emitter_images(library, 3001);
    ASSERT_NE(e->image, nullptr);

    // The image goes and the default names nothing: unlinked, hash kept.
    ASSERT_TRUE(fyr__remove_library_image(library, 3001));
    // The emitter still holds a pointer to the removed record until this call, so images must be
    // linked again after a removal.
    fyr__link_emitter_images(library, 999);
    EXPECT_EQ(e->image, nullptr);
    EXPECT_EQ(e->image_end_frame, 0.0f);
    // Keeping the hash means the emitter finds its image again if it is added back and linked.
    EXPECT_EQ(Properties(e)->image_hash, 3001u);

    // With no images at all (default hash 0) likewise.
    fyr__link_emitter_images(library, 0);
    EXPECT_EQ(e->image, nullptr);
}

// Removing the first record shifts both others, so the lookup by hash must be adjusted with them:
// 10 moves from place 1 to 0 and 30 from 2 to 1. The hashes are added out of numeric order, which
// keeps insertion order and sorted order apart.
TEST_F(ShapesTest, RemovingTheFirstOfThreeImagesKeepsTheOthersFindable) {
    fyr_image_record images[3] = {MakeImage(atlas_a, 0, 50, 1), MakeImage(atlas_b, 1, 10, 4),
                                  MakeImage(atlas_c, 2, 30, 2)};
    for (fyr_image_record &r : images) ASSERT_TRUE(fyr__add_library_image(library, &r));

    EXPECT_FALSE(fyr__remove_library_image(library, 12345));
    EXPECT_EQ(fyr__storage_map_size(&library->images), 3u);

    ASSERT_TRUE(fyr__remove_library_image(library, 50));
    EXPECT_FALSE(fyr__library_has_image(library, 50));
    ASSERT_EQ(fyr__storage_map_size(&library->images), 2u);
    // Records moved down one place, in their old order.
    EXPECT_EQ(fyr__storage_map_at<fyr_image_record>(&library->images, 0)->image_hash, 10u);
    EXPECT_EQ(fyr__storage_map_at<fyr_image_record>(&library->images, 1)->image_hash, 30u);
    ASSERT_NE(fyr__get_library_image(library, 10), nullptr);
    ASSERT_NE(fyr__get_library_image(library, 30), nullptr);
    // Comparing the image pointers shows that the hash leads to the right record and not to a
    // neighbour's.
    EXPECT_EQ(fyr__get_library_image(library, 10)->image, (void *)atlas_b);
    EXPECT_EQ(fyr__get_library_image(library, 30)->image, (void *)atlas_c);
    EXPECT_FALSE(fyr__remove_library_image(library, 50));
}

TEST_F(ShapesTest, InUseCountsLinkedParticleEmittersOnly) {
    fyr_image_record images[2] = {MakeImage(atlas_a, 0, 61, 1), MakeImage(atlas_c, 1, 62, 2)};
    for (fyr_image_record &r : images) ASSERT_TRUE(fyr__add_library_image(library, &r));
    fyr_effect_descriptor *hidden = AddParticleEmitter("Hidden");
    fyr_effect_descriptor *ribbon = fyr__add_emitter(effect, "Ribbon");
    Properties(hidden)->image_hash = 61;
    Properties(ribbon)->image_hash = 62;
    // Hidden before linking, so this also needs linking to reach hidden emitters.
    fyr__hide_descriptor(hidden);
    fyr__link_emitter_images(library, 61);

    EXPECT_TRUE(fyr__is_image_in_use(library, 61));   // hidden emitters count
    // The ribbon emitter is linked to image 62 all the same, so a false result does not mean that
    // no emitter points to the image.
    EXPECT_FALSE(fyr__is_image_in_use(library, 62));  // ribbon emitters do not
    EXPECT_FALSE(fyr__is_image_in_use(library, 63));
}

// A list that is never freed is freed by the shut-down's sweep and does not
// show in the leak report.
TEST(ShapesShutdownTest, LeftoverListIsFreedAtShutdown) {
    // Runs in a child process because fyr_Shutdown ends the library for the whole process, and
    // other tests may still need it here.
    fyr_test::ChildResult r = fyr_test::run_in_child([] {
        fyr_InitialiseMemory(16ull << 20);
        fyr_gpu_shapes *shapes = fyr_CreateGpuShapes();
        fyr_shape_frame frame;
        memset(&frame, 0, sizeof(frame));
        // Adding frames gives the list a separate data array, so the sweep has two blocks to free,
        // the array and the list itself.
        for (int i = 0; i < 10; ++i) fyr_AddGpuShape(shapes, &frame);
        fyr_gpu_shapes *freed = fyr_CreateGpuShapes();
        // A list freed by hand must also leave the registry, or the sweep would free it a second
        // time.
        fyr_FreeGpuShapes(freed);
        fyr_Shutdown();
        return true;
    });
    EXPECT_EQ(r.exit_code, 0);
    // An exact match is needed: a leaked block would print the leak report instead of this line.
    EXPECT_EQ(r.out, "Successful shutdown of Sparkweave.\n");
}

}  // namespace
