// Compilation of the thread's frame graph: the plan (culling, groups, queues,
// versions, levels, waves), then the uses and barriers, then the finish
// (presenting flag, compiled flag, the signature of the submission shape and
// the default descriptor sets). Compilation reports nothing itself: a graph
// it cannot compile carries status bits and is never executed or cached.
#include "plan.h"

#include "../debug/profiler.h"
#include "../device/context.h"
#include "../device/device.h"

#include <xxhash.h>

// The plan of the graph. 0: stop, or nothing to run.
static i32 plan(vorn_frame_graph_builder *builder) {
    vorn_frame_graph *graph = builder->graph;
    vorn__cull_passes(graph);
    if (!vorn__group_passes(builder)) return 0;
    vorn__assign_queues(builder);
    if (graph->status) return 0;
    return vorn__version_resources(builder) && vorn__order_levels(builder) && vorn__build_waves(builder);
}

// XXH64 of the wave count, then per wave its queue mask and the queue family
// of each used batch in slot order: graphs with equal signatures submit in the
// same shape. 0 when the arena is exhausted.
static i32 compute_signature(vorn_frame_graph_builder *builder) {
    vorn_frame_graph *graph = builder->graph;
    u32 wave_count = vorn__vector_count(graph->waves);
    u32 *words = (u32 *)vorn__linear_allocate(builder->arena, sizeof(u32) * (1 + (u64)wave_count * (1 + VORN_QUEUE_SLOTS)));
    if (!words) return 0;
    u32 n = 0;
    words[n++] = wave_count;
    for (u32 w = 0; w < wave_count; ++w) {
        const vorn_wave_submission *wave = &graph->waves[w];
        words[n++] = wave->queue_mask;
        for (u32 s = 0; s < VORN_QUEUE_SLOTS; ++s)
            if (wave->batches[s].tag) words[n++] = wave->batches[s].queue_family;
    }
    graph->signature = XXH64(words, sizeof(u32) * n, VORN_HASH_SEED);
    return 1;
}

// A graph without sets of its own binds the device's global bindless set.
static i32 default_descriptor_sets(vorn_frame_graph_builder *builder) {
    vorn_frame_graph *graph = builder->graph;
    if (vorn__vector_count(graph->descriptor_sets) || !graph->global_set) return 1;
    if (!vorn__arena_push(builder->arena, &graph->descriptor_sets, graph->global_set)) return 0;
    if (!graph->descriptor_layout) graph->descriptor_layout = builder->context->device->default_pipeline_layout;
    return 1;
}

static void finish(vorn_frame_graph_builder *builder) {
    vorn_frame_graph *graph = builder->graph;
    if (!compute_signature(builder) || !default_descriptor_sets(builder)) {
        vorn__plan_out_of_memory(builder);
        return;
    }
    if (graph->flags & VORN_GRAPH_SWAPCHAIN_IMPORTED) graph->flags |= VORN_GRAPH_PRESENTS;
    graph->flags |= VORN_GRAPH_COMPILED;
}

static vorn_frame_graph *compile(vorn_frame_graph_builder *builder) {
    vorn_frame_graph *graph = builder->graph;
    vorn_context *context = builder->context;
    if (graph->status & ~VORN_GRAPH_NO_PASSES) return graph;
    // A graph is compiled once: ending it again returns it as it is.
    if (graph->flags & VORN_GRAPH_COMPILED || vorn__group_count(graph)) return graph;
    if (graph->flags & VORN_GRAPH_SWAPCHAIN_IMPORTED && !graph->signal_timeline)
        graph->signal_timeline = &context->frame_timelines[context->current_fif];
    if (!graph->passes.count) {
        graph->status |= VORN_GRAPH_NO_PASSES;
        context->flags &= ~VORN_CONTEXT_GRAPH_BEGUN;
        return graph;
    }
    graph->present_wave = -1;
    if (!plan(builder) || !vorn__compile_uses_and_barriers(builder)) return graph;
    finish(builder);
    return graph;
}

vorn_frame_graph *vorn__compile_frame_graph(void) {
    vorn_frame_graph_builder *builder = vorn__current_builder();
    if (!builder || !builder->graph) return nullptr;
    vorn_BeginCPUProfileZone(builder->context, "Compile %s", builder->graph->name ? builder->graph->name : "");
    vorn_frame_graph *graph = compile(builder);
    vorn_EndCPUProfileZone(builder->context);
    return graph;
}
