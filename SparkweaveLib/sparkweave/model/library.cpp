// Effect libraries and descriptor trees: creation and freeing, tree edits,
// names, the path index and the library statistics.
#include "sparkweave/model/library.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <xxhash.h>

#include "sparkweave/core/memory.h"
#include "sparkweave/core/store.h"
#include "sparkweave/model/graph_defaults.h"
#include "sparkweave/model/graphs.h"
#include "sparkweave/model/lifetimes.h"
#include "sparkweave/model/shapes.h"

// Recorded sprite data lives with the sprite data recorder; a program that
// does not link it has no sprite data in its libraries.
struct fyr_sprite_data;
// A weak declaration without a definition in the program resolves to address null, which is why
// fyr_FreeLibrary tests the function itself before it calls it.
void fyr__free_sprite_data(fyr_sprite_data *sprite_data) __attribute__((weak));

typedef fyr_effect_descriptor *fyr_descriptor_ptr;

// ---------------------------------------------------------------------------
// Small helpers

bool fyr__is_descriptor(const void *pointer) {
    // Reads the first 32-bit word of whatever is passed, so a non-null pointer must address
    // readable memory; null gives false. fyr__free_descriptor_tree zeroes this word before it
    // gives a descriptor's block back.
    return pointer && *(const u32 *)pointer == FYR_TAG_EFFECT_DESCRIPTOR;
}

bool fyr__is_library(const void *pointer) { return pointer && *(const u32 *)pointer == FYR_TAG_EFFECT_LIBRARY; }

// No range check. The tree walks call it with `--stack.count`, which reads the entry just behind
// the shortened list; that entry stays intact until the next push.
fyr_effect_descriptor *fyr__descriptor_at(const fyr_vector *list, u32 i) {
    return fyr__vector_data<fyr_descriptor_ptr>(list)[i];
}

// The result of the push is not passed on. Code that has to react to a failed push, such as
// fyr__append_top_level, calls fyr__vector_push_back itself.
void fyr__push_descriptor(fyr_vector *list, fyr_effect_descriptor *descriptor) {
    fyr__vector_push_back<fyr_descriptor_ptr>(list, descriptor);
}

// The one hash for paths: index keys, descriptor path hashes and lookups by path agree only
// because all of them come from here with seed 0 and without the terminator. The text must not be
// null.
static u64 fyr__hash_text(const char *text) { return XXH64(text, strlen(text), 0); }

// Gives null for a descriptor that was never put into a library as well as for one whose library
// pointer does not lead to the library tag, so callers need a single test.
static fyr_effect_library *fyr__live_library(fyr_effect_descriptor *descriptor) {
    return fyr__is_library(descriptor->library) ? descriptor->library : nullptr;
}

// Pushes an index onto a free list unless it is already there.
static void fyr__push_free_index(fyr_vector *free_list, u32 index) {
    // Descriptors without a record carry the invalid index, so they can be released without a test
    // at the caller. The scan below keeps each index in the list once; a second entry could hand
    // the same record to two owners.
    if (index == FYR_INVALID_INDEX) return;
    const u32 *indices = fyr__vector_data<u32>(free_list);
    for (u32 i = 0; i < free_list->count; ++i)
        if (indices[i] == index) return;
    fyr__vector_push_back<u32>(free_list, index);
}

// ---------------------------------------------------------------------------
// Library

void fyr__init_library(fyr_effect_library *library) {
    // Expects zeroed memory: fields such as the load status and the colour ramp registry are not
    // set here and rely on the memset in fyr_CreateLibrary.
    library->tag = FYR_TAG_EFFECT_LIBRARY;
    fyr__storage_map_init(&library->path_index, sizeof(fyr_descriptor_ptr), alignof(fyr_descriptor_ptr));
    fyr__storage_map_init(&library->images, sizeof(fyr_image_record), alignof(fyr_image_record));
    // The zero element size also serves as a mark: fyr_FreeLibrary visits the values only when the
    // size has become nonzero.
    fyr__storage_map_init(&library->sprite_data, 0, 0);  // its value size is the recorder's
    fyr__vector_init_untyped(&library->effects, sizeof(fyr_descriptor_ptr), 0);
    fyr__vector_init_untyped(&library->emitter_settings, sizeof(fyr_emitter_settings), 0);
    fyr__vector_init_untyped(&library->emitter_properties, sizeof(fyr_emitter_properties), 0);
    fyr__vector_init_untyped(&library->ribbon_settings, sizeof(fyr_ribbon_settings), 0);
    fyr__vector_init_untyped(&library->emitter_gpu_data, sizeof(fyr_emitter_gpu_data), 0);
    fyr__bucket_array_init(&library->emitter_paths, 8);
    fyr__vector_init_untyped(&library->graph_sets, sizeof(fyr_graph_set), 16);
    fyr__vector_init_untyped(&library->animation_settings, sizeof(fyr_animation_settings), 0);
    fyr__vector_init_untyped(&library->sprite_data_settings, sizeof(fyr_sprite_data_settings), 0);
    fyr__vector_init_untyped(&library->camera_settings, sizeof(CameraSettings), 0);
    fyr__vector_init_untyped(&library->free_graph_sets, sizeof(u32), 0);
    fyr__vector_init_untyped(&library->free_emitter_settings, sizeof(u32), 0);
    fyr__vector_init_untyped(&library->free_emitter_properties, sizeof(u32), 0);
    fyr__vector_init_untyped(&library->free_ribbon_settings, sizeof(u32), 0);
    fyr__vector_init_untyped(&library->free_gpu_data, sizeof(u32), 0);
    library->next_uid = 0;
    library->gpu_shapes = fyr_CreateGpuShapes();
    fyr__stream_set(&library->file_path, "");
    // The registry key is the library's own address, so a library must not be moved in memory once
    // it is initialised; fyr_FreeLibrary removes the entry under the same key. Without a global
    // store the library works unregistered.
    if (fyr_global_store *store = fyr__get_global_store())
        fyr__storage_map_insert<fyr_effect_library *>(&store->library_registry, (u64)(uintptr_t)library, library);
}

fyr_effect_library *fyr_CreateLibrary() {
    fyr_effect_library *library =
        (fyr_effect_library *)fyr__allocate_aligned(sizeof(fyr_effect_library), alignof(fyr_effect_library));
    if (!library) return nullptr;
    memset((void *)library, 0, sizeof(*library));
    fyr__init_library(library);
    return library;
}

static void fyr__free_descriptor_tree(fyr_effect_descriptor *descriptor, bool return_records);

// Contents go before their containers: graph sets and emitter paths are emptied one by one before
// the arrays that hold them are freed. The trees are freed without returning records, because that
// step would walk library->effects, which still lists the roots already freed in the same loop.
// Null, or a block without the library tag, is ignored.
void fyr_FreeLibrary(fyr_effect_library *library) {
    if (!fyr__is_library(library)) return;

    // The trees. Their records and graph sets go with the arrays below.
    for (u32 i = 0; i < library->effects.count; ++i)
        fyr__free_descriptor_tree(fyr__descriptor_at(&library->effects, i), false);
    fyr__vector_free(&library->effects);

    // Path index, images, GPU shape list.
    fyr__storage_map_free(&library->path_index);
    fyr__storage_map_free(&library->images);
    if (fyr__has_object_tag(library->gpu_shapes, fyr_object_kind_gpu_shapes)) fyr_FreeGpuShapes(library->gpu_shapes);
    library->gpu_shapes = nullptr;

    // Graph sets (sets on the free list hold no graphs any more).
    for (u32 i = 0; i < library->graph_sets.count; ++i)
        fyr__free_graph_set(fyr__vector_at<fyr_graph_set>(&library->graph_sets, i));

    // Colour ramp pages.
    fyr__free_color_ramp_registry(&library->color_ramps);

    // Paths.
    for (u32 i = 0; i < library->emitter_paths.count; ++i)
        fyr__free_emitter_path(fyr__get_library_emitter_path(library, i));
    fyr__bucket_array_free(&library->emitter_paths);

    // Recorded sprite data.
    if (fyr__free_sprite_data && library->sprite_data.values.element_size) {
        // The values are reached untyped because only their stored element size is known here;
        // fyr__vector_at_untyped steps by that size.
        for (u32 i = 0; i < library->sprite_data.values.count; ++i)
            fyr__free_sprite_data((fyr_sprite_data *)fyr__vector_at_untyped(&library->sprite_data.values, i));
    }
    fyr__storage_map_free(&library->sprite_data);

    // Every remaining array.
    fyr__vector_free(&library->emitter_settings);
    fyr__vector_free(&library->emitter_properties);
    fyr__vector_free(&library->ribbon_settings);
    fyr__vector_free(&library->emitter_gpu_data);
    fyr__vector_free(&library->graph_sets);
    fyr__vector_free(&library->animation_settings);
    fyr__vector_free(&library->sprite_data_settings);
    fyr__vector_free(&library->camera_settings);
    fyr__vector_free(&library->free_graph_sets);
    fyr__vector_free(&library->free_emitter_settings);
    fyr__vector_free(&library->free_emitter_properties);
    fyr__vector_free(&library->free_ribbon_settings);
    fyr__vector_free(&library->free_gpu_data);
    fyr__storage_map_free(&library->color_ramps.ramp_map);
    fyr__vector_free(&library->color_ramps.pages);
    library->color_ramps.row_count = 0;
    fyr__stream_free(&library->file_path);
    library->next_uid = 0;

    // Off the store's library registry.
    if (fyr_global_store *store = fyr__get_global_store())
        fyr__storage_map_remove(&store->library_registry, (u64)(uintptr_t)library);

    // The library's own block.
    library->tag = 0;
    fyr_FreeMemory(fyr__get_allocator(), library);
}

// No range check: the index must be below fyr_GetLibraryEffectCount. The list holds folders and
// hidden entries too, so a caller that wants visible effects has to filter by type and flag.
fyr_effect_descriptor *fyr_GetLibraryEffect(fyr_effect_library *library, u32 index) {
    return fyr__descriptor_at(&library->effects, index);
}

u32 fyr_GetLibraryEffectCount(fyr_effect_library *library) { return library->effects.count; }

u32 fyr_GetLibraryLoadStatus(fyr_effect_library *library) { return library->load_status; }

// Null when the hash is not indexed. Hidden descriptors and everything below them are left out of
// the index, so they cannot be found this way even though they are still in the tree.
fyr_effect_descriptor *fyr__get_library_effect_by_hash(fyr_effect_library *library, u64 hash) {
    fyr_descriptor_ptr *found = fyr__storage_map_get<fyr_descriptor_ptr>(&library->path_index, hash);
    return found ? *found : nullptr;
}

// The text must match the descriptor's stored path byte for byte, including case and a suffix such
// as ".1" that indexing added to keep paths apart.
fyr_effect_descriptor *fyr_GetLibraryEffectByPath(fyr_effect_library *library, const char *path) {
    return fyr__get_library_effect_by_hash(library, fyr__hash_text(path));
}

bool fyr__library_has_path_hash(fyr_effect_library *library, u64 hash) {
    return fyr__storage_map_get_index(&library->path_index, hash) != FYR_INVALID_INDEX;
}

bool fyr__library_has_path(fyr_effect_library *library, const char *path) {
    return fyr__library_has_path_hash(library, fyr__hash_text(path));
}

// Walks all trees with an explicit stack and counts hidden descriptors as well. Folders count as
// top-level entries, and an emitter counts only when it has a parent. One folder holding an effect
// with two particle emitters and a ribbon gives 1 top-level entry, 2 particle emitters and 1
// ribbon emitter.
fyr_library_stats *fyr__get_library_stats(fyr_library_stats *out, fyr_effect_library *library) {
    memset(out, 0, sizeof(*out));
    out->top_level_count = library->effects.count;
    fyr_vector stack = {};
    for (u32 i = 0; i < library->effects.count; ++i) fyr__push_descriptor(&stack, fyr__descriptor_at(&library->effects, i));
    while (stack.count) {
        fyr_effect_descriptor *d = fyr__descriptor_at(&stack, --stack.count);
        if (d->parent && d->type == FYR_DESCRIPTOR_PARTICLE_EMITTER) out->particle_emitter_count++;
        if (d->parent && d->type == FYR_DESCRIPTOR_RIBBON_EMITTER) out->ribbon_emitter_count++;
        for (u32 i = 0; i < d->children.count; ++i) fyr__push_descriptor(&stack, fyr__descriptor_at(&d->children, i));
    }
    fyr__vector_free(&stack);
    out->image_count = fyr__storage_map_size(&library->images);
    return out;
}

// ---------------------------------------------------------------------------
// Creating and adding descriptors

fyr_effect_descriptor *fyr_CreateEffectDescriptor(u32 type) {
    fyr_effect_descriptor *d =
        (fyr_effect_descriptor *)fyr__allocate_aligned(sizeof(fyr_effect_descriptor), alignof(fyr_effect_descriptor));
    if (!d) return nullptr;
    memset((void *)d, 0, sizeof(*d));
    d->tag = FYR_TAG_EFFECT_DESCRIPTOR;
    d->type = type;
    // Zero is a usable index, so the zeroed index fields need an explicit "none". A folder keeps
    // these values for good; with zeros instead, freeing it could put graph set 0 or properties
    // record 0 of some other item on the free lists.
    d->position = FYR_INVALID_INDEX;
    d->graph_set_index = FYR_INVALID_INDEX;
    d->transform_graph_set_index = FYR_INVALID_INDEX;
    d->emitter_path_index = FYR_INVALID_INDEX;
    d->settings_index = FYR_INVALID_INDEX;
    d->properties_index = FYR_INVALID_INDEX;
    d->gpu_group_index = -1;
    d->angle_offset = FYR_DEFAULT_ANGLE_OFFSET;
    d->sort_passes = FYR_DEFAULT_SORT_PASSES;
    d->option_flags = FYR_DEFAULT_OPTION_FLAGS;
    // Defaults that depend on the type: effects get both flag words, particle emitters only the
    // property flags, while folders and ribbon emitters keep zero in both.
    if (type == FYR_DESCRIPTOR_EFFECT) d->effect_flags = FYR_DEFAULT_EFFECT_FLAGS;
    if (type == FYR_DESCRIPTOR_EFFECT || type == FYR_DESCRIPTOR_PARTICLE_EMITTER)
        d->property_flags = FYR_DEFAULT_PROPERTY_FLAGS;
    fyr__vector_init_untyped(&d->children, sizeof(fyr_descriptor_ptr), 0);
    return d;
}

// Null is stored as an empty name. The path index is not touched, so whoever renames an indexed
// descriptor has to call fyr__rebuild_library_index afterwards, as fyr__rename_effect does.
void fyr__set_descriptor_name(fyr_effect_descriptor *descriptor, const char *name) {
    fyr__str_set(&descriptor->name, name ? name : "");
}

// Counts up before it returns, so the first uid of a fresh library is 1 and 0 remains the value of
// a descriptor not yet attached. Freeing a descriptor does not give its uid back.
static u32 fyr__next_uid(fyr_effect_library *library) { return (u32)++library->next_uid; }

// Appends a new top-level item with the library's next uid and renumbers the
// top level; an item that cannot be stored is freed (null).
static fyr_effect_descriptor *fyr__append_top_level(fyr_effect_library *library, fyr_effect_descriptor *d) {
    d->uid = fyr__next_uid(library);
    // A successful push hands the descriptor to the library. After a failed one it still belongs
    // to this function, and freeing it also returns its records and graph sets to the free lists.
    if (!fyr__vector_push_back<fyr_descriptor_ptr>(&library->effects, d)) {
        fyr__free_effect_descriptor(d);
        return nullptr;
    }
    fyr__reindex_library(library);
    fyr__rebuild_library_index(library);
    return d;
}

fyr_effect_descriptor *fyr__add_effect(fyr_effect_library *library, const char *name) {
    fyr_effect_descriptor *d = fyr_CreateEffectDescriptor(FYR_DESCRIPTOR_EFFECT);
    if (!d) return nullptr;
    d->library = library;
    d->settings_index = fyr__allocate_effect_attributes(library);
    d->properties_index = fyr__allocate_emitter_properties(library);
    d->graph_set_index = fyr__allocate_graph_set(library, FYR_GRAPH_SET_EFFECT);
    // When no graph set could be had the index stays invalid and the reset is skipped; the effect
    // is still added, without those graphs. The transform set below follows the same rule.
    if (d->graph_set_index != FYR_INVALID_INDEX) fyr__reset_effect_graphs(d, true);
    d->transform_graph_set_index = fyr__allocate_transform_graph_set(library);
    if (d->transform_graph_set_index != FYR_INVALID_INDEX) fyr__reset_transform_graphs(d, true);
    fyr__add_animation_settings(library, d);
    fyr__add_sprite_data_settings(library, d);
    fyr__add_preview_camera_settings(library, d);
    // The name has to be in place before the append, because the append rebuilds the path index
    // and top-level paths are made from names.
    fyr__set_descriptor_name(d, name);
    return fyr__append_top_level(library, d);
}

// A folder owns no records and no graph sets; its indices stay invalid, so freeing it returns
// nothing to the free lists.
fyr_effect_descriptor *fyr__add_folder(fyr_effect_library *library, const char *name) {
    fyr_effect_descriptor *d = fyr_CreateEffectDescriptor(FYR_DESCRIPTOR_FOLDER);
    if (!d) return nullptr;
    d->library = library;
    fyr__set_descriptor_name(d, name);
    return fyr__append_top_level(library, d);
}

fyr_effect_descriptor *fyr__add_particle_emitter(fyr_effect_descriptor *effect, const char *name) {
    fyr_effect_library *library = effect->library;
    fyr_effect_descriptor *d = fyr_CreateEffectDescriptor(FYR_DESCRIPTOR_PARTICLE_EMITTER);
    if (!d) return nullptr;
    // The library and each index are stored before the helpers below run, since those take only
    // the descriptor and have to find its records through it.
    d->library = library;
    d->parent = effect;
    d->settings_index = fyr__allocate_effect_attributes(library);
    fyr__init_emitter_settings(fyr__get_emitter_settings(d));
    d->properties_index = fyr__allocate_emitter_properties(library);
    d->gpu_data_index = fyr__allocate_emitter_gpu_data(library);
    d->graph_set_index = fyr__allocate_graph_set(library, FYR_GRAPH_SET_PARTICLE_EMITTER);
    d->transform_graph_set_index = fyr__allocate_transform_graph_set(library);
    fyr__reset_emitter_graphs(d, true);
    fyr__reset_transform_graphs(d, true);
    fyr__set_descriptor_name(d, name);
    // The shared tail assigns the uid, appends the emitter to the effect's children, rebuilds the
    // path index and sets the position. The name must already be set by then, because the
    // emitter's path is built from it.
    return fyr__add_effect_child(effect, d, FYR_DESCRIPTOR_PARTICLE_EMITTER);
}

// Unlike a particle emitter, a ribbon emitter brings its own path and is appended here rather than
// through fyr__add_effect_child, so that a failed push can be noticed and the new descriptor
// freed.
fyr_effect_descriptor *fyr__add_emitter(fyr_effect_descriptor *effect, const char *name) {
    fyr_effect_library *library = effect->library;
    fyr_effect_descriptor *d = fyr_CreateEffectDescriptor(FYR_DESCRIPTOR_RIBBON_EMITTER);
    if (!d) return nullptr;
    d->library = library;
    d->parent = effect;

    d->settings_index = fyr__allocate_emitter_attributes(library);
    d->properties_index = fyr__allocate_emitter_properties(library);

    d->emitter_path_index = fyr__add_emitter_path(library);
    if (fyr_emitter_path *path = fyr__get_emitter_path(d)) {
        path->nodes.count = 0;
        // The nodes are written straight into the storage and the count is set afterwards, so the
        // capacity is tested first: if the reserve failed, nothing is written and the path is left
        // with no nodes.
        fyr__vector_reserve<fyr_path_node>(&path->nodes, FYR_DEFAULT_PATH_NODE_COUNT);
        if (path->nodes.capacity >= FYR_DEFAULT_PATH_NODE_COUNT) {
            fyr_path_node *nodes = fyr__vector_data<fyr_path_node>(&path->nodes);
            // A straight line along y that starts at the origin: node 0 lies at y 0, node 1 at one
            // spacing, node 3 at three spacings.
            for (u32 i = 0; i < FYR_DEFAULT_PATH_NODE_COUNT; ++i)
                nodes[i] = {0.0f, FYR_DEFAULT_PATH_NODE_SPACING * (f32)i, 0.0f};
            path->nodes.count = FYR_DEFAULT_PATH_NODE_COUNT;
        }
        // Taken from the vector rather than from the constant, so it is 0 when the reserve above
        // failed.
        path->path_node_count = path->nodes.count;
        path->path_extrusion_type = FYR_PATH_EXTRUSION_LINEAR;
        // Comes last because it works from the path as a whole: the nodes, their count and the
        // extrusion type have to be in place first.
        fyr__rebuild_path_nodes(path);
    }

    d->ribbon_flags |= FYR_RIBBON_STATIC;
    if (fyr_emitter_properties *properties = fyr__get_emitter_properties(d))
        properties->emission_type = EmissionType_Path;
    if (d->settings_index != FYR_INVALID_INDEX) {
        fyr_ribbon_settings *settings = fyr__get_ribbon_settings(d);
        settings->ribbon_segment_count = FYR_DEFAULT_RIBBON_SEGMENTS;
        settings->applied_segment_count = FYR_DEFAULT_RIBBON_SEGMENTS;
    }
    // Wipes the default option flags that fyr_CreateEffectDescriptor set. A new ribbon emitter
    // therefore starts with no option bit, whereas a new effect, folder or particle emitter keeps
    // the defaults.
    d->option_flags = 0;

    d->transform_graph_set_index = fyr__allocate_transform_graph_set(library);
    d->graph_set_index = fyr__allocate_graph_set(library, FYR_GRAPH_SET_RIBBON_EMITTER);
    if (d->graph_set_index != FYR_INVALID_INDEX) fyr__reset_ribbon_emitter_graphs(d, true);
    if (d->transform_graph_set_index != FYR_INVALID_INDEX) fyr__reset_transform_graphs(d, true);

    fyr__set_descriptor_name(d, name);
    d->uid = fyr__next_uid(library);
    // On failure the effect's child list does not hold the emitter, so it is freed here and its
    // records go back to the free lists. The caller gets null and the effect keeps its earlier
    // children.
    if (!fyr__vector_push_back<fyr_descriptor_ptr>(&effect->children, d)) {
        fyr__free_effect_descriptor(d);
        return nullptr;
    }
    fyr__rebuild_library_index(library);
    d->max_life = fyr__get_emitter_max_life(d);
    // Gives the new emitter its position, which was still the invalid index. Appending leaves the
    // positions of its older siblings as they were.
    fyr__reindex_children(effect);
    return fyr__descriptor_at(&effect->children, effect->children.count - 1);
}

// A made effect or folder taken into the library as a top-level entry, not
// yet stored. A folder stays a folder; anything else becomes an effect.
static void fyr__adopt_top_level_effect(fyr_effect_library *library, fyr_effect_descriptor *descriptor) {
    // Right for an append; fyr__insert_library_effect may place the item earlier, and
    // fyr__reindex_library then corrects the position. That call also clears the parent, which is
    // not done here.
    descriptor->position = library->effects.count;
    if (descriptor->type != FYR_DESCRIPTOR_FOLDER) descriptor->type = FYR_DESCRIPTOR_EFFECT;
    descriptor->uid = fyr__next_uid(library);
    descriptor->library = library;
}

// The library owns the descriptor from here on and frees it with its other trees, so it must not
// remain in another list. Any uid it had is replaced; its descendants keep theirs.
fyr_effect_descriptor *fyr__add_effect_to_library(fyr_effect_library *library, fyr_effect_descriptor *descriptor) {
    fyr__adopt_top_level_effect(library, descriptor);
    fyr__push_descriptor(&library->effects, descriptor);
    fyr__reindex_library(library);
    fyr__rebuild_library_index(library);
    return descriptor;
}

fyr_effect_descriptor *fyr__insert_library_effect(fyr_effect_library *library, fyr_effect_descriptor *descriptor,
                                                  fyr_effect_descriptor *after) {
    fyr__adopt_top_level_effect(library, descriptor);
    u32 place = library->effects.count;  // unknown `after`: at the end
    // With A, B, C in the list and `after` = B, the place is 2 and the result is A, B, new, C. A
    // null `after` matches no entry and leaves the place at the end.
    for (u32 i = 0; i < library->effects.count; ++i) {
        if (fyr__descriptor_at(&library->effects, i) == after) {
            place = i + 1;
            break;
        }
    }
    fyr__vector_insert_at<fyr_descriptor_ptr>(&library->effects, place, descriptor);
    fyr__reindex_library(library);
    fyr__rebuild_library_index(library);
    return place < library->effects.count ? fyr__descriptor_at(&library->effects, place) : descriptor;
}

// Appends d to the parent's children with the given type; the common part of
// adding a sub-effect and adding a child.
static void fyr__attach_child(fyr_effect_descriptor *parent, fyr_effect_descriptor *d, u32 type) {
    // Only d itself receives the library, the parent and a fresh uid; descendants it brings along
    // keep what they had. Its position is stale until the caller runs fyr__reindex_children.
    d->type = type;
    d->library = parent->library;
    d->parent = parent;
    d->uid = fyr__next_uid(parent->library);
    fyr__push_descriptor(&parent->children, d);
}

fyr_effect_descriptor *fyr__add_sub_effect(fyr_effect_descriptor *parent, fyr_effect_descriptor *descriptor) {
    // Whatever type the descriptor had, it is an effect afterwards. No graph set is allocated or
    // assigned here.
    fyr__attach_child(parent, descriptor, FYR_DESCRIPTOR_EFFECT);
    fyr__rebuild_library_index(parent->library);
    fyr__reindex_children(parent);
    return descriptor;
}

fyr_effect_descriptor *fyr__add_effect_child(fyr_effect_descriptor *parent, fyr_effect_descriptor *descriptor,
                                             u32 type) {
    fyr__attach_child(parent, descriptor, type);
    // An emitter may only spawn on a sibling.
    fyr_emitter_properties *properties = fyr__get_emitter_properties(descriptor);
    // The partner is looked up before the index is rebuilt, so the hash is resolved against the
    // paths as they were before this change. If an emitter paired with "A/Smoke" is added under B,
    // the partner's parent is A and the pairing is cleared. A hash that finds nobody is left as it
    // is.
    if (properties &&
        (properties->emission_type == EmissionType_OtherEmitter ||
         properties->emission_type == EmissionType_SpawnOnRibbon) &&
        properties->paired_emitter_hash != 0) {
        fyr_effect_descriptor *partner =
            fyr__get_library_effect_by_hash(parent->library, properties->paired_emitter_hash);
        if (partner && partner->parent != parent) properties->paired_emitter_hash = 0;
    }
    fyr__rebuild_library_index(parent->library);
    fyr__reindex_children(parent);
    return fyr__descriptor_at(&parent->children, parent->children.count - 1);
}

// ---------------------------------------------------------------------------
// Freeing descriptors

static void fyr__release_graph_set(fyr_effect_library *library, u32 index) {
    // An index already on the free list returns early, so a set shared by several freed
    // descriptors is emptied once. The slot itself stays in library->graph_sets, which keeps the
    // indices of all other sets valid.
    if (index == FYR_INVALID_INDEX || index >= library->graph_sets.count) return;
    const u32 *free_sets = fyr__vector_data<u32>(&library->free_graph_sets);
    for (u32 i = 0; i < library->free_graph_sets.count; ++i)
        if (free_sets[i] == index) return;
    fyr__vector_push_back<u32>(&library->free_graph_sets, index);
    fyr__free_graph_set(fyr__get_graph_set(library, index));
}

static void fyr__release_descriptor_records(fyr_effect_library *library, fyr_effect_descriptor *d) {
    if (d->properties_index != FYR_INVALID_INDEX)
        fyr__push_free_index(&library->free_emitter_properties, d->properties_index);
    // The settings index counts in a different array for each emitter type: emitter settings for
    // particle emitters, ribbon settings for ribbon emitters. Pushed onto the wrong list, the
    // number would release a slot that some other emitter may be using.
    if (d->type == FYR_DESCRIPTOR_PARTICLE_EMITTER)
        fyr__push_free_index(&library->free_emitter_settings, d->settings_index);
    else if (d->type == FYR_DESCRIPTOR_RIBBON_EMITTER)
        fyr__push_free_index(&library->free_ribbon_settings, d->settings_index);
}

// Binary search by address: the list must have been sorted by pointer value first, as
// fyr__free_descriptor_tree does with its copy of the nodes.
static bool fyr__in_sorted(const fyr_vector *sorted, const fyr_effect_descriptor *d) {
    const fyr_descriptor_ptr *begin = fyr__vector_data<fyr_descriptor_ptr>(sorted);
    return std::binary_search(begin, begin + sorted->count, d);
}

// Graph set indices of the descriptors of `library` outside the subtree,
// sorted (duplicates allowed).
static void fyr__collect_kept_sets(fyr_effect_library *library, const fyr_vector *subtree, fyr_vector *kept) {
    fyr_vector stack = {};
    for (u32 i = 0; i < library->effects.count; ++i) fyr__push_descriptor(&stack, fyr__descriptor_at(&library->effects, i));
    while (stack.count) {
        fyr_effect_descriptor *d = fyr__descriptor_at(&stack, --stack.count);
        // Skipping before the children are pushed cuts off the whole subtree that is being freed,
        // so the sets it uses do not count as kept unless somebody outside it uses them too.
        if (!fyr__is_descriptor(d) || fyr__in_sorted(subtree, d)) continue;
        if (d->graph_set_index != FYR_INVALID_INDEX) fyr__vector_push_back<u32>(kept, d->graph_set_index);
        if (d->transform_graph_set_index != FYR_INVALID_INDEX)
            fyr__vector_push_back<u32>(kept, d->transform_graph_set_index);
        for (u32 i = 0; i < d->children.count; ++i) fyr__push_descriptor(&stack, fyr__descriptor_at(&d->children, i));
    }
    fyr__vector_free(&stack);
    // The caller looks sets up with std::binary_search, which needs this order. An index used by
    // several descriptors simply appears several times.
    u32 *begin = fyr__vector_data<u32>(kept);
    std::sort(begin, begin + kept->count);
}

// Frees the subtree. With return_records, the graph sets and records its
// descriptors own go back to their library's free lists; a graph set that a
// descriptor outside the subtree uses (sub-effects share their root's set,
// clones made without duplicated sets share their source's) stays, and no
// index is pushed twice.
static void fyr__free_descriptor_tree(fyr_effect_descriptor *descriptor, bool return_records) {
    if (!fyr__is_descriptor(descriptor)) return;

    // Gather the whole subtree first: the release decisions need all of it,
    // and parents must outlive the walk over their children.
    fyr_vector nodes = {};
    fyr_vector stack = {};
    fyr__vector_reserve<fyr_descriptor_ptr>(&stack, 8);
    fyr__push_descriptor(&stack, descriptor);
    while (stack.count) {
        fyr_effect_descriptor *d = fyr__descriptor_at(&stack, --stack.count);
        if (!fyr__is_descriptor(d)) continue;
        fyr__push_descriptor(&nodes, d);
        for (u32 i = 0; i < d->children.count; ++i) fyr__push_descriptor(&stack, fyr__descriptor_at(&d->children, i));
    }
    fyr__vector_free(&stack);

    if (return_records) {
        // The sorted copy serves the membership tests, while `nodes` keeps the order in which the
        // tree was gathered for the release and free passes.
        fyr_vector sorted = {};
        fyr__vector_copy<fyr_descriptor_ptr>(&sorted, &nodes);
        fyr_descriptor_ptr *begin = fyr__vector_data<fyr_descriptor_ptr>(&sorted);
        std::sort(begin, begin + sorted.count);
        fyr_effect_library *kept_for = nullptr;
        fyr_vector kept = {};
        for (u32 i = 0; i < nodes.count; ++i) {
            fyr_effect_descriptor *d = fyr__descriptor_at(&nodes, i);
            fyr_effect_library *library = fyr__live_library(d);
            if (!library) continue;
            // The kept sets take a walk over the whole library, so they are collected again only
            // when the library differs from that of the previous node.
            if (library != kept_for) {
                kept.count = 0;
                fyr__collect_kept_sets(library, &sorted, &kept);
                kept_for = library;
            }
            const u32 *kept_begin = fyr__vector_data<u32>(&kept);
            u32 sets[2] = {d->graph_set_index, d->transform_graph_set_index};
            for (u32 s : sets) {
                // Say a sub-effect shares set 4 with its root. Freeing only the sub-effect finds 4
                // among the kept sets, because the root still uses it, and leaves it alone.
                // Freeing the root puts both inside the subtree: the first releases set 4 and for
                // the second fyr__release_graph_set finds it already listed.
                if (s == FYR_INVALID_INDEX || std::binary_search(kept_begin, kept_begin + kept.count, s)) continue;
                fyr__release_graph_set(library, s);
            }
            fyr__release_descriptor_records(library, d);
        }
        fyr__vector_free(&kept);
        fyr__vector_free(&sorted);
    }

    for (u32 i = 0; i < nodes.count; ++i) {
        fyr_effect_descriptor *d = fyr__descriptor_at(&nodes, i);
        // Blocks are freed only now, after the last pass that reads types, indices and child
        // lists. Each node's child vector goes with it; the children themselves have their own
        // entries in `nodes`.
        fyr__vector_free(&d->children);
        memset(d->path.data, 0, sizeof(d->path.data));
        d->path.length = 0;
        d->tag = 0;
        fyr_FreeMemory(fyr__get_allocator(), d);
    }
    fyr__vector_free(&nodes);
}

// Neither the parent's child list nor library->effects nor the path index is changed. The caller
// has to take the pointer out of its list and rebuild the index, or both keep pointing at freed
// memory.
void fyr__free_effect_descriptor(fyr_effect_descriptor *descriptor) { fyr__free_descriptor_tree(descriptor, true); }

// ---------------------------------------------------------------------------
// Re-indexing and moving

void fyr__reindex_children(fyr_effect_descriptor *descriptor) {
    // Rewrites position and parent of everything below the descriptor, at all depths, but leaves
    // the descriptor's own position and parent alone. An explicit stack stands in for recursion.
    fyr_vector stack = {};
    fyr__push_descriptor(&stack, descriptor);
    while (stack.count) {
        fyr_effect_descriptor *d = fyr__descriptor_at(&stack, --stack.count);
        for (u32 i = 0; i < d->children.count; ++i) {
            fyr_effect_descriptor *child = fyr__descriptor_at(&d->children, i);
            child->position = i;
            child->parent = d;
            fyr__push_descriptor(&stack, child);
        }
    }
    fyr__vector_free(&stack);
}

void fyr__reindex_library(fyr_effect_library *library) {
    // A top-level entry is recognised by its null parent. The positions written here are also what
    // fyr__is_effect_name_taken compares and what fyr__find_in_list tries first, so this has to
    // follow each change of the list.
    for (u32 i = 0; i < library->effects.count; ++i) {
        fyr_effect_descriptor *d = fyr__descriptor_at(&library->effects, i);
        d->position = i;
        d->parent = nullptr;
        fyr__reindex_children(d);
    }
}

static void fyr__swap_descriptors(fyr_vector *list, u32 a, u32 b) {
    fyr_descriptor_ptr *items = fyr__vector_data<fyr_descriptor_ptr>(list);
    std::swap(items[a], items[b]);
}

// Position of d in the list: its stored position when that matches, else a search.
static u32 fyr__find_in_list(const fyr_vector *list, const fyr_effect_descriptor *d) {
    // The stored position is believed only if it is in range and that slot really holds d; a stale
    // one costs a linear search but gives no wrong answer.
    if (d->position < list->count && fyr__descriptor_at(list, d->position) == d) return d->position;
    for (u32 i = 0; i < list->count; ++i)
        if (fyr__descriptor_at(list, i) == d) return i;
    return FYR_INVALID_INDEX;
}

// Null tells the caller that nothing moved: the descriptor is not in the top-level list or is
// already first. Otherwise the same descriptor is returned from its new slot.
fyr_effect_descriptor *fyr__move_effect_up(fyr_effect_library *library, fyr_effect_descriptor *descriptor) {
    u32 p = fyr__find_in_list(&library->effects, descriptor);
    if (p == FYR_INVALID_INDEX || p == 0) return nullptr;
    fyr__swap_descriptors(&library->effects, p, p - 1);
    fyr__reindex_library(library);
    // Order matters to the index: of two entries with the same path, the earlier one keeps it and
    // the later one gets a suffix such as ".1", so a swap can exchange their paths and hashes.
    fyr__rebuild_library_index(library);
    return fyr__descriptor_at(&library->effects, p - 1);
}

fyr_effect_descriptor *fyr__move_effect_down(fyr_effect_library *library, fyr_effect_descriptor *descriptor) {
    u32 p = fyr__find_in_list(&library->effects, descriptor);
    if (p == FYR_INVALID_INDEX || p + 1 >= library->effects.count) return nullptr;
    fyr__swap_descriptors(&library->effects, p, p + 1);
    fyr__reindex_library(library);
    fyr__rebuild_library_index(library);
    return fyr__descriptor_at(&library->effects, p + 1);
}

static fyr_effect_descriptor *fyr__move_child(fyr_effect_descriptor *descriptor, bool up) {
    fyr_effect_descriptor *parent = descriptor->parent;
    if (!parent) return nullptr;
    u32 p = fyr__find_in_list(&parent->children, descriptor);
    if (p == FYR_INVALID_INDEX) return nullptr;
    // The ends of the list stop the move. With three children, moving index 2 down tests 3 >= 3
    // and moving index 0 up tests 0 == 0; both return null before anything is swapped.
    if (up ? p == 0 : p + 1 >= parent->children.count) return nullptr;
    u32 q = up ? p - 1 : p + 1;
    fyr__swap_descriptors(&parent->children, p, q);
    fyr__reindex_children(parent);
    // Children can be reordered in a tree that belongs to no library; there is then no index to
    // rebuild.
    if (fyr__is_library(parent->library)) fyr__rebuild_library_index(parent->library);
    return fyr__descriptor_at(&parent->children, q);
}

fyr_effect_descriptor *fyr__move_child_up(fyr_effect_descriptor *descriptor) { return fyr__move_child(descriptor, true); }
fyr_effect_descriptor *fyr__move_child_down(fyr_effect_descriptor *descriptor) {
    return fyr__move_child(descriptor, false);
}

// ---------------------------------------------------------------------------
// Names

bool fyr__is_valid_item_name(const char *name) {
    // A slash has to be refused because it separates the segments of a path. The limit of 63
    // counts bytes, not characters, so a UTF-8 name with multi-byte characters reaches it sooner.
    if (!name || !name[0]) return false;
    size_t length = 0;
    // The bytes are read as unsigned so that those of 0x80 and above, as in UTF-8 text, do not
    // turn negative and fail the test against 0x20.
    for (const unsigned char *c = (const unsigned char *)name; *c; ++c, ++length) {
        if (*c == '/' || *c == '=' || *c == ',' || *c < 0x20 || *c == 0x7F) return false;
    }
    return length <= 63;
}

fyr_str64 *fyr__sanitise_item_name(fyr_str64 *out, const char *name) {
    // The loop stops one short of `length`, which counts the terminator: "a/b" has length 4,
    // indices 0 to 2 are checked and the result is "a_b". Null or empty input stays empty, which
    // fyr__is_valid_item_name still refuses.
    fyr__str_init(out, name ? name : "");
    for (u32 i = 0; i + 1 < out->length; ++i) {
        unsigned char c = (unsigned char)out->data[i];
        if (c == '/' || c == '=' || c == ',' || c < 0x20 || c == 0x7F) out->data[i] = '_';
    }
    return out;
}

bool fyr__is_effect_name_taken(fyr_effect_library *library, fyr_effect_descriptor *descriptor, const char *name) {
    for (u32 i = 0; i < library->effects.count; ++i) {
        fyr_effect_descriptor *d = fyr__descriptor_at(&library->effects, i);
        // The descriptor is told apart from the others by position, not by address, so positions
        // must be current. Hidden entries hold on to their names here, unlike in
        // fyr__make_unique_effect_name.
        if (d->position != descriptor->position && strcmp(d->name.data, name) == 0) return true;
    }
    return false;
}

bool fyr__sub_effector_name_exists(fyr_effect_descriptor *parent, fyr_effect_descriptor *descriptor,
                                   const char *name) {
    // Looks at direct children only, hidden ones included, and excludes the descriptor itself by
    // address, so renaming it to its present name is not a clash.
    for (u32 i = 0; i < parent->children.count; ++i) {
        fyr_effect_descriptor *d = fyr__descriptor_at(&parent->children, i);
        if (d != descriptor && strcmp(d->name.data, name) == 0) return true;
    }
    return false;
}

bool fyr__rename_effect(fyr_effect_library *library, fyr_effect_descriptor *descriptor, const char *name) {
    if (!name || !name[0]) return false;
    if (fyr__is_effect_name_taken(library, descriptor, name)) return false;
    if (!fyr__is_valid_item_name(name)) return false;
    fyr__set_descriptor_name(descriptor, name);
    // A new name alters the paths and hashes of all indexed descendants too, and can add or remove
    // a suffix on entries with a competing path, so the index is rebuilt as a whole.
    fyr__rebuild_library_index(library);
    return true;
}

bool fyr__rename_child(fyr_effect_descriptor *descriptor, const char *name) {
    // Without a parent the siblings are the library's top-level entries, so this branch needs a
    // valid library pointer. The path below also works for a tree that belongs to no library.
    if (!descriptor->parent) return fyr__rename_effect(descriptor->library, descriptor, name);
    if (!name || !name[0]) return false;
    if (fyr__sub_effector_name_exists(descriptor->parent, descriptor, name)) return false;
    if (!fyr__is_valid_item_name(name)) return false;
    fyr__set_descriptor_name(descriptor, name);
    if (fyr__is_library(descriptor->library)) fyr__rebuild_library_index(descriptor->library);
    return true;
}

// Appends the non-empty pieces of text split at `delimiter`; returns the count.
static u32 fyr__split_pieces(const char *text, char delimiter, const char **starts, u32 *lengths, u32 room) {
    // The count goes on past `room` while only the first `room` pieces are stored, so callers must
    // compare the result with their array size before they index with it. Pieces point into the
    // text and are not terminated; "a..b" split at '.' gives "a" and "b".
    u32 count = 0;
    const char *c = text;
    while (*c) {
        const char *start = c;
        while (*c && *c != delimiter) ++c;
        if (c > start) {
            if (count < room) {
                starts[count] = start;
                lengths[count] = (u32)(c - start);
            }
            ++count;
        }
        if (*c) ++c;
    }
    return count;
}

fyr_str64 *fyr__get_unique_name_base(fyr_str64 *out, const char *name) {
    enum { ROOM = 64 };
    const char *starts[ROOM];
    u32 lengths[ROOM];
    // Strips the suffix of an earlier variant, so that a copy of "Smoke.3" starts again from
    // "Smoke" instead of growing into "Smoke.3.1". The second piece need not be a number:
    // "Fire.big" gives "Fire" as well. A name with a single piece is kept whole.
    u32 n = fyr__split_pieces(name, '.', starts, lengths, ROOM);
    if (n <= 1) return fyr__str_init(out, name);
    if (n == 2) {
        fyr__str_init(out, "");
        fyr__str_appendf(out, "%.*s", (int)lengths[0], starts[0]);
        return out;
    }
    fyr__str_init(out, "");
    for (u32 i = 0; i + 2 < n && i < ROOM; ++i) fyr__str_appendf(out, "%.*s", (int)lengths[i], starts[i]);
    return out;
}

// base + ".counter" within `room` characters: the base is shortened so that
// the counter always fits.
static void fyr__format_variant(char *out, size_t room, const char *base, u32 counter) {
    char suffix[16];
    int suffix_length = snprintf(suffix, sizeof(suffix), ".%u", counter);
    // `room` includes the terminator. With room 64 and counter 12 the suffix ".12" takes 3 bytes,
    // so 63 - 3 = 60 bytes of the base are kept and the result is at most 63 long. The suffix
    // itself is copied whole, so `room` has to be larger than the suffix.
    size_t base_room = room - 1 > (size_t)suffix_length ? room - 1 - (size_t)suffix_length : 0;
    size_t base_length = std::min(strlen(base), base_room);
    memcpy(out, base, base_length);
    memcpy(out + base_length, suffix, (size_t)suffix_length + 1);
}

static bool fyr__visible_name_in_list(fyr_vector *list, const char *name) {
    for (u32 i = 0; i < list->count; ++i) {
        fyr_effect_descriptor *d = fyr__descriptor_at(list, i);
        // Hidden items are passed over, so the name of a hidden item can be given out again.
        if (!fyr__is_hidden(d) && strcmp(d->name.data, name) == 0) return true;
    }
    return false;
}

// Starts from the base, not from the name as given: "Smoke.3" in a list without "Smoke" comes back
// as "Smoke". If the list holds "Smoke" and "Smoke.1", the counter stops at 2 with "Smoke.2". An
// item already in the list under that name competes with itself.
fyr_str64 *fyr__make_unique_effect_name(fyr_str64 *out, fyr_vector *list, const char *name) {
    fyr_str64 base;
    fyr__get_unique_name_base(&base, name);
    fyr__str_init(out, base.data);
    char candidate[64];
    for (u32 counter = 1; fyr__visible_name_in_list(list, out->data); ++counter) {
        fyr__format_variant(candidate, sizeof(candidate), base.data, counter);
        fyr__str_init(out, candidate);
    }
    return out;
}

const char *fyr__default_item_name(u32 type) {
    switch (type) {
    case FYR_DESCRIPTOR_FOLDER: return "New Folder";
    case FYR_DESCRIPTOR_PARTICLE_EMITTER: return "New Emitter";
    case FYR_DESCRIPTOR_RIBBON_EMITTER: return "New Ribbon";
    default: return "New Effect";
    }
}

void fyr__name_unnamed_item(fyr_effect_descriptor *descriptor, fyr_vector *siblings) {
    // An item that has a name is left alone. The unnamed item may already be among the siblings,
    // since its empty name matches no candidate. The path index is not rebuilt here.
    if (!descriptor || descriptor->name.data[0]) return;
    fyr_str64 name;
    fyr__make_unique_effect_name(&name, siblings, fyr__default_item_name(descriptor->type));
    fyr__set_descriptor_name(descriptor, name.data);
}

fyr_str64 *fyr__get_name_from_path(fyr_str64 *out, const char *path) {
    enum { ROOM = 128 };
    const char *starts[ROOM];
    u32 lengths[ROOM];
    u32 n = fyr__split_pieces(path, '/', starts, lengths, ROOM);
    // Empty pieces are dropped by the split, so "Folder/Fire/Smoke/" gives "Smoke", while an empty
    // path or one made of slashes alone gives an empty name.
    fyr__str_init(out, "");
    if (n == 0) return out;
    // The split counts all pieces but stores only the first 128, so starts[n - 1] would lie
    // outside the array. The scan from the end skips trailing slashes and then runs back to the
    // slash before the last piece.
    if (n > ROOM) {  // more pieces than remembered: find the last one directly
        const char *end = path + strlen(path);
        while (end > path && end[-1] == '/') --end;
        const char *start = end;
        while (start > path && start[-1] != '/') --start;
        fyr__str_appendf(out, "%.*s", (int)(end - start), start);
        return out;
    }
    fyr__str_appendf(out, "%.*s", (int)lengths[n - 1], starts[n - 1]);
    return out;
}

// ---------------------------------------------------------------------------
// The path index

// Where indexed paths go: straight into the library's path index, one insert
// at a time (for a subtree entered on its own), or into a bulk builder that a
// whole rebuild turns into the index at once.
struct fyr_path_index_sink {
    fyr_effect_library *library;
    // Both sinks provide `has` and `insert`, which is all that fyr__index_paths_into asks of its
    // template parameter. This one sees entries already in the index, so a single subtree is kept
    // apart from the rest of the library.
    bool has(u64 hash) const { return fyr__library_has_path_hash(library, hash); }
    void insert(u64 hash, fyr_effect_descriptor *d) {
        fyr__storage_map_insert<fyr_descriptor_ptr>(&library->path_index, hash, d);
    }
};

// A rebuild enters every visible descriptor once under a path no other has;
// collecting them in a hash table and sorting the keys once keeps it at
// n log n where one sorted insert per descriptor would be quadratic.
struct fyr_path_bulk_sink {
    struct slot {
        u64 hash;
        // A mark of its own, since 0 is a possible hash and could not stand for an empty slot.
        u64 used;
    };
    slot *table = nullptr;
    u32 mask = 0;
    // Runs parallel to `descriptors`: entry k of both belongs together. The table records only
    // which hashes are present, not where their entries are.
    fyr_vector hashes = {};       // u64, insertion order
    fyr_vector descriptors = {};  // descriptor pointers, insertion order
    bool ok = true;

    bool init(u32 capacity_hint) {
        // A power of two, so that `mask` can replace a division, and at least twice the expected
        // entries: a hint of 100 goes 64, 128, 256. The table stays at most half full as long as
        // no more entries than the hint are inserted, and probe needs a free slot to end its
        // search.
        u32 size = 64;
        while (size < capacity_hint * 2) size <<= 1;
        table = (slot *)fyr__allocate(sizeof(slot) * size);
        if (!table) return ok = false;
        memset(table, 0, sizeof(slot) * size);
        mask = size - 1;
        ok = fyr__vector_reserve<u64>(&hashes, capacity_hint) &&
             fyr__vector_reserve<fyr_descriptor_ptr>(&descriptors, capacity_hint);
        return ok;
    }
    void release() {
        fyr_FreeMemory(fyr__get_allocator(), table);
        fyr__vector_free(&hashes);
        fyr__vector_free(&descriptors);
    }
    u32 probe(u64 hash) const {
        // Mixes the upper half of the hash into the lower before masking, then steps to the next
        // slot, wrapping at the end. The result is the slot holding the hash or the free slot
        // where it belongs. Entries are not removed, so a free slot proves the hash is absent.
        u32 i = (u32)(hash ^ (hash >> 32)) & mask;
        while (table[i].used && table[i].hash != hash) i = (i + 1) & mask;
        return i;
    }
    bool has(u64 hash) const { return table[probe(hash)].used != 0; }
    void insert(u64 hash, fyr_effect_descriptor *d) {
        u32 i = probe(hash);
        if (table[i].used) {  // the same key again: its value is replaced
            for (u32 k = 0; k < hashes.count; ++k)
                if (fyr__vector_data<u64>(&hashes)[k] == hash) fyr__vector_data<fyr_descriptor_ptr>(&descriptors)[k] = d;
            return;
        }
        table[i].hash = hash;
        table[i].used = 1;
        // Once a push fails `ok` stays false: later pushes are skipped and store refuses the
        // incomplete lists. The table is still marked, so the naming of variants carries on
        // consistently.
        ok = ok && fyr__vector_push_back<u64>(&hashes, hash) && fyr__vector_push_back<fyr_descriptor_ptr>(&descriptors, d);
    }
    // The collected entries as the library's path index: values in insertion
    // order, key pairs sorted by key.
    bool store(fyr_storage_map *map) {
        u32 n = descriptors.count;
        if (!ok || !fyr__vector_resize<fyr_descriptor_ptr>(&map->values, n) ||
            !fyr__vector_resize<fyr_storage_map_pair>(&map->keys, n))
            return false;
        // An empty library is a success with an empty index; it returns here because n - 1 below
        // would wrap around.
        if (n == 0) return true;
        memcpy(map->values.data, descriptors.data, sizeof(fyr_descriptor_ptr) * n);
        fyr_storage_map_pair *pairs = fyr__vector_data<fyr_storage_map_pair>(&map->keys);
        const u64 *keys = fyr__vector_data<u64>(&hashes);
        for (u32 i = 0; i < n; ++i) {
            pairs[i].key = keys[i];
            pairs[i].index = i;
        }
        // Sorting moves only the pairs, each of which carries the index of its value. If A was
        // inserted with key 9 and B with key 4, the values stay A, B and the pairs become (4, 1),
        // (9, 0).
        std::sort(pairs, pairs + n, [](const fyr_storage_map_pair &a, const fyr_storage_map_pair &b) {
            return a.key < b.key;
        });
        map->last_index = n - 1;
        return true;
    }
};

template <class Sink>
static void fyr__index_paths_into(Sink &sink, fyr_effect_descriptor *descriptor, const char *path, bool skip_unique) {
    // A private copy, because the caller may pass the descriptor's own path buffer, as
    // fyr__index_library_into does, and that buffer is overwritten further down. The copy limits a
    // path to 511 bytes.
    char text[512];
    fyr__snprintf(text, sizeof(text), "%s", path);
    u64 hash = fyr__hash_text(text);
    if (!skip_unique && sink.has(hash)) {
        // A unique variant of the last path segment; the parent prefix stays.
        const char *slash = strrchr(text, '/');
        // For a taken "Fire/Smoke" the prefix is "Fire/", 5 bytes with the slash, and only "Smoke"
        // is varied. Without a slash the whole text is the segment.
        size_t prefix_length = slash ? (size_t)(slash - text) + 1 : 0;
        fyr_str64 base;
        {
            char segment[64];
            fyr__snprintf(segment, sizeof(segment), "%s", text + prefix_length);
            fyr__get_unique_name_base(&base, segment);
        }
        char candidate[512];
        memcpy(candidate, text, prefix_length);
        fyr__snprintf(candidate + prefix_length, sizeof(candidate) - prefix_length, "%s", base.data);
        // The bare base is tried first: if "Fire/Smoke.2" is taken, "Fire/Smoke" comes next, then
        // "Fire/Smoke.1" and so on until the sink does not know the path.
        for (u32 counter = 1; sink.has(fyr__hash_text(candidate)); ++counter)
            fyr__format_variant(candidate + prefix_length, sizeof(candidate) - prefix_length, base.data, counter);
        memcpy(text, candidate, sizeof(text));
        hash = fyr__hash_text(text);
    }
    // The descriptor's name is not changed; a variant shows only in its path and path hash. The
    // hash stored below is the same key under which the sink files the descriptor.
    fyr__str_set(&descriptor->path, text);
    sink.insert(hash, descriptor);
    descriptor->path_hash = hash;

    for (u32 i = 0; i < descriptor->children.count; ++i) {
        fyr_effect_descriptor *child = fyr__descriptor_at(&descriptor->children, i);
        // A hidden child is skipped with everything under it. Those descriptors keep the path and
        // hash from the last time they were indexed, which may be out of date.
        if (fyr__is_hidden(child)) continue;
        char child_text[512];
        fyr__snprintf(child_text, sizeof(child_text), "%s/%s", text, child->name.data);
        // The child's path is built on `text` after a possible variation, so the children of
        // "Fire.1" become "Fire.1/..." and do not collide with those of "Fire". Each level of
        // recursion holds several 512-byte buffers on the stack, which matters for very deep
        // trees.
        fyr__index_paths_into(sink, child, child_text, skip_unique);  // sets the child's path and hash
    }
}

void fyr__index_descriptor_paths(fyr_effect_library *library, fyr_effect_descriptor *descriptor, const char *path,
                                 bool skip_unique) {
    // Adds to the index without removing anything: entries under a former path of the subtree
    // remain until the next full rebuild. The hidden flag of the descriptor itself is not tested,
    // only those of its descendants.
    fyr_path_index_sink sink{library};
    fyr__index_paths_into(sink, descriptor, path, skip_unique);
}

template <class Sink> static void fyr__index_library_into(Sink &sink, fyr_effect_library *library) {
    // Entries are taken in list order and each subtree is completed before the next one, which
    // decides who keeps a contested path and who gets the suffix.
    for (u32 i = 0; i < library->effects.count; ++i) {
        fyr_effect_descriptor *d = fyr__descriptor_at(&library->effects, i);
        if (fyr__is_hidden(d)) continue;
        fyr__str_set(&d->path, d->name.data);
        d->path_hash = fyr__hash_text(d->path.data);
        fyr__index_paths_into(sink, d, d->path.data, false);
    }
}

void fyr__rebuild_library_index(fyr_effect_library *library) {
    // Paths and hashes are derived from names, order, parents and hidden flags, so this has to run
    // after a change to any of them. Hashes read before the call may be out of date after it.
    fyr__storage_map_clear(&library->path_index);
    u32 total = 0;
    for (u32 i = 0; i < library->effects.count; ++i)
        total = fyr__count_effects_recursive(fyr__descriptor_at(&library->effects, i), total);
    // The total counts hidden descriptors too, so it is an upper bound for the number of inserts
    // and keeps the builder's table at most half full.
    fyr_path_bulk_sink bulk;
    if (bulk.init(total)) {
        fyr__index_library_into(bulk, library);
        bool stored = bulk.store(&library->path_index);
        bulk.release();
        if (stored) return;
        // A store that fails may already have resized one of the map's two arrays, so the index is
        // emptied again before the slower way fills it.
        fyr__storage_map_clear(&library->path_index);
    } else {
        bulk.release();
    }
    // Short of memory for the builder: one insert at a time.
    fyr_path_index_sink sink{library};
    fyr__index_library_into(sink, library);
}

// ---------------------------------------------------------------------------
// Hiding, predicates, enabling

void fyr__hide_descriptor(fyr_effect_descriptor *descriptor) {
    // Sets only the descriptor's own flag. Its descendants also drop out of the index, because the
    // indexing walk stops at a hidden item, but their flags and their places in the lists stay.
    descriptor->option_flags |= FYR_OPTION_HIDDEN;
    if (fyr__is_library(descriptor->library)) fyr__rebuild_library_index(descriptor->library);
}

void fyr__unhide_descriptor(fyr_effect_descriptor *descriptor) {
    // The descriptor gets its paths back by the usual rules, so if its path was taken meanwhile,
    // whichever of the two comes first in the lists keeps it and the other gets a suffix.
    descriptor->option_flags &= ~FYR_OPTION_HIDDEN;
    if (fyr__is_library(descriptor->library)) fyr__rebuild_library_index(descriptor->library);
}

bool fyr__is_hidden(fyr_effect_descriptor *descriptor) { return (descriptor->option_flags & FYR_OPTION_HIDDEN) != 0; }

bool fyr__is_emitter(fyr_effect_descriptor *descriptor) {
    return descriptor->type == FYR_DESCRIPTOR_PARTICLE_EMITTER || descriptor->type == FYR_DESCRIPTOR_RIBBON_EMITTER;
}

// An effect directly inside a folder counts as top level, since folders only group. A sub-effect,
// whose parent is an effect, does not.
bool fyr__is_top_level_effect(fyr_effect_descriptor *descriptor) {
    return descriptor->type == FYR_DESCRIPTOR_EFFECT &&
           (!descriptor->parent || descriptor->parent->type == FYR_DESCRIPTOR_FOLDER);
}

// Climbs until there is no parent or the parent is a folder: from an emitter in
// "Folder/Fire/Spark" this gives Fire. A descriptor that already stands there is returned itself.
fyr_effect_descriptor *fyr__get_root_effect(fyr_effect_descriptor *descriptor) {
    fyr_effect_descriptor *d = descriptor;
    while (d->parent && d->parent->type != FYR_DESCRIPTOR_FOLDER) d = d->parent;
    return d;
}

// The start value is carried along so that calls can be chained into a sum. The descriptor itself
// counts, as do hidden ones: an effect with two emitters and start 3 gives 6.
u32 fyr__count_effects_recursive(fyr_effect_descriptor *descriptor, u32 start) {
    u32 count = start;
    fyr_vector stack = {};
    fyr__push_descriptor(&stack, descriptor);
    while (stack.count) {
        fyr_effect_descriptor *d = fyr__descriptor_at(&stack, --stack.count);
        ++count;
        for (u32 i = 0; i < d->children.count; ++i) fyr__push_descriptor(&stack, fyr__descriptor_at(&d->children, i));
    }
    fyr__vector_free(&stack);
    return count;
}

// Sets (or clears) option flag bits on every descendant of d, depth first.
static void fyr__set_descendant_flags(fyr_effect_descriptor *descriptor, u32 bits, bool set) {
    fyr_vector stack = {};
    // Pushing in reverse makes the stack give the children back in list order. The starting
    // descriptor is not pushed, so its own flags stay unchanged.
    for (u32 i = descriptor->children.count; i-- > 0;)
        fyr__push_descriptor(&stack, fyr__descriptor_at(&descriptor->children, i));
    while (stack.count) {
        fyr_effect_descriptor *d = fyr__descriptor_at(&stack, --stack.count);
        if (set)
            d->option_flags |= bits;
        else
            d->option_flags &= ~bits;
        for (u32 i = d->children.count; i-- > 0;) fyr__push_descriptor(&stack, fyr__descriptor_at(&d->children, i));
    }
    fyr__vector_free(&stack);
}

void fyr__enable_all_sub_effectors(fyr_effect_descriptor *descriptor) {
    fyr__set_descendant_flags(descriptor, FYR_OPTION_ENABLED, true);
}

void fyr__disable_all_sub_effectors(fyr_effect_descriptor *descriptor) {
    fyr__set_descendant_flags(descriptor, FYR_OPTION_ENABLED, false);
}

void fyr__enable_only_sub_effector(fyr_effect_descriptor *parent, fyr_effect_descriptor *child) {
    // An emitter that emits from another emitter depends on that source, so the source's hash is
    // remembered and it is enabled along with the child.
    u64 paired = 0;
    for (u32 i = 0; i < parent->children.count; ++i) {
        fyr_effect_descriptor *c = fyr__descriptor_at(&parent->children, i);
        if (c == child) {
            c->option_flags |= FYR_OPTION_ENABLED;
            fyr_emitter_properties *properties = fyr__get_emitter_properties(c);
            if (properties && properties->emission_type == EmissionType_OtherEmitter)
                paired = properties->paired_emitter_hash;
        } else {
            c->option_flags &= ~FYR_OPTION_ENABLED;
        }
    }
    // Done after the loop, because the loop switches off each sibling it meets and the source may
    // come later in the list than the child. A hash that is not in the index gives null and
    // nothing more is enabled.
    if (fyr_effect_descriptor *source = fyr__get_library_effect_by_hash(parent->library, paired))
        source->option_flags |= FYR_OPTION_ENABLED;
}

// Marks direct children only; anything deeper keeps its bits. If `child` is not among them, for
// instance null, all children end up marked. fyr__clear_children_mark undoes it.
void fyr__flag_other_sub_effectors(fyr_effect_descriptor *parent, fyr_effect_descriptor *child) {
    for (u32 i = 0; i < parent->children.count; ++i) {
        fyr_effect_descriptor *c = fyr__descriptor_at(&parent->children, i);
        if (c == child)
            c->option_flags &= ~FYR_OPTION_SOLO_MARK;
        else
            c->option_flags |= FYR_OPTION_SOLO_MARK;
    }
}

void fyr__clear_children_mark(fyr_effect_descriptor *parent) {
    for (u32 i = 0; i < parent->children.count; ++i)
        fyr__descriptor_at(&parent->children, i)->option_flags &= ~FYR_OPTION_SOLO_MARK;
}

u64 fyr__get_descriptor_user_data(fyr_effect_descriptor *descriptor) { return descriptor->user_data; }

// The value is just kept and handed back. Freeing the descriptor does not release anything it may
// refer to, so that remains with whoever set it.
void fyr__set_descriptor_user_data(fyr_effect_descriptor *descriptor, u64 user_data) {
    descriptor->user_data = user_data;
}
