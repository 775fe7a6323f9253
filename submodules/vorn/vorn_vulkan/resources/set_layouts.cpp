// Set layouts: the bindings of a builder made into a descriptor set layout,
// with a one-set descriptor pool of its own and, per binding, an index
// allocator that hands out array elements of the binding.
#include "descriptors.h"

#include "../backend/platform_table.h"
#include "../core/strings.h"
#include "../device/context.h"
#include "../device/device.h"

#include <new>

// Returns 1 once the binding is in the list. Returns 0 for a null builder, for a builder without
// an allocator, or when the push fails.
i32 vorn_AddLayoutBuilderBinding(vorn_set_layout_builder *builder, vorn_layout_binding binding) {
    if (!builder || !builder->allocator) return 0;
    return vorn__vector_push_value(builder->allocator, &builder->bindings, binding) != nullptr;
}

// The context's allocator wins when there is a context. Creation and cleanup both choose through
// here, so a layout goes back to the allocator it came from.
static vorn_allocator *allocator_of(vorn_device *device, vorn_context *context) {
    return context ? context->allocator : device->allocator;
}

// Makes an empty layout that vorn__cleanup_set_layout can already take. The record starts zeroed,
// so its pool, bindings and index allocators read as absent until end_builder adds them.
vorn_set_layout *vorn__new_set_layout(vorn_device *device, vorn_context *context, const char *name) {
    vorn_allocator *allocator = allocator_of(device, context);
    vorn_set_layout *layout = (vorn_set_layout *)vorn__allocate_zeroed(allocator, sizeof(vorn_set_layout));
    if (!layout) return nullptr;
    layout->context = context;
    layout->device = device;
    layout->backend = device->platform->new_set_layout_backend(device, context);
    // A null name is allowed and leaves layout->name null.
    if (!layout->backend || (name && !vorn_SetString(allocator, &layout->name, name))) {
        // Undone by hand: the tag is not set yet, so vorn__cleanup_set_layout would return without
        // freeing anything.
        if (layout->backend) vorn__allocator_free(allocator, layout->backend);
        vorn__allocator_free(allocator, layout);
        return nullptr;
    }
    vorn__mutex_init(&layout->lock);
    // Set last, after the lock exists, because cleanup destroys the lock of every layout that
    // carries the tag.
    layout->tag = vorn__make_tag(VORN_KIND_SET_LAYOUT);
    return layout;
}

// allocator_count covers just the entries that were constructed, so this also works on an array
// that make_index_allocators left half done. The explicit destructor call pairs with the placement
// new there.
static void free_index_allocators(vorn_allocator *allocator, vorn_set_layout *layout) {
    for (u32 i = 0; i < layout->allocator_count; ++i) {
        vorn__free_index_allocator(allocator, &layout->allocators[i]);
        layout->allocators[i].~vorn_index_allocator();
    }
    if (layout->allocators) vorn__allocator_free(allocator, layout->allocators);
    layout->allocators = nullptr;
    layout->allocator_count = 0;
}

// Takes finished layouts as well as those end_builder gives up on. The allocator is looked up
// first, since it comes from fields of the record that is freed at the end.
void vorn__cleanup_set_layout(vorn_set_layout *layout) {
    if (!vorn__has_tag(layout, VORN_KIND_SET_LAYOUT)) return;
    vorn_allocator *allocator = allocator_of(layout->device, layout->context);
    vorn_FreeString(allocator, &layout->name);
    free_index_allocators(allocator, layout);
    layout->device->platform->cleanup_set_layout(layout);
    vorn__vector_release(allocator, &layout->bindings);
    vorn__mutex_destroy(&layout->lock);
    // The pool record is freed after the platform call, which receives the layout with its pool
    // still attached.
    if (layout->pool) vorn__allocator_free(allocator, layout->pool);
    layout->pool = nullptr;
    layout->tag = 0;
    vorn__allocator_free(allocator, layout);
}

// The layout's one-set pool. 0 when it cannot be made (nothing of it left).
static i32 make_pool(vorn_device *device, vorn_set_layout *layout, u32 bindless) {
    vorn_allocator *allocator = allocator_of(device, layout->context);
    vorn_descriptor_pool *pool = (vorn_descriptor_pool *)vorn__allocate_zeroed(allocator, sizeof(vorn_descriptor_pool));
    if (!pool) return 0;
    pool->tag = vorn__make_tag(VORN_KIND_DESCRIPTOR_POOL);
    pool->max_sets = 1;
    pool->backend = device->platform->new_descriptor_pool_backend(device, layout->context);
    if (pool->backend && device->platform->create_descriptor_pool(device, layout->context, pool, layout, 1, bindless)) {
        // Attached only on success, so cleanup never meets a half-made pool; the failure path
        // below frees the record itself.
        layout->pool = pool;
        return 1;
    }
    if (pool->backend) vorn__allocator_free(allocator, pool->backend);
    vorn__allocator_free(allocator, pool);
    layout->pool = nullptr;
    return 0;
}

// One index allocator per binding, in binding-list order.
static i32 make_index_allocators(vorn_device *device, vorn_set_layout *layout, const vorn_set_layout_builder *builder) {
    vorn_allocator *allocator = allocator_of(device, layout->context);
    u32 count = vorn__vector_count(builder->bindings);
    // A layout without bindings is valid and keeps a null array.
    if (!count) return 1;
    layout->allocators = (vorn_index_allocator *)vorn__allocate_zeroed(allocator, count * sizeof(vorn_index_allocator));
    if (!layout->allocators) return 0;
    for (u32 i = 0; i < count; ++i) {
        new (&layout->allocators[i]) vorn_index_allocator();
        // Counted before the initialization, so a failed entry is released too. With three
        // bindings and a failure at i = 1 the count is 2: cleanup handles entries 0 and 1 and
        // leaves entry 2, never constructed, alone.
        layout->allocator_count = i + 1;
        const vorn_layout_binding &binding = builder->bindings[i];
        if (!vorn__init_index_allocator(allocator, &layout->allocators[i], binding.count, binding.type)) return 0;
    }
    return 1;
}

// The layout takes the builder's binding list over: the array itself when both
// use the same allocator, else a copy (the builder's array is freed then).
static i32 take_bindings(vorn_device *device, vorn_set_layout *layout, vorn_set_layout_builder *builder) {
    vorn_allocator *allocator = allocator_of(device, layout->context);
    // Cleanup releases layout->bindings with the layout's allocator, so an array from another
    // allocator cannot simply be moved over.
    if (builder->allocator != allocator) {
        u32 count = vorn__vector_count(builder->bindings);
        if (count && !vorn__vector_reserve_for(allocator, &layout->bindings, count)) return 0;
        // The push results need no check, as room for all `count` bindings was reserved above.
        for (u32 i = 0; i < count; ++i) vorn__vector_push_value(allocator, &layout->bindings, builder->bindings[i]);
        vorn__vector_release(builder->allocator, &builder->bindings);
        return 1;
    }
    layout->bindings = builder->bindings;
    // Leaves the array with one owner; otherwise the builder and the layout would both point at
    // it.
    builder->bindings = nullptr;
    return 1;
}

// Builds the layout in stages: record, back-end layout, pool, index allocators, bindings. A
// failure at any stage cleans up what exists and returns null. The context is null, so all of it
// comes from the device's allocator.
static vorn_set_layout *end_builder(vorn_device *device, vorn_set_layout_builder *builder, const char *name,
                                    u32 bindless) {
    if (!device || !builder) return nullptr;
    vorn_set_layout *layout = vorn__new_set_layout(device, nullptr, name);
    if (!layout) return nullptr;
    if (!device->platform->create_set_layout(device, nullptr, builder, layout, bindless)) {
        vorn__cleanup_set_layout(layout);
        return nullptr;
    }
    // Set only after create_set_layout succeeded, so the layout cleaned up just above goes to the
    // platform without this flag.
    layout->flags |= VORN_SET_LAYOUT_CREATED;
    // take_bindings must stay last: make_index_allocators reads the builder's list, which is empty
    // once taken. It also means that a failure in an earlier step leaves the builder its bindings.
    if (!make_pool(device, layout, bindless) || !make_index_allocators(device, layout, builder) ||
        !take_bindings(device, layout, builder)) {
        vorn__cleanup_set_layout(layout);
        return nullptr;
    }
    return layout;
}

vorn_set_layout *vorn_EndSetLayoutBuilder(vorn_device *device, vorn_set_layout_builder *builder, const char *name) {
    return end_builder(device, builder, name, 0);
}

// The bindless flag reaches both create_set_layout and create_descriptor_pool, so the layout and
// its pool are made with the same setting.
vorn_set_layout *vorn__end_bindless_set_layout_builder(vorn_device *device, vorn_set_layout_builder *builder,
                                                       const char *name) {
    return end_builder(device, builder, name, 1);
}
