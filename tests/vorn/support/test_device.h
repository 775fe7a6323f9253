// One Vulkan device per test program, on lavapipe (the CPU driver), with the
// validation layer on and every distinct validation message kept. At the end
// of the program the environment fails when any message was kept, prints
// them, and destroys the context and the device.
#pragma once

#include <vorn_vulkan/vorn.h>

#include <string>

namespace vorn_test {

// Device flags of the shared device: validation, keep messages, memory budget.
constexpr u32 kDeviceFlags = 0x4u | 0x40u | 0x400u;
// Validation with its messages printed as well as kept: a message that comes
// while a device goes (an object left on it) shows in the output.
constexpr u32 kPrintingDeviceFlags = 0x4u | 0x20u | 0x40u;

// Points the Vulkan loader at lavapipe unless the caller's environment
// already names a driver.
void use_lavapipe();
// A device builder as the program makes one: lavapipe, and the surface
// instance extension the window library would ask for (the logical device
// always enables swapchains).
vorn_device_builder *begin_device(u32 flags);
// A device of the caller's own as begin_device(flags) builds it, writing no
// log file; null when it cannot be made. The caller destroys it.
vorn_device *device_without_log(u32 flags);
// Signals a timeline's semaphore to `value` from the host, as a finished
// submission would.
void signal_timeline(vorn_execution_timeline *timeline, u64 value);
// The shared device, made on first use (fails the calling test when it
// cannot be made).
vorn_device *device();
// Used blocks of an allocator other than the Vulkan driver's own: the driver
// allocates and frees through it on threads of its own, at moments of its
// choosing (a finished submission's record a moment after the wait returns).
inline u32 own_used_blocks(vorn_allocator *allocator) {
    vorn_memory_census census = vorn__memory_census(allocator);
    return census.used_blocks - census.driver_blocks;
}
// A headless context on it, made on first use.
vorn_context *context();
// The folder of the shared device's log, and the log's text now.
const std::string &log_folder();
std::string read_log();
// A fresh empty folder below the system's temporary folder.
std::string make_temp_folder(const char *tag);
// The whole text of a file ("" when it cannot be read).
std::string read_file(const std::string &path);
// Console output without the loader's notices, which printed validation
// messages include.
std::string without_loader_notices(std::string text);
// Kept validation messages of a device, one per line ("" when none).
std::string validation_messages(vorn_device *device);
// 1 when the device kept the renderer validation error that starts with
// `prefix`; the message is forgotten, so that the program's end finds none.
bool take_validation_error(vorn_device *device, const char *prefix);
// The same for a kept message of the validation layer that contains `id`
// (such as "SYNC-HAZARD-WRITE-AFTER-WRITE").
bool take_validation_message_with(vorn_device *device, const char *id);

}  // namespace vorn_test
