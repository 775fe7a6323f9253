// Set layouts, their descriptor pools, the global bindless set and single
// descriptor writes. A set layout or pool belongs to a context when one is
// given (its allocator, callbacks, stamp and last result), else to the device.
#include "vk_descriptors.h"

#include "../resources/buffer.h"
#include "../resources/device_memory.h"
#include "../resources/image.h"
#include "../resources/sampler.h"
#include "vk_images.h"
#include "vk_memory.h"

// Turns a builder's bindings into a Vulkan set layout, sizes a descriptor pool from the bindings
// that layout kept, allocates one set from the pool and writes descriptors into it one at a time.
// State passes through the back ends: layout creation fills the binding arrays, pool creation
// reads them and links the pool to the layout, and set allocation needs both. Creation and cleanup
// of layouts and pools find their allocator, callbacks and result slot through owner_of, so the
// context given at creation has to match layout->context at cleanup. Writes to one set are
// serialised by its write_lock.
static constexpr u32 COMMAND_SET_LAYOUT = 0x0F;
static constexpr u32 COMMAND_DESCRIPTOR_POOL = 0x10;
static constexpr u32 COMMAND_DESCRIPTOR_SET = 0x0B;

// Highest descriptor type the renderer uses, plus one: the pool-size table.
static constexpr u32 TYPE_TABLE_SIZE = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER + 1;

// --- Pure rules ---

VkDescriptorType vorn__vk_descriptor_type(u32 kind) {
    switch (kind) {
    case VORN_BINDING_SAMPLER: return VK_DESCRIPTOR_TYPE_SAMPLER;
    case VORN_BINDING_SAMPLED_IMAGE: return VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
    case VORN_BINDING_STORAGE_IMAGE: return VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
    case VORN_BINDING_UNIFORM_BUFFER: return VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    case VORN_BINDING_STORAGE_BUFFER: return VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    // fill_bindings and vorn__vk_update_image_descriptor test for this value and refuse the
    // binding or drop the write.
    default: return VK_DESCRIPTOR_TYPE_MAX_ENUM;
    }
}

VkDescriptorBindingFlags vorn__vk_bindless_binding_flags(VkDescriptorType type, u32 uniform_update_after_bind) {
    // Partially bound slots may stay unwritten as long as no shader reads them, so a large array
    // can be filled bit by bit.
    VkDescriptorBindingFlags flags = VK_DESCRIPTOR_BINDING_PARTIALLY_BOUND_BIT;
    // Update-after-bind for uniform buffers is a device feature of its own, and setting the flag
    // without that feature is invalid in Vulkan, hence the extra condition for this one type.
    if (type != VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER || uniform_update_after_bind)
        flags |= VK_DESCRIPTOR_BINDING_UPDATE_AFTER_BIND_BIT;
    return flags;
}

VkImageLayout vorn__vk_descriptor_image_layout(u32 kind, u32 format) {
    if (kind == VORN_BINDING_STORAGE_IMAGE) return VK_IMAGE_LAYOUT_GENERAL;
    if (kind != VORN_BINDING_SAMPLED_IMAGE) return VK_IMAGE_LAYOUT_UNDEFINED;
    // The format counts only for sampled images. The layout named here must be the one the image
    // is really in when a shader reads it.
    if (vorn__vk_image_aspects(format).barrier & VK_IMAGE_ASPECT_DEPTH_BIT)
        return VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL;
    return VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
}

u32 vorn__vk_descriptor_pool_sizes(const VkDescriptorSetLayoutBinding *bindings, u32 count, u32 max_sets, u32 bindless,
                                   VkDescriptorPoolSize *out, u32 capacity) {
    // 64-bit sums keep the product below from wrapping at 32 bits before it is checked: 70000
    // descriptors times 70000 sets is 4900000000, which is above 4294967295 and makes the function
    // return 0.
    u64 sums[TYPE_TABLE_SIZE] = {};
    for (u32 i = 0; i < count; ++i) {
        const VkDescriptorSetLayoutBinding &b = bindings[i];
        // The type is used as an index into sums, so a type past the table has to be skipped
        // before the addition.
        if ((u32)b.descriptorType >= TYPE_TABLE_SIZE) continue;
        // fill_bindings sets pImmutableSamplers to null, so samplers of layouts made by it do get
        // counted.
        if (b.descriptorType == VK_DESCRIPTOR_TYPE_SAMPLER && b.pImmutableSamplers) continue;
        sums[b.descriptorType] += b.descriptorCount;
    }
    // A bindless pool holds one set, whatever max_sets says. Bindings of 4 storage buffers, 2
    // storage buffers and 1 sampler with max_sets 3 give 3 samplers and 18 storage buffers; the
    // bindless pool gets 1 and 6.
    u64 sets = bindless ? 1 : max_sets;
    u32 made = 0;
    for (u32 type = 0; type < TYPE_TABLE_SIZE; ++type) {
        u64 size = sums[type] * sets;
        // Vulkan does not accept a pool size with a count of zero, so unused types get no entry.
        if (!size) continue;
        if (size > 0xFFFFFFFFull) return 0;
        // Counting goes on past the capacity, so a call with a null array and capacity 0 only
        // measures, and a second call with room for that many entries fills them.
        if (made < capacity) out[made] = {(VkDescriptorType)type, (u32)size};
        ++made;
    }
    return made;
}

// --- Owners ---

// Who a set layout or pool belongs to: a context when given, else the device.
struct descriptor_owner {
    vorn_device *device;
    // Null means that the device is the owner; stamp chooses by this field.
    vorn_context *context;
    vorn_allocator *allocator;
    // Vulkan wants the callbacks of a destroy call to be compatible with those of the create call,
    // so both have to come from the same owner.
    const VkAllocationCallbacks *callbacks;
    i32 *last_result;
};

// The callbacks and last_result are pointers into the owner's back end, not copies, so a result
// stored through them stays there after this short-lived struct is gone.
static descriptor_owner owner_of(vorn_device *device, vorn_context *context) {
    if (context) return {device, context, context->allocator, &context->backend->callbacks, &context->backend->last_result};
    vorn_vk_device *vk = vorn__vk(device);
    return {device, nullptr, device->allocator, &vk->callbacks, &vk->last_result};
}

// Stamps the owner for the Vulkan call that follows.
static void stamp(const descriptor_owner &owner, u32 command) {
    if (owner.context)
        vorn__stamp(&owner.context->stamp, vorn__stamp_word(command, VORN_ALLOCATION_CATEGORY_RENDERER));
    else
        vorn__stamp(&owner.device->stamp, vorn__stamp_word(command, VORN_ALLOCATION_CATEGORY_DEVICE));
}

// --- Set layouts ---

// Fills the layout's binding array and flags array from the builder's
// bindings. 0 for a binding of an unknown kind or when memory cannot be had.
static i32 fill_bindings(vorn_device *device, const descriptor_owner &owner, const vorn_set_layout_builder *builder,
                         vorn_vk_set_layout *backend, u32 bindless) {
    u32 count = vorn__vector_count(builder->bindings);
    // Both arrays get their room before the loop because the pushes in it look at no result. An
    // empty builder still reserves one element.
    if (!vorn__vector_reserve_for(owner.allocator, &backend->bindings, count ? count : 1) ||
        !vorn__vector_reserve_for(owner.allocator, &backend->binding_flags, count ? count : 1))
        return 0;
    u32 uniform_update_after_bind = vorn__vk(device)->features12.descriptorBindingUniformBufferUpdateAfterBind;
    // The two arrays grow in step: Vulkan matches flags to bindings by position, so entry i of one
    // must describe entry i of the other.
    for (u32 i = 0; i < count; ++i) {
        const vorn_layout_binding &b = builder->bindings[i];
        VkDescriptorType type = vorn__vk_descriptor_type(b.type);
        // Leaves the arrays partly filled; vorn__vk_create_set_layout releases them when it sees
        // the 0.
        if (type == VK_DESCRIPTOR_TYPE_MAX_ENUM) return 0;
        VkDescriptorSetLayoutBinding binding{b.binding, type, b.count, b.stages, nullptr};
        VkDescriptorBindingFlags flags = bindless ? vorn__vk_bindless_binding_flags(type, uniform_update_after_bind) : 0;
        vorn__vector_push_value(owner.allocator, &backend->bindings, binding);
        vorn__vector_push_value(owner.allocator, &backend->binding_flags, flags);
    }
    // A set of an update-after-bind layout can only be allocated from a pool created with the
    // matching pool flag, so the layout and its pool must be created with the same bindless value.
    backend->create_flags = bindless ? VK_DESCRIPTOR_SET_LAYOUT_CREATE_UPDATE_AFTER_BIND_POOL_BIT : 0;
    return 1;
}

// Leaves the Vulkan layout handle and the back end itself alone, so it serves both the failure
// paths and cleanup. The owner must be the one whose allocator filled the arrays.
static void free_binding_arrays(const descriptor_owner &owner, vorn_vk_set_layout *backend) {
    vorn__vector_release(owner.allocator, &backend->bindings);
    vorn__vector_release(owner.allocator, &backend->binding_flags);
    backend->create_flags = 0;
}

i32 vorn__vk_create_set_layout(vorn_device *device, vorn_context *context, vorn_set_layout_builder *builder,
                               vorn_set_layout *layout, u32 bindless) {
    vorn_vk_set_layout *backend = layout ? layout->backend : nullptr;
    if (!backend || !builder) return 0;
    descriptor_owner owner = owner_of(device, context);
    if (!fill_bindings(device, owner, builder, backend, bindless)) {
        free_binding_arrays(owner, backend);
        return 0;
    }
    VkDescriptorSetLayoutBindingFlagsCreateInfo flags_info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_BINDING_FLAGS_CREATE_INFO};
    flags_info.bindingCount = vorn__vector_count(backend->binding_flags);
    flags_info.pBindingFlags = backend->binding_flags;
    VkDescriptorSetLayoutCreateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
    // Without bindless the flags are all zero and the structure is left out of the chain.
    info.pNext = bindless ? &flags_info : nullptr;
    info.flags = backend->create_flags;
    info.bindingCount = vorn__vector_count(backend->bindings);
    info.pBindings = backend->bindings;
    stamp(owner, COMMAND_SET_LAYOUT);
    VkResult result = vkCreateDescriptorSetLayout(vorn__vk(device)->device, &info, owner.callbacks, &backend->layout);
    vorn__vk_store_result(owner.last_result, result);
    if (result == VK_SUCCESS) return 1;
    // A null handle tells cleanup that there is nothing to destroy. The back end itself stays with
    // the layout after a failure, unlike a pool's.
    backend->layout = VK_NULL_HANDLE;
    free_binding_arrays(owner, backend);
    return 0;
}

// --- Pools ---

i32 vorn__vk_create_descriptor_pool(vorn_device *device, vorn_context *context, vorn_descriptor_pool *pool,
                                    vorn_set_layout *layout, u32 max_sets, u32 bindless) {
    if (!pool || !pool->backend) return 0;
    descriptor_owner owner = owner_of(device, context);
    vorn_vk_descriptor_pool *backend = pool->backend;
    vorn_vk_set_layout *kept = layout && layout->backend ? layout->backend : nullptr;
    const VkDescriptorSetLayoutBinding *bindings = kept ? kept->bindings : nullptr;
    u32 binding_count = vorn__vector_count(bindings);
    // The first pass only measures, so that the array can be allocated at its exact size before
    // the second pass fills it.
    u32 size_count = vorn__vk_descriptor_pool_sizes(bindings, binding_count, max_sets, bindless, nullptr, 0);
    // Covers the failures that come before Vulkan is called: nothing to size, or no memory for the
    // sizes. Neither reaches last_result, which takes only what vkCreateDescriptorPool returns.
    VkResult result = size_count ? VK_ERROR_OUT_OF_HOST_MEMORY : VK_ERROR_INITIALIZATION_FAILED;
    if (size_count && vorn__vector_set_capacity(owner.allocator, (void **)&backend->sizes, sizeof(VkDescriptorPoolSize),
                                                size_count)) {
        vorn__vk_descriptor_pool_sizes(bindings, binding_count, max_sets, bindless, backend->sizes, size_count);
        // The sizes were written through the plain pointer, not pushed, so the vector's count has
        // to be set by hand.
        vorn__vector_header(backend->sizes)->count = size_count;
        VkDescriptorPoolCreateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
        // Sets of an ordinary pool can be freed one by one. The bindless pool lacks that flag, and
        // its single set goes when the pool is destroyed.
        info.flags = bindless ? VK_DESCRIPTOR_POOL_CREATE_UPDATE_AFTER_BIND_BIT : VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT;
        info.maxSets = bindless ? 1 : max_sets;
        info.poolSizeCount = size_count;
        info.pPoolSizes = backend->sizes;
        stamp(owner, COMMAND_DESCRIPTOR_POOL);
        result = vkCreateDescriptorPool(vorn__vk(device)->device, &info, owner.callbacks, &backend->pool);
        vorn__vk_store_result(owner.last_result, result);
    }
    if (result == VK_SUCCESS) {
        // No null test is needed on layout: success requires a nonzero size_count, and that comes
        // only from bindings read out of layout->backend.
        layout->pool = pool;
        return 1;
    }
    // A zero size_count, from empty bindings or from a size past 32 bits, fails without a log
    // entry.
    if (size_count) VORN_LOG_VK_RESULT(device, result);
    vorn__vector_release(owner.allocator, &backend->sizes);
    backend->pool = VK_NULL_HANDLE;
    // After a failure the pool has no back end, so another attempt needs a fresh one from
    // vorn__vk_new_descriptor_pool_backend.
    vorn__allocator_free(owner.allocator, backend);
    pool->backend = nullptr;
    return 0;
}

void vorn__vk_cleanup_set_layout(vorn_set_layout *layout) {
    if (!layout) return;
    vorn_device *device = layout->device;
    // The owner is worked out again from the layout's context, which gives back the allocator and
    // callbacks used at creation.
    descriptor_owner owner = owner_of(device, layout->context);
    VkDevice vk_device = vorn__vk(device)->device;
    if (vorn_vk_set_layout *backend = layout->backend) {
        free_binding_arrays(owner, backend);
        if (backend->layout) vkDestroyDescriptorSetLayout(vk_device, backend->layout, owner.callbacks);
        vorn__allocator_free(owner.allocator, backend);
        // Clearing this pointer, and the pool's below, makes a second cleanup of the same layout
        // do nothing.
        layout->backend = nullptr;
    }
    // The pool is reached through the link set by vorn__vk_create_descriptor_pool and released
    // with the layout's owner, so both must have been created with the same context. Destroying it
    // also ends the sets allocated from it, while their records stay allocated.
    vorn_descriptor_pool *pool = layout->pool;
    if (pool && pool->backend) {
        vorn__vector_release(owner.allocator, &pool->backend->sizes);
        if (pool->backend->pool) vkDestroyDescriptorPool(vk_device, pool->backend->pool, owner.callbacks);
        vorn__allocator_free(owner.allocator, pool->backend);
        pool->backend = nullptr;
    }
}

vorn_vk_set_layout *vorn__vk_new_set_layout_backend(vorn_device *device, vorn_context *context) {
    // Must pick the same allocator as owner_of, since cleanup frees the back end through that
    // owner. Zeroed memory gives null handles and arrays, so cleaning up a back end that was never
    // created into makes no Vulkan destroy call.
    vorn_allocator *allocator = context ? context->allocator : device->allocator;
    return (vorn_vk_set_layout *)vorn__allocate_zeroed(allocator, sizeof(vorn_vk_set_layout));
}

vorn_vk_descriptor_pool *vorn__vk_new_descriptor_pool_backend(vorn_device *device, vorn_context *context) {
    // The same allocator rule holds here, and a failed pool creation frees the back end through it
    // too.
    vorn_allocator *allocator = context ? context->allocator : device->allocator;
    return (vorn_vk_descriptor_pool *)vorn__allocate_zeroed(allocator, sizeof(vorn_vk_descriptor_pool));
}

// --- The bindless set ---

vorn_descriptor_set *vorn__vk_allocate_bindless_set(vorn_set_layout *layout) {
    if (!layout || !layout->backend || !layout->pool || !layout->pool->backend) return nullptr;
    vorn_device *device = layout->device;
    vorn_vk_device *vk = vorn__vk(device);
    // The set's records belong to the device allocator even when the layout belongs to a context,
    // and the result below goes to the device's back end as well.
    vorn_descriptor_set *set = (vorn_descriptor_set *)vorn__allocate_zeroed(device->allocator, sizeof(vorn_descriptor_set));
    vorn_vk_handle *handle = (vorn_vk_handle *)vorn__allocate_zeroed(device->allocator, sizeof(vorn_vk_handle));
    // Stands when either record could not be had; Vulkan is then not asked for a set that nothing
    // could hold.
    VkResult result = VK_ERROR_OUT_OF_HOST_MEMORY;
    if (set && handle) {
        VkDescriptorSetAllocateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
        info.descriptorPool = layout->pool->backend->pool;
        info.descriptorSetCount = 1;
        info.pSetLayouts = &layout->backend->layout;
        VkDescriptorSet vk_set = VK_NULL_HANDLE;
        vorn__stamp(&device->stamp, vorn__stamp_word(COMMAND_DESCRIPTOR_SET, VORN_ALLOCATION_CATEGORY_DEVICE));
        result = vkAllocateDescriptorSets(vk->device, &info, &vk_set);
        vorn__vk_store_result(vk, result);
        handle->handle = (u64)vk_set;
    }
    if (result == VK_SUCCESS) {
        set->tag = vorn__make_tag(VORN_KIND_DESCRIPTOR_SET);
        set->handle = handle;
        set->layout = layout;
        // write_descriptor takes this lock, so it must be ready before the set is handed out.
        vorn__mutex_init(&set->write_lock);
        return set;
    }
    VORN_LOG_VK_RESULT(device, result);
    if (handle) vorn__allocator_free(device->allocator, handle);
    if (set) vorn__allocator_free(device->allocator, set);
    return nullptr;
}

// --- Descriptor writes ---

static VkDescriptorSet vk_set_of(const vorn_descriptor_set *set) {
    // A set without a handle record counts as no set. The image and buffer writers test this
    // first, because write_descriptor locks the set without a test of its own.
    return set && set->handle ? (VkDescriptorSet)set->handle->handle : VK_NULL_HANDLE;
}

// Callers pass one of image and buffer, the one that fits the type, and null for the other; Vulkan
// reads only the one the type calls for.
static void write_descriptor(vorn_device *device, vorn_descriptor_set *set, u32 binding, u32 element,
                             VkDescriptorType type, const VkDescriptorImageInfo *image,
                             const VkDescriptorBufferInfo *buffer) {
    VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
    write.dstSet = vk_set_of(set);
    write.dstBinding = binding;
    write.dstArrayElement = element;
    write.descriptorCount = 1;
    write.descriptorType = type;
    write.pImageInfo = image;
    write.pBufferInfo = buffer;
    // Vulkan generally leaves it to the caller to keep updates of one set from overlapping. The
    // lock is per set, so writes to different sets do not wait for each other.
    vorn__mutex_lock(&set->write_lock);
    vkUpdateDescriptorSets(vorn__vk(device)->device, 1, &write, 0, nullptr);
    vorn__mutex_unlock(&set->write_lock);
}

void vorn__vk_update_image_descriptor(vorn_device *device, u32 binding, u32 element, u32 kind, vorn_image *image,
                                      vorn_image_view *view, vorn_sampler *sampler, vorn_descriptor_set *set) {
    bool general = (kind & VORN_DESCRIPTOR_GENERAL_LAYOUT) != 0;
    // The layout flag travels in the same word as the kind and has to be removed before the
    // lookups below, which compare whole values.
    kind &= ~VORN_DESCRIPTOR_GENERAL_LAYOUT;
    VkDescriptorSet vk_set = vk_set_of(set);
    VkDescriptorType type = vorn__vk_descriptor_type(kind);
    if (!vk_set || type == VK_DESCRIPTOR_TYPE_MAX_ENUM) return;
    VkDescriptorImageInfo info{};
    if (kind == VORN_BINDING_SAMPLER) {
        if (!sampler || !sampler->backend || !sampler->backend->handle) return;
        info.sampler = (VkSampler)sampler->backend->handle;
    } else {
        // Per-mip view entries hold their handle elsewhere; whole views point at their own.
        VkImageView vk_view = view && view->handle ? *view->handle : VK_NULL_HANDLE;
        if (!vk_view) return;
        // The image serves only to find the format, so the view's own image will do when none is
        // passed.
        if (!image) image = view->image;
        info.imageView = vk_view;
        // The caller's flag overrides the layout that follows from the kind. With no image known
        // the format is taken as 0, VK_FORMAT_UNDEFINED.
        info.imageLayout = general ? VK_IMAGE_LAYOUT_GENERAL
                                   : vorn__vk_descriptor_image_layout(kind, image ? image->info.format : 0);
    }
    write_descriptor(device, set, binding, element, type, &info, nullptr);
}

// Writes the buffer's range in its pool's VkBuffer, no longer than the
// device's largest range of the descriptor type; nothing without a set or a
// pool buffer.
static void write_buffer_descriptor(vorn_device *device, u32 binding, u32 element, vorn_buffer *buffer,
                                    vorn_descriptor_set *set, VkDescriptorType type) {
    VkDescriptorBufferInfo info{};
    info.buffer = vorn__vk_pool_buffer(buffer);
    // Comes before buffer->offset and buffer->size are read, so those fields are used only for a
    // buffer that has a pool buffer.
    if (!vk_set_of(set) || !info.buffer) return;
    u64 max_range = type == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER ? device->max_uniform_buffer_range
                                                               : device->max_storage_buffer_range;
    info.offset = buffer->offset;
    // A limit of 0 means no clamping. With a limit of 65536, a buffer of 100000 bytes gets a range
    // of 65536 and one of 4096 bytes keeps 4096; the rest of the larger buffer cannot be reached
    // through this descriptor.
    info.range = max_range && buffer->size > max_range ? max_range : buffer->size;
    write_descriptor(device, set, binding, element, type, nullptr, &info);
}

void vorn__vk_update_storage_buffer_descriptor(vorn_device *device, u32 binding, u32 element, vorn_buffer *buffer,
                                               vorn_descriptor_set *set) {
    write_buffer_descriptor(device, binding, element, buffer, set, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER);
}

void vorn__vk_update_uniform_buffer_descriptor(vorn_device *device, u32 binding, u32 element, vorn_buffer *buffer,
                                               vorn_descriptor_set *set) {
    write_buffer_descriptor(device, binding, element, buffer, set, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER);
}
