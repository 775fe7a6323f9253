// The frame cycle's helpers that the context clean-up shares: what a frame in
// flight gives back when it comes round again (vorn_BeginFrame, frame.cpp).
#pragma once

#include "context.h"

// Context flag: the swapchain could not be made again; begin-frame retries
// each frame and the failure has been reported once.
#define VORN_CONTEXT_SWAPCHAIN_LOST 0x200000u
// Context flags of the frame's swapchain semaphores, set by the submissions
// of the frame's executions: a submitted batch waited for the acquired image
// (its semaphore is spent), and a submitted batch signals the image's
// render-finished semaphore (the image can be presented). The frame's end
// reads them, whatever became of the rest of the execution.
#define VORN_CONTEXT_IMAGE_WAIT_SUBMITTED 0x400000u
#define VORN_CONTEXT_RENDER_FINISHED_SIGNALLED 0x800000u
#define VORN_CONTEXT_SWAPCHAIN_SEMAPHORES (VORN_CONTEXT_IMAGE_WAIT_SUBMITTED | VORN_CONTEXT_RENDER_FINISHED_SIGNALLED)

// Gives back what frame in flight `fif` released when it last ran: carries out
// and empties its seven release lists, in order: bindless indices, transient
// images, view arrays, retired transient views, transient arena backings,
// borrowed transient arenas, tagged objects; then destroys the buffers it
// released. The GPU must be done with that frame in flight.
void vorn__give_back_frame(vorn_context *context, u32 fif);
// Carries out and empties one set of release lists in the same order (a
// context's, or a graph's own); the GPU must be done with what they hold.
void vorn__run_release_lists(vorn_context *context, vorn_release_lists *lists);
// Frees the arrays of the release lists of `fif` (give the frame back first).
void vorn__free_release_lists(vorn_context *context, u32 fif);
// The same for one set of release lists (a context's, or a graph's own).
void vorn__free_release_list_arrays(vorn_allocator *allocator, vorn_release_lists *lists);
// Destroys a retired transient image copy now (what the retired-views list
// does with its entries): its view, whose record came from the device
// allocator, then its own back end. The GPU must be done with it.
void vorn__destroy_retired_image(vorn_context *context, vorn_image *copy);
