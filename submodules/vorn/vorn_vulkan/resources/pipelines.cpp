// Pipelines built from templates on first use and kept in the context's
// pipeline cache: sorted keys (the hash of the rendering state seeded with
// the template's address) over slots of a pipeline array, with a stack of
// free slots.
#include "pipeline.h"

#include "../backend/platform_table.h"
#include "../debug/log.h"
#include "../device/context.h"
#include "../device/device.h"
#include "../graph/records.h"
#include "descriptors.h"

#include <xxhash.h>

// Hands out a context's pipelines, building each when its template is first used under a rendering
// state. vorn_GetPipeline checks its arguments, looks up the key, reserves room, builds through
// the platform table and only then enters the result. Keys map to slot indices, a slot holds a
// pipeline or null, and emptied slots wait on a stack for reuse. The key hashes the raw bytes of
// render_target, so padding or unset bytes in it change the key and cause another build.
u64 vorn__pipeline_key(const vorn_pipeline_template *pipeline_template, const vorn_command_list *list) {
    return XXH64(&list->render_target, sizeof list->render_target, (u64)(uintptr_t)pipeline_template);
}

// --- The cache ---

static vorn_pipeline *cached(vorn_context *context, u64 key) {
    vorn_map_key *entry = vorn__find_key(context->pipeline_keys, key);
    return entry && entry->index != VORN_NO_INDEX ? context->pipelines[entry->index] : nullptr;
}

// Room for one more pipeline and key, so that entering a built pipeline
// cannot fail.
static i32 reserve_entry(vorn_context *context) {
    vorn_allocator *allocator = context->allocator;
    return vorn__vector_reserve_for(allocator, &context->pipelines, vorn__vector_count(context->pipelines) + 1) &&
           vorn__vector_reserve_for(allocator, &context->pipeline_keys,
                                    vorn__vector_count(context->pipeline_keys) + 1);
}

static void enter_pipeline(vorn_context *context, u64 key, vorn_pipeline *pipeline) {
    u32 index = 0;
    // An emptied slot is reused before the array grows: with slots A, null, C and 1 on the stack,
    // the new pipeline goes to slot 1 and the count stays 3.
    if (vorn__vector_pop_value(context->free_pipeline_indices, &index)) {
        context->pipelines[index] = pipeline;
    } else {
        index = vorn__vector_count(context->pipelines);
        vorn__vector_push_value(context->allocator, &context->pipelines, pipeline);
    }
    // A key that is already listed is pointed at the new slot, so that the list holds no second
    // entry for it.
    vorn_map_key *found = vorn__find_key(context->pipeline_keys, key);
    if (found) found->index = index;
    else vorn__insert_key(context->allocator, &context->pipeline_keys, key, index);
    context->last_pipeline_index = index;
}

// Empties slot `index` and drops its key; the slot goes on the free stack
// (when the stack cannot grow, the slot simply stays empty).
static void take_out(vorn_context *context, u32 index) {
    // The slot is emptied, not removed: the other keys hold slot indices, which would all be wrong
    // if later pipelines moved down.
    context->pipelines[index] = nullptr;
    vorn_vector<vorn_map_key> keys = context->pipeline_keys;
    u32 count = vorn__vector_count(keys), kept = 0;
    // Packing in place keeps the order, which the sorted lookup needs. Keys with slots 2, 0, 1
    // become 2, 1 when slot 0 is taken out, and kept ends at 2.
    for (u32 i = 0; i < count; ++i)
        if (keys[i].index != index) keys[kept++] = keys[i];
    if (keys) vorn__vector_header(keys)->count = kept;
    vorn__vector_push_value(context->allocator, &context->free_pipeline_indices, index);
}

// Frees the record without touching the cache, so a cached pipeline must be taken out first unless
// the whole cache is going. A record without a back end is accepted, as new_pipeline needs when
// creating one fails.
static void release_pipeline(vorn_pipeline *pipeline) {
    vorn_context *context = pipeline->context;
    vorn_platform *platform = context->device->platform;
    if (pipeline->backend && platform->cleanup_pipeline_backend) platform->cleanup_pipeline_backend(pipeline);
    pipeline->tag = 0;
    vorn__allocator_free(context->allocator, pipeline);
}

void vorn__destroy_pipeline(vorn_pipeline *pipeline) {
    if (!vorn__has_tag(pipeline, VORN_KIND_PIPELINE)) return;
    vorn_context *context = pipeline->context;
    // A pipeline that is in no slot is still released below.
    for (u32 i = 0; i < vorn__vector_count(context->pipelines); ++i)
        if (context->pipelines[i] == pipeline) take_out(context, i);
    release_pipeline(pipeline);
}

void vorn__evict_template_pipelines(vorn_context *context, const vorn_pipeline_template *pipeline_template) {
    if (!vorn__has_tag(context, VORN_KIND_CONTEXT)) return;
    // take_out leaves the array's length and positions alone, so slots can be emptied during the
    // walk without skipping any.
    for (u32 i = 0; i < vorn__vector_count(context->pipelines); ++i) {
        vorn_pipeline *pipeline = context->pipelines[i];
        if (!pipeline || pipeline->pipeline_template != pipeline_template) continue;
        // Out of the cache before its release is queued, so that no later lookup can return a
        // pipeline that is waiting to be destroyed.
        take_out(context, i);
        vorn__release_at_frame_end(context, pipeline);
    }
}

// Releases at once, without waiting for the frame to come round. Vulkan forbids destroying a
// pipeline that a pending command buffer uses, so the device must be done with them all.
void vorn__free_pipeline_cache(vorn_context *context) {
    if (!context || !context->allocator) return;
    for (u32 i = 0; i < vorn__vector_count(context->pipelines); ++i)
        if (context->pipelines[i]) release_pipeline(context->pipelines[i]);
    vorn__vector_release(context->allocator, &context->pipeline_keys);
    vorn__vector_release(context->allocator, &context->pipelines);
    vorn__vector_release(context->allocator, &context->free_pipeline_indices);
    // The old index would point into the array just released.
    context->last_pipeline_index = 0;
}

// --- Getting a pipeline ---

// A pipeline record with its back end for the template, or null.
static vorn_pipeline *new_pipeline(vorn_context *context, vorn_pipeline_template *pipeline_template) {
    vorn_platform *platform = context->device->platform;
    if (!platform->new_pipeline_backend || !platform->build_pipeline) return nullptr;
    vorn_pipeline *pipeline = (vorn_pipeline *)vorn__allocate_zeroed(context->allocator, sizeof(vorn_pipeline));
    if (!pipeline) return nullptr;
    pipeline->tag = vorn__make_tag(VORN_KIND_PIPELINE);
    pipeline->context = context;
    pipeline->pipeline_template = pipeline_template;
    // Taken when the pipeline is made; setting another layout on the template later does not
    // change this record.
    pipeline->layout = pipeline_template->layout;
    pipeline->backend = platform->new_pipeline_backend(context);
    if (pipeline->backend) return pipeline;
    release_pipeline(pipeline);
    return nullptr;
}

static vorn_pipeline *build(vorn_pipeline_template *pipeline_template, vorn_command_list *list) {
    vorn_context *context = list->context;
    vorn_pipeline *pipeline = new_pipeline(context, pipeline_template);
    if (pipeline && context->device->platform->build_pipeline(pipeline, list)) return pipeline;
    // The mark is on the template, so a failure in one context, even for want of memory, stops
    // builds in all of them until a shader is set.
    pipeline_template->flags |= VORN_TEMPLATE_BUILD_FAILED;
    if (pipeline) release_pipeline(pipeline);
    vorn__console_warning("ERROR: Unable to build and cache pipeline [%s]. Check the log and validation errors for "
                          "the most recent errors.\n",
                          pipeline_template->name);
    return nullptr;
}

vorn_pipeline *vorn_GetPipeline(vorn_pipeline_template *pipeline_template, vorn_command_list *list) {
    if (!vorn__has_tag(pipeline_template, VORN_KIND_PIPELINE_TEMPLATE) || !list) return nullptr;
    vorn_context *context = list->context;
    // Pipelines stay within contexts of the template's device, which is what lets
    // vorn_FreePipelineTemplate find them all by walking that device's list.
    if (!vorn__has_tag(context, VORN_KIND_CONTEXT) || context->device != pipeline_template->device) return nullptr;
    if (!vorn__has_tag(pipeline_template->layout, VORN_KIND_PIPELINE_LAYOUT)) {
        vorn__console_warning("ERROR: You're trying to build a pipeline (%s) that has no pipeline layout configured. "
                              "You can add descriptor layouts when building the pipeline with "
                              "vorn_SetPipelineLayout.\n",
                              pipeline_template->name);
        return nullptr;
    }
    // Keeps a broken template from being rebuilt, and warned about, at each call. The test
    // precedes the lookup, so pipelines cached earlier are withheld too.
    if (pipeline_template->flags & VORN_TEMPLATE_BUILD_FAILED) return nullptr;
    u64 key = vorn__pipeline_key(pipeline_template, list);
    if (vorn_pipeline *pipeline = cached(context, key)) return pipeline;
    // Failing here leaves the template unmarked, so the next call tries again.
    if (!reserve_entry(context)) return nullptr;
    vorn_pipeline *pipeline = build(pipeline_template, list);
    if (pipeline) enter_pipeline(context, key, pipeline);
    return pipeline;
}
