// Execution of a compiled frame graph: resource callbacks, transient
// placement, then wave by wave and queue by queue the groups recorded between
// their barriers, every pass's task called with the pass context, and each
// queue's batch submitted with its semaphores; afterwards the per-execution
// state is reset and what the execution borrowed is retired.
//
// Threads: graphs of a context execute on the frame thread (context.h).
#pragma once

#include "records.h"

// 1 when every wave was submitted, 0 on failure. A placement or submission
// failure is this execution's result: its status bit stays on the graph until
// the next execution is asked for (vorn__forget_failed_run); declaration and
// compile errors stay for good. A lost device executes nothing.
i32 vorn__execute_frame_graph(vorn_context *context, vorn_frame_graph *graph);
// Takes back the status bits the graph's last execution set, before the
// status is looked at for the next one.
void vorn__forget_failed_run(vorn_frame_graph *graph);
// Executes the thread's immediate graph at once and waits for it: 0 when it
// had nothing to run, ran without a timeline, or ran and the wait succeeded;
// the wait's result when the wait failed; 2 for an error status or a failed
// execution.
i32 vorn_FlushFrameGraph(vorn_frame_graph *graph);

// The arena per-execution records of the graph come from: the builder's when
// the calling thread is still declaring this graph (its frame arena, or the
// graph's own), otherwise the context's arena of the current frame in flight.
vorn_linear_arena *vorn__execution_arena(vorn_context *context, vorn_frame_graph *graph);
// Makes a builder on the context's arena of the current frame in flight the
// calling thread's, for executing `graph` outside its declaration; nothing
// when the thread has a builder already. vorn__cleanup_frame_graph_builder
// forgets it.
void vorn__lend_frame_graph_builder(vorn_context *context, vorn_frame_graph *graph);
// Moves what the graph's own release lists of the current frame in flight
// hold to the context's lists of that frame in flight, which the frame
// clean-up carries out; nothing for a graph that uses the context's lists.
void vorn__hand_over_release_lists(vorn_context *context, vorn_frame_graph *graph);
