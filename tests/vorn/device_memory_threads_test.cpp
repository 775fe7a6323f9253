// Buffers made, written, resized and freed by several threads at once while
// the main thread runs device updates, on a private device with the
// validation layer on (and silent). Each thread writes its own byte into every host-visible
// buffer it holds and checks it before letting go: two ranges handed out
// twice, or bytes lost by a move, show up as a wrong byte.
#include <vorn_vulkan/vorn.h>
#include <vorn_vulkan/resources/device_memory.h>

#include "support/test_device.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr u32 kThreads = 4;
constexpr u32 kRounds = 400;
constexpr u64 KiB = 1ull << 10;

struct Held {
    vorn_buffer *buffer;
    u64 written;  // bytes written with the thread's byte (host-visible only)
};

// The thread's byte in the first `bytes` bytes of the buffer; "" when all match.
std::string check_bytes(const Held &held, u8 value) {
    const u8 *data = (const u8 *)vorn_BufferData(held.buffer);
    if (!held.written) return "";
    if (!data) return "a host-visible buffer without data";
    for (u64 i = 0; i < held.written; ++i)
        if (data[i] != value) return "byte " + std::to_string(i) + " was overwritten";
    return "";
}

void write_bytes(Held *held, u8 value) {
    u8 *data = (u8 *)vorn_BufferData(held->buffer);
    held->written = data ? vorn_BufferSize(held->buffer) : 0;
    if (data) memset(data, value, held->written);
}

// One thread's work; the first failure is kept in `failure`.
void work(vorn_device *device, u32 index, std::string *failure) {
    std::mt19937 random(100 + index);
    const u8 value = (u8)(0x11 * (index + 1));
    std::vector<Held> held;
    auto fail = [&](const std::string &text) {
        if (failure->empty()) *failure = text;
    };
    for (u32 round = 0; round < kRounds && failure->empty(); ++round) {
        u32 action = random() % 10;
        if (action < 5 || held.empty()) {
            vorn_buffer_info info;
            vorn_CreateBufferInfo(&info, 1 + random() % 7, random() % 2);
            u64 size = random() % 4 == 0 ? (64 + random() % 512) * KiB : 16 + random() % (16 * KiB);
            vorn_buffer *buffer = random() % 16 == 0 ? vorn_CreateDedicatedBuffer(device, size, &info)
                                                     : vorn_CreateBuffer(device, size, &info);
            if (!buffer) return fail("a buffer could not be made");
            held.push_back({buffer, 0});
            write_bytes(&held.back(), value);
            continue;
        }
        u32 i = random() % held.size();
        std::string wrong = check_bytes(held[i], value);
        if (!wrong.empty()) return fail(wrong);
        if (action < 7) {
            if (random() % 2)
                vorn_FreeBuffer(held[i].buffer);
            else
                vorn_FreeBufferNow(held[i].buffer);
            held[i] = held.back();
            held.pop_back();
        } else {
            u64 kept = held[i].written;
            if (!vorn_GrowBuffer(&held[i].buffer, 4 * KiB, 0)) return fail("a buffer could not grow");
            held[i].written = kept;
            wrong = check_bytes(held[i], value);
            if (!wrong.empty()) return fail("after growing: " + wrong);
            write_bytes(&held[i], value);
        }
    }
    for (const Held &h : held) {
        std::string wrong = check_bytes(h, value);
        if (!wrong.empty()) fail(wrong);
        vorn_FreeBuffer(h.buffer);
    }
}

TEST(DeviceMemoryThreads, BuffersMadeAndFreedAtOnceNeverShareARange) {
    vorn_device *device = vorn_test::device_without_log(vorn_test::kDeviceFlags);
    ASSERT_NE(device, nullptr);

    std::vector<std::string> failures(kThreads);
    std::atomic<u32> running{kThreads};
    std::vector<std::thread> threads;
    for (u32 t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            work(device, t, &failures[t]);
            running.fetch_sub(1);
        });
    u32 updates = 0;
    while (running.load()) {
        vorn_UpdateDevice(device);
        ++updates;
        std::this_thread::yield();
    }
    for (std::thread &thread : threads) thread.join();
    for (u32 t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], "") << "thread " << t;
    EXPECT_GT(updates, 0u);

    vorn_UpdateDevice(device);
    vorn_UpdateDevice(device);
    EXPECT_EQ(vorn__vector_count(device->deferred_buffers[0]), 0u);
    EXPECT_EQ(vorn__vector_count(device->deferred_buffers[1]), 0u);
    EXPECT_EQ(device->dedicated_buffer_count, 0u);
    EXPECT_EQ(vorn_test::validation_messages(device), "");
    vorn__cleanup_device(device);
    EXPECT_EQ(device->live_allocations.load(), 0);
    vorn__release_device_memory(device);
}

}  // namespace
