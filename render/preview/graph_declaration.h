// Small helpers for declaring frame graphs (the main frame graph and the
// post-processing chain): a transient image with its size callback, and a
// pass with its inputs, outputs and task.
#pragma once

#include <vorn_vulkan/vorn.h>

#include <initializer_list>

namespace fyr_editor {

// A transient image; with a callback, the callback sizes it when the graph
// executes and is given `callback_data`.
inline vorn_resource_node *AddGraphImage(const char *name, const vorn_image_resource_info *info,
                                         vorn_resource_image_callback callback, void *callback_data) {
    vorn_resource_node *node = vorn_AddTransientImageResource(name, info);
    if (callback) {
        vorn_SetResourceUserData(node, callback_data);
        vorn_SetResourceImageCallback(node, callback);
    }
    return node;
}

// A pass begun by `begin` (vorn_BeginRenderPass, vorn_BeginComputePass, ...)
// that reads `in` and writes `out`. A null input or output is one the graph
// does not have this time (a chain left out of this view) and is skipped.
inline void AddGraphPass(vorn_pass_node *(*begin)(const char *), const char *name,
                         std::initializer_list<vorn_resource_node *> in,
                         std::initializer_list<vorn_resource_node *> out, vorn_pass_callback task, void *user_data) {
    begin(name);
    for (vorn_resource_node *node : in)
        if (node) vorn_ConnectInput(node);
    for (vorn_resource_node *node : out)
        if (node) vorn_ConnectOutput(node);
    vorn_SetPassTask(task, user_data);
    vorn_EndPass();
}

}  // namespace fyr_editor
