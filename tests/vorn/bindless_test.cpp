// Bindless indices of the device's global descriptor set: typed acquires that
// write descriptors, refusals for a binding of another type, freeing an image
// with all its indices, and a given-back texture index that shaders then see
// as the default image. Runs on lavapipe with validation on; the program
// fails at exit when any validation message was kept.
#include "compute_test_support.h"
#include "support/test_device.h"

#include <vorn_vulkan/backend/vk_images.h>
#include <vorn_vulkan/backend/vk_memory.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace {

constexpr u32 kTextureFlags = VORN_IMAGE_DEVICE_LOCAL | VORN_IMAGE_SAMPLED | VORN_IMAGE_TRANSFER_DST;
constexpr u32 NONE = VORN_NO_BINDLESS_INDEX;

// The handle comes in by value because vorn_GetByHandle wants an address; the local copy supplies
// one even for a temporary. Tests use a null result as the sign that the image does not exist.
vorn_image *image_of(vorn_handle handle) { return (vorn_image *)vorn_GetByHandle(&handle); }

// A 1 x 1 texture of one RGBA8 colour, ready for shader reads.
vorn_handle texel_image(vorn_device *device, u32 rgba = 0xFF00FF00u, u32 flags = kTextureFlags) {
    // One texel of four bytes, so sizeof rgba is exactly the pixel data a 1 x 1 RGBA8 image needs.
    // The u32 is laid out low byte first: 0xFF00FF00 is the bytes 00 FF 00 FF, opaque green.
    vorn_image_info info = vorn_CreateImageInfo(1, 1);
    info.flags = flags;
    return vorn_CreateImageWithPixels(device, &rgba, sizeof rgba, &info);
}

// The allocators are indexed by binding number with no range check, so binding must be below the
// layout's allocator_count. The pointer leads into the live layout: a test can keep it and read
// the counters again after each step.
vorn_index_allocator *global_allocator(vorn_device *device, u32 binding) {
    return &device->global_layout->allocators[binding];
}

// Acquires raw indices that no resource owns, so the caller has to release them. A set leaves the
// order out of a comparison, while a duplicate or a NONE among the results still makes it differ
// from the expected set.
std::set<u32> take(vorn_device *device, u32 binding, u32 count) {
    std::set<u32> taken;
    for (u32 i = 0; i < count; ++i) taken.insert(vorn__acquire_bindless_index(device->global_layout, binding));
    return taken;
}

// On a device of its own, the 2D-texture binding starts at 0, counts up and
// hands a freed image's index out again; it holds exactly the count the
// device was built with.
TEST(Bindless, FreshBindingCountsUpAndReusesFreedIndices) {
    // The exact values 0 and 1 asserted below hold only while nothing else has taken a texture
    // index, which is why this test builds its own device and destroys it at the end.
    vorn_device *device = vorn_EndDeviceBuilder(vorn_test::begin_device(vorn_test::kDeviceFlags));
    ASSERT_NE(device, nullptr);
    vorn_handle a = texel_image(device), b = texel_image(device), c = texel_image(device);
    ASSERT_NE(image_of(c), nullptr);

    EXPECT_EQ(vorn_AcquireSampledImageIndex(device, a, VORN_GLOBAL_TEXTURES), 0u);
    EXPECT_EQ(vorn_AcquireSampledImageIndex(device, b, VORN_GLOBAL_TEXTURES), 1u);
    EXPECT_EQ(image_of(b)->bindless_indices[VORN_GLOBAL_TEXTURES], 1u);
    // Only index 0 goes back; b still holds 1. The next acquire therefore has two candidates, the
    // freed 0 and the fresh 2, and the check on c shows that the freed one wins.
    vorn_FreeImageNow(a);
    EXPECT_TRUE(vorn__index_allocator_is_free(global_allocator(device, VORN_GLOBAL_TEXTURES), 0));
    EXPECT_EQ(vorn_AcquireSampledImageIndex(device, c, VORN_GLOBAL_TEXTURES), 0u);

    // Drains the binding until it refuses. Images c and b hold 0 and 1, so the count misses
    // exactly two: with a capacity of 8 the loop would take 2 to 7, giving more = 6 and 6 + 2 = 8.
    u32 more = 0;
    while (vorn__acquire_bindless_index(device->global_layout, VORN_GLOBAL_TEXTURES) != NONE) ++more;
    EXPECT_EQ(more + 2, device->settings.image_count_1);
    // The drained indices belong to no image, so freeing b and c would not return them. They form
    // the unbroken run from 2 to more + 1, since 0 and 1 were in use throughout.
    for (u32 index = 2; index < 2 + more; ++index)
        vorn__release_bindless_index(device->global_layout, VORN_GLOBAL_TEXTURES, index);

    vorn_FreeImageNow(b);
    vorn_FreeImageNow(c);
    // The messages are fetched through the device, so this has to come before it is destroyed.
    EXPECT_EQ(vorn_test::validation_messages(device), "");
    vorn_DestroyDevice(device);
}

// Where a layout has no binding of the asked number and type, nothing is
// taken and nothing written.
TEST(Bindless, ABindingOfAnotherTypeGivesNoIndex) {
    vorn_device *device = vorn_test::device();
    ASSERT_NE(device, nullptr);
    vorn_set_layout *global = device->global_layout;
    vorn_descriptor_set *set = device->global_set;
    vorn_handle texture = texel_image(device);
    vorn_image *image = image_of(texture);
    vorn_sampler_info sampler_info = vorn_CreateSamplerInfo();
    vorn_handle sampler_handle = vorn_CreateSampler(device, &sampler_info);
    vorn_sampler *sampler = (vorn_sampler *)vorn_GetByHandle(&sampler_handle);
    vorn_buffer_info info;
    vorn_buffer *buffer = vorn_CreateBuffer(device, 256, vorn_CreateBufferInfo(&info, 4, 1));
    ASSERT_TRUE(image && sampler && buffer);

    // A layout whose binding 0 holds sampled images, not samplers.
    vorn_set_layout_builder builder{device->allocator, nullptr};
    // In the global layout binding 0 holds the samplers, here it holds 64 sampled images. The
    // first case below passes this layout together with the global set, so the refusal has to come
    // from the type the layout records for the binding.
    ASSERT_TRUE(vorn_AddLayoutBuilderBinding(&builder, {0, VORN_BINDING_SAMPLED_IMAGE, 64, VORN_STAGE_ALL}));
    vorn_set_layout *images_only = vorn_EndSetLayoutBuilder(device, &builder, "images only");
    ASSERT_NE(images_only, nullptr);

    // Collects two counters for every allocator of both layouts. Taking an index either advances
    // next_fresh or pops one from the stack of released ones, so both are needed to notice an
    // acquire that should have been refused.
    auto snapshot = [&] {
        std::vector<u32> state;
        for (vorn_set_layout *layout : {global, images_only})
            for (u32 i = 0; i < layout->allocator_count; ++i)
                state.insert(state.end(),
                             {layout->allocators[i].next_fresh.load(), layout->allocators[i].stack_count.load()});
        return state;
    };
    // Has to be taken before the cases array, because the acquires run while that array is being
    // initialised.
    std::vector<u32> before = snapshot();
    const u32 sampled = VORN_BINDING_SAMPLED_IMAGE, storage = VORN_BINDING_STORAGE_IMAGE;
    vorn_image_view *view = image->default_view;
    // Each index is the result of a call made in the initialiser, in the order listed, so all the
    // attempts are over before the first check. The stale sampler handle adds one to the upper 32
    // bits of the value and leaves the lower 32 bits as they were, so it differs from the live
    // handle in that half only.
    struct Case {
        const char *what;
        u32 index;
    } cases[] = {
        {"sampler on a layout whose binding 0 is not a sampler binding",
         vorn__acquire_bindless_sampler_index(device, sampler, images_only, set, 0)},
        {"sampler on the 2D textures", vorn__acquire_bindless_sampler_index(device, sampler, global, set, 1)},
        {"sampled image on the samplers",
         vorn__acquire_bindless_image_index(device, image, view, global, set, 0, sampled)},
        {"storage image on the 2D textures",
         vorn__acquire_bindless_image_index(device, image, view, global, set, 1, storage)},
        {"sampled image on the storage images",
         vorn_AcquireSampledImageIndex(device, texture, VORN_GLOBAL_STORAGE_IMAGES)},
        {"image as a storage buffer",
         vorn__acquire_bindless_image_index(device, image, view, global, set, 5, VORN_BINDING_STORAGE_BUFFER)},
        {"sampled image on a binding the set lacks", vorn_AcquireSampledImageIndex(device, texture, 9)},
        {"storage buffer on the uniform buffers",
         vorn__acquire_bindless_storage_buffer_index(device, buffer, global, set, VORN_GLOBAL_UNIFORM_BUFFERS)},
        {"uniform buffer on the storage buffers",
         vorn__acquire_bindless_uniform_buffer_index(device, buffer, global, set, VORN_GLOBAL_STORAGE_BUFFERS)},
        {"stale sampler handle", vorn_AcquireSamplerIndex(device, vorn_handle{sampler_handle.value + (1ull << 32),
                                                                                sampler_handle.store})},
        {"empty image handle", vorn_AcquireSampledImageIndex(device, vorn_handle{}, VORN_GLOBAL_TEXTURES)},
        {"no buffer", vorn_AcquireStorageBufferIndex(device, nullptr)},
    };
    for (const Case &c : cases) EXPECT_EQ(c.index, NONE) << c.what;
    EXPECT_EQ(snapshot(), before) << "a refused acquire took an index";
    // A refusal must also leave no mark on the resource. An index remembered here without having
    // been acquired could later be released while another resource is using it.
    EXPECT_EQ(sampler->bindless_index, NONE);
    for (u32 index : image->bindless_indices) EXPECT_EQ(index, NONE);

    // The snapshot lambda reads this layout's allocators, so it can go only after the last
    // snapshot.
    vorn__cleanup_set_layout(images_only);
    vorn_FreeBufferNow(buffer);
    vorn_FreeImageNow(texture);
    EXPECT_EQ(vorn_test::validation_messages(device), "");
}

// Each typed acquire writes its kind of descriptor and keeps the index where
// the resource's owner finds it again.
TEST(Bindless, TypedAcquiresRecordTheirIndices) {
    vorn_device *device = vorn_test::device();
    ASSERT_NE(device, nullptr);
    // The texel's value does not matter here, as no shader reads it. The added storage flag is
    // what lets the image be described as a storage image.
    vorn_handle storage = texel_image(device, 0, kTextureFlags | VORN_IMAGE_STORAGE);
    vorn_sampler_info sampler_info = vorn_CreateSamplerInfo();
    vorn_handle sampler_handle = vorn_CreateSampler(device, &sampler_info);
    vorn_buffer_info info;
    vorn_buffer *buffer = vorn_CreateBuffer(device, 256, vorn_CreateBufferInfo(&info, 4, 1));
    // Refills the same info struct, which is done with once the first buffer exists. The two
    // buffers differ in the second argument, 4 for the storage buffer and 3 for the uniform one.
    vorn_buffer *uniform = vorn_CreateBuffer(device, 256, vorn_CreateBufferInfo(&info, 3, 1));
    ASSERT_TRUE(image_of(storage) && buffer && uniform);

    u32 image_index = vorn_AcquireStorageImageIndex(device, storage, VORN_GLOBAL_STORAGE_IMAGES);
    ASSERT_NE(image_index, NONE);
    // The image keeps one index per binding, in an array addressed by the binding number; a
    // sampler has a single field, as the check further down shows.
    EXPECT_EQ(image_of(storage)->bindless_indices[VORN_GLOBAL_STORAGE_IMAGES], image_index);
    u32 sampler_index = vorn_AcquireSamplerIndex(device, sampler_handle);
    ASSERT_NE(sampler_index, NONE);
    EXPECT_EQ(((vorn_sampler *)vorn_GetByHandle(&sampler_handle))->bindless_index, sampler_index);
    u32 buffer_index = vorn_AcquireStorageBufferIndex(device, buffer);
    // Unlike the acquires above, this one is given the layout and the set explicitly. Both must be
    // the device's global pair, or the index would be taken from one layout and its descriptor
    // written for another.
    u32 uniform_index = vorn__acquire_bindless_uniform_buffer_index(device, uniform, device->global_layout,
                                                                     device->global_set, VORN_GLOBAL_UNIFORM_BUFFERS);
    EXPECT_NE(buffer_index, NONE);
    EXPECT_NE(uniform_index, NONE);

    // The sampler and the image give their indices back when they go.
    vorn_FreeImageNow(storage);
    // The index is compared from the local copy, since the image that recorded it no longer
    // exists.
    EXPECT_TRUE(vorn__index_allocator_is_free(global_allocator(device, VORN_GLOBAL_STORAGE_IMAGES), image_index));
    vorn__cleanup_sampler((vorn_sampler *)vorn_GetByHandle(&sampler_handle));
    EXPECT_TRUE(vorn__index_allocator_is_free(global_allocator(device, VORN_GLOBAL_SAMPLERS), sampler_index));
    // The test returns the two buffer indices itself, while the buffers still exist. Left in use,
    // they would shrink these bindings for whatever uses the same device afterwards.
    vorn__release_bindless_index(device->global_layout, VORN_GLOBAL_STORAGE_BUFFERS, buffer_index);
    vorn__release_bindless_index(device->global_layout, VORN_GLOBAL_UNIFORM_BUFFERS, uniform_index);
    vorn_FreeBufferNow(buffer);
    vorn_FreeBufferNow(uniform);
    EXPECT_EQ(vorn_test::validation_messages(device), "");
}

// A GPU instance layer's two device buffers get storage-buffer indices of
// their own; a layer missing its second buffer keeps no index for it.
TEST(Bindless, InstanceLayerBuffersTakeStorageBufferIndices) {
    vorn_device *device = vorn_test::device();
    ASSERT_NE(device, nullptr);
    vorn_buffer_info info;
    vorn_CreateBufferInfo(&info, 4, 0);
    // Built by hand on the stack: only the kind tag and the two device buffers are filled in,
    // which is all the acquire needs. The test therefore owns the buffers and frees them itself.
    vorn_layer layer{};
    layer.tag = vorn__make_tag(VORN_KIND_LAYER);
    layer.buffers[0].device_buffer = vorn_CreateBuffer(device, 1024, &info);
    layer.buffers[1].device_buffer = vorn_CreateBuffer(device, 1024, &info);
    ASSERT_TRUE(layer.buffers[0].device_buffer && layer.buffers[1].device_buffer);

    EXPECT_EQ(vorn_AcquireInstanceLayerBufferIndex(device, &layer), 1);
    u32 first = layer.buffers[0].bindless_index, second = layer.buffers[1].bindless_index;
    EXPECT_NE(first, NONE);
    EXPECT_NE(second, NONE);
    EXPECT_NE(first, second);
    // Masked before comparing, so other flags on the layer do not matter.
    EXPECT_EQ(layer.flags & VORN_LAYER_INDICES_ACQUIRED, VORN_LAYER_INDICES_ACQUIRED);
    EXPECT_EQ(layer.global_set, device->global_set);

    vorn_layer half{};
    half.tag = vorn__make_tag(VORN_KIND_LAYER);
    // Borrows the first buffer of the full layer and has no second. One buffer may hold several
    // indices at once, so this acquire takes a third index while first and second are still in
    // use.
    half.buffers[0].device_buffer = layer.buffers[0].device_buffer;
    // A result of 0 does not mean that nothing was taken: the first buffer's index stays acquired
    // and still has to be given back.
    EXPECT_EQ(vorn_AcquireInstanceLayerBufferIndex(device, &half), 0);
    EXPECT_NE(half.buffers[0].bindless_index, NONE);
    EXPECT_EQ(half.buffers[1].bindless_index, NONE);
    EXPECT_EQ(vorn_AcquireInstanceLayerBufferIndex(device, nullptr), 0);

    // Includes the index from the half-filled layer, although its acquire reported 0.
    for (u32 index : {first, second, half.buffers[0].bindless_index})
        vorn__release_bindless_index(device->global_layout, VORN_GLOBAL_STORAGE_BUFFERS, index);
    // The half-filled layer points to this same buffer, so it is freed once, through the full
    // layer only.
    vorn_FreeBufferNow(layer.buffers[0].device_buffer);
    vorn_FreeBufferNow(layer.buffers[1].device_buffer);
    EXPECT_EQ(vorn_test::validation_messages(device), "");
}

// A released storage-buffer index lies free and is the next one handed out;
// no index, a second release, an index never handed out and a missing device
// change nothing.
TEST(Bindless, AReleasedStorageBufferIndexIsHandedOutAgain) {
    vorn_device *device = vorn_test::device();
    ASSERT_NE(device, nullptr);
    vorn_buffer_info info;
    vorn_CreateBufferInfo(&info, 4, 0);
    vorn_buffer *buffer = vorn_CreateBuffer(device, 256, &info);
    ASSERT_NE(buffer, nullptr);
    vorn_index_allocator *allocator = global_allocator(device, VORN_GLOBAL_STORAGE_BUFFERS);

    u32 index = vorn_AcquireStorageBufferIndex(device, buffer);
    ASSERT_NE(index, NONE);
    // Read after the acquire, this is the lowest index the binding has not yet handed out: had it
    // given out 0 to 4, fresh would be 5. Releasing it must fail, or it could be handed out twice,
    // once from the stack and once as a fresh index.
    u32 fresh = allocator->next_fresh.load();
    vorn_ReleaseStorageBufferIndex(device, NONE);
    vorn_ReleaseStorageBufferIndex(device, fresh);    // never handed out
    vorn_ReleaseStorageBufferIndex(nullptr, index);
    EXPECT_FALSE(vorn__index_allocator_is_free(allocator, index));
    // Being free means having been given back. An index that was never handed out does not count
    // as free, although nobody uses it.
    EXPECT_FALSE(vorn__index_allocator_is_free(allocator, fresh));
    vorn_ReleaseStorageBufferIndex(device, index);
    EXPECT_TRUE(vorn__index_allocator_is_free(allocator, index));
    // Counted after the valid release. If the second release pushed the index again, two later
    // acquires would both receive it and overwrite each other's descriptor.
    u32 stacked = allocator->stack_count.load();
    vorn_ReleaseStorageBufferIndex(device, index);  // a second release
    EXPECT_EQ(allocator->stack_count.load(), stacked);

    // The stack gives back the latest release first, so the same index returns even if older
    // released ones lie beneath it.
    EXPECT_EQ(vorn_AcquireStorageBufferIndex(device, buffer), index);
    vorn_ReleaseStorageBufferIndex(device, index);
    vorn_FreeBufferNow(buffer);
    EXPECT_EQ(vorn_test::validation_messages(device), "");
}

// An image with indices in bindings 1 and 3 and further (per-mip) indices in
// its record gives every one of them back when it is freed; another image's
// record stays, and the freed record's place is used again.
TEST(Bindless, FreeingAnImageGivesBackEveryIndex) {
    vorn_device *device = vorn_test::device();
    ASSERT_NE(device, nullptr);
    vorn_set_layout *global = device->global_layout;
    vorn_handle freed = texel_image(device), kept = texel_image(device);
    ASSERT_TRUE(image_of(freed) && image_of(kept));
    // The device may already hold records for other images, so later checks compare with this
    // count instead of with fixed numbers.
    u32 keys_before = vorn__vector_count(device->image_index_keys);

    u32 texture = vorn_AcquireSampledImageIndex(device, freed, VORN_GLOBAL_TEXTURES);
    u32 array = vorn_AcquireSampledImageIndex(device, freed, VORN_GLOBAL_TEXTURE_ARRAYS);
    ASSERT_NE(texture, NONE);
    ASSERT_NE(array, NONE);
    // The pointer is last used in the loop below, before the kept image gets a record of its own.
    vorn_image_index_record *record = vorn__image_index_record(device, image_of(freed));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(vorn__image_index_record(device, image_of(freed)), record) << "one record per image";
    // textures starts with the index acquired above, sampled starts empty. After the loop they
    // hold three and one; with the texture-array index, the image owns five in all.
    std::set<u32> textures = {texture}, sampled;
    for (u32 binding : {VORN_GLOBAL_TEXTURES, VORN_GLOBAL_TEXTURES, VORN_GLOBAL_SAMPLED_IMAGES}) {
        u32 index = vorn__acquire_bindless_index(global, binding);
        ASSERT_NE(index, NONE);
        // A raw acquire knows nothing of the image, so the test enters the index by hand, in two
        // places: the mask bit of the binding (binding 1 sets the value 2) and that binding's
        // list.
        record->mask |= 1u << binding;
        vorn__vector_push_value(device->allocator, &record->indices[binding], index);
        (binding == VORN_GLOBAL_TEXTURES ? textures : sampled).insert(index);
    }
    u32 kept_index = vorn__acquire_bindless_index(global, VORN_GLOBAL_TEXTURES);
    // The kept image goes through the helper that does this bookkeeping itself. It returns 1 when
    // the index was recorded and 0 for the two refusals that follow, the first of which uses the
    // binding number just past the last one.
    ASSERT_EQ(vorn__add_image_index(device, image_of(kept), VORN_GLOBAL_TEXTURES, kept_index), 1);
    EXPECT_EQ(vorn__add_image_index(device, image_of(kept), VORN_GLOBAL_BINDING_COUNT, 0), 0) << "no such binding";
    EXPECT_EQ(vorn__add_image_index(device, image_of(kept), VORN_GLOBAL_TEXTURES, NONE), 0) << "no index";
    u32 records = vorn__vector_count(device->image_index_records);
    // Keys count images, not indices: two are added, although six indices are now recorded between
    // the two images.
    EXPECT_EQ(vorn__vector_count(device->image_index_keys), keys_before + 2);

    vorn_FreeImageNow(freed);
    EXPECT_EQ(vorn__vector_count(device->image_index_keys), keys_before + 1);
    for (u32 index : textures)
        EXPECT_TRUE(vorn__index_allocator_is_free(global_allocator(device, VORN_GLOBAL_TEXTURES), index)) << index;
    // Checked before anything else acquires from this binding. The next three texture acquires
    // should draw only on what the free has just returned, and a kept index among them would mean
    // that a live image had lost its place.
    EXPECT_FALSE(vorn__index_allocator_is_free(global_allocator(device, VORN_GLOBAL_TEXTURES), kept_index));
    // The next acquisitions hand exactly these back.
    EXPECT_EQ(take(device, VORN_GLOBAL_TEXTURES, 3), textures);
    EXPECT_EQ(take(device, VORN_GLOBAL_TEXTURE_ARRAYS, 1), std::set<u32>{array});
    EXPECT_EQ(take(device, VORN_GLOBAL_SAMPLED_IMAGES, 1), sampled);
    // Taking the indices put them back in use with no image to own them, so they are released a
    // second time, now by hand.
    for (u32 index : textures) vorn__release_bindless_index(global, VORN_GLOBAL_TEXTURES, index);
    vorn__release_bindless_index(global, VORN_GLOBAL_TEXTURE_ARRAYS, array);
    for (u32 index : sampled) vorn__release_bindless_index(global, VORN_GLOBAL_SAMPLED_IMAGES, index);

    // The kept image's record is still found; a new record takes the freed place.
    vorn_image_index_record *again = vorn__image_index_record(device, image_of(kept));
    ASSERT_NE(again, nullptr);
    // Compared as a whole, not bit by bit: the refused additions above must have left neither a
    // stray bit nor a second entry.
    EXPECT_EQ(again->mask, 1u << VORN_GLOBAL_TEXTURES);
    EXPECT_EQ(vorn__vector_count(again->indices[VORN_GLOBAL_TEXTURES]), 1u);
    // Asking for the record of an image that has none creates it, even though this image never
    // acquired an index.
    vorn_handle third = texel_image(device);
    ASSERT_NE(vorn__image_index_record(device, image_of(third)), nullptr);
    // records was counted with both the freed and the kept image present. The same count with the
    // kept and the third image shows that the vacated place was filled and nothing was appended.
    EXPECT_EQ(vorn__vector_count(device->image_index_records), records);
    vorn_FreeImageNow(kept);
    vorn_FreeImageNow(third);
    EXPECT_TRUE(vorn__index_allocator_is_free(global_allocator(device, VORN_GLOBAL_TEXTURES), kept_index));
    // Back at the starting count, so the third image's key went too, although its record held no
    // index.
    EXPECT_EQ(vorn__vector_count(device->image_index_keys), keys_before);
    EXPECT_EQ(vorn_test::validation_messages(device), "");
}

// --- What a shader sees at a given-back index ---

// Copies texel (0, 0) of textures[push.texture_index] into the storage buffer at
// push.buffer_index as four floats.
const char *kReadTexel = R"(#version 450
#extension GL_EXT_nonuniform_qualifier : require
#extension GL_EXT_samplerless_texture_functions : require
layout(local_size_x = 1) in;
layout(set = 0, binding = 1) uniform texture2D textures[];
layout(set = 0, binding = 5) buffer Texel { vec4 colour; } texels[];
layout(push_constant) uniform Push { uint texture_index; uint buffer_index; } push;
void main() {
    texels[nonuniformEXT(push.buffer_index)].colour =
        texelFetch(textures[nonuniformEXT(push.texture_index)], ivec2(0), 0);
}
)";

// The two indices go in the order of the shader's Push block, texture first. Callers read the
// buffer as soon as this returns, so the dispatch has to be finished by then.
bool read_texel(vorn_device *device, vorn_compute *compute, u32 texture, u32 buffer) {
    return compute_test::dispatch(device, compute, texture, buffer, 1);
}

// Runs one shader twice with the same texture index, before and after the image behind it is
// freed. Only the descriptor at that index changes in between, so a different colour can come from
// nowhere else.
TEST(Bindless, AGivenBackTextureIndexShowsTheDefaultImage) {
    vorn_device *device = vorn_test::device();
    ASSERT_NE(device, nullptr);
    vorn_handle shader = vorn_CreateShader(device, kReadTexel, VORN_SHADER_COMPUTE, "read texel", nullptr, 0, 1);
    ASSERT_NE(shader.value, 0u);
    vorn_handle compute_handle = vorn_CreateCompute(device, "read texel", shader);
    vorn_compute *compute = (vorn_compute *)vorn_GetByHandle(&compute_handle);
    ASSERT_NE(compute, nullptr);
    vorn_buffer_info info;
    // Room for the one vec4 the shader writes: four floats of 4 bytes.
    vorn_buffer *buffer = vorn_CreateBuffer(device, 16, vorn_CreateBufferInfo(&info, 4, 1));
    ASSERT_NE(buffer, nullptr);
    // Fetched once and read again after each dispatch, so it relies on the host seeing the
    // shader's writes through this address.
    const f32 *colour = (const f32 *)vorn_BufferData(buffer);
    u32 buffer_index = vorn_AcquireStorageBufferIndex(device, buffer);
    ASSERT_NE(buffer_index, NONE);

    vorn_handle green = texel_image(device, 0xFF00FF00u);  // bytes 00 FF 00 FF
    u32 texture = vorn_AcquireSampledImageIndex(device, green, VORN_GLOBAL_TEXTURES);
    ASSERT_NE(texture, NONE);
    ASSERT_TRUE(read_texel(device, compute, texture, buffer_index));
    // Exact comparison is fine here: an 8-bit channel of 00 or FF reads as exactly 0 or 1.
    EXPECT_EQ(std::vector<f32>(colour, colour + 4), (std::vector<f32>{0, 1, 0, 1}));

    vorn_FreeImageNow(green);  // gives the index back: the default (magenta) takes its place
    // The index is used on purpose after being given back. Without a replacement the descriptor
    // would still refer to the destroyed image, and this read would be invalid.
    ASSERT_TRUE(read_texel(device, compute, texture, buffer_index));
    EXPECT_EQ(std::vector<f32>(colour, colour + 4), (std::vector<f32>{1, 0, 1, 1}));

    // Released only now because both dispatches write their result through this index.
    vorn__release_bindless_index(device->global_layout, VORN_GLOBAL_STORAGE_BUFFERS, buffer_index);
    vorn_FreeBufferNow(buffer);
    vorn__cleanup_compute(compute);
    vorn_FreeShader(shader);
    EXPECT_EQ(vorn_test::validation_messages(device), "");
}

}  // namespace
