// One-time command buffers from several threads at once: each thread makes
// its own buffers and images, records copies and uploads into recorders that
// share lavapipe's single queue, and reads its results back. Every piece of
// work must complete and land byte-exact, with the validation layer (its
// thread-safety checks included) silent. Runs on a device of its own (the
// ThreadSanitizer build runs it too).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "image_test_support.h"
#include "support/test_device.h"

namespace {

constexpr u32 kThreads = 2;
constexpr u32 kRounds = 40;

class OneTimeThreads : public ::testing::Test {
  protected:
    void SetUp() override {
        device = vorn_test::device_without_log(vorn_test::kDeviceFlags);
        ASSERT_NE(device, nullptr);
    }
    void TearDown() override {
        if (!device) return;
        EXPECT_EQ(vorn_test::validation_messages(device), "");
        vorn_DestroyDevice(device);
    }
    vorn_device *device = nullptr;
};

// Staging -> device-local -> host-visible through two one-time buffers.
bool round_trip(vorn_device *device, u32 seed) {
    const u64 size = 4096 + seed * 16;
    std::vector<u8> bytes = image_test::pattern(size, seed);
    vorn_buffer *source = vorn_CreateStagingBuffer(device, size, bytes.data());
    vorn_buffer *middle = image_test::device_buffer(device, size);
    vorn_buffer *back = image_test::host_buffer(device, size);
    bool done = source && middle && back;
    for (u32 step = 0; done && step < 2; ++step) {
        vorn_imm_recorder *recorder = vorn_imm_BeginCommandBuffer(device, step ? VORN_QUEUE_GRAPHICS
                                                                               : VORN_QUEUE_TRANSFER);
        done = recorder && vorn_imm_CopyBuffer(recorder, step ? middle : source, step ? back : middle, size) == 1;
        done = vorn_imm_EndCommandBuffer(recorder) == 1 && done;
    }
    done = done && image_test::bytes_of(back, size) == bytes;
    for (vorn_buffer *buffer : {source, middle, back})
        if (buffer) vorn_FreeBufferNow(buffer);
    return done;
}

// An image made, filled from staging and read back.
bool image_upload(vorn_device *device, u32 seed) {
    const u32 width = 9 + seed % 7, height = 5;
    std::vector<u8> pixels = image_test::pattern((u64)width * height * 4, seed);
    vorn_buffer *source = vorn_CreateStagingBuffer(device, pixels.size(), pixels.data());
    vorn_image image;
    bool done = source && image_test::create(device, &image, image_test::info(width, height, 1,
                                                                              VK_FORMAT_R8G8B8A8_UNORM,
                                                                              image_test::kTransferImage));
    if (done) {
        vorn_imm_recorder *recorder = vorn_imm_BeginCommandBuffer(device, VORN_QUEUE_GRAPHICS);
        done = recorder && vorn_imm_TransitionImage(recorder, &image, 4, 0, 1, 0, 1) == 1 &&
               device->platform->copy_buffer_to_image(recorder, source, 0, &image, width, height) == 1;
        done = vorn_imm_EndCommandBuffer(recorder) == 1 && done;
        done = done && image_test::read_back(device, &image, 0) == pixels;
        image_test::destroy(&image);
    }
    if (source) vorn_FreeBufferNow(source);
    return done;
}

TEST_F(OneTimeThreads, RecordersOnOneSharedQueueAllComplete) {
    std::atomic<bool> go{false};
    std::atomic<u32> completed{0};
    std::vector<std::thread> threads;
    for (u32 t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            while (!go.load()) std::this_thread::yield();
            for (u32 round = 0; round < kRounds; ++round) {
                u32 seed = t * 100 + round;
                if (round_trip(device, seed)) completed.fetch_add(1);
                if (image_upload(device, seed)) completed.fetch_add(1);
            }
        });
    }
    go.store(true);
    for (std::thread &thread : threads) thread.join();
    EXPECT_EQ(completed.load(), kThreads * kRounds * 2);

    vorn_queue_family *family = device->queue_lists.by_mask[VORN_QUEUE_GRAPHICS]->families[0];
    for (u32 q = 0; q < family->queue_count; ++q) EXPECT_EQ(family->queues[q].in_use.load(), 0u);
    EXPECT_EQ(family->free.load(), (i32)family->queue_count);
}

}  // namespace
