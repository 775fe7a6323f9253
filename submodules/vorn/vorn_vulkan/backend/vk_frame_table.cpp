// The table entries of frame waits and frame-graph semaphores.
#include "platform_table.h"

#include "vk_frame.h"

// Points the platform table's entries for frame waits, the queue wait and frame-graph semaphores
// at their Vulkan functions; it only stores pointers, so it needs no device or context.
void vorn__vk_fill_frame_operations(vorn_platform *t) {
    t->wait_frame_timeline_timeout = vorn__vk_wait_frame_timeline_timeout;
    t->wait_frame_timeline = vorn__vk_wait_frame_timeline;
    t->queue_wait_idle = vorn__vk_queue_wait_idle;
    t->wait_graph_submissions = vorn__vk_wait_graph_submissions;
    t->get_frame_graph_semaphores = vorn__vk_get_frame_graph_semaphores;
    t->cleanup_frame_graph_semaphores = vorn__vk_cleanup_frame_graph_semaphores;
    t->new_context_record48 = vorn__vk_new_context_record48;
}
