// Deep copies of effect trees into the same or another effect library.
#pragma once

#include "sparkweave/core/containers.h"
#include "sparkweave/core/platform.h"

struct fyr_effect_descriptor;
struct fyr_effect_library;

// Clone flags, passed down the whole copy (the editor passes 10).
#define FYR_CLONE_KEEP_USER_DATA 0x1u
#define FYR_CLONE_DUPLICATE_GRAPH_SETS 0x2u
#define FYR_CLONE_MARK_EFFECT 0x4u
#define FYR_CLONE_NEW_CAMERA 0x8u

// One emitter of a copied effect that spawns on another: the emitter and
// the partner its paired_emitter_hash names.
struct fyr_cloned_pair {
    fyr_effect_descriptor *emitter;
    fyr_effect_descriptor *partner;
};

// Copy of the source with everything below it, in the target library, with
// paired emitters pointed at their copied partners. The copy is in no tree.
fyr_effect_descriptor *fyr__clone_effect(fyr_effect_descriptor *source, fyr_effect_library *target, u32 flags);
// The same without re-linking paired emitters.
fyr_effect_descriptor *fyr__clone_effect_tree(fyr_effect_descriptor *source, fyr_effect_library *target, u32 flags);
// Recursive copy of source into copy, a descriptor the caller created.
void fyr__copy_effect_tree(fyr_effect_descriptor *source, fyr_effect_descriptor *copy, fyr_effect_library *target,
                           u32 flags);

void fyr__relink_cloned_pairs(fyr_effect_descriptor *source, fyr_effect_descriptor *copy);
void fyr__collect_paired_children(fyr_effect_descriptor *source, fyr_vector *pairs);
void fyr__index_cloned_effect(fyr_effect_descriptor *copy);

// Record copies into another library: (source library, index in it, target
// library) -> the new index in the target.
u32 fyr__clone_effect_attributes(fyr_effect_library *source, u32 index, fyr_effect_library *target);
u32 fyr__clone_emitter_attributes(fyr_effect_library *source, u32 index, fyr_effect_library *target);
u32 fyr__clone_emitter_properties(fyr_effect_library *source, u32 index, fyr_effect_library *target);
u32 fyr__clone_emitter_gpu_data(fyr_effect_library *source, u32 index, fyr_effect_library *target);
u32 fyr__clone_transform_graph_set(fyr_effect_library *source, u32 index, fyr_effect_library *target);
