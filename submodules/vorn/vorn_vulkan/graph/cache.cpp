// Ending a graph, the context's cache of compiled graphs and the builder's
// clean-up. A graph compiled cleanly under a key keeps the first block of its
// arena: the block is cut down to what the graph used and handed to the
// cache, and the arena goes on in a fresh block. Later frames find the graph
// by its key and skip declaration and compilation.
#include "declare.h"

#include "../debug/log.h"
#include "../device/device.h"
#include "transients.h"

#include <string.h>

vorn_frame_graph *vorn_EndFrameGraph(void) {
    vorn_frame_graph_builder *builder = vorn__current_builder();
    vorn_frame_graph *graph = vorn__graph_in_progress();
    if (!builder || !graph) return nullptr;
    // A graph whose arena ran out is invalid already; compiling it would only
    // run out again.
    if (!vorn__graph_exhausted()) {
        vorn_frame_graph *compiled = vorn__compile_frame_graph();
        if (compiled) graph = compiled;
    }
    builder->current_pass = nullptr;
    vorn__end_declaration();
    if (graph->status == VORN_GRAPH_INVALID) builder->context->flags &= ~VORN_CONTEXT_SUBMITTED;
    else vorn__cache_frame_graph(graph);
    return graph;
}

// --- Keys ---

static bool same_text(const char *a, const char *b) {
    if (!a || !b) return a == b;
    return strcmp(a, b) == 0;
}

static bool same_key(const vorn_frame_graph_cache_key *kept, const vorn_frame_graph_cache_key *key) {
    if (memcmp(kept, key, 4 * sizeof(u32)) != 0 || !same_text(kept->name, key->name)) return false;
    u64 size = key->user_data ? key->user_data_size : 0;
    u64 kept_size = kept->user_data ? kept->user_data_size : 0;
    if (size != kept_size) return false;
    return size == 0 || memcmp(kept->user_data, key->user_data, size) == 0;
}

vorn_frame_graph *vorn_GetCachedFrameGraph(vorn_context *context, const vorn_frame_graph_cache_key *key) {
    if (!key || !vorn__has_tag(context, VORN_KIND_CONTEXT)) return nullptr;
    vorn_map_key *entry = vorn__find_key(context->graph_cache_keys, vorn__cache_key_hash(key));
    if (!entry || entry->index == VORN_NO_INDEX) return nullptr;
    vorn_frame_graph *graph = context->graph_cache[entry->index].graph;
    return graph && same_key(&graph->cache_key, key) ? graph : nullptr;
}

// --- Caching ---

// The old graph of a replaced or freed entry gives up its cached transient
// images and the arenas it still holds, before its block goes.
static void retire_cached_graph(vorn_context *context, vorn_frame_graph *graph) {
    vorn__retire_graph_views(context, graph);
    vorn__retire_transient_arenas(context, graph);
}

// Room for one more entry and key, so that entering a graph cannot fail once
// its block has been handed over.
static i32 reserve_entry(vorn_context *context) {
    vorn_allocator *allocator = context->allocator;
    return vorn__vector_reserve_for(allocator, &context->graph_cache, vorn__vector_count(context->graph_cache) + 1) &&
           vorn__vector_reserve_for(allocator, &context->graph_cache_keys,
                                    vorn__vector_count(context->graph_cache_keys) + 1);
}

static void enter_graph(vorn_context *context, u64 hash, vorn_cached_graph entry) {
    vorn_map_key *found = vorn__find_key(context->graph_cache_keys, hash);
    if (found && found->index != VORN_NO_INDEX) {
        vorn_cached_graph *old = &context->graph_cache[found->index];
        retire_cached_graph(context, old->graph);
        vorn__allocator_free(context->allocator, old->block);
        *old = entry;
        context->last_graph_cache_index = found->index;
        return;
    }
    u32 index = 0;
    if (vorn__vector_pop_value(context->free_graph_cache_indices, &index)) {
        context->graph_cache[index] = entry;
    } else {
        index = vorn__vector_count(context->graph_cache);
        vorn__vector_push_value(context->allocator, &context->graph_cache, entry);
    }
    if (found) found->index = index;
    else vorn__insert_key(context->allocator, &context->graph_cache_keys, hash, index);
    context->last_graph_cache_index = index;
}

// Hands the arena's first block to the cache, cut down to the bytes in use,
// and gives the arena a fresh block of the allocation size (none when that
// cannot be had: the next graph in it then runs out of memory).
static void *take_first_block(vorn_context *context, vorn_linear_arena *arena) {
    void *block = arena->base;
    // Shrinking keeps the block in place; the tail becomes free memory.
    vorn__allocator_reallocate(context->allocator, block, arena->used ? arena->used : 16);
    u64 size = context->create_info.frame_graph_allocation_size;
    void *fresh = size > 16 ? vorn__allocate_aligned_or_grow(context->allocator, size, 16) : nullptr;
    arena->base = (u8 *)fresh;
    arena->capacity = fresh ? size : 0;
    arena->used = 0;
    arena->next = nullptr;
    return block;
}

void vorn__cache_frame_graph(vorn_frame_graph *graph) {
    vorn_frame_graph_builder *builder = vorn__current_builder();
    if (!graph || !builder || builder->graph != graph) return;
    vorn_context *context = builder->context;
    vorn_linear_arena *arena = builder->arena;
    if (arena->next) {
        vorn__console_warning(
            "Cannot cache the frame graph this frame as the frame graph allocator was not big enough. Consider "
            "increasing the size of the frame graph allocator by setting frame_graph_allocation_size in the create "
            "info of the context when you create it. The current capacity of the frame graph after being grown is "
            "%llu bytes.\n",
            (unsigned long long)vorn__linear_arena_capacity(arena));
        return;
    }
    if (!graph->cache_hash || graph->status || !arena->base || !reserve_entry(context)) return;
    graph->cached_bytes = arena->used;
    graph->flags |= VORN_GRAPH_CACHED;
    void *block = take_first_block(context, arena);
    enter_graph(context, graph->cache_hash, vorn_cached_graph{block, graph});
}

// --- Clean-up ---

void vorn__cleanup_frame_graph_builder(void) {
    vorn_frame_graph_builder *builder = vorn__current_builder();
    if (!builder) return;
    vorn_context *context = builder->context;
    // An arena of the builder's own has one block and no chain: it never grows.
    if (builder->own_arena && builder->arena && context) {
        if (builder->arena->base) vorn__allocator_free(context->allocator, builder->arena->base);
        vorn__allocator_free(context->allocator, builder->arena);
    }
    if (context) context->flags &= ~VORN_CONTEXT_GRAPH_BEGUN;
    vorn__forget_builder();
}

void vorn__cleanup_context_graph_builder(vorn_context *context) {
    vorn_frame_graph_builder *builder = vorn__current_builder();
    if (builder && builder->context == context) vorn__cleanup_frame_graph_builder();
}

void vorn__free_frame_graph_cache(vorn_context *context) {
    if (!context || !context->allocator) return;
    u32 count = vorn__vector_count(context->graph_cache);
    for (u32 i = 0; i < count; ++i) {
        vorn_cached_graph *entry = &context->graph_cache[i];
        if (!entry->block) continue;
        retire_cached_graph(context, entry->graph);
        vorn__allocator_free(context->allocator, entry->block);
        *entry = vorn_cached_graph{};
    }
    vorn__vector_release(context->allocator, &context->graph_cache_keys);
    vorn__vector_release(context->allocator, &context->graph_cache);
    vorn__vector_release(context->allocator, &context->free_graph_cache_indices);
    context->last_graph_cache_index = 0;
}
