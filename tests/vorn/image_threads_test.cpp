// Images and samplers made, read back and destroyed on several threads at
// once, as a loading thread does while the main thread works: every thread
// gets its own bytes back and every slot and index is returned.
#include <gtest/gtest.h>

#include <vorn_vulkan/resources/bindless.h>
#include <vorn_vulkan/resources/image.h>
#include <vorn_vulkan/resources/sampler.h>

#include <thread>
#include <vector>

#include "support/test_device.h"

namespace {

constexpr u32 kThreads = 4;
constexpr u32 kRounds = 6;
constexpr u32 kSide = 16;

u32 slots_in_use(const vorn_resource_store &store) {
    return store.slots.count - vorn__vector_count(store.free_indices);
}

// One round: an image of bytes only this thread and round make, read back,
// given an index, destroyed; and a sampler made and destroyed. The number of
// mismatches.
u32 round_trip(vorn_device *device, u32 thread, u32 round) {
    std::vector<u8> pixels(kSide * kSide * 4);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = (u8)(i * 13 + thread * 71 + round * 29);
    vorn_image_info info = vorn_CreateImageInfo(kSide, kSide);
    info.flags = VORN_IMAGE_DEVICE_LOCAL | VORN_IMAGE_SAMPLED | VORN_IMAGE_TRANSFER_DST;
    vorn_handle image = vorn_CreateImageWithPixels(device, pixels.data(), pixels.size(), &info);
    if (!image.store) return 1;
    std::vector<u8> read(pixels.size());
    u32 failures = vorn_CopyImageToMemory(device, image, read.data(), read.size()) == 1 && read == pixels ? 0 : 1;
    if (vorn_AcquireSampledImageIndex(device, image, VORN_GLOBAL_TEXTURES) == VORN_NO_BINDLESS_INDEX) ++failures;
    vorn_FreeImageNow(image);
    vorn_sampler_info sampler_info = vorn_CreateSamplerInfoRepeat();
    vorn_handle sampler = vorn_CreateSampler(device, &sampler_info);
    if (!sampler.store) return failures + 1;
    vorn__cleanup_sampler((vorn_sampler *)vorn_GetByHandle(&sampler));
    return failures;
}

TEST(ImageThreads, ImagesMadeOnSeveralThreadsKeepTheirOwnBytes) {
    vorn_device *device = vorn_test::device();
    ASSERT_NE(device, nullptr);
    u32 images = slots_in_use(device->image_store), views = slots_in_use(device->view_store);
    u32 samplers = slots_in_use(device->sampler_store);
    std::vector<u32> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (u32 t = 0; t < kThreads; ++t)
        threads.emplace_back([device, t, &failures] {
            for (u32 round = 0; round < kRounds; ++round) failures[t] += round_trip(device, t, round);
        });
    for (std::thread &thread : threads) thread.join();
    for (u32 t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0u) << "thread " << t;
    EXPECT_EQ(slots_in_use(device->image_store), images);
    EXPECT_EQ(slots_in_use(device->view_store), views);
    EXPECT_EQ(slots_in_use(device->sampler_store), samplers);
}

}  // namespace
