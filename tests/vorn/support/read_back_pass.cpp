/*
 * Copies a graph's image out through a compute pass whose task finds its source and destination
 * among the pass's own connections, so it needs no user data. The destination image is made first
 * and imported while the pass is declared; the copy is recorded when the pass's task runs.
 */
#include "read_back_pass.h"

#include <vorn_vulkan/graph/commands.h>
#include <vorn_vulkan/graph/declare.h>

namespace vorn_test {
namespace {

// The pass's one input copied into its one output.
void copy_input_to_output(vorn_command_list *list, void *) {
    const vorn_pass_node *pass = list ? list->current_pass : nullptr;
    // Anything but exactly one input and one output records no copy and reports nothing.
    if (!pass || vorn__usage_count(pass->inputs) != 1 || vorn__usage_count(pass->outputs) != 1) return;
    vorn_cmd_CopyImage(list, vorn__usages(pass->inputs)[0].node, vorn__usages(pass->outputs)[0].node, 0, 0);
}

}  // namespace

vorn_handle create_read_back_image(vorn_device *device, u32 width, u32 height, u32 format) {
    vorn_image_info info = {width, height, 1, 1, 1, format, 0, 1,
                            VORN_IMAGE_SAMPLED | VORN_IMAGE_STORAGE | VORN_IMAGE_TRANSFER_SRC | VORN_IMAGE_TRANSFER_DST};
    return device ? vorn_CreateImage(device, &info) : vorn_handle{};
}

void add_read_back_pass(const char *pass_name, vorn_resource_node *source, const char *image_name, vorn_handle image) {
    if (!source) return;
    // Vulkan copies only from images created with transfer-source usage.
    source->image.info.flags |= VORN_IMAGE_TRANSFER_SRC;
    vorn_BeginComputePass(pass_name);
    vorn_ConnectInput(source);
    vorn_ConnectOutput(vorn_ImportImageResource(image_name, (vorn_image *)vorn_GetByHandle(&image), nullptr));
    vorn_SetPassTask(copy_input_to_output, nullptr);
    vorn_EndPass();
}

}  // namespace vorn_test
