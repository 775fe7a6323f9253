// Running an immediate graph at once: execute it, wait for the timeline it
// signals, release what the execution queued on the graph's own lists, and
// end the thread's builder with the graph's own arena.
//
// Nothing is destroyed that the GPU may still use: what the graph queued is
// released here only after its timeline was reached; otherwise (no timeline,
// a failed wait or a failed execution) it goes to the context's lists of the
// current frame in flight, which the frame clean-up carries out. The
// context's frame arena is never touched: other graphs and upload lists of
// the frame live in it.
#include "execute.h"

#include "../backend/platform_table.h"
#include "../device/device.h"
#include "../device/frame.h"
#include "declare.h"
#include "transients.h"

// The arenas this graph returned at the end of the frame in flight are free
// again at once: its work is done.
static void give_back_arenas(vorn_context *context, vorn_frame_graph *graph) {
    vorn_vector<vorn_borrowed_arena> list = context->release_lists[context->current_fif & 1].borrowed_arenas;
    u32 kept = 0;
    for (u32 i = 0; i < vorn__vector_count(list); ++i) {
        if (list[i].graph == graph && list[i].arena) list[i].arena->borrowed = 0;
        else list[kept++] = list[i];
    }
    if (list) vorn__vector_header(list)->count = kept;
}

// A timeline nothing is pending on (none, or its value reached).
static bool timeline_done(vorn_execution_timeline *timeline) {
    return !timeline || vorn__timeline_reached(timeline, timeline->value);
}

// A headless context that runs no frames has no begin-frame to release what
// its graphs queued or to let its command-queue records start over, so a
// successful flush does both itself, when that is safe: outside a frame
// (what a frame releases stays valid until the frame ends), with no graph run
// without a timeline (nothing would tell when its work ends), and with the
// timelines of both frames in flight reached (the lists and command buffers
// may hold what either one's work uses).
static bool may_clean_up_now(vorn_context *context) {
    if (!(context->flags & VORN_CONTEXT_NO_WINDOW) || (context->flags & VORN_CONTEXT_IN_FRAME)) return false;
    if (context->flags & VORN_CONTEXT_IMMEDIATE_UNTIMED) return false;
    for (u32 f = 0; f < VORN_FRAMES_IN_FLIGHT; ++f)
        if (!timeline_done(context->wait_timeline[f])) return false;
    return true;
}

static bool own_lists(vorn_context *context, vorn_frame_graph *graph) {
    return graph->release_lists && graph->release_lists != context->release_lists;
}

// The graph's own lists are released at once after a successful wait;
// otherwise they are handed to the frame clean-up. Either way the lists'
// arrays are freed, since the graph's arena may go with the builder.
static void settle_release_lists(vorn_context *context, vorn_frame_graph *graph, bool work_done) {
    if (!own_lists(context, graph)) return;
    vorn_release_lists *lists = &graph->release_lists[context->current_fif & 1];
    if (work_done) vorn__run_release_lists(context, lists);
    vorn__hand_over_release_lists(context, graph);
}

// Executes and waits; 0, the wait's result, or 2. `work_done` tells whether
// the graph's work is known to be finished.
static i32 run(vorn_context *context, vorn_frame_graph *graph, bool *work_done) {
    *work_done = false;
    u32 fif = context->current_fif & 1;
    vorn_execution_timeline *previous = context->wait_timeline[fif];
    vorn__forget_failed_run(graph);
    if (graph->status & VORN_GRAPH_NO_PASSES) return 0;
    if (graph->status) return 2;
    if (!vorn__execute_frame_graph(context, graph)) return 2;
    vorn_execution_timeline *timeline = graph->signal_timeline;
    if (!timeline) {
        if (context->flags & VORN_CONTEXT_NO_WINDOW) context->flags |= VORN_CONTEXT_IMMEDIATE_UNTIMED;
        return 0;
    }
    vorn_platform *platform = context->device->platform;
    i32 result = platform->wait_timeline ? platform->wait_timeline(timeline, UINT64_MAX) : 2;
    if (result != 0) return result;
    *work_done = true;
    // The submission made the graph's timeline the one begin-frame waits for;
    // its work is done, so the frame in flight waits for what it waited for
    // before (and never for a timeline its owner may free after the flush).
    if (context->wait_timeline[fif] == timeline) context->wait_timeline[fif] = previous;
    give_back_arenas(context, graph);
    return 0;
}

i32 vorn_FlushFrameGraph(vorn_frame_graph *graph) {
    if (!vorn__has_tag(graph, VORN_KIND_FRAME_GRAPH)) return 2;
    vorn_context *context = graph->command_list.context;
    if (!vorn__has_tag(context, VORN_KIND_CONTEXT)) return 2;
    bool work_done = false;
    i32 result = run(context, graph, &work_done);
    settle_release_lists(context, graph, work_done);
    if (work_done && may_clean_up_now(context)) {
        vorn__frame_cleanup(context);
        vorn__restart_context_queues(context);
    }
    // Only a builder of this graph ends here (with the graph's own arena);
    // a builder declaring another graph is left alone.
    vorn_frame_graph_builder *builder = vorn__current_builder();
    if (builder && builder->graph == graph) vorn__cleanup_frame_graph_builder();
    return result;
}
