// The table entries of frame-graph compilation and execution.
#include "platform_table.h"

#include "vk_barriers.h"
#include "vk_submit.h"

// Sets the table's entries for creating graph back ends and adding barriers, then passes the same
// table on so the submission entries are filled too.
void vorn__vk_fill_graph_operations(vorn_platform *t) {
    t->new_pass_group_backend = vorn__vk_new_pass_group_backend;
    t->new_wave_submission_backend = vorn__vk_new_wave_submission_backend;
    t->new_frame_graph_backend = vorn__vk_new_frame_graph_backend;
    t->add_image_barrier = vorn__vk_add_image_barrier;
    t->add_buffer_barrier = vorn__vk_add_buffer_barrier;
    vorn__vk_fill_submission_operations(t);
}
