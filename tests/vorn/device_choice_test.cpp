// The rules of the GPU choice, checked without a GPU: which physical device is
// taken, the multisample count, the optional-feature bits, and the
// required-feature and optional-feature lines of the compatibility report
// (written to a real log file).
#include <gtest/gtest.h>

#include <vorn_vulkan/backend/vk_types.h>
#include <vorn_vulkan/debug/log.h>

#include "support/test_device.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Vulkan's own enum values, converted to u32 so that the candidate rows below can hold them
// directly.
constexpr u32 kIntegrated = VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU;
constexpr u32 kDiscrete = VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU;
// Neither discrete nor integrated: it shows that the fallback takes whichever suitable device
// comes first, not an integrated one in particular.
constexpr u32 kCpu = VK_PHYSICAL_DEVICE_TYPE_CPU;

// One row of the choice table. Each candidate is written as device type, has the extensions, has
// anisotropy, in that order; both flags must be 1 for the device to be suitable.
struct ChoiceCase {
    const char *what;
    std::vector<vorn_device_candidate> candidates;
    // Index into candidates, not a device type; -1 means that no device can be used.
    i32 chosen;
};

// The first suitable discrete device wins wherever it stands in the list. Without one, the first
// suitable device of another type is taken: for integrated {1, 0}, CPU {1, 1}, integrated {1, 1}
// the answer is 1, because the first fails on anisotropy and the CPU device stands before the last
// one.
TEST(VornDeviceChoice, ChoosesFirstSuitableDiscreteElseFirstSuitable) {
    const ChoiceCase cases[] = {
        {"no devices", {}, -1},
        {"integrated first, then discrete", {{kIntegrated, 1, 1}, {kDiscrete, 1, 1}}, 1},
        {"only the integrated one suitable", {{kIntegrated, 1, 1}, {kDiscrete, 1, 0}}, 0},
        {"discrete lacks the extensions", {{kIntegrated, 1, 1}, {kDiscrete, 0, 1}}, 0},
        {"one device without anisotropy", {{kDiscrete, 1, 0}}, -1},
        {"one device without the extensions", {{kIntegrated, 0, 1}}, -1},
        {"one integrated device", {{kIntegrated, 1, 1}}, 0},
        {"two discrete devices", {{kDiscrete, 1, 1}, {kDiscrete, 1, 1}}, 0},
        {"no discrete: first suitable", {{kIntegrated, 1, 0}, {kCpu, 1, 1}, {kIntegrated, 1, 1}}, 1},
        {"none suitable", {{kIntegrated, 1, 0}, {kDiscrete, 0, 1}}, -1},
    };
    for (const ChoiceCase &c : cases) {
        // For the empty row the count is 0 and data() may be null, so the function has to answer
        // -1 without reading a candidate.
        EXPECT_EQ(vorn__choose_physical_device(c.candidates.data(), (u32)c.candidates.size()), c.chosen) << c.what;
    }
}

// In these masks a bit's value is its sample count, so the answer is the highest bit of the two
// masks ANDed. 0x0F & 0x1F leaves 0x0F, whose top bit is 8. Masks with nothing in common, such as
// 0x4 and 0x0, still give 1 and not 0, since one sample is the least an image can have.
TEST(VornDeviceChoice, MultisampleCountIsHighestCountBothMasksOffer) {
    struct Case {
        u32 colour, depth, count;
    };
    const Case cases[] = {
        {0x0F, 0x1F, 8},  // colour 1|2|4|8, depth 1..16
        {0x1F, 0x0F, 8},
        {0, 0, 1},
        {0x1, 0x1, 1},
        {0x5, 0x5, 4},    // a CPU driver's 1|4
        {0x7F, 0x7F, 64},
        {0x5, 0x3, 1},    // 1|4 against 1|2: only one sample is common
        {0x9, 0x7, 1},    // 1|8 against 1|2|4
        {0x4, 0x0, 1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(vorn__multisample_count(c.colour, c.depth), c.count) << std::hex << c.colour << " " << c.depth;
    }
}

// Works in three passes: each field alone must give exactly its own bit, all fields together must
// give the full mask, and all the other fields together must give nothing. A field wired to the
// wrong bit fails the first pass, and a bit fed by a second field fails the first or the last.
TEST(VornDeviceChoice, SupportedFeatureBitsMapOneFieldEach) {
    // A VkBool32 field, found by its byte offset, and the bit it must set. Offsets let one loop
    // switch on any field without naming it. The Vulkan 1.2 table uses this type too.
    struct Core {
        size_t offset;
        u32 bit;
    };
    const Core core[] = {
        {offsetof(VkPhysicalDeviceFeatures, multiDrawIndirect), VORN_FEATURE_MULTI_DRAW_INDIRECT},
        {offsetof(VkPhysicalDeviceFeatures, samplerAnisotropy), VORN_FEATURE_ANISOTROPY},
        {offsetof(VkPhysicalDeviceFeatures, fillModeNonSolid), VORN_FEATURE_WIREFRAME},
        {offsetof(VkPhysicalDeviceFeatures, imageCubeArray), VORN_FEATURE_CUBE_ARRAY},
        {offsetof(VkPhysicalDeviceFeatures, tessellationShader), VORN_FEATURE_TESSELLATION},
        {offsetof(VkPhysicalDeviceFeatures, geometryShader), VORN_FEATURE_GEOMETRY_SHADER},
        {offsetof(VkPhysicalDeviceFeatures, shaderInt64), VORN_FEATURE_SHADER_INT64},
        {offsetof(VkPhysicalDeviceFeatures, fragmentStoresAndAtomics), VORN_FEATURE_FRAGMENT_STORES},
    };
    // These offsets count from the start of the 1.2 struct, so they must not be applied to
    // VkPhysicalDeviceFeatures.
    const Core v12[] = {
        {offsetof(VkPhysicalDeviceVulkan12Features, bufferDeviceAddress), VORN_FEATURE_BUFFER_DEVICE_ADDRESS},
        {offsetof(VkPhysicalDeviceVulkan12Features, shaderStorageBufferArrayNonUniformIndexing),
         VORN_FEATURE_NONUNIFORM_STORAGE_BUFFER},
        {offsetof(VkPhysicalDeviceVulkan12Features, shaderUniformBufferArrayNonUniformIndexing),
         VORN_FEATURE_NONUNIFORM_UNIFORM_BUFFER},
        {offsetof(VkPhysicalDeviceVulkan12Features, shaderStorageImageArrayNonUniformIndexing),
         VORN_FEATURE_NONUNIFORM_STORAGE_IMAGE},
    };
    const VkBool32 on = VK_TRUE;
    VkPhysicalDeviceFeatures features{};
    VkPhysicalDeviceVulkan12Features features12{};
    EXPECT_EQ(vorn__supported_features(&features, &features12), 0u);
    // features12 is still all zero here, so any bit in the result comes from the one core field.
    // This loop has to run before the 1.2 loop, which fills features12.
    for (const Core &c : core) {
        VkPhysicalDeviceFeatures one{};
        memcpy((u8 *)&one + c.offset, &on, sizeof on);
        EXPECT_EQ(vorn__supported_features(&one, &features12), c.bit);
        // Gathers the same field into the shared struct, for the full-mask check after both loops.
        memcpy((u8 *)&features + c.offset, &on, sizeof on);
    }
    for (const Core &c : v12) {
        // A fresh zeroed struct is needed because features by now holds every core field of the
        // table and would add its eight bits to the result.
        VkPhysicalDeviceFeatures zero{};
        VkPhysicalDeviceVulkan12Features one{};
        memcpy((u8 *)&one + c.offset, &on, sizeof on);
        EXPECT_EQ(vorn__supported_features(&zero, &one), c.bit);
        memcpy((u8 *)&features12 + c.offset, &on, sizeof on);
    }
    // Eight core fields and four 1.2 fields give twelve bits, 0xFFF. A new optional feature needs
    // a table row and a wider mask here.
    EXPECT_EQ(vorn__supported_features(&features, &features12), 0xFFFu);

    // Features the renderer does not use set no bit.
    VkPhysicalDeviceFeatures others;
    memset(&others, 0xFF, sizeof others);
    for (const Core &c : core) memset((u8 *)&others + c.offset, 0, sizeof(VkBool32));
    VkPhysicalDeviceVulkan12Features others12;
    // This fills sType and pNext as well, so pNext is not a valid pointer: the test relies on the
    // function reading feature fields and not following the chain.
    memset(&others12, 0xFF, sizeof others12);
    for (const Core &c : v12) memset((u8 *)&others12 + c.offset, 0, sizeof(VkBool32));
    EXPECT_EQ(vorn__supported_features(&others, &others12), 0u);
}

// --- Report lines, written to a real log file ---

class VornDeviceReport : public ::testing::Test {
  protected:
    // Builds a log in a folder named after the running test, then a feature set that meets the
    // minimum spec. Tests copy that set and switch fields off. If the log can't be created, the
    // fatal assertion keeps the test body from running.
    void SetUp() override {
        std::string tag = std::string("report_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        folder = vorn_test::make_temp_folder(tag.c_str());
        path = folder + "/" VORN_LOG_FILE_NAME;
        ASSERT_EQ(vorn__create_log(path.c_str()), 1);
        // These seven fields are the required ones from the 1.2 struct. synchronization2 is not a
        // field of that struct, so the checks take it as a separate argument.
        all_required.timelineSemaphore = VK_TRUE;
        all_required.shaderSampledImageArrayNonUniformIndexing = VK_TRUE;
        all_required.descriptorBindingPartiallyBound = VK_TRUE;
        all_required.runtimeDescriptorArray = VK_TRUE;
        all_required.descriptorBindingSampledImageUpdateAfterBind = VK_TRUE;
        all_required.descriptorBindingStorageImageUpdateAfterBind = VK_TRUE;
        all_required.descriptorBindingStorageBufferUpdateAfterBind = VK_TRUE;
    }
    void TearDown() override { fs::remove_all(folder); }

    // The log's text after "Start of Log\n".
    std::string Lines() {
        std::string all = vorn_test::read_file(path);
        // rfind with position 0 asks whether the text starts with the header, which is 13
        // characters long with its newline. If the header is gone, the returned text carries a
        // note, so comparisons fail and show what the file held.
        return all.rfind("Start of Log\n", 0) == 0 ? all.substr(13) : "(log lost its first line) " + all;
    }

    std::string folder, path;
    VkPhysicalDeviceVulkan12Features all_required{};
};

// Macros rather than constants, so that they join with the string literals in front of them in the
// expected texts.
#define FATAL_LOG "Fatal: GPU does not meet the Vorn minimum spec (see MISSING lines above).\n"
#define FATAL_CONSOLE \
    "\x1b[1;33mGPU does not meet the Vorn minimum spec. See the log for the missing feature(s).\n\x1b[0m"

TEST_F(VornDeviceReport, MinimumSpecMetWritesNothing) {
    CaptureStdout();
    EXPECT_EQ(vorn__check_minimum_requirements(path.c_str(), &all_required, 1), 1);
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_EQ(Lines(), "");
}

// The check goes on after the first missing feature, so one run reports them all, and the fatal
// line comes once at the end.
TEST_F(VornDeviceReport, MissingTimelineAndSynchronization2GiveTwoLinesThenFatal) {
    VkPhysicalDeviceVulkan12Features features = all_required;
    features.timelineSemaphore = VK_FALSE;
    CaptureStdout();
    EXPECT_EQ(vorn__check_minimum_requirements(path.c_str(), &features, 0), 0);
    EXPECT_EQ(GetCapturedStdout(), FATAL_CONSOLE);
    EXPECT_EQ(Lines(), "  MISSING (required): timelineSemaphore\n"
                       "  MISSING (required): synchronization2\n" FATAL_LOG);
}

// The order is the function's own: timelineSemaphore comes last here although SetUp sets it first.
// synchronization2 is passed as present, so it has no line.
TEST_F(VornDeviceReport, EveryMissingFeatureIsListedInOrder) {
    VkPhysicalDeviceVulkan12Features none{};
    CaptureStdout();
    EXPECT_EQ(vorn__check_minimum_requirements(path.c_str(), &none, 1), 0);
    EXPECT_EQ(GetCapturedStdout(), FATAL_CONSOLE);
    EXPECT_EQ(Lines(), "  MISSING (required): shaderSampledImageArrayNonUniformIndexing\n"
                       "  MISSING (required): descriptorBindingPartiallyBound\n"
                       "  MISSING (required): runtimeDescriptorArray\n"
                       "  MISSING (required): descriptorBindingSampledImageUpdateAfterBind\n"
                       "  MISSING (required): descriptorBindingStorageImageUpdateAfterBind\n"
                       "  MISSING (required): descriptorBindingStorageBufferUpdateAfterBind\n"
                       "  MISSING (required): timelineSemaphore\n" FATAL_LOG);
}

TEST_F(VornDeviceReport, OnlySynchronization2MissingFailsToo) {
    CaptureStdout();
    EXPECT_EQ(vorn__check_minimum_requirements(path.c_str(), &all_required, 0), 0);
    // The text is not compared, but the call is needed to end the capture; Google Test allows one
    // stdout capture at a time.
    GetCapturedStdout();
    EXPECT_EQ(Lines(), "  MISSING (required): synchronization2\n" FATAL_LOG);
}

TEST_F(VornDeviceReport, OptionalFeatureLinesFollowTheBits) {
    // The full mask with one bit cleared, so exactly one feature line must say no.
    vorn__log_optional_features(path.c_str(), 1, 0xFFFu & ~VORN_FEATURE_GEOMETRY_SHADER);
    EXPECT_EQ(Lines(), "Dynamic rendering supported: yes\n"
                       "Optional capabilities (supported by hardware):\n"
                       "  multi_draw_indirect: yes\n"
                       "  buffer_device_address: yes\n"
                       "  nonuniform_storage_buffer_indexing: yes\n"
                       "  nonuniform_uniform_buffer_indexing: yes\n"
                       "  nonuniform_storage_image_indexing: yes\n"
                       "  anisotropic_filtering: yes\n"
                       "  wireframe: yes\n"
                       "  tessellation (opt-in): yes\n"
                       "  geometry_shader (opt-in): no\n"
                       "  shader_int64 (opt-in): yes\n"
                       "  fragment_stores_and_atomics (opt-in): yes\n");
}

TEST_F(VornDeviceReport, WithoutDynamicRenderingTheReportSaysLegacy) {
    // The cube array bit is set on purpose, to show that it adds no line of its own.
    vorn__log_optional_features(path.c_str(), 0, VORN_FEATURE_CUBE_ARRAY | VORN_FEATURE_ANISOTROPY);
    std::string lines = Lines();
    EXPECT_EQ(lines.rfind("Dynamic rendering supported: no (legacy render passes)\n", 0), 0u) << lines;
    EXPECT_NE(lines.find("  anisotropic_filtering: yes\n"), std::string::npos);
    EXPECT_NE(lines.find("  multi_draw_indirect: no\n"), std::string::npos);
    // The dynamic rendering line, the heading and eleven features: twelve bits less the cube array
    // one.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 13);  // no line for cube arrays
}

}  // namespace
