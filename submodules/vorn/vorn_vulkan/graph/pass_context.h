// The pass context: what a pass callback records with, finds its resources
// through (by the names it declared) and takes bindless indices from for the
// resources that exist only during this execution.
//
// Threads: only inside a pass callback, on the thread that executes the graph.
#pragma once

#include "records.h"

vorn_context *vorn_GetContext(vorn_command_list *list);
// The input (or output) node of that name of the current pass, as its first
// version (which holds the memory, views and buffers); null when absent.
vorn_resource_node *vorn_GetPassInputResource(vorn_command_list *list, const char *name);
vorn_resource_node *vorn_GetPassOutputResource(vorn_command_list *list, const char *name);
vorn_buffer *vorn_GetPassInputBuffer(vorn_command_list *list, const char *name);
vorn_buffer *vorn_GetPassOutputBuffer(vorn_command_list *list, const char *name);
// The node's buffer when it is a buffer node, else null.
vorn_buffer *vorn_GetResourceBuffer(vorn_resource_node *node);
u32 vorn_GetResourceWidth(vorn_resource_node *node);
u32 vorn_GetResourceHeight(vorn_resource_node *node);
u32 vorn_GetResourceMipLevels(vorn_resource_node *node);
void *vorn_GetResourceUserData(vorn_resource_node *node);
// The node's storage-buffer index for this execution, taken on first use;
// (u32)-1 when the binding is full.
u32 vorn_GetTransientBufferBindlessIndex(vorn_command_list *list, vorn_resource_node *node);
// The node's index in `binding` (6: storage image, else sampled image).
u32 vorn_GetTransientImageBindlessIndex(vorn_command_list *list, vorn_resource_node *node, u32 binding);
// One index per mip level in `binding`; null when the binding is full.
vorn_vector<u32> vorn_GetTransientMipBindlessIndexes(vorn_command_list *list, vorn_resource_node *node, u32 binding);
