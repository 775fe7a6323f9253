// Declaring passes in tests: a pass of the thread's current graph with its
// connections and a task that records nothing, in one call.
#pragma once

#include <vorn_vulkan/vorn.h>

#include <vector>

namespace vorn_test {

using resource_list = std::vector<vorn_resource_node *>;

// A pass task that records nothing.
void no_commands(vorn_command_list *list, void *user_data);

// Begins a pass on the queue of `queue` (VORN_PASS_QUEUE_*), connects
// `inputs` and `outputs`, gives it the task no_commands (none when
// `with_task` is false) and ends it. The pass, or null when the thread
// declares no graph.
vorn_pass_node *pass(u32 queue, const char *name, const resource_list &inputs, const resource_list &outputs,
                     bool with_task = true);
inline vorn_pass_node *render(const char *name, const resource_list &inputs, const resource_list &outputs,
                              bool with_task = true) {
    return pass(VORN_PASS_QUEUE_GRAPHICS, name, inputs, outputs, with_task);
}
inline vorn_pass_node *compute(const char *name, const resource_list &inputs, const resource_list &outputs) {
    return pass(VORN_PASS_QUEUE_COMPUTE, name, inputs, outputs);
}

}  // namespace vorn_test
