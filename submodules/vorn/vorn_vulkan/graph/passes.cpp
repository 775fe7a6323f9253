// Passes of a frame graph: a node per pass on the graphics, compute or
// transfer queue, made current so that connections and its task apply to it.
#include "declare.h"

// Gives the default mask of a pass added straight through vorn__add_pass_node. Exactly one queue
// bit must be set: a combination matches no case and yields 0.
static u32 first_stage(u32 queue_type_bit) {
    switch (queue_type_bit) {
    case VORN_PASS_QUEUE_GRAPHICS: return 0x2000Cu;  // the sync pass keeps this
    case VORN_PASS_QUEUE_COMPUTE: return 0x800u;     // COMPUTE_SHADER
    case VORN_PASS_QUEUE_TRANSFER: return 0x1000u;   // TRANSFER
    default: return 0;
    }
}

static u32 queue_type(u32 queue_type_bit) {
    switch (queue_type_bit) {
    case VORN_PASS_QUEUE_GRAPHICS: return VORN_PASS_TYPE_GRAPHICS;
    case VORN_PASS_QUEUE_COMPUTE: return VORN_PASS_TYPE_COMPUTE;
    case VORN_PASS_QUEUE_TRANSFER: return VORN_PASS_TYPE_TRANSFER;
    default: return 0;
    }
}

// Adds the pass without making it current, so a direct caller leaves the connections and task of
// the current pass alone. Bucket storage keeps the returned pointer valid while more passes are
// added.
vorn_pass_node *vorn__add_pass_node(const char *name, u32 queue_type_bit) {
    vorn_frame_graph_builder *builder = vorn__declaring_builder();
    if (!builder) return nullptr;
    vorn_frame_graph *graph = builder->graph;
    auto *pass = (vorn_pass_node *)vorn__bucket_array_push(builder->arena, &graph->passes);
    if (!pass) {
        vorn__graph_out_of_memory(builder);
        return nullptr;
    }
    pass->tag = vorn__make_tag(VORN_KIND_PASS_NODE);
    // Taken only after the push succeeded, so a failed push uses up no id.
    pass->id = graph->next_id++;
    pass->name = name;
    pass->stage_mask = first_stage(queue_type_bit);
    pass->queue_type_bit = queue_type_bit;
    pass->pass_key = queue_type_bit;
    pass->queue_type = queue_type(queue_type_bit);
    pass->bind_point = 0;
    return pass;
}

// Drops the current pass, then adds the new one and makes it current.
static vorn_pass_node *begin_pass(const char *name, u32 queue_type_bit, u32 stage, i32 bind_point) {
    vorn_frame_graph_builder *builder = vorn__current_builder();
    if (!builder) return nullptr;
    // Cleared before the add can fail: otherwise a later vorn_SetPassTask would overwrite the task
    // of the previous pass.
    builder->current_pass = nullptr;
    vorn_pass_node *pass = vorn__add_pass_node(name, queue_type_bit);
    if (!pass) return nullptr;
    // Replaces the default from first_stage. A render pass goes from 0x2000C to 0xC here, while
    // compute and transfer passes get the same value again.
    pass->stage_mask = stage;
    pass->bind_point = bind_point;
    builder->current_pass = pass;
    return pass;
}

vorn_pass_node *vorn_BeginRenderPass(const char *name) {
    return begin_pass(name, VORN_PASS_QUEUE_GRAPHICS, 0xCu, 0);  // VERTEX_INPUT | VERTEX_SHADER
}

vorn_pass_node *vorn_BeginComputePass(const char *name) {
    return begin_pass(name, VORN_PASS_QUEUE_COMPUTE, 0x800u, 1);
}

vorn_pass_node *vorn_BeginTransferPass(const char *name) {
    // Vulkan has bind points for graphics (0) and compute (1) but none for transfer work, hence
    // -1.
    return begin_pass(name, VORN_PASS_QUEUE_TRANSFER, 0x1000u, -1);
}

void vorn_EndPass(void) {
    // Optional between two passes, since begin_pass clears the current pass itself.
    if (vorn_frame_graph_builder *builder = vorn__current_builder()) builder->current_pass = nullptr;
}

// Applies between a successful begin call and vorn_EndPass, and is silently ignored elsewhere. A
// second call for the same pass replaces both task and user data.
void vorn_SetPassTask(vorn_pass_callback task, void *user_data) {
    vorn_frame_graph_builder *builder = vorn__declaring_builder();
    if (!builder || !builder->current_pass) return;
    builder->current_pass->task = task;
    builder->current_pass->task_user_data = user_data;
}
