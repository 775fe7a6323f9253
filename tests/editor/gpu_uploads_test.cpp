// The shape and emitter uploads of a render-resource set on lavapipe with
// validation on: the frame records of a library's images (read back from the
// device buffer, field by field), first-frame indices, an empty list that
// leaves the buffer alone, and lists larger than their buffer, which grow it
// and give it a new bindless index instead of being copied past its end.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/render_set_test.h"

namespace {

using fyr_editor::GpuShapeFrame;
using fyr_editor::ParticleRenderResources;
using fyr_editor_test::BytesOf;
using fyr_editor_test::ReadBuffer;

template <typename T>
T At(const std::vector<u8> &bytes, u64 offset) {
    T value;
    memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// `count` atlas regions of one image, each with values of its own.
std::vector<vorn_atlas_region> Regions(u32 image, u32 count) {
    std::vector<vorn_atlas_region> regions(count);
    for (u32 i = 0; i < count; ++i) {
        vorn_atlas_region *r = vorn_NewAtlasRegion(&regions[i]);
        const f32 base = (f32)(image * 1000 + i);
        r->u_min = base + 0.125f;
        r->v_min = base + 0.25f;
        r->u_max = base + 0.5f;
        r->v_max = base + 0.75f;
        r->packed_u_min = (i16)(image * 100 + i);
        r->packed_v_min = (i16)-(i16)(image * 100 + i);
        r->packed_u_max = (i16)(7 + i);
        r->packed_v_max = (i16)(-7 - (i16)i);
        r->layer = image * 10 + i;
    }
    return regions;
}

// Adds an image record over the regions; returns its stored record.
fyr_image_record *AddImage(fyr_effect_library *library, u64 hash, std::vector<vorn_atlas_region> *regions,
                           f32 width, f32 height) {
    fyr_image_record record = {};
    record.image = regions->data();
    record.image_hash = hash;
    record.width = width;
    record.height = height;
    record.frame_count = (f32)regions->size();
    if (!fyr__add_library_image(library, &record)) return nullptr;
    return fyr__get_library_image(library, hash);
}

class GpuUploadsTest : public fyr_editor_test::RenderSetTest {};

TEST_F(GpuUploadsTest, ImagesOfOneNoneAndFourFramesGiveFiveRecordsImageAfterImage) {
    ParticleRenderResources *set = &editor->preview_render;
    MakeSet(set);
    ASSERT_NE(set->image_data_buffer, nullptr);
    fyr_effect_library *library = MakeLibrary();
    ASSERT_NE(library, nullptr);
    std::vector<vorn_atlas_region> regions[3] = {Regions(0, 1), Regions(1, 1), Regions(2, 4)};
    const f32 widths[3] = {16, 24, 32}, heights[3] = {8, 12, 64};
    fyr_image_record *images[3];
    for (u32 i = 0; i < 3; ++i) {
        images[i] = AddImage(library, 101 + i, &regions[i], widths[i], heights[i]);
        ASSERT_NE(images[i], nullptr);
    }
    images[1]->frame_count = 0.0f;  // an image without frames gets no record

    editor->UploadImageData(set, library);
    ASSERT_EQ(fyr_GetGpuShapeCount(library->gpu_shapes), 5u);
    EXPECT_EQ(images[0]->first_shape_index, 0u);
    EXPECT_EQ(images[1]->first_shape_index, 1u);
    EXPECT_EQ(images[2]->first_shape_index, 1u);

    const std::vector<u8> bytes = ReadBuffer(device, set->image_data_buffer, 5 * sizeof(GpuShapeFrame));
    ASSERT_EQ(bytes.size(), 5 * sizeof(GpuShapeFrame));
    const struct {
        u32 image, frame;
    } expected[5] = {{0, 0}, {2, 0}, {2, 1}, {2, 2}, {2, 3}};
    for (u32 k = 0; k < 5; ++k) {
        SCOPED_TRACE("record " + std::to_string(k));
        const u64 at = k * sizeof(GpuShapeFrame);
        const vorn_atlas_region &r = regions[expected[k].image][expected[k].frame];
        const u32 image = expected[k].image;
        EXPECT_EQ(At<f32>(bytes, at + 0), r.u_min);
        EXPECT_EQ(At<f32>(bytes, at + 4), r.v_min);
        EXPECT_EQ(At<f32>(bytes, at + 8), r.u_max);
        EXPECT_EQ(At<f32>(bytes, at + 12), r.v_max);
        EXPECT_EQ(std::vector<u8>(bytes.begin() + at + 16, bytes.begin() + at + 24), BytesOf(&r.packed_u_min, 8));
        EXPECT_EQ(At<f32>(bytes, at + 24), widths[image]);
        EXPECT_EQ(At<f32>(bytes, at + 28), heights[image]);
        EXPECT_EQ(At<u32>(bytes, at + 32), r.layer);
        EXPECT_EQ(At<f32>(bytes, at + 36), images[image]->frame_count);
    }

    // A library without images uploads nothing: buffer, index and bytes stay.
    vorn_buffer *buffer = set->image_data_buffer;
    const u32 index = set->image_data_index;
    editor->UploadImageData(set, MakeLibrary());
    EXPECT_EQ(set->image_data_buffer, buffer);
    EXPECT_EQ(set->image_data_index, index);
    EXPECT_EQ(ReadBuffer(device, set->image_data_buffer, bytes.size()), bytes);
}

// One upload that outgrows its buffer: the uploaded bytes and the buffer
// they must land in.
struct GrowthCase {
    const char *name;
    u64 unit;
    vorn_buffer **(*buffer)(ParticleRenderResources *set);
    u32 *(*index)(ParticleRenderResources *set);
    // Uploads `count` records into the set; returns the bytes uploaded.
    std::function<std::vector<u8>(fyr_editor::Editor *, fyr_effect_library *, ParticleRenderResources *, u32)> upload;
};

vorn_buffer **ImageBuffer(ParticleRenderResources *set) { return &set->image_data_buffer; }
u32 *ImageIndex(ParticleRenderResources *set) { return &set->image_data_index; }
vorn_buffer **EmitterBuffer(ParticleRenderResources *set) { return &set->emitter_data_buffer; }
u32 *EmitterIndex(ParticleRenderResources *set) { return &set->emitter_data_index; }

TEST_F(GpuUploadsTest, ListsBeyondTheirBufferGrowItWithANewIndexAndArriveWhole) {
    std::vector<std::vector<vorn_atlas_region>> regions;  // kept while the library refers to them
    const GrowthCase cases[] = {
        {"library images", sizeof(GpuShapeFrame), ImageBuffer, ImageIndex,
         [&regions](fyr_editor::Editor *e, fyr_effect_library *library, ParticleRenderResources *set, u32 count) {
             // Images of at most 1000 frames each, until there are `count` frames.
             for (u32 image = 0, left = count; left > 0; ++image) {
                 const u32 frames = left < 1000 ? left : 1000;
                 regions.push_back(Regions(image, frames));
                 EXPECT_NE(AddImage(library, 500 + image, &regions.back(), 4, 4), nullptr);
                 left -= frames;
             }
             e->UploadImageData(set, library);
             return BytesOf(fyr_GetGpuShapeData(library->gpu_shapes), fyr_GetGpuShapeDataSize(library->gpu_shapes));
         }},
        {"sprite image data", sizeof(GpuShapeFrame), ImageBuffer, ImageIndex,
         [](fyr_editor::Editor *e, fyr_effect_library *, ParticleRenderResources *set, u32 count) {
             fyr_gpu_shapes *shapes = fyr_CreateGpuShapes();
             for (u32 i = 0; i < count; ++i) {
                 fyr_shape_frame frame = {};
                 frame.uv[0] = (f32)i;
                 frame.layer = i * 3;
                 fyr_AddGpuShape(shapes, &frame);
             }
             e->UploadSpriteImageData(e->context, set, shapes);
             std::vector<u8> bytes = BytesOf(fyr_GetGpuShapeData(shapes), fyr_GetGpuShapeDataSize(shapes));
             fyr_FreeGpuShapes(shapes);
             return bytes;
         }},
        {"emitter records", sizeof(fyr_emitter_gpu_data), EmitterBuffer, EmitterIndex,
         [](fyr_editor::Editor *e, fyr_effect_library *library, ParticleRenderResources *set, u32 count) {
             for (u32 i = 0; i < count; ++i) fyr__allocate_emitter_gpu_data(library);
             u8 *data = (u8 *)fyr_GetEmitterGpuData(library);
             const u64 size = fyr_GetEmitterGpuDataSize(library);
             for (u64 b = 0; b < size; ++b) data[b] = (u8)(b * 7 + b / 251);
             e->UploadEmitterGpuProperties(e->context, set, library);
             return BytesOf(data, size);
         }},
    };
    ParticleRenderResources *fresh_sets[3] = {&editor->preview_render, &editor->animation_render,
                                              &editor->preset_render};
    for (u32 c = 0; c < 3; ++c) {
        const GrowthCase &g = cases[c];
        SCOPED_TRACE(g.name);
        ParticleRenderResources *set = fresh_sets[c];
        MakeSet(set);
        vorn_buffer *before = *g.buffer(set);
        ASSERT_NE(before, nullptr);
        const u32 index_before = *g.index(set);
        // One record more than the buffer holds (1000 records were asked for).
        const u32 count = (u32)(vorn_BufferSize(before) / g.unit) + 1;
        ASSERT_GT(count, 1000u);
        const std::vector<u8> uploaded = g.upload(editor.get(), MakeLibrary(), set, count);
        ASSERT_EQ(uploaded.size(), count * g.unit);

        vorn_buffer *after = *g.buffer(set);
        EXPECT_NE(after, before);
        EXPECT_GE(vorn_BufferSize(after), uploaded.size());
        EXPECT_NE(*g.index(set), index_before);
        EXPECT_NE(*g.index(set), VORN_NO_BINDLESS_INDEX);
        EXPECT_EQ(ReadBuffer(device, after, uploaded.size()), uploaded);
    }
}

}  // namespace
