// The swapchain: the choices it is made with (surface format with its log
// lines, present mode, image count, extent, scale factor, composite alpha),
// and under an X server a real window's swapchain: its images and views,
// blank frames presented without validation messages, and re-creation after
// the window changed size or vsync was toggled.
#include <gtest/gtest.h>

#include <vorn_vulkan/backend/platform_table.h>
#include <vorn_vulkan/backend/vk_images.h>
#include <vorn_vulkan/backend/vk_swapchain.h>
#include <vorn_vulkan/device/swapchain.h>
#include <vorn_vulkan/device/window.h>
#include <vorn_vulkan/graph/frame_graph.h>
#include <vorn_vulkan/resources/image.h>

#include <GLFW/glfw3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_device.h"
#include "support/window_device.h"
#include "support/xvfb.h"

namespace {

// The fallbacks ask for the first of these; formats offered with the second stand for entries that
// have the right format but must still be passed over. The log prints them as numbers: 0 and
// 1000104002.
constexpr VkColorSpaceKHR kSrgb = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
constexpr VkColorSpaceKHR kExtended = VK_COLOR_SPACE_EXTENDED_SRGB_LINEAR_EXT;

// --- Surface format ---

struct FormatCase {
    const char *name;
    // A VkFormat as a plain number, since the log prints it that way: 44 is B8G8R8A8_UNORM, 50 is
    // B8G8R8A8_SRGB, and 0 (UNDEFINED) means that the caller has no preference.
    u32 preference;
    std::vector<VkSurfaceFormatKHR> formats;
    VkSurfaceFormatKHR expected;
    // The whole text expected in the log file, compared byte for byte, so a reworded message or a
    // changed line order fails the case.
    const char *log;
};

// The cases walk down the chain of choices: a lone UNDEFINED entry, the exact preference,
// B8G8R8A8_SRGB, R8G8B8A8_SRGB, B8G8R8A8_UNORM, R8G8B8A8_UNORM, and last the first entry whatever
// it is. Down to the UNORM steps a format counts only with the sRGB colour space, so several cases
// list a matching format in the extended space to prove that it is skipped.
TEST(SwapchainChoice, SurfaceFormatFollowsThePreferenceAndLogsEachDecision) {
    const FormatCase cases[] = {
        {"only UNDEFINED", 44, {{VK_FORMAT_UNDEFINED, kSrgb}}, {VK_FORMAT_B8G8R8A8_SRGB, kSrgb},
         "Swapchain: Surface format is UNDEFINED. Choosing VK_FORMAT_B8G8R8A8_SRGB by default.\n"},
        {"exact preference wins over the sRGB fallback", 44,
         {{VK_FORMAT_B8G8R8A8_SRGB, kSrgb}, {VK_FORMAT_B8G8R8A8_UNORM, kSrgb}},
         {VK_FORMAT_B8G8R8A8_UNORM, kSrgb},
         "Swapchain: User preference is Format 44.\n"
         "Swapchain: Found exact user preference: Format 44, Colorspace 0\n"},
        {"no preference means B8G8R8A8_SRGB", 0,
         {{VK_FORMAT_B8G8R8A8_UNORM, kSrgb}, {VK_FORMAT_B8G8R8A8_SRGB, kSrgb}},
         {VK_FORMAT_B8G8R8A8_SRGB, kSrgb},
         "Swapchain: User preference is UNDEFINED. Defaulting preference to VK_FORMAT_B8G8R8A8_SRGB.\n"
         "Swapchain: Found exact user preference: Format 50, Colorspace 0\n"},
        {"preference in another colour space falls back to B8G8R8A8_SRGB", 44,
         {{VK_FORMAT_B8G8R8A8_UNORM, kExtended}, {VK_FORMAT_R8G8B8A8_SRGB, kSrgb}, {VK_FORMAT_B8G8R8A8_SRGB, kSrgb}},
         {VK_FORMAT_B8G8R8A8_SRGB, kSrgb},
         "Swapchain: User preference is Format 44.\n"
         "Swapchain: User preferred format (44) with SRGB colorspace not available.\n"
         "Swapchain: Falling back to available VK_FORMAT_B8G8R8A8_SRGB.\n"},
        {"R8G8B8A8_SRGB fallback", 44, {{VK_FORMAT_R8G8B8A8_UNORM, kSrgb}, {VK_FORMAT_R8G8B8A8_SRGB, kSrgb}},
         {VK_FORMAT_R8G8B8A8_SRGB, kSrgb},
         "Swapchain: User preference is Format 44.\n"
         "Swapchain: User preferred format (44) with SRGB colorspace not available.\n"
         "Swapchain: Falling back to available VK_FORMAT_R8G8B8A8_SRGB.\n"},
        {"B8G8R8A8_UNORM fallback", 50, {{VK_FORMAT_B8G8R8A8_SRGB, kExtended}, {VK_FORMAT_B8G8R8A8_UNORM, kSrgb}},
         {VK_FORMAT_B8G8R8A8_UNORM, kSrgb},
         "Swapchain: User preference is Format 50.\n"
         "Swapchain: User preferred format (50) with SRGB colorspace not available.\n"
         "Swapchain: No SRGB formats with SRGB colorspace available.\n"
         "Swapchain: Falling back to VK_FORMAT_B8G8R8A8_UNORM with SRGB colorspace (Manual gamma needed).\n"},
        {"R8G8B8A8_UNORM fallback", 44,
         {{VK_FORMAT_A2B10G10R10_UNORM_PACK32, kSrgb}, {VK_FORMAT_R8G8B8A8_UNORM, kSrgb}},
         {VK_FORMAT_R8G8B8A8_UNORM, kSrgb},
         "Swapchain: User preference is Format 44.\n"
         "Swapchain: User preferred format (44) with SRGB colorspace not available.\n"
         "Swapchain: No SRGB formats with SRGB colorspace available.\n"
         "Swapchain: Falling back to VK_FORMAT_R8G8B8A8_UNORM with SRGB colorspace (Manual gamma needed).\n"},
        {"critical fallback takes the first format", 44,
         {{VK_FORMAT_R16G16B16A16_SFLOAT, kExtended}, {VK_FORMAT_B8G8R8A8_UNORM, kExtended}},
         {VK_FORMAT_R16G16B16A16_SFLOAT, kExtended},
         "Swapchain: User preference is Format 44.\n"
         "Swapchain: User preferred format (44) with SRGB colorspace not available.\n"
         "Swapchain: No SRGB formats with SRGB colorspace available.\n"
         "Swapchain: No UNORM formats with SRGB colorspace available.\n"
         "Swapchain: Critical Fallback! Using first available format: Format 97, Colorspace 1000104002. "
         "Check results!\n"},
        {"no formats at all", 44, {}, {VK_FORMAT_UNDEFINED, kSrgb}, ""},
    };
    std::string folder = vorn_test::make_temp_folder("surface_format");
    int n = 0;
    for (const FormatCase &c : cases) {
        // A file per case (log0.txt, log1.txt and so on) keeps the lines of one case out of the
        // text compared for the next.
        std::string log = folder + "/log" + std::to_string(n++) + ".txt";
        VkSurfaceFormatKHR chosen =
            vorn__choose_surface_format(log.c_str(), c.preference, c.formats.data(), (u32)c.formats.size());
        // The checks do not stop the loop, so one wrong case still lets the later ones run and the
        // folder be removed; the case name tells which one failed.
        EXPECT_EQ(chosen.format, c.expected.format) << c.name;
        EXPECT_EQ(chosen.colorSpace, c.expected.colorSpace) << c.name;
        EXPECT_EQ(vorn_test::read_file(log), c.log) << c.name;
    }
    std::filesystem::remove_all(folder);
}

// --- Present mode, image count, extent, scale, composite alpha ---

TEST(SwapchainChoice, PresentModeIsFifoWithVsyncElseTheFirstFastModeTheSurfaceLists) {
    // Vulkan requires a surface to support FIFO, which makes it the fallback when neither fast
    // mode is listed, even for an empty list. FIFO_RELAXED does not count as a fast mode.
    const VkPresentModeKHR fifo = VK_PRESENT_MODE_FIFO_KHR, immediate = VK_PRESENT_MODE_IMMEDIATE_KHR,
                           mailbox = VK_PRESENT_MODE_MAILBOX_KHR, relaxed = VK_PRESENT_MODE_FIFO_RELAXED_KHR;
    struct Case {
        u32 vsync;
        std::vector<VkPresentModeKHR> modes;
        VkPresentModeKHR expected;
    } cases[] = {
        {0, {fifo, immediate, mailbox}, immediate},  // the surface's order, not MAILBOX first
        {0, {fifo, mailbox, immediate}, mailbox},
        {1, {immediate, mailbox, fifo}, fifo},
        {0, {fifo, relaxed}, fifo},
        {0, {}, fifo},
    };
    for (const Case &c : cases)
        EXPECT_EQ(vorn__choose_present_mode(c.vsync, c.modes.data(), (u32)c.modes.size()), c.expected)
            << "vsync " << c.vsync << ", " << c.modes.size() << " modes";
}

// The wanted count is min + 1, lowered to the maximum: 3 to 3 images gives 4, cut back to 3. A
// maximum of 0 is Vulkan's way to say there is no limit, so 2 with maximum 0 gives 3 and must not
// be cut to 0.
TEST(SwapchainChoice, ImageCountIsOneAboveTheMinimumWithinTheMaximum) {
    struct Case {
        u32 min, max, expected;
    } cases[] = {{2, 0, 3}, {3, 3, 3}, {2, 2, 2}, {1, 8, 2}};
    for (const Case &c : cases)
        EXPECT_EQ(vorn__choose_image_count(c.min, c.max), c.expected) << c.min << " / " << c.max;
}

// Width and height are clamped apart from each other: 5000 x 10 between 16 and 4096 becomes 4096 x
// 16, one axis lowered and the other raised. A width of -1 must count as 0; taken as an unsigned
// number it would be huge and end up at the maximum of 4096. With a maximum of 0 and a minimum of
// 1, 50 goes to 0 and then to 1.
TEST(SwapchainChoice, ExtentIsTheFramebufferClampedPerAxis) {
    struct Case {
        i32 width, height;
        VkExtent2D min, max, expected;
    } cases[] = {
        {320, 200, {1, 1}, {16384, 16384}, {320, 200}},
        {5000, 10, {16, 16}, {4096, 4096}, {4096, 16}},
        {100, 100, {64, 64}, {64, 64}, {64, 64}},
        {-1, 0, {0, 0}, {4096, 4096}, {0, 0}},
        {50, 60, {1, 1}, {0, 0}, {1, 1}},  // the maximum first, then the minimum
    };
    for (const Case &c : cases) {
        VkExtent2D extent = vorn__clamp_extent(c.width, c.height, c.min, c.max);
        EXPECT_EQ(extent.width, c.expected.width) << c.width << "x" << c.height;
        EXPECT_EQ(extent.height, c.expected.height) << c.width << "x" << c.height;
    }
    EXPECT_FLOAT_EQ(vorn__swapchain_scale(640, 320, 1.0f), 2.0f);  // twice as many pixels as window units
    // The last scale of 2.0 is passed in but plays no part here, because the window has a width to
    // divide by: 320 / 320 is 1.
    EXPECT_FLOAT_EQ(vorn__swapchain_scale(320, 320, 2.0f), 1.0f);
    EXPECT_FLOAT_EQ(vorn__swapchain_scale(320, 0, 1.5f), 1.5f);    // a window without width keeps the last scale
}

TEST(SwapchainChoice, CompositeAlphaPrefersOpaqueThenInheritThenPreThenPost) {
    // These are the values of Vulkan's composite alpha bits. Inherit is the highest bit yet second
    // in preference, so taking the lowest supported bit would fail the case with pre, post and
    // inherit.
    const u32 opaque = 0x1, pre = 0x2, post = 0x4, inherit = 0x8;
    // A surface that reports no mode at all still gets opaque, so the result is one valid bit and
    // not 0.
    struct Case {
        u32 supported, expected;
    } cases[] = {{opaque | inherit, opaque}, {pre | post | inherit, inherit}, {pre | post, pre}, {post, post},
                 {0, opaque}};
    for (const Case &c : cases)
        EXPECT_EQ((u32)vorn__choose_composite_alpha(c.supported), c.expected) << "supported 0x" << std::hex << c.supported;
}

// --- Without a window ---

TEST(SwapchainCreation, AContextWithoutASurfaceGetsNoSwapchain) {
    vorn_context *context = vorn_test::context();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(vorn__create_swapchain(context, nullptr), nullptr);
    // The refusal must also leave the context's own pointer null, since other code reads the
    // swapchain from there and not from the return value.
    EXPECT_EQ(context->swapchain, nullptr);
}

// --- A real window ---

// One device for the window tests, and per test a window with its context.
class SwapchainWindow : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The display has to be there before glfwInit, which connects to it. Returning early
        // leaves glfw_ready false, and SetUp then skips the tests instead of failing them.
        if (!vorn_test::ensure_display() || glfwInit() != GLFW_TRUE) return;
        glfw_ready = true;
        log_folder = new std::string(vorn_test::make_temp_folder("swapchain_window"));
        // A null device is not reported here; the assertion in SetUp reports it for each test.
        device = vorn_test::make_window_device(vorn_test::kDeviceFlags, log_folder->c_str());
    }
    static void TearDownTestSuite() {
        if (device) {
            // The messages are read through the device, so this comes before it is destroyed. They
            // cover what the tests of the suite did on it, which is why a failure here does not
            // name a single test.
            EXPECT_EQ(vorn_test::validation_messages(device), "") << "validation messages were kept";
            vorn_DestroyDevice(device);
            device = nullptr;
        }
        // GLFW is ended after the device is gone, and only if glfwInit succeeded. The log folder
        // goes last, because the device was given its path.
        if (glfw_ready) glfwTerminate();
        glfw_ready = false;
        if (log_folder) std::filesystem::remove_all(*log_folder);
        delete log_folder;
        log_folder = nullptr;
    }

    void SetUp() override {
        // GoogleTest still runs TearDown after a skip or a failed assertion in SetUp, so TearDown
        // can meet a null context and handles that are still zeroed.
        if (!glfw_ready) GTEST_SKIP() << "no X display";
        ASSERT_NE(device, nullptr);
        // The window is 320 x 200, the numbers the size checks below rely on. The call fills the
        // handles it is given and returns that same pointer.
        ASSERT_EQ(vorn_window_Create(&handles, 0, 0, 320, 200, 0, "swapchain test"), &handles);
        ASSERT_NE(handles.window, nullptr);
        vorn_context_create_info info = vorn_CreateContextInfo();
        context = vorn_CreateContext(device, &handles, &info);
        ASSERT_NE(context, nullptr);
        ASSERT_NE(context->swapchain, nullptr);
    }
    void TearDown() override {
        // The context goes first: its swapchain presents to a surface made from this window.
        vorn_DestroyContext(context);
        vorn__window_destroy_handles(&handles);
    }

    // Blocks of the context's memory in use, other than the driver's own.
    u32 used_blocks() { return vorn_test::own_used_blocks(context->allocator); }

    // Lets the window system catch up with a size change (bounded).
    void wait_for_framebuffer(i32 width, i32 height) {
        // At most 100 waits of 20 ms, so about 2 seconds. Waiting also handles the pending window
        // events, without which the reported size would not move. Running out of time is no
        // failure here; the size checks of the caller would show it.
        for (int i = 0; i < 100; ++i) {
            glfwWaitEventsTimeout(0.02);
            i32 w = 0, h = 0;
            glfwGetFramebufferSize(handles.window, &w, &h);
            if (w == width && h == height) return;
        }
    }

    // One frame as the frame cycle runs it with nothing drawn: wait for the
    // slot, acquire, blank submission, present. Returns the acquire result,
    // or 2 when presenting asked for re-creation.
    i32 blank_frame() {
        vorn_platform *platform = device->platform;
        context->frame_counter += 1;
        // The lowest bit of the counter picks one of two frame slots, so consecutive frames
        // alternate: counter 6 uses slot 0 and counter 7 slot 1.
        u32 fif = context->current_fif = context->frame_counter & 1;
        // A set pointer means that this slot's earlier submission may still be running, so its
        // resources cannot be used again yet. It is cleared after the wait, so the check after the
        // submission proves that the new one set it.
        if (context->wait_timeline[fif]) {
            EXPECT_EQ(platform->wait_timeline(context->wait_timeline[fif], 10000000), 0);
            context->wait_timeline[fif] = nullptr;
        }
        i32 acquired = platform->acquire_next_image(context->swapchain);
        // Without an image there is nothing to submit or present. The slot's pointer stays null,
        // and the next call moves on to the other slot.
        if (acquired != VORN_ACQUIRE_DONE) return acquired;
        EXPECT_EQ(platform->submit_present_transition(context, 1), 1);
        EXPECT_EQ(context->wait_timeline[fif], &context->frame_timelines[fif]);
        i32 kept = platform->present(context, context->queues[0]);
        // The queues are given back whether or not presenting kept the swapchain, so a re-creation
        // that follows does not find them held by this frame.
        vorn__release_context_queues(context);
        return kept ? VORN_ACQUIRE_DONE : 2;
    }

    // Static because the suite shares one device and one GLFW start; the window and context below
    // are new for each test.
    static bool glfw_ready;
    static vorn_device *device;
    static std::string *log_folder;
    vorn_window_handles handles = {};
    vorn_context *context = nullptr;
};

bool SwapchainWindow::glfw_ready = false;
vorn_device *SwapchainWindow::device = nullptr;
std::string *SwapchainWindow::log_folder = nullptr;

TEST_F(SwapchainWindow, HasTheWindowSizeAndAViewOfEachImage) {
    vorn_swapchain *swapchain = context->swapchain;
    ASSERT_NE(swapchain, nullptr);
    EXPECT_TRUE(vorn__has_tag(swapchain, VORN_KIND_SWAPCHAIN));
    EXPECT_EQ(swapchain->context, context);
    EXPECT_EQ(swapchain->window, handles.window);
    EXPECT_EQ(swapchain->extent[0], 320u);
    EXPECT_EQ(swapchain->extent[1], 200u);
    EXPECT_FLOAT_EQ(swapchain->inverse_extent[0], 1.0f / 320.0f);
    EXPECT_FLOAT_EQ(swapchain->inverse_extent[1], 1.0f / 200.0f);
    EXPECT_EQ(context->extent[0], 320u);
    EXPECT_EQ(context->extent[1], 200u);
    // The window size is kept apart from the extent, which is in pixels. They agree here because
    // the scale checked below is 1.
    EXPECT_EQ(context->window_width, 320u);
    EXPECT_EQ(context->window_height, 200u);
    EXPECT_FLOAT_EQ(context->dpi_scale, 1.0f);
    EXPECT_EQ(swapchain->surface_format, 44u);  // the default preference, offered by the X11 surface
    // No flags on a first creation; VORN_SWAPCHAIN_RECREATED appears on swapchains made by
    // vorn__recreate_swapchain.
    EXPECT_EQ(swapchain->flags, 0u);

    // The driver may make more images than were asked for, so the test sets a lower bound and ties
    // the other lists to the count it finds.
    u32 count = vorn__vector_count(swapchain->images);
    ASSERT_GE(count, 2u);
    ASSERT_EQ(vorn__vector_count(swapchain->views), count);
    ASSERT_EQ(vorn__vector_count(swapchain->backend->render_finished), count);
    for (u32 i = 0; i < count; ++i) {
        const vorn_image &image = swapchain->images[i];
        ASSERT_NE(image.backend, nullptr);
        EXPECT_NE(image.backend->image, VK_NULL_HANDLE);
        EXPECT_EQ(image.backend->format, 44u);
        EXPECT_EQ(image.info.width, 320u);
        EXPECT_EQ(image.info.height, 200u);
        EXPECT_EQ(image.handle.store, &context->uniform_buffers);
        EXPECT_EQ(image.handle.value, 0u);
        const vorn_image_view *view = swapchain->views[i];
        ASSERT_NE(view, nullptr);
        // The view points into the image list itself, so that list must not move in memory once
        // its views exist.
        EXPECT_EQ(view->image, &swapchain->images[i]);
        // The handle points at a field of the same record, so copying a view record elsewhere
        // would leave the copy pointing at the old one.
        EXPECT_EQ(view->handle, &view->view);
        EXPECT_NE(view->view, VK_NULL_HANDLE);
        EXPECT_NE(swapchain->backend->render_finished[i], VK_NULL_HANDLE);
    }
    for (VkSemaphore semaphore : swapchain->backend->image_available) EXPECT_NE(semaphore, VK_NULL_HANDLE);
    std::string log = vorn_test::read_file(*log_folder + "/vorn_log.txt");
    EXPECT_NE(log.find("Queue family 0 present support: yes\n"), std::string::npos);
    EXPECT_NE(log.find("Swapchain: Found exact user preference: Format 44, Colorspace 0\n"), std::string::npos);
}

TEST_F(SwapchainWindow, PresentsBlankFramesAndAsksForANewSwapchainForVsyncOrResize) {
    for (int frame = 0; frame < 10; ++frame) ASSERT_EQ(blank_frame(), VORN_ACQUIRE_DONE) << "frame " << frame;
    // Ten frames over two slots are five submissions each, and a submission raises its slot's
    // timeline.
    EXPECT_GE(context->frame_timelines[0].value, 5u);
    EXPECT_GE(context->frame_timelines[1].value, 5u);

    context->flags |= VORN_CONTEXT_TOGGLE_VSYNC;  // as vorn_ToggleVSync asks for it
    u32 vsync = context->flags & VORN_CONTEXT_VSYNC;
    // The frame with the toggle pending is still acquired, submitted and presented. Presenting
    // uses up the request: it clears the toggle bit and flips the vsync bit, so the re-creation
    // that follows starts from the new setting.
    EXPECT_EQ(blank_frame(), 2);  // presenting asks for a new swapchain
    EXPECT_EQ(context->flags & VORN_CONTEXT_TOGGLE_VSYNC, 0u);
    EXPECT_NE(context->flags & VORN_CONTEXT_VSYNC, vsync);
    ASSERT_EQ(vorn__recreate_swapchain(context), 1);
    EXPECT_EQ(context->swapchain->flags, VORN_SWAPCHAIN_RECREATED);
    EXPECT_EQ(blank_frame(), VORN_ACQUIRE_DONE);

    // The window keeps its size, so the request for a new swapchain comes from this mark alone,
    // which presenting then clears.
    context->swapchain->resize = 1;  // as the window's size callback marks it
    EXPECT_EQ(blank_frame(), 2);
    EXPECT_EQ(context->swapchain->resize, 0u);
    EXPECT_EQ(context->flags & VORN_CONTEXT_VSYNC, vsync ^ VORN_CONTEXT_VSYNC);  // no second toggle
}

TEST_F(SwapchainWindow, IsMadeAgainAtTheNewSizeAfterTheWindowChangedSize) {
    ASSERT_EQ(blank_frame(), VORN_ACQUIRE_DONE);
    // This only asks the window system for the size; the change arrives later, hence the wait.
    glfwSetWindowSize(handles.window, 400, 300);
    wait_for_framebuffer(400, 300);
    bool recreated = false;
    // The driver learns of the new size from the X server, which under load
    // can take some frames after the window library has reported it.
    for (int frame = 0; frame < 60 && !recreated; ++frame) {
        // A failed acquire ends the test and a completed frame means that the driver has not
        // noticed yet. Any other result asks for re-creation.
        i32 result = blank_frame();
        ASSERT_NE(result, VORN_ACQUIRE_FAILED);
        if (result == VORN_ACQUIRE_DONE) continue;
        ASSERT_EQ(vorn__recreate_swapchain(context), 1);
        recreated = true;
    }
    ASSERT_TRUE(recreated) << "neither acquiring nor presenting noticed the new size";
    // Read again from the context, since a pointer taken before the re-creation may name a record
    // that is gone.
    vorn_swapchain *swapchain = context->swapchain;
    EXPECT_EQ(swapchain->flags, VORN_SWAPCHAIN_RECREATED);
    EXPECT_FLOAT_EQ(swapchain->inverse_extent[0], 1.0f / 400.0f);
    EXPECT_EQ(swapchain->extent[0], 400u);
    EXPECT_EQ(swapchain->extent[1], 300u);
    EXPECT_EQ(context->extent[0], 400u);
    EXPECT_EQ(context->extent[1], 300u);
    EXPECT_EQ(swapchain->images[0].info.width, 400u);
    EXPECT_EQ(blank_frame(), VORN_ACQUIRE_DONE);

    // A re-creation that failed leaves neither swapchain nor surface; the
    // next one makes both again.
    u32 blocks = used_blocks();
    // The last blank frame was submitted without waiting for it, so the GPU may still be using the
    // swapchain's images and semaphores.
    vorn_WaitForIdleDevice(device);
    vorn__destroy_swapchain(context->swapchain);
    ASSERT_EQ(context->swapchain, nullptr);
    // Destroying takes the surface along, so the re-creation below has to make a new surface
    // before it can make a swapchain.
    EXPECT_EQ(context->backend->surface, VK_NULL_HANDLE);
    ASSERT_EQ(vorn__recreate_swapchain(context), 1);
    EXPECT_EQ(used_blocks(), blocks);  // nothing of the old swapchain is left behind
    EXPECT_EQ(context->swapchain->flags, VORN_SWAPCHAIN_RECREATED);
    EXPECT_EQ(context->swapchain->extent[0], 400u);
    EXPECT_EQ(blank_frame(), VORN_ACQUIRE_DONE);
}

// Cached graphs name the swapchain record and its images: however the
// swapchain is made again, none of them outlives it, and the same key (the
// window took its old size again) finds nothing.
TEST_F(SwapchainWindow, MakingTheSwapchainAgainEmptiesTheGraphCache) {
    vorn_frame_graph_cache_key key;
    vorn_InitialiseCacheKey(&key, context, nullptr, 0, "Presented");
    ASSERT_EQ(vorn_BeginFrameGraph(context, "Presented", &key), 1);
    vorn_ImportSwapchainResource();
    vorn_BeginRenderPass("Clear");
    vorn_ConnectSwapchainOutput();
    vorn_EndPass();
    vorn_frame_graph *graph = vorn_EndFrameGraph();
    // The builder is cleaned up before the graph is looked at: the finished graph does not depend
    // on it and is found in the cache afterwards.
    vorn__cleanup_frame_graph_builder();
    ASSERT_NE(graph, nullptr);
    ASSERT_EQ(graph->status, 0u);
    ASSERT_EQ(vorn_GetCachedFrameGraph(context, &key), graph);

    ASSERT_EQ(vorn__recreate_swapchain(context), 1);
    // The key is built afresh from the context after the re-creation. As the size did not change,
    // a stale graph would match it, so the null result below cannot be put down to a different
    // key.
    vorn_InitialiseCacheKey(&key, context, nullptr, 0, "Presented");
    EXPECT_EQ(key.width, 320u) << "the same size: the same key";
    EXPECT_EQ(vorn_GetCachedFrameGraph(context, &key), nullptr);
    // An empty cache is a stronger result than a failed lookup: it shows that the entry itself is
    // gone.
    EXPECT_EQ(vorn__vector_count(context->graph_cache), 0u);
}

}  // namespace
