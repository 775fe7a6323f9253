// Placing the transients of one execution: each is sized (images through the
// back end, which also tells the memory category), given a range of its
// category's arena (best fit among ranges of transients whose life already
// ended, else above the high-water mark), the arenas' backings of the frame
// in flight are made large enough, and images and buffers are bound to their
// ranges. A cached image of the frame in flight is kept while its
// description, offset and arena memory stay the same.
#include "transients.h"

#include "../backend/platform_table.h"
#include "../backend/vk_images.h"
#include "../debug/log.h"
#include "../device/device.h"
#include "../resources/device_memory.h"
#include "../resources/index_allocator.h"
#include "declare.h"

#include <string.h>

static u64 round_up(u64 value, u64 alignment) { return vorn__round_up(value, alignment ? alignment : 1); }

// ---------------------------------------------------------------------------
// Making images

// A new VkImage for the node's image record, sized for placement. The record
// keeps the new back end; on failure the record has none and nothing made
// here is left.
static i32 make_image(vorn_context *context, vorn_transient_placement *record) {
    vorn_device *device = context->device;
    vorn_platform *platform = device->platform;
    vorn_image *image = &record->node->image;
    image->backend = nullptr;
    vorn_vk_image *backend = platform->new_transient_image_backend(device, image, nullptr, nullptr);
    if (!backend) return 0;
    vorn_transient_image_size size = {};
    if (!platform->create_transient_image(device, context, image, vorn__image_layer_count(image),
                                          image->info.samples ? image->info.samples : 1, image->info.flags, &size)) {
        vorn__allocator_free(device->allocator, backend);
        image->backend = nullptr;
        return 0;
    }
    record->image_backend = backend;
    record->size = size.size;
    record->alignment = size.alignment;
    record->category = (i32)size.category;
    return 1;
}

// Destroys an image made in this execution that no cached slot took.
static void discard_image(vorn_context *context, vorn_transient_placement *record) {
    vorn_transient_image_slot *slot = &record->image_slots[context->current_fif & 1];
    if (!record->image_backend || (slot->valid && slot->backend == record->image_backend)) return;
    vorn_image copy = record->node->image;
    copy.backend = (vorn_vk_image *)record->image_backend;
    copy.info.flags &= ~VORN_IMAGE_BORROWED;  // the back-end record goes with the image
    copy.memory = nullptr;
    copy.memory_block = nullptr;
    context->device->platform->cleanup_image_backend(&copy);
    record->image_backend = nullptr;
}

// After a failure: images nobody holds are destroyed, and no node keeps a
// back end that is not in one of its slots.
static i32 fail(vorn_context *context, vorn_frame_graph *graph) {
    for (u32 i = 0; i < vorn__vector_count(graph->transients); ++i) {
        vorn_transient_placement *record = &graph->transients[i];
        if (!vorn__is_image_resource(record->node)) continue;
        discard_image(context, record);
        vorn_image *image = &record->node->image;
        vorn_transient_image_slot *slot = &record->image_slots[context->current_fif & 1];
        if (!slot->valid || image->backend != slot->backend) {
            image->backend = nullptr;
            image->default_view = nullptr;
            record->node->image_view = nullptr;
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Sizing

static bool slot_matches(const vorn_transient_image_slot *slot, const vorn_image_info *info) {
    return slot->valid && slot->width == info->width && slot->height == info->height && slot->depth == info->depth &&
           slot->format == info->format && slot->mip_levels == info->mip_levels &&
           slot->layer_count == info->layers;
}

// The size an image callback set may be 0 x 0 (nothing to show yet): the
// image is made 1 x 1. Mip levels are the declared count, at most the chain
// the current size has (the whole chain for a full-chain image declared with
// one), so that a target that shrinks and grows again gets its mips back.
static void fit_image_size(vorn_transient_placement *record, vorn_image_info *info) {
    if (!info->width) info->width = 1;
    if (!info->height) info->height = 1;
    const u32 chain = vorn__full_mip_chain_levels(info->width, info->height);
    const u32 declared = record->declared_mip_levels ? record->declared_mip_levels : 1;
    if ((info->flags & VORN_IMAGE_FULL_MIP_CHAIN) && declared == 1) info->mip_levels = chain;
    else info->mip_levels = declared < chain ? declared : chain;
}

// A size the device cannot have (a callback may ask any) fails this
// execution before any Vulkan call; each refused size is logged once.
static bool refused(vorn_context *context, vorn_transient_placement *record, const vorn_image_info *info) {
    const char *refusal = vorn__image_refusal(context->device, info);
    if (!refusal) {
        record->refused_extent[0] = record->refused_extent[1] = 0;
        return false;
    }
    if (record->refused_extent[0] == info->width && record->refused_extent[1] == info->height) return true;
    record->refused_extent[0] = info->width;
    record->refused_extent[1] = info->height;
    const char *name = record->node->name ? record->node->name : "";
    vorn__log_warning(context->device->log_path, "Transient image %s of %ux%u, %u layers, format %u refused: %s.\n",
                      name, info->width, info->height, info->layers, info->format, refusal);
    return true;
}

static i32 size_image(vorn_context *context, vorn_transient_placement *record) {
    vorn_image_info *info = &record->node->image.info;
    info->flags |= VORN_IMAGE_DEVICE_LOCAL | VORN_IMAGE_BORROWED;
    info->aspect = vorn__image_aspect(info->format);
    fit_image_size(record, info);
    if (!info->layers) info->layers = 1;
    if (refused(context, record, info)) return 0;
    const vorn_transient_image_slot *slot = &record->image_slots[context->current_fif & 1];
    if (slot_matches(slot, info)) {
        record->size = slot->size;
        record->alignment = slot->alignment;
        record->category = (i32)slot->category;
    } else if (!make_image(context, record)) {
        return 0;
    }
    record->placed = 1;
    return 1;
}

// A buffer supplied by the graph's callback is not placed; one left from an
// earlier execution is placed again.
static void size_buffer(vorn_transient_placement *record) {
    vorn_resource_node *node = record->node;
    if (node->buffer == &record->buffer) node->buffer = nullptr;
    if (node->buffer || !node->buffer_size) return;
    record->size = round_up(node->buffer_size, record->alignment);
    record->placed = 1;
}

static i32 size_transients(vorn_context *context, vorn_frame_graph *graph) {
    for (u32 i = 0; i < vorn__vector_count(graph->transients); ++i) {
        vorn_transient_placement *record = &graph->transients[i];
        record->placed = 0;
        record->image_backend = nullptr;
        if (!vorn__is_image_resource(record->node)) size_buffer(record);
        else if (!size_image(context, record)) return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Placement in ranges

// A range of an arena that a transient gave up, with the last wave (and
// queue slot) that used it.
struct free_range {
    u64 offset;
    u64 size;
    u32 last_wave_queue;
    u32 last_wave;
};

// What one memory category holds during one placement.
struct category_bucket {
    u32 category;
    u64 high_water;
    vorn_vector<free_range> free;
    vorn_vector<u32> live;  // indices of placed records whose life has not ended
};

struct bucket_set {
    category_bucket buckets[VORN_GRAPH_BORROWED_ARENAS];
    u32 count;
};

template <class T> static void remove_at(vorn_vector<T> list, u32 index) {
    u32 last = vorn__vector_count(list) - 1;
    list[index] = list[last];
    vorn__vector_header(list)->count = last;
}

static category_bucket *bucket_of(bucket_set *set, u32 category) {
    for (u32 i = 0; i < set->count; ++i)
        if (set->buckets[i].category == category) return &set->buckets[i];
    if (set->count == VORN_GRAPH_BORROWED_ARENAS) return nullptr;
    category_bucket *bucket = &set->buckets[set->count++];
    *bucket = category_bucket{};
    bucket->category = category;
    return bucket;
}

// Records whose life ended before `record` begins give their ranges back.
static i32 release_ended(vorn_linear_arena *arena, vorn_frame_graph *graph, category_bucket *bucket,
                         const vorn_transient_placement *record) {
    for (u32 i = 0; i < vorn__vector_count(bucket->live);) {
        const vorn_transient_placement *ended = &graph->transients[bucket->live[i]];
        if (ended->last_index >= record->first_index) {
            ++i;
            continue;
        }
        free_range range = {ended->offset, ended->size, ended->last_wave_queue, ended->last_wave};
        remove_at(bucket->live, i);
        if (!vorn__arena_push(arena, &bucket->free, range)) return 0;
    }
    return 1;
}

// The smallest free range that the record may share and fits in; -1 none.
// The same wave and queue orders the two by the alias barrier, an earlier
// wave by the wave order.
static i32 best_fit(const category_bucket *bucket, const vorn_transient_placement *record) {
    i32 best = -1;
    u64 best_leftover = 0;
    for (u32 i = 0; i < vorn__vector_count(bucket->free); ++i) {
        const free_range *range = &bucket->free[i];
        if (range->last_wave_queue != record->first_wave_queue && range->last_wave >= record->first_wave) continue;
        u64 start = round_up(range->offset, record->alignment);
        if (start + record->size > range->offset + range->size) continue;
        u64 leftover = range->size - record->size;
        if (best < 0 || leftover < best_leftover) {
            best = (i32)i;
            best_leftover = leftover;
        }
    }
    return best;
}

// Takes the range; what is left in front of and behind the record stays free.
static i32 take_range(vorn_linear_arena *arena, category_bucket *bucket, u32 index, vorn_transient_placement *record) {
    free_range range = bucket->free[index];
    remove_at(bucket->free, index);
    record->offset = round_up(range.offset, record->alignment);
    u64 end = record->offset + record->size, range_end = range.offset + range.size;
    if (record->offset > range.offset) {
        free_range gap = {range.offset, record->offset - range.offset, range.last_wave_queue, range.last_wave};
        if (!vorn__arena_push(arena, &bucket->free, gap)) return 0;
    }
    if (end < range_end) {
        free_range rest = {end, range_end - end, range.last_wave_queue, range.last_wave};
        if (!vorn__arena_push(arena, &bucket->free, rest)) return 0;
    }
    return 1;
}

static i32 place_record(vorn_linear_arena *arena, vorn_frame_graph *graph, category_bucket *bucket, u32 index) {
    vorn_transient_placement *record = &graph->transients[index];
    if (!release_ended(arena, graph, bucket, record)) return 0;
    i32 fit = best_fit(bucket, record);
    if (fit >= 0) {
        if (!take_range(arena, bucket, (u32)fit, record)) return 0;
    } else {
        record->offset = round_up(bucket->high_water, record->alignment);
        bucket->high_water = record->offset + record->size;
    }
    return vorn__arena_push(arena, &bucket->live, index) != nullptr;
}

static i32 too_many_categories(vorn_context *context, vorn_frame_graph *graph) {
    vorn__log(context->device->log_path,
              "Failed to place the transients of the frame graph %s: they need more than %u memory categories.\n",
              graph->name ? graph->name : "", VORN_GRAPH_BORROWED_ARENAS);
    return 0;
}

static i32 place_in_ranges(vorn_context *context, vorn_frame_graph *graph, vorn_linear_arena *arena,
                           bucket_set *set) {
    for (u32 i = 0; i < vorn__vector_count(graph->transients); ++i) {
        vorn_transient_placement *record = &graph->transients[i];
        if (!record->placed) continue;
        category_bucket *bucket = bucket_of(set, (u32)record->category);
        if (!bucket) return too_many_categories(context, graph);
        if (!place_record(arena, graph, bucket, i)) return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Backing and binding

static i32 back_buckets(vorn_context *context, vorn_frame_graph *graph, const bucket_set *set) {
    u32 fif = context->current_fif & 1;
    for (u32 i = 0; i < set->count; ++i) {
        const category_bucket *bucket = &set->buckets[i];
        if (!bucket->high_water) continue;
        vorn_transient_arena *arena = vorn__acquire_transient_arena(context, graph, bucket->category);
        if (!arena || !vorn__ensure_transient_arena_backing(context, arena, fif, bucket->high_water)) return 0;
    }
    return 1;
}

// Binds the image made in this execution at the record's offset, makes its
// view over every mip and layer, and keeps both in the slot of the frame in
// flight (whose old image goes to the release list).
static i32 fill_slot(vorn_context *context, vorn_transient_placement *record, vorn_transient_arena *arena,
                     vorn_transient_image_slot *slot) {
    vorn_device *device = context->device;
    vorn_platform *platform = device->platform;
    u32 fif = context->current_fif & 1;
    vorn_resource_node *node = record->node;
    vorn_image *image = &node->image;
    vorn__retire_cached_transient_image(context, node, slot);
    if (!platform->bind_image_memory(device, image, arena->backing[fif], record->offset)) return 0;
    vorn_image_view *view = platform->create_image_view(device, image, vorn__default_view_type(&image->info),
                                                        image->info.mip_levels, 0, 0, vorn__image_layer_count(image),
                                                        nullptr);
    if (!view) return 0;
    *slot = vorn_transient_image_slot{record->image_backend, view, image->info.width, image->info.height,
                                      image->info.depth, image->info.format, image->info.mip_levels,
                                      image->info.layers, record->offset, arena->generation[fif], record->size,
                                      record->alignment, (u32)record->category, 1};
    if (node->name && platform->set_image_name) platform->set_image_name(device, image, node->name);
    return 1;
}

// The node's image record shows the slot's image, as a fresh image whose
// first barrier starts from nothing.
static void show_slot(vorn_device *device, vorn_resource_node *node, const vorn_transient_image_slot *slot) {
    vorn_image *image = &node->image;
    image->tag = vorn__make_tag(VORN_KIND_IMAGE);
    image->backend = (vorn_vk_image *)slot->backend;
    image->default_view = slot->view;
    image->handle = vorn_handle{0, &device->image_store};
    for (u32 &index : image->bindless_indices) index = VORN_NO_BINDLESS_INDEX;
    image->layout = 0;  // UNDEFINED
    node->image_view = slot->view;
    node->layout_location = &image->layout;
    node->initial_layout = 0;
}

static i32 bind_image(vorn_context *context, vorn_transient_placement *record, vorn_transient_arena *arena) {
    u32 fif = context->current_fif & 1;
    vorn_transient_image_slot *slot = &record->image_slots[fif];
    bool moved = slot->offset != record->offset || slot->generation != arena->generation[fif];
    if (!record->image_backend && moved && !make_image(context, record)) return 0;
    if (record->image_backend && !fill_slot(context, record, arena, slot)) return 0;
    show_slot(context->device, record->node, slot);
    return 1;
}

static void bind_buffer(vorn_context *context, vorn_transient_placement *record, vorn_transient_arena *arena) {
    vorn_resource_node *node = record->node;
    record->buffer = vorn_buffer{record->size, record->offset, arena->backing[context->current_fif & 1],
                                 node->buffer_info.buffer_usage};
    node->buffer = &record->buffer;
}

static i32 bind_transients(vorn_context *context, vorn_frame_graph *graph) {
    for (u32 i = 0; i < vorn__vector_count(graph->transients); ++i) {
        vorn_transient_placement *record = &graph->transients[i];
        if (!record->placed) continue;
        vorn_transient_arena *arena = vorn__borrowed_transient_arena(graph, (u32)record->category);
        if (!arena) return 0;
        if (!vorn__is_image_resource(record->node)) bind_buffer(context, record, arena);
        else if (!bind_image(context, record, arena)) return 0;
        record->node->last_stage = 0x1u;  // TOP_OF_PIPE
        record->node->last_access = 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------

i32 vorn__place_transients(vorn_context *context, vorn_frame_graph *graph, vorn_linear_arena *arena) {
    if (!context || !graph || !arena) return 0;
    if (!vorn__vector_count(graph->transients)) return 1;
    bucket_set set = {};
    if (!size_transients(context, graph)) return fail(context, graph);
    if (!place_in_ranges(context, graph, arena, &set)) return fail(context, graph);
    if (!back_buckets(context, graph, &set)) return fail(context, graph);
    if (!bind_transients(context, graph)) return fail(context, graph);
    return 1;
}
