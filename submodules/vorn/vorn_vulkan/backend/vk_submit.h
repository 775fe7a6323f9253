// The Vulkan side of running a compiled frame graph: command buffers of a
// context's command-queue records handed to the graph's command list, the
// barriers recorded around each pass group, and the submission of each queue
// batch with the semaphores that order it against the swapchain, the other
// queues and the earlier waves.
//
// Queues are shared: a submission uses a queue of its record's family for the
// length of the call only, under that queue's lock; nothing is held across
// the frame.
#pragma once

#include "vk_submission.h"
#include "vk_types.h"

struct vorn_platform;

// Gives the list the next command buffer of the record for the current frame
// in flight, allocating one more when the record's list is used up. 1, or 0
// when a command buffer cannot be had (reported).
i32 vorn__vk_get_context_command_buffer(vorn_command_list *list, vorn_context_queue *record);
// Begins the list's command buffer for one submission: 1 on success.
i32 vorn__vk_begin_command_buffer(vorn_command_list *list);
// Ends it: vkEndCommandBuffer's result.
i32 vorn__vk_end_command_buffer(vorn_command_list *list);
// Ends dynamic rendering.
void vorn__vk_end_render_pass(vorn_command_list *list);
// Fills in the Vulkan handles of a pass group's barriers before (acquire) or
// after (release) the group, tracks the image layouts they leave, and records
// them.
void vorn__vk_record_acquire_barriers(vorn_command_list *list, vorn_pass_group *group);
void vorn__vk_record_release_barriers(vorn_command_list *list, vorn_pass_group *group);
// Records the barriers as one dependency (synchronisation 2); nothing when
// there are none.
void vorn__vk_record_dependency(vorn_vk_device *vk, VkCommandBuffer buffer, const VkBufferMemoryBarrier2 *buffers,
                                u32 buffer_count, const VkImageMemoryBarrier2 *images, u32 image_count);
// Records buffer barriers in runs of nodes that have a buffer (a node without
// one ends a run and is skipped) and the image barriers with the last run.
// Image barriers whose node shows no image are left out.
void vorn__vk_record_barriers(vorn_command_list *list, VkBufferMemoryBarrier2 *buffers,
                              vorn_resource_node **buffer_nodes, u32 buffer_count, VkImageMemoryBarrier2 *images,
                              u32 image_count);
// A zeroed submission batch from the arena.
vorn_vk_submission_batch *vorn__vk_new_submission_batch(vorn_linear_arena *arena);
// Submits one queue batch of the wave the graph's command list is at. 1 when
// submitted; 0 on failure (reported; a signal timeline's value is stepped
// back; a lost device is flagged on the context).
i32 vorn__vk_submit_batch(vorn_frame_graph *graph, vorn_vk_submission_batch *submission, vorn_queue_batch *batch,
                          vorn_graph_map *used_records, vorn_linear_arena *arena);
// After a wave: the submission batch holds, for each queue slot the wave used
// (graphics, compute, transfer in that order), the graph's semaphore of that
// slot for the current frame in flight and the value it was signalled to.
void vorn__vk_add_frame_graph_semaphores(vorn_linear_arena *arena, vorn_frame_graph *graph,
                                         const u32 *used_queue_types, vorn_vk_submission_batch *submission);
// The stage mask a queue of a family with `capabilities` (graphics 1, compute
// 2, transfer 4) can wait in: the renderer's index-input bit and the stages
// the family lacks are taken off; nothing left means every command waits.
u32 vorn__vk_wait_stages_for_family(u32 stages, u32 capabilities);

void vorn__vk_fill_submission_operations(vorn_platform *table);
