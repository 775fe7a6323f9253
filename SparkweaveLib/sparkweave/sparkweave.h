// The particle library: effect model, library files and simulation.
// Needs C++20. Call fyr_InitialiseLibrary before anything else (it makes the
// memory pool every object comes from and starts the workers), and
// fyr_Shutdown at the end.
#pragma once

#if __cplusplus < 202002L
#error "The particle library needs C++20"
#endif

// core: platform, memory pool, containers, storage maps, SoA buffers, maths,
// the store, jobs
#include "sparkweave/core/containers.h"
#include "sparkweave/core/jobs.h"
#include "sparkweave/core/maths.h"
#include "sparkweave/core/memory.h"
#include "sparkweave/core/platform.h"
#include "sparkweave/core/soa.h"
#include "sparkweave/core/storage_map.h"
#include "sparkweave/core/store.h"

// model: the effect library tree, records, graphs and their evaluation, lookup,
// shapes, lifetimes, cloning, the property dictionary
#include "sparkweave/model/clone.h"
#include "sparkweave/model/dictionary.h"
#include "sparkweave/model/graph_defaults.h"
#include "sparkweave/model/graph_eval.h"
#include "sparkweave/model/graph_types.h"
#include "sparkweave/model/graphs.h"
#include "sparkweave/model/library.h"
#include "sparkweave/model/lifetimes.h"
#include "sparkweave/model/lookup.h"
#include "sparkweave/model/records.h"
#include "sparkweave/model/shapes.h"

// simulation: stages, updates, spawning and emission, kernels, ribbons, output
#include "sparkweave/simulation/kernels.h"
#include "sparkweave/simulation/output.h"
#include "sparkweave/simulation/ribbons.h"
#include "sparkweave/simulation/spawning.h"
#include "sparkweave/simulation/stage.h"
#include "sparkweave/simulation/update.h"

// sprite_data: recording, compression, animation playback
#include "sparkweave/sprite_data/animation.h"
#include "sparkweave/sprite_data/sprite_data.h"

// files: packages, data files, library keys, loading and saving
#include "sparkweave/files/data_file.h"
#include "sparkweave/files/keys.h"
#include "sparkweave/files/loader.h"
#include "sparkweave/files/package.h"
#include "sparkweave/files/writer.h"

// The library's start and end.
#include "sparkweave/lifecycle.h"
