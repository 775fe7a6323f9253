// The particle library: effect model, library files and simulation.
// Needs C++20. Call fyr_InitialiseLibrary before anything else (it makes the
// memory pool every object comes from and starts the workers), and
// fyr_Shutdown at the end.
#pragma once

#if __cplusplus < 202002L
#error "The particle library needs C++20"
#endif

#include "sparkweave/platform.h"
#include "sparkweave/memory.h"
#include "sparkweave/containers.h"
#include "sparkweave/storage_map.h"
#include "sparkweave/store.h"
#include "sparkweave/jobs.h"
#include "sparkweave/soa.h"
#include "sparkweave/maths.h"
#include "sparkweave/package.h"
#include "sparkweave/data_file.h"
#include "sparkweave/dictionary.h"
#include "sparkweave/graph_types.h"
#include "sparkweave/graphs.h"
#include "sparkweave/graph_eval.h"
#include "sparkweave/library.h"
#include "sparkweave/records.h"
#include "sparkweave/graph_defaults.h"
#include "sparkweave/shapes.h"
#include "sparkweave/lookup.h"
#include "sparkweave/lifetimes.h"
#include "sparkweave/clone.h"
#include "sparkweave/keys.h"
#include "sparkweave/loader.h"
#include "sparkweave/writer.h"
#include "sparkweave/stage.h"
#include "sparkweave/update.h"
#include "sparkweave/output.h"
#include "sparkweave/spawning.h"
#include "sparkweave/kernels.h"
#include "sparkweave/ribbons.h"
#include "sparkweave/sprite_data.h"
#include "sparkweave/animation.h"
