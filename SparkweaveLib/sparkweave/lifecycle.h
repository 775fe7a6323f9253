// The particle library's start and end. They sit above every layer: the start
// registers the effect model's graph names, and the end frees what every layer
// still holds (stages, animation managers, libraries, heap streams, GPU shape
// lists) before the store and its pools go.
#pragma once

#include "sparkweave/core/platform.h"

struct fyr_allocator;

// Starts the library: creates the memory pool and the global store when they
// do not exist yet (pool_size bytes), starts the workers and registers the
// graph names.
void fyr_InitialiseLibrary(i32 requested_workers, u64 pool_size);

// Ends the library: frees every registered stage, animation manager and
// library, stops and joins the workers, frees leftover heap streams and GPU
// shape lists, prints the leak report and gives all pool memory back to the
// heap. No library call may follow it.
void fyr_Shutdown();
// Frees the heap streams and GPU shape lists still registered.
void fyr__free_leftover_objects();
// Frees one tagged object by its kind (streams and GPU shape lists; other
// kinds are left alone).
void fyr__free_object_by_tag(fyr_allocator *allocator, void *object);
