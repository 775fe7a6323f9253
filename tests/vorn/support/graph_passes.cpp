/*
 * Declares a whole pass in one call, running the begin, connect, set-task and end steps in that
 * order on the thread's current graph.
 */
#include "graph_passes.h"

namespace vorn_test {

void no_commands(vorn_command_list *, void *) {}

vorn_pass_node *pass(u32 queue, const char *name, const resource_list &inputs, const resource_list &outputs,
                     bool with_task) {
    // A `queue` that is neither graphics nor compute falls through to a transfer pass.
    vorn_pass_node *node = queue == VORN_PASS_QUEUE_GRAPHICS  ? vorn_BeginRenderPass(name)
                           : queue == VORN_PASS_QUEUE_COMPUTE ? vorn_BeginComputePass(name)
                                                              : vorn_BeginTransferPass(name);
    for (vorn_resource_node *input : inputs) vorn_ConnectInput(input);
    for (vorn_resource_node *output : outputs) vorn_ConnectOutput(output);
    if (with_task) vorn_SetPassTask(no_commands, nullptr);
    vorn_EndPass();
    return node;
}

}  // namespace vorn_test
