// The Vulkan side of images: aspects and Vulkan values of formats and image
// flags, the choice between a memory block of an image's own and an image
// pool, transient placement, views and per-mip views with their roll-back.
// Device tests run on lavapipe with validation on.
#include <gtest/gtest.h>

#include <set>

#include "image_test_support.h"
#include "support/test_device.h"

namespace {

// --- Pure tables ---

struct AspectCase {
    VkFormat format;
    // Aspects a layout barrier has to name. For a combined format Vulkan by default wants both
    // depth and stencil here.
    u32 barrier;
    // Aspects a view shows. A shader can sample only one of depth and stencil through a view, and
    // depth is the one chosen when a format has both.
    u32 view;
};

TEST(VkImageAspects, DepthStencilFormatsViewDepthButBarrierBoth) {
    const u32 D = VK_IMAGE_ASPECT_DEPTH_BIT, S = VK_IMAGE_ASPECT_STENCIL_BIT, C = VK_IMAGE_ASPECT_COLOR_BIT;
    const AspectCase cases[] = {
        {VK_FORMAT_D16_UNORM, D, D},
        {VK_FORMAT_X8_D24_UNORM_PACK32, D, D},
        {VK_FORMAT_D32_SFLOAT, D, D},
        {VK_FORMAT_S8_UINT, S, S},
        {VK_FORMAT_D16_UNORM_S8_UINT, D | S, D},
        {VK_FORMAT_D24_UNORM_S8_UINT, D | S, D},
        {VK_FORMAT_D32_SFLOAT_S8_UINT, D | S, D},
        {VK_FORMAT_R8G8B8A8_UNORM, C, C},
        {VK_FORMAT_B10G11R11_UFLOAT_PACK32, C, C},
    };
    for (const AspectCase &c : cases) {
        vorn_vk_image_aspects aspects = vorn__vk_image_aspects(c.format);
        EXPECT_EQ(aspects.barrier, c.barrier) << "format " << c.format;
        EXPECT_EQ(aspects.view, c.view) << "format " << c.format;
    }
}

// Image flags and the Vulkan values they must turn into; a 0 means that the flags add nothing to
// that field.
struct SettingsCase {
    u32 flags;
    u32 usage;
    u32 create_flags;
    VkImageTiling tiling;
    u32 memory;
};

// The flags are written as raw bits, so the test also pins their numeric values: 0x8 | 0x100 must
// give sampled and transfer-destination usage and leave the other fields at their defaults.
TEST(VkImageSettings, ImageFlagsBecomeUsageCreateFlagsTilingAndMemory) {
    const SettingsCase cases[] = {
        {0, 0, 0, VK_IMAGE_TILING_OPTIMAL, 0},
        {0x8 | 0x100, VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT, 0, VK_IMAGE_TILING_OPTIMAL, 0},
        {0x10 | 0x20 | 0x40 | 0x80 | 0x200,
         VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT |
             VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT |
             VK_IMAGE_USAGE_INPUT_ATTACHMENT_BIT,
         0, VK_IMAGE_TILING_OPTIMAL, 0},
        {0x400 | 0x2000 | 0x4000 | 0x8000, 0,
         VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT | VK_IMAGE_CREATE_MUTABLE_FORMAT_BIT |
             VK_IMAGE_CREATE_2D_ARRAY_COMPATIBLE_BIT | VK_IMAGE_CREATE_DISJOINT_BIT,
         VK_IMAGE_TILING_OPTIMAL, 0},
        {0x1, 0, 0, VK_IMAGE_TILING_OPTIMAL, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT},
        {0x2 | 0x4, 0, 0, VK_IMAGE_TILING_LINEAR,
         VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT},
        // Flags the back end keeps for itself change nothing in Vulkan.
        {0x1000 | 0x10000 | 0x20000 | 0x40000, 0, 0, VK_IMAGE_TILING_OPTIMAL, 0},
    };
    for (const SettingsCase &c : cases) {
        vorn_vk_image_settings settings = vorn__vk_image_settings(c.flags);
        EXPECT_EQ(settings.usage, c.usage) << std::hex << "flags 0x" << c.flags;
        EXPECT_EQ(settings.create_flags, c.create_flags) << std::hex << "flags 0x" << c.flags;
        EXPECT_EQ(settings.tiling, (u32)c.tiling) << std::hex << "flags 0x" << c.flags;
        EXPECT_EQ(settings.memory_properties, c.memory) << std::hex << "flags 0x" << c.flags;
    }
}

// Both calls ask for 6 layers and only the depth differs. Vulkan allows a 3D image a single array
// layer, so at depth 4 the request for 6 has to be dropped, while at depth 1 it stands.
TEST(VkImageSettings, DepthAboveOneMakesA3DImageWithOneLayer) {
    vorn_image_info info = image_test::info(16, 8, 1, VK_FORMAT_R8G8B8A8_UNORM, image_test::kTransferImage);
    info.depth = 4;
    VkImageCreateInfo volume = vorn__vk_image_create_info(&info, 6, 1, info.flags);
    EXPECT_EQ(volume.imageType, VK_IMAGE_TYPE_3D);
    EXPECT_EQ(volume.arrayLayers, 1u);
    EXPECT_EQ(volume.extent.depth, 4u);

    info.depth = 1;
    VkImageCreateInfo flat = vorn__vk_image_create_info(&info, 6, 1, info.flags);
    EXPECT_EQ(flat.imageType, VK_IMAGE_TYPE_2D);
    EXPECT_EQ(flat.arrayLayers, 6u);
    EXPECT_EQ(flat.extent.depth, 1u);
}

struct DedicatedCase {
    u64 size;
    u32 memory;
    // Nonzero when the driver wants the image to have an allocation of its own.
    u32 driver_asks;
    i32 expected;
};

// Any one of three reasons is enough: a size at or above the threshold, host-visible memory, or
// the driver's wish. The rows sit on both sides of the limit, 4194304 and 4194303 bytes, and show
// that device-local memory alone is no reason.
TEST(VkImageMemory, LargeHostVisibleOrDriverChosenImagesGetABlockOfTheirOwn) {
    const u64 threshold = 4ull << 20;
    const u32 host = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
    const DedicatedCase cases[] = {
        {threshold, 0, 0, 1},
        {threshold - 1, 0, 0, 0},
        {threshold - 1, 0, 1, 1},
        {threshold - 1, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, 0, 0},
        {256, host, 0, 1},
        {256, host | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, 0, 1},
        {threshold * 4, 0, 0, 1},
    };
    for (const DedicatedCase &c : cases) {
        EXPECT_EQ(vorn__vk_wants_dedicated_memory(c.size, threshold, c.memory, c.driver_asks), c.expected)
            << "size " << c.size << " memory " << c.memory << " driver " << c.driver_asks;
    }
    // A host-visible image is also linear.
    EXPECT_EQ(vorn__vk_image_settings(VORN_IMAGE_HOST_VISIBLE).tiling, (u32)VK_IMAGE_TILING_LINEAR);
}

// 1000 rounds up to 4 x 256 = 1024, 1024 stays as it is and 1025 becomes 5 x 256 = 1280. The
// category is the memory type index plus 2, so type 3 gives 5 and type 0 gives 2.
TEST(VkTransientPlacement, RoundsTheSizeUpToTheAlignmentAndNamesTheTypeCategory) {
    vorn_transient_image_size placement = vorn__vk_transient_image_size_of(1000, 256, 3);
    EXPECT_EQ(placement.size, 1024u);
    EXPECT_EQ(placement.alignment, 256u);
    EXPECT_EQ(placement.category, 5u);
    EXPECT_EQ(vorn__vk_transient_image_size_of(1024, 256, 0).size, 1024u);
    EXPECT_EQ(vorn__vk_transient_image_size_of(1025, 256, 0).category, 2u);
    EXPECT_EQ(vorn__vk_transient_image_size_of(1025, 256, 0).size, 1280u);
}

// --- Images on lavapipe ---

class VkImages : public ::testing::Test {
  protected:
    void SetUp() override {
        device = vorn_test::device();
        ASSERT_NE(device, nullptr);
        // The device is shared with other tests, so allocations are compared with this starting
        // count and not with zero.
        live_before = device->live_allocations.load();
    }
    vorn_device *device = nullptr;
    i32 live_before = 0;
};

// An image has either memory, a range inside a pool, or memory_block, an allocation of its own.
// This test expects the first and the next test the second, with the dedicated flag agreeing each
// time.
TEST_F(VkImages, ASmallImageTakesARangeOfAnImagePool) {
    vorn_image image;
    ASSERT_TRUE(image_test::create(device, &image,
                                   image_test::info(64, 32, 1, VK_FORMAT_R8G8B8A8_UNORM, image_test::kTransferImage)));
    ASSERT_NE(image.backend, nullptr);
    EXPECT_NE(image.backend->image, VK_NULL_HANDLE);
    EXPECT_NE(image.memory, nullptr);
    EXPECT_EQ(image.memory_block, nullptr);
    EXPECT_EQ(image.info.flags & VORN_IMAGE_DEDICATED_MEMORY, 0u);
    EXPECT_EQ(image.backend->layout, (u32)VK_IMAGE_LAYOUT_UNDEFINED);
    EXPECT_EQ(image.backend->format, (u32)VK_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(image.backend->width, 64u);
    EXPECT_EQ(image.backend->height, 32u);
    EXPECT_EQ(image.backend->depth, 1u);
    // Vulkan rejects a binding whose offset is not a multiple of the alignment the image requires.
    EXPECT_EQ(image.memory->offset % image.memory->memory_pool->required_alignment, 0u);
    image_test::destroy(&image);
    EXPECT_EQ(image.backend, nullptr);
}

// The first case gets its block for its size, 1024 x 1024 x 4 = 4194304 bytes. The second needs
// only 1024 bytes of texels and gets one because it is host visible.
TEST_F(VkImages, LargeAndHostVisibleImagesGetTheirOwnBlock) {
    struct Case {
        u32 width, height, flags;
    };
    const Case cases[] = {
        {1024, 1024, image_test::kTransferImage},  // exactly 4 MiB of RGBA8
        {16, 16, VORN_IMAGE_HOST_VISIBLE | VORN_IMAGE_HOST_COHERENT | VORN_IMAGE_TRANSFER_SRC},
    };
    for (const Case &c : cases) {
        vorn_image image;
        ASSERT_TRUE(image_test::create(device, &image,
                                       image_test::info(c.width, c.height, 1, VK_FORMAT_R8G8B8A8_UNORM, c.flags)));
        EXPECT_EQ(image.memory, nullptr);
        ASSERT_NE(image.memory_block, nullptr);
        EXPECT_NE(image.info.flags & VORN_IMAGE_DEDICATED_MEMORY, 0u);
        EXPECT_EQ(image.memory_block->device, device);
        // A lower bound only, since the driver may require more than the bare texels.
        EXPECT_GE(image.memory_block->size, (u64)c.width * c.height * 4);
        // Exactly one device allocation per image, returned as soon as the image is destroyed.
        EXPECT_EQ(device->live_allocations.load(), live_before + 1);
        image_test::destroy(&image);
        EXPECT_EQ(device->live_allocations.load(), live_before);
    }
}

TEST_F(VkImages, AVolumeImageCanBeViewedAs3D) {
    vorn_image_info info = image_test::info(8, 8, 1, VK_FORMAT_R8G8B8A8_UNORM, image_test::kTransferImage);
    info.depth = 4;
    // The layer count read back below must be 1 in spite of this.
    info.layers = 3;  // ignored for a 3D image
    vorn_image image;
    ASSERT_TRUE(image_test::create(device, &image, info));
    EXPECT_EQ(image.backend->depth, 4u);
    EXPECT_EQ(vorn__image_layer_count(&image), 1u);
    vorn_image_view *view = vorn__vk_create_image_view(device, &image, VK_IMAGE_VIEW_TYPE_3D, 1, 0, 0, 1, nullptr);
    ASSERT_NE(view, nullptr);
    vorn__vk_free_image_view(device, view);
    image_test::destroy(&image);
}

// Follows a transient image through its steps: it is created without memory and reports size,
// alignment and category, then an arena of that category is made, and only then is the image bound
// to it.
TEST_F(VkImages, ATransientImageIsPlacedInAnArenaOfItsCategory) {
    vorn_image image = {};
    image.info = image_test::info(32, 32, 1, VK_FORMAT_R8G8B8A8_UNORM, VORN_IMAGE_COLOR_ATTACHMENT |
                                                                          VORN_IMAGE_SAMPLED);
    vorn_transient_image_size placement = {};
    ASSERT_EQ(device->platform->create_transient_image(device, nullptr, &image, 1, 1, image.info.flags, &placement), 1);
    EXPECT_GE(placement.size, 32u * 32u * 4u);
    ASSERT_GT(placement.alignment, 0u);
    // Padded to the alignment, so images placed one after another stay aligned.
    EXPECT_EQ(placement.size % placement.alignment, 0u);
    EXPECT_GE(placement.category, 2u);

    vorn_context *context = vorn_test::context();
    ASSERT_NE(context, nullptr);
    vorn_device_memory_pool *arena =
        device->platform->create_transient_arena(device, context, placement.category, placement.size * 2);
    ASSERT_NE(arena, nullptr);
    // Binds at offset placement.size. That is a valid offset because the size is a multiple of the
    // alignment, and it shows that a nonzero offset is accepted.
    EXPECT_EQ(device->platform->bind_image_memory(device, &image, arena, placement.size), 1);
    // The image goes first, while the arena it is bound to still exists.
    vorn__vk_cleanup_image_backend(&image);
    device->platform->destroy_transient_arena(device, context, arena);
}

TEST_F(VkImages, LayoutsAndNamesComeFromTheBackEnds) {
    vorn_image image;
    ASSERT_TRUE(image_test::create(device, &image,
                                   image_test::info(4, 4, 1, VK_FORMAT_R8G8B8A8_UNORM, image_test::kTransferImage)));
    EXPECT_EQ(device->platform->get_image_layout(&image), (u32)VK_IMAGE_LAYOUT_UNDEFINED);
    // Written straight into the record without a transition on the GPU: the getter must report
    // what the back end has recorded.
    image.backend->layout = VK_IMAGE_LAYOUT_GENERAL;
    EXPECT_EQ(device->platform->get_image_layout(&image), (u32)VK_IMAGE_LAYOUT_GENERAL);
    device->platform->set_image_name(device, &image, "named image");  // validation checks the handle
    image_test::destroy(&image);

    // An image with no back end must report an undefined layout, and naming it must do nothing.
    vorn_image bare = {};
    EXPECT_EQ(device->platform->get_image_layout(&bare), (u32)VK_IMAGE_LAYOUT_UNDEFINED);
    device->platform->set_image_name(device, &bare, "nothing to name");

    vorn_buffer *buffer = image_test::host_buffer(device, 64);
    ASSERT_NE(buffer, nullptr);
    device->platform->set_buffer_name(device, buffer->memory_pool, "named pool");
    // The same for a memory pool without a back end: there is no Vulkan object to attach a name
    // to.
    vorn_device_memory_pool no_backend = {};
    device->platform->set_buffer_name(device, &no_backend, "nothing to name");
    vorn_FreeBufferNow(buffer);
}

// --- Views ---

// Host allocations of the driver through the device's callbacks, counted, and
// refused once a set number have been made: the way to make a view creation
// fail part-way on a real driver.
struct CountingCallbacks {
    // The device's own callbacks, kept while counting is on. A non-null value here is also the
    // sign that counting is on.
    static inline PFN_vkAllocationFunction forward_allocate = nullptr;
    static inline PFN_vkFreeFunction forward_free = nullptr;
    // Each request uses up one of these until 0 is reached, and from then on requests are refused:
    // with 2, two go through and the third gets null.
    static inline i32 allowed = -1;  // -1: no limit
    // Counts only requests that returned memory. The value stays readable after counting stops.
    static inline i32 made = 0;
    static inline std::set<void *> live;  // made while counting and not freed yet

    // The user pointer is passed on untouched because it belongs to the device's own callbacks.
    // That leaves no room for test state, so the counters are static and serve one device at a
    // time.
    static void *VKAPI_CALL allocate(void *user, size_t size, size_t alignment, VkSystemAllocationScope scope) {
        // Vulkan lets an allocation callback return null, and the driver then fails the command
        // with VK_ERROR_OUT_OF_HOST_MEMORY.
        if (allowed == 0) return nullptr;
        if (allowed > 0) --allowed;
        void *memory = forward_allocate(user, size, alignment, scope);
        if (memory) {
            ++made;
            live.insert(memory);
        }
        return memory;
    }
    static void VKAPI_CALL free(void *user, void *memory) {
        // Erasing a block that was allocated before counting began does nothing; it still goes on
        // to the real free.
        live.erase(memory);
        forward_free(user, memory);
    }
};

// Gives each test an image of 64 x 16 with 5 mip levels, plus the means to count or refuse the
// driver's host allocations on its device.
class VkImageViews : public ::testing::Test {
  protected:
    void SetUp() override {
        device = make_device();
        ASSERT_NE(device, nullptr);
        ASSERT_TRUE(image_test::create(
            device, &image, image_test::info(64, 16, 5, VK_FORMAT_R8G8B8A8_UNORM, image_test::kTransferImage)));
    }
    void TearDown() override {
        // A test that stopped at a failed assertion may still be counting, so the device's own
        // callbacks come back before the image is destroyed.
        stop_counting();
        image_test::destroy(&image);
    }
    // Called from SetUp and not from a constructor, so an override in a derived fixture takes
    // effect.
    virtual vorn_device *make_device() { return vorn_test::device(); }
    // Routes the driver's allocations through the counters and lets the given number succeed, or
    // any number for -1. May be called again while counting is on.
    void count_allocations(i32 allowed) {
        VkAllocationCallbacks *callbacks = &device->backend->callbacks;
        // Saved only on the first call. Saving again would store the counting functions as their
        // own targets, and they would call themselves without end.
        if (!CountingCallbacks::forward_allocate) {
            CountingCallbacks::forward_allocate = callbacks->pfnAllocation;
            CountingCallbacks::forward_free = callbacks->pfnFree;
        }
        callbacks->pfnAllocation = CountingCallbacks::allocate;
        callbacks->pfnFree = CountingCallbacks::free;
        CountingCallbacks::allowed = allowed;
        CountingCallbacks::made = 0;
        CountingCallbacks::live.clear();
    }
    // Does nothing when counting is off. Leaves made, allowed and live as they are, so tests can
    // read them afterwards.
    void stop_counting() {
        if (!CountingCallbacks::forward_allocate) return;
        device->backend->callbacks.pfnAllocation = CountingCallbacks::forward_allocate;
        device->backend->callbacks.pfnFree = CountingCallbacks::forward_free;
        CountingCallbacks::forward_allocate = nullptr;
        CountingCallbacks::forward_free = nullptr;
    }
    // Driver allocations one view creation makes, measured on a view made and destroyed.
    i32 allocations_per_view() {
        count_allocations(-1);
        vorn_image_view *probe = vorn__vk_create_image_view(device, &image, VK_IMAGE_VIEW_TYPE_2D, 1, 0, 0, 1, nullptr);
        vorn__vk_free_image_view(device, probe);
        EXPECT_TRUE(CountingCallbacks::live.empty());
        stop_counting();
        return CountingCallbacks::made;
    }
    vorn_device *device = nullptr;
    vorn_image image;
};

TEST_F(VkImageViews, AViewShowsTheRangeAskedFor) {
    // Three mip levels starting at level 2, which reaches exactly the last of the image's five.
    vorn_image_view *view = vorn__vk_create_image_view(device, &image, VK_IMAGE_VIEW_TYPE_2D, 3, 2, 0, 1, nullptr);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(vorn__has_tag(view, VORN_KIND_IMAGE_VIEW));
    EXPECT_EQ(view->image, &image);
    // The handle pointer leads into the record itself, so a copied or moved record would still
    // point at the old place.
    EXPECT_EQ(view->handle, &view->view);
    EXPECT_NE(view->view, VK_NULL_HANDLE);
    // Clean-up destroys the Vulkan view and clears the tag but keeps the record, which is why its
    // fields can be read here. The free call after it gives the record back and must cope with a
    // view that is already gone.
    device->platform->cleanup_image_view(view);
    EXPECT_EQ(view->view, VK_NULL_HANDLE);
    EXPECT_EQ(view->tag, 0u);
    vorn__vk_free_image_view(device, view);

    // An image without a back end has nothing to view, so the call must return null.
    vorn_image none = {};
    EXPECT_EQ(vorn__vk_create_image_view(device, &none, VK_IMAGE_VIEW_TYPE_2D, 1, 0, 0, 1, nullptr), nullptr);
}

// Entry i describes the view of mip i, and its handle must point at element i of the views array.
TEST_F(VkImageViews, APerMipArrayHasOneViewPerMipLevel) {
    vorn_image_view_array *views =
        device->platform->create_image_views_per_mip(device, &image, VK_IMAGE_VIEW_TYPE_2D, 0, 1, nullptr);
    ASSERT_NE(views, nullptr);
    EXPECT_TRUE(vorn__has_tag(views, VORN_KIND_IMAGE_VIEW_ARRAY));
    ASSERT_EQ(views->mip_count, 5u);
    // Collects the handles so that one view repeated for several mips would show as fewer than
    // five.
    std::set<VkImageView> distinct;
    for (u32 mip = 0; mip < 5; ++mip) {
        EXPECT_EQ(views->entries[mip].image, &image);
        EXPECT_EQ(views->entries[mip].handle, &views->views[mip]);
        EXPECT_NE(views->views[mip], VK_NULL_HANDLE);
        distinct.insert(views->views[mip]);
    }
    EXPECT_EQ(distinct.size(), 5u);
    // The handles follow the entries in one block.
    EXPECT_EQ((void *)views->views, (void *)(views->entries + 5));
    device->platform->cleanup_image_view_array(views);
    EXPECT_EQ(views->tag, 0u);
    for (u32 mip = 0; mip < 5; ++mip) EXPECT_EQ(views->views[mip], VK_NULL_HANDLE);
    vorn__vk_free_image_view_array(device, views);
}

// A graph's per-mip views are destroyed frames after they were made, when
// the record of the image they view may be gone: clean-up does without it.
TEST_F(VkImageViews, APerMipArrayIsCleanedUpAfterItsImageRecordIsGone) {
    // A copy of the record that shares the Vulkan image with the fixture. Deleting it leaves the
    // image alive until TearDown, but the image pointers in the entries then dangle, so clean-up
    // must not follow them.
    auto *record = new vorn_image(image);
    vorn_image_view_array *views =
        device->platform->create_image_views_per_mip(device, record, VK_IMAGE_VIEW_TYPE_2D, 0, 1, nullptr);
    ASSERT_NE(views, nullptr);
    delete record;
    device->platform->cleanup_image_view_array(views);
    EXPECT_EQ(views->tag, 0u);
    for (u32 mip = 0; mip < views->mip_count; ++mip) EXPECT_EQ(views->views[mip], VK_NULL_HANDLE) << "mip " << mip;
    vorn__vk_free_image_view_array(device, views);
}

// Failures of the driver: on a device of their own without validation, whose
// layer reports every out-of-memory result.
class VkImageViewFailures : public VkImageViews {
  protected:
    vorn_device *make_device() override {
        private_device = vorn_test::device_without_log(0);
        return private_device;
    }
    // The image is destroyed by the base class first, since it has to go before the device that
    // made it.
    void TearDown() override {
        VkImageViews::TearDown();
        if (private_device) vorn_DestroyDevice(private_device);
    }
    vorn_device *private_device = nullptr;
};

TEST_F(VkImageViewFailures, AFailureAtMipThreeDestroysTheViewsBeforeItAndGivesTheRecordsBack) {
    i32 per_view = allocations_per_view();
    ASSERT_GT(per_view, 0);
    // Taken after the probe view is gone, so the comparison at the end covers only the failed
    // call.
    vorn_memory_census before = vorn__memory_census(device->allocator);
    // If one view takes 2 allocations the budget is 6, and the seventh request, the first one for
    // mip 3, is refused. This counts on each mip's view taking as many allocations as the probe
    // did.
    count_allocations(3 * per_view);  // mips 0, 1 and 2 succeed, mip 3 finds no host memory
    vorn_image_view_array *views =
        vorn__vk_create_image_views_per_mip(device, &image, VK_IMAGE_VIEW_TYPE_2D, 0, 1, nullptr);
    EXPECT_EQ(views, nullptr);
    // Exactly 0 means the budget was used up, so the failure came after three whole views and not
    // earlier.
    EXPECT_EQ(CountingCallbacks::allowed, 0) << "the first three views were made";
    EXPECT_EQ(CountingCallbacks::made, 3 * per_view);
    stop_counting();
    EXPECT_EQ(device->backend->last_result, VK_ERROR_OUT_OF_HOST_MEMORY);
    // Every driver allocation of the three views went back, and so did the records.
    EXPECT_TRUE(CountingCallbacks::live.empty()) << CountingCallbacks::live.size() << " driver blocks kept";
    vorn_memory_census after = vorn__memory_census(device->allocator);
    // The array's record comes from the device's allocator when no arena is given, so a leaked
    // record would raise this count.
    EXPECT_EQ(after.used_blocks, before.used_blocks);
}

// Creation takes its record from the arena before the driver refuses, so a failure has to wind the
// arena back to its earlier mark.
TEST_F(VkImageViewFailures, AFailedViewGivesAnArenaBackAsItWas) {
    vorn_linear_arena arena;
    ASSERT_EQ(vorn__init_linear_arena(&arena, device->allocator, nullptr, 64), 1);  // too small: chains blocks
    // 40 of the 64 bytes are taken first. This leaves too little for a view record and gives the
    // arena a nonzero mark to return to.
    ASSERT_NE(vorn__linear_allocate(&arena, 40), nullptr);
    u64 used = arena.used;

    // Refuses the very first driver allocation, so both calls below fail at their first view.
    count_allocations(0);
    EXPECT_EQ(vorn__vk_create_image_view(device, &image, VK_IMAGE_VIEW_TYPE_2D, 1, 0, 0, 1, &arena), nullptr);
    EXPECT_EQ(vorn__vk_create_image_views_per_mip(device, &image, VK_IMAGE_VIEW_TYPE_2D, 0, 1, &arena), nullptr);
    stop_counting();
    EXPECT_EQ(arena.used, used);
    // Blocks chained during the failed calls may stay in the list, but nothing in them may still
    // count as used.
    for (vorn_linear_arena *block = arena.next; block; block = block->next) EXPECT_EQ(block->used, 0u);

    // With memory, the same calls take their records from the arena.
    vorn_image_view *view = vorn__vk_create_image_view(device, &image, VK_IMAGE_VIEW_TYPE_2D, 1, 0, 0, 1, &arena);
    ASSERT_NE(view, nullptr);
    vorn_image_view_array *views =
        vorn__vk_create_image_views_per_mip(device, &image, VK_IMAGE_VIEW_TYPE_2D, 0, 1, &arena);
    ASSERT_NE(views, nullptr);
    // Only clean-up here, not the free calls used elsewhere: the records live in the arena and go
    // with it in the last line.
    vorn__vk_cleanup_image_view(view);
    vorn__vk_cleanup_image_view_array(views);
    vorn__free_linear_arena(&arena);
}

}  // namespace
