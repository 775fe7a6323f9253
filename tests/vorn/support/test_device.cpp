// The shared lavapipe device of a test program.
#include "test_device.h"

#include <vorn_vulkan/backend/vk_types.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace vorn_test {
namespace {

// State behind device(), context() and log_folder(). `tried` is set before the first attempt, so a
// device that could not be made is not attempted again by every later test.
struct Shared {
    vorn_device *device = nullptr;
    vorn_context *context = nullptr;
    std::string log_folder;
    bool tried = false;
};

Shared &shared() {
    static Shared s;
    return s;
}

// Fails the program when the shared device kept a validation message, then
// takes the device down.
class DeviceEnvironment : public ::testing::Environment {
  public:
    void TearDown() override {
        Shared &s = shared();
        if (!s.device) return;
        // Read before the device is destroyed, because the kept messages live inside it. Messages
        // raised by the destruction itself are therefore not part of this check.
        EXPECT_EQ(validation_messages(s.device), "") << "validation messages were kept";
        vorn_DestroyDevice(s.device);
        s.device = nullptr;
        s.context = nullptr;
        std::filesystem::remove_all(s.log_folder);
    }
};

// The comma expression turns the registration into a static initialiser, so it happens before the
// tests run. GoogleTest owns the environment from then on.
const bool registered = (::testing::AddGlobalTestEnvironment(new DeviceEnvironment), true);

}  // namespace

// The validation layer (1.3.239) leaks a few heap objects per command buffer
// when synchronisation validation is on. Keeping the layer loaded to the end
// lets the leak checker name it, and the suppression below set it apart from
// leaks of our own.
static void keep_validation_layer_loaded() {
    // The static makes this a one-time load, and RTLD_NODELETE keeps the library mapped even when
    // its other users close it.
    static void *layer = dlopen("libVkLayer_khronos_validation.so", RTLD_NOW | RTLD_NODELETE);
    (void)layer;
}

// Call it before a Vulkan instance is created, since the loader looks for drivers then.
void use_lavapipe() {
    keep_validation_layer_loaded();
    setenv("VK_ICD_FILENAMES", VORN_TEST_ICD, 0);
}

// Tag "device" in process 4242 gives "vorn_device_4242" below the temporary folder. The process id
// keeps test programs running side by side apart, but a second call with the same tag in one
// process empties and reuses the first folder.
std::string make_temp_folder(const char *tag) {
    std::filesystem::path base = std::filesystem::temp_directory_path();
    std::string folder = (base / (std::string("vorn_") + tag + "_" + std::to_string(getpid()))).string();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

vorn_device_builder *begin_device(u32 flags) {
    use_lavapipe();
    vorn_device_builder *builder = vorn_BeginVulkanDevice(flags);
    const char *surface[] = {"VK_KHR_surface"};
    vorn_AddDeviceBuilderExtensions(builder, surface, 1);
    return builder;
}

vorn_device *device_without_log(u32 flags) {
    vorn_device_builder *builder = begin_device(flags);
    vorn_DeviceBuilderLogPath(builder, nullptr);
    return vorn_EndDeviceBuilder(builder);
}

// Vulkan requires `value` to be greater than the semaphore's current value. A failed signal fails
// the test but returns only from this function, so the caller carries on.
void signal_timeline(vorn_execution_timeline *timeline, u64 value) {
    VkSemaphoreSignalInfo info = {VK_STRUCTURE_TYPE_SEMAPHORE_SIGNAL_INFO};
    info.semaphore = timeline->backend->semaphore;
    info.value = value;
    ASSERT_EQ(vkSignalSemaphore(timeline->device->backend->device, &info), VK_SUCCESS);
}

vorn_device *device() {
    Shared &s = shared();
    if (!s.tried) {
        s.tried = true;
        (void)registered;
        s.log_folder = make_temp_folder("device");
        vorn_device_builder *builder = begin_device(kDeviceFlags);
        vorn_DeviceBuilderLogPath(builder, s.log_folder.c_str());
        s.device = vorn_EndDeviceBuilder(builder);
    }
    // Outside the block above, so that each test asking for a device that could not be made fails,
    // not just the first.
    EXPECT_NE(s.device, nullptr) << "no Vulkan device on lavapipe";
    return s.device;
}

vorn_context *context() {
    Shared &s = shared();
    // There is no counterpart to `tried` here: after a failure the next call attempts the context
    // again, as long as there is a device.
    if (!s.context && device()) {
        vorn_context_create_info info = vorn_CreateContextInfo();
        s.context = vorn_CreateHeadlessContext(s.device, &info);
    }
    EXPECT_NE(s.context, nullptr) << "no headless context";
    return s.context;
}

const std::string &log_folder() {
    // Called for its side effect: the folder's name is empty until the first attempt at the
    // device.
    device();
    return shared().log_folder;
}

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string read_log() { return read_file(log_folder() + "/vorn_log.txt"); }

// Forgets the first kept message `matches` accepts (under whatever key it
// was kept: the renderer's own by the hash of their text, the layer's by
// their id); true when there was one.
template <class Match> static bool take_message(vorn_device *device, Match matches) {
    vorn_validation_messages *set = &device->validation_messages;
    u64 key = 0;
    bool found = false;
    vorn__mutex_lock(&set->lock);
    for (u32 i = 0; i < vorn__vector_count(set->keys) && !found; ++i) {
        // Keys and texts are separate arrays joined by `index`; an entry whose index lies past the
        // texts is passed over. `matches` runs with the lock held, so it should only inspect the
        // text.
        u32 index = set->keys[i].index;
        const char *message = index < vorn__vector_count(set->messages) ? set->messages[index] : nullptr;
        found = message && matches(message);
        if (found) key = set->keys[i].key;
    }
    vorn__mutex_unlock(&set->lock);
    // A match alone is not enough: the result is true only if forgetting the key reports 1.
    return found && vorn__forget_validation_message(set, key) == 1;
}

bool take_validation_error(vorn_device *device, const char *prefix) {
    size_t length = strlen(prefix);
    return take_message(device,
                        [prefix, length](const char *message) { return strncmp(message, prefix, length) == 0; });
}

// Searches the whole text, unlike the prefix test above, because the layer's messages need not
// begin with their id.
bool take_validation_message_with(vorn_device *device, const char *id) {
    return take_message(device, [id](const char *message) { return strstr(message, id) != nullptr; });
}

std::string without_loader_notices(std::string text) {
    const std::string begin = VORN_CONSOLE_WARNING_BEGIN "Loader Message\n";
    const std::string end = "-------------------------------------------------------\n";
    // Each round erases one notice and searches again from the start, ending when no header is
    // left.
    for (size_t at; (at = text.find(begin)) != std::string::npos;) {
        size_t stop = text.find(end, at);
        // With the header at 10 and the closing line at 90, this erases 80 characters plus the
        // closing line's length. A notice without a closing line is erased to the end of the text.
        text.erase(at, stop == std::string::npos ? std::string::npos : stop + end.size() - at);
    }
    return text;
}

std::string validation_messages(vorn_device *device) {
    std::string text;
    vorn_validation_messages *set = &device->validation_messages;
    for (u32 i = 0; i < vorn__vector_count(set->keys); ++i) {
        const char *message = vorn__find_validation_message(set, set->keys[i].key);
        if (message) text += std::string(message) + "\n";
    }
    return text;
}

}  // namespace vorn_test

// LeakSanitizer looks this hook up by its C name, hence the extern "C". The pattern matches leaks
// whose stack passes through the layer's library, which works only while that library can still be
// named.
extern "C" const char *__lsan_default_suppressions() { return "leak:libVkLayer_khronos_validation.so\n"; }
