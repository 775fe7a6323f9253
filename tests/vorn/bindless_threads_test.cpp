// Images made and freed on several threads at once, each taking a texture
// index (a descriptor write into the shared global set) and a record of
// further indices in the device's per-image map. No index may be held twice,
// and when all images are gone every index is free and the map is empty
// again. Runs on lavapipe with validation on.
#include "support/test_device.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr u32 NONE = VORN_NO_BINDLESS_INDEX;

struct Shared {
    vorn_device *device;
    u32 count;  // descriptors of the texture binding
    std::unique_ptr<std::atomic<u8>[]> owned;
    std::atomic<u32> faults{0};
};

vorn_handle texel_image(vorn_device *device) {
    u32 texel = 0xFF336699u;
    vorn_image_info info = vorn_CreateImageInfo(1, 1);
    info.flags = VORN_IMAGE_DEVICE_LOCAL | VORN_IMAGE_SAMPLED | VORN_IMAGE_TRANSFER_DST;
    return vorn_CreateImageWithPixels(device, &texel, sizeof texel, &info);
}

// Takes the image's texture index and a further index kept in its record.
void take_indices(Shared *s, vorn_handle handle) {
    vorn_device *device = s->device;
    vorn_image *image = (vorn_image *)vorn_GetByHandle(&handle);
    u32 index = vorn_AcquireSampledImageIndex(device, handle, VORN_GLOBAL_TEXTURES);
    if (!image || index >= s->count || s->owned[index].exchange(1) != 0) {
        s->faults.fetch_add(1);
        return;
    }
    u32 further = vorn__acquire_bindless_index(device->global_layout, VORN_GLOBAL_SAMPLED_IMAGES);
    if (!vorn__add_image_index(device, image, VORN_GLOBAL_SAMPLED_IMAGES, further)) s->faults.fetch_add(1);
}

void free_image(Shared *s, vorn_handle handle) {
    vorn_image *image = (vorn_image *)vorn_GetByHandle(&handle);
    if (image) s->owned[image->bindless_indices[VORN_GLOBAL_TEXTURES] % s->count].store(0);
    vorn_FreeImageNow(handle);
}

// Each thread makes its images, then (all at once) gives them indices and
// records, then frees half of them while making records for the rest, and at
// last frees the rest.
void worker(Shared *s, std::barrier<> *sync, u32 images) {
    std::vector<vorn_handle> mine;
    for (u32 i = 0; i < images; ++i) mine.push_back(texel_image(s->device));
    sync->arrive_and_wait();
    for (u32 i = 0; i < images / 2; ++i) take_indices(s, mine[i]);
    sync->arrive_and_wait();
    for (u32 i = 0; i < images / 2; ++i) {
        free_image(s, mine[i]);
        take_indices(s, mine[images / 2 + i]);
    }
    for (u32 i = images / 2; i < images; ++i) free_image(s, mine[i]);
}

TEST(BindlessThreads, ImagesComeAndGoOnManyThreads) {
    vorn_device *device = vorn_test::device();
    ASSERT_NE(device, nullptr);
    Shared s;
    s.device = device;
    s.count = device->settings.image_count_1;
    s.owned.reset(new std::atomic<u8>[s.count]());
    u32 keys = vorn__vector_count(device->image_index_keys);
    vorn_index_allocator *textures = &device->global_layout->allocators[VORN_GLOBAL_TEXTURES];
    vorn_index_allocator *further = &device->global_layout->allocators[VORN_GLOBAL_SAMPLED_IMAGES];

    constexpr u32 threads = 4;
    std::barrier<> sync(threads);
    std::vector<std::thread> pool;
    for (u32 t = 0; t < threads; ++t) pool.emplace_back(worker, &s, &sync, 40);
    for (std::thread &t : pool) t.join();

    EXPECT_EQ(s.faults.load(), 0u);
    EXPECT_EQ(vorn__vector_count(device->image_index_keys), keys);
    for (vorn_index_allocator *a : {textures, further})
        for (u32 i = 0; i < a->next_fresh.load(); ++i) EXPECT_TRUE(vorn__index_allocator_is_free(a, i)) << i;
    EXPECT_EQ(vorn_test::validation_messages(device), "");
}

}  // namespace
