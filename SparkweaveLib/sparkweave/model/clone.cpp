// Deep copies of effect trees.
//
// A copy lives in its target library from the start: every record it names
// (settings, properties, GPU data, graph sets, paths, camera, sprite data and
// animation settings, images) is a record of the target. A copy into another
// library therefore always gets its own graph sets and carries over the
// records and images the source named in its own library. A copied emitter
// has no graph lookup slot until the table is rebuilt, so that updating it
// can never write over the records of the emitter it was copied from.

#include <cstring>

#include "sparkweave/model/clone.h"
#include "sparkweave/core/storage_map.h"
#include "sparkweave/model/graph_eval.h"
#include "sparkweave/model/graphs.h"
#include "sparkweave/model/library.h"
#include "sparkweave/model/lifetimes.h"
#include "sparkweave/model/lookup.h"
#include "sparkweave/model/records.h"
#include "sparkweave/model/shapes.h"

// ---------------------------------------------------------------------------
// Record copies
// ---------------------------------------------------------------------------

// Copies record `index` of a typed array of the source library into a slot
// the target hands out. The source record is read before the allocation, so
// the same library may be both.
template <class T>
static u32 fyr__clone_record(const fyr_vector *source_array, u32 index, fyr_effect_library *target,
                             fyr_vector fyr_effect_library::*target_array, u32 (*allocate)(fyr_effect_library *)) {
    if (!source_array || index >= source_array->count) return FYR_INVALID_INDEX;
    T value = *fyr__vector_at<T>(source_array, index);
    u32 slot = allocate(target);
    fyr_vector *array = &(target->*target_array);
    if (slot == FYR_INVALID_INDEX || slot >= array->count) return FYR_INVALID_INDEX;
    *fyr__vector_at<T>(array, slot) = value;
    return slot;
}

u32 fyr__clone_effect_attributes(fyr_effect_library *source, u32 index, fyr_effect_library *target) {
    if (!source || !target) return FYR_INVALID_INDEX;
    return fyr__clone_record<fyr_emitter_settings>(&source->emitter_settings, index, target,
                                                   &fyr_effect_library::emitter_settings,
                                                   fyr__allocate_effect_attributes);
}

u32 fyr__clone_emitter_attributes(fyr_effect_library *source, u32 index, fyr_effect_library *target) {
    if (!source || !target) return FYR_INVALID_INDEX;
    return fyr__clone_record<fyr_ribbon_settings>(&source->ribbon_settings, index, target,
                                                  &fyr_effect_library::ribbon_settings,
                                                  fyr__allocate_emitter_attributes);
}

u32 fyr__clone_emitter_properties(fyr_effect_library *source, u32 index, fyr_effect_library *target) {
    if (!source || !target) return FYR_INVALID_INDEX;
    return fyr__clone_record<fyr_emitter_properties>(&source->emitter_properties, index, target,
                                                     &fyr_effect_library::emitter_properties,
                                                     fyr__allocate_emitter_properties);
}

u32 fyr__clone_emitter_gpu_data(fyr_effect_library *source, u32 index, fyr_effect_library *target) {
    if (!source || !target) return FYR_INVALID_INDEX;
    return fyr__clone_record<fyr_emitter_gpu_data>(&source->emitter_gpu_data, index, target,
                                                   &fyr_effect_library::emitter_gpu_data,
                                                   fyr__allocate_emitter_gpu_data);
}

u32 fyr__clone_transform_graph_set(fyr_effect_library *source, u32 index, fyr_effect_library *target) {
    if (!source || !target || index >= source->graph_sets.count) return FYR_INVALID_INDEX;
    u32 slot = fyr__allocate_transform_graph_set(target);
    if (slot == FYR_INVALID_INDEX || slot >= target->graph_sets.count) return FYR_INVALID_INDEX;
    // Both addresses after the allocation: it may move the target's sets.
    fyr__copy_graph_set(fyr__get_graph_set(source, index), fyr__get_graph_set(target, slot));
    return slot;
}

// A new attribute set of the source set's kind in the target with copies of
// its graphs.
static u32 fyr__clone_attribute_graph_set(fyr_effect_library *source, u32 index, fyr_effect_library *target) {
    if (!source || !target || index >= source->graph_sets.count) return FYR_INVALID_INDEX;
    i32 kind = fyr__get_graph_set(source, index)->set_kind;
    u32 slot = fyr__allocate_graph_set(target, kind);
    if (slot == FYR_INVALID_INDEX || slot >= target->graph_sets.count) return FYR_INVALID_INDEX;
    fyr_graph_set *from = fyr__get_graph_set(source, index);
    fyr_graph_set *to = fyr__get_graph_set(target, slot);
    if (to->graphs.count >= from->graphs.count) fyr__copy_graph_set(from, to);
    return slot;
}

// Appends a copy of record `index` of an array without a free list.
template <class T>
static u32 fyr__append_record_copy(const fyr_vector *source_array, u32 index, fyr_vector *target_array) {
    if (index >= source_array->count) return FYR_INVALID_INDEX;
    T value = *fyr__vector_at<T>(source_array, index);
    if (!fyr__vector_push_back<T>(target_array, value)) return FYR_INVALID_INDEX;
    return target_array->count - 1;
}

// ---------------------------------------------------------------------------
// Images of a copy in another library
// ---------------------------------------------------------------------------

static bool fyr__points_into(const fyr_vector *values, const void *pointer) {
    const u8 *base = (const u8 *)values->data;
    const u8 *p = (const u8 *)pointer;
    return base && p >= base && p < base + (u64)values->count * sizeof(fyr_image_record);
}

// Moves every image pointer of a tree that pointed into the old value array
// of a library's image map to the same record in its new array.
static void fyr__rebase_image_pointers(fyr_effect_descriptor *root, const u8 *old_base, u32 old_count,
                                       const u8 *new_base, fyr_vector *stack) {
    stack->count = 0;
    fyr__vector_push_back<fyr_effect_descriptor *>(stack, root);
    while (stack->count > 0) {
        fyr_effect_descriptor *d = *fyr__vector_back<fyr_effect_descriptor *>(stack);
        --stack->count;
        const u8 *p = (const u8 *)d->image;
        if (p && p >= old_base && p < old_base + (u64)old_count * sizeof(fyr_image_record))
            d->image = (void *)(new_base + (p - old_base));
        for (u32 c = 0; c < d->children.count; ++c)
            fyr__vector_push_back<fyr_effect_descriptor *>(stack, fyr__descriptor_at(&d->children, c));
    }
}

// The target's record for an image of the source library, added when the
// target does not hold it yet. Pointers of the target's trees and of the copy
// follow the map's storage should it move.
static fyr_image_record *fyr__carry_image(fyr_effect_library *target, fyr_effect_descriptor *copy,
                                          const fyr_image_record *source_record, fyr_vector *stack) {
    fyr_image_record *found = fyr__get_library_image(target, source_record->image_hash);
    if (found) return found;
    fyr_image_record record = *source_record;
    record.first_shape_index = 0;
    const u8 *old_base = (const u8 *)target->images.values.data;
    u32 old_count = target->images.values.count;
    if (!fyr__add_library_image(target, &record)) return nullptr;
    const u8 *new_base = (const u8 *)target->images.values.data;
    if (old_base && new_base != old_base) {
        for (u32 e = 0; e < target->effects.count; ++e)
            fyr__rebase_image_pointers(fyr__descriptor_at(&target->effects, e), old_base, old_count, new_base, stack);
        fyr__rebase_image_pointers(copy, old_base, old_count, new_base, stack);
    }
    return fyr__get_library_image(target, source_record->image_hash);
}

// Points every emitter of the copy at the target's record of its image,
// bringing images the target lacks over from the source library.
static void fyr__carry_copy_images(fyr_effect_descriptor *copy, fyr_effect_library *target) {
    fyr_vector walk, stack;
    fyr__vector_init(&walk);
    fyr__vector_init(&stack);
    bool added = false;
    fyr__vector_push_back<fyr_effect_descriptor *>(&walk, copy);
    while (walk.count > 0) {
        fyr_effect_descriptor *d = *fyr__vector_back<fyr_effect_descriptor *>(&walk);
        --walk.count;
        for (u32 c = 0; c < d->children.count; ++c)
            fyr__vector_push_back<fyr_effect_descriptor *>(&walk, fyr__descriptor_at(&d->children, c));
        if (!d->image || fyr__points_into(&target->images.values, d->image)) continue;
        // Still the source library's record: read it before anything moves.
        fyr_image_record source_record = *(const fyr_image_record *)d->image;
        u32 before = fyr__storage_map_size(&target->images);
        fyr_image_record *record = fyr__carry_image(target, copy, &source_record, &stack);
        if (fyr__storage_map_size(&target->images) != before) added = true;
        d->image = record;
        if (!record) {
            d->image_end_frame = 0.0f;
            continue;
        }
        fyr_emitter_properties *properties = fyr__get_emitter_properties(d);
        if (properties) properties->image_hash = record->image_hash;
    }
    fyr__vector_free(&walk);
    fyr__vector_free(&stack);
    if (added) fyr_RebuildLibraryGpuShapes(target);
}

// ---------------------------------------------------------------------------
// The copy
// ---------------------------------------------------------------------------

// Colour ramp row of a copied emitter's set in the target, and its GPU word.
static void fyr__carry_color_ramp(fyr_effect_descriptor *copy, fyr_effect_library *source, fyr_effect_library *target) {
    if (copy->graph_set_index >= target->graph_sets.count) return;
    fyr_graph_set *set = fyr__get_graph_set(target, copy->graph_set_index);
    if (target == source) {
        // Within the library: the copy's set bakes a row of its own (a new
        // one unless it already owns a row of this atlas).
        fyr__update_color_ramp(target, copy->graph_set_index);
    } else {
        // Into another library: share the target's row of an equal ramp, or
        // give the ramp a row of its own that later equal copies share.
        set->color_ramp_position = (i32)fyr__shared_color_ramp_row(&target->color_ramps, set);
    }
    if (copy->type == FYR_DESCRIPTOR_PARTICLE_EMITTER) {
        fyr_emitter_gpu_data *gpu = fyr__get_emitter_gpu_data(copy);
        if (gpu) gpu->color_ramp_position = fyr__color_ramp_gpu_word((u32)set->color_ramp_position);
    }
}

static void fyr__copy_tree(fyr_effect_descriptor *s, fyr_effect_descriptor *d, fyr_effect_library *target, u32 flags);

// The graph sets of a copy: duplicated with flag 0x2, and always when the
// copy goes into another library (the source's indices mean nothing there).
static void fyr__copy_graph_sets(fyr_effect_descriptor *s, fyr_effect_descriptor *d, fyr_effect_library *source,
                                 fyr_effect_library *target, u32 flags) {
    if (!(flags & FYR_CLONE_DUPLICATE_GRAPH_SETS) && source == target) return;
    d->transform_graph_set_index = s->transform_graph_set_index != FYR_INVALID_INDEX
                                       ? fyr__clone_transform_graph_set(source, s->transform_graph_set_index, target)
                                       : FYR_INVALID_INDEX;
    d->graph_set_index = s->graph_set_index != FYR_INVALID_INDEX
                             ? fyr__clone_attribute_graph_set(source, s->graph_set_index, target)
                             : FYR_INVALID_INDEX;
}

// The settings records of a copy (properties, settings, GPU data) in the
// target.
static void fyr__copy_item_records(fyr_effect_descriptor *s, fyr_effect_descriptor *d, fyr_effect_library *source,
                                   fyr_effect_library *target) {
    if (s->properties_index != FYR_INVALID_INDEX)
        d->properties_index = fyr__clone_emitter_properties(source, s->properties_index, target);
    if (s->type == FYR_DESCRIPTOR_PARTICLE_EMITTER) {
        if (s->settings_index != FYR_INVALID_INDEX)
            d->settings_index = fyr__clone_effect_attributes(source, s->settings_index, target);
        d->gpu_data_index = fyr__clone_emitter_gpu_data(source, s->gpu_data_index, target);
        if (d->gpu_data_index == FYR_INVALID_INDEX) d->gpu_data_index = fyr__allocate_emitter_gpu_data(target);
    } else if (s->type == FYR_DESCRIPTOR_RIBBON_EMITTER) {
        if (s->settings_index != FYR_INVALID_INDEX)
            d->settings_index = fyr__clone_emitter_attributes(source, s->settings_index, target);
    }
}

// An effect takes its graph sets, its clone mark and, from another library
// or when asked, its own settings records and camera.
static void fyr__copy_effect_records(fyr_effect_descriptor *s, fyr_effect_descriptor *d, fyr_effect_library *source,
                                     fyr_effect_library *target, u32 flags) {
    fyr__copy_graph_sets(s, d, source, target, flags);
    if (flags & FYR_CLONE_MARK_EFFECT) d->effect_flags |= FYR_EFFECT_CLONE_MARK;
    bool new_camera = (flags & FYR_CLONE_NEW_CAMERA) && s->camera_settings_index != FYR_INVALID_INDEX;
    if (source != target) {
        // The effect's own records come along into the other library.
        if (s->settings_index != FYR_INVALID_INDEX)
            d->settings_index = fyr__clone_effect_attributes(source, s->settings_index, target);
        d->sprite_data_settings_index = fyr__append_record_copy<fyr_sprite_data_settings>(
            &source->sprite_data_settings, s->sprite_data_settings_index, &target->sprite_data_settings);
        d->animation_settings_index = fyr__append_record_copy<fyr_animation_settings>(
            &source->animation_settings, s->animation_settings_index, &target->animation_settings);
        if (d->sprite_data_settings_index == FYR_INVALID_INDEX) fyr__add_sprite_data_settings(target, d);
        if (d->animation_settings_index == FYR_INVALID_INDEX) fyr__add_animation_settings(target, d);
        new_camera = s->camera_settings_index != FYR_INVALID_INDEX;
    }
    if (new_camera && s->camera_settings_index < source->camera_settings.count) {
        CameraSettings camera = *fyr__vector_at<CameraSettings>(&source->camera_settings, s->camera_settings_index);
        fyr__add_preview_camera_settings(target, d);
        if (d->camera_settings_index < target->camera_settings.count)
            *fyr__vector_at<CameraSettings>(&target->camera_settings, d->camera_settings_index) = camera;
    }
}

// An emitter's emission path, copied with its own point arrays (none when
// the source has none or the target has no room).
static void fyr__copy_emission_path(fyr_effect_descriptor *s, fyr_effect_descriptor *d, fyr_effect_library *source,
                                    fyr_effect_library *target) {
    fyr_emitter_path *source_path =
        s->emitter_path_index != FYR_INVALID_INDEX && s->emitter_path_index < source->emitter_paths.count
            ? fyr__get_library_emitter_path(source, s->emitter_path_index)
            : nullptr;
    d->emitter_path_index = FYR_INVALID_INDEX;
    if (!source_path) return;
    u32 index = fyr__add_emitter_path(target);
    if (index == FYR_INVALID_INDEX) return;
    fyr_emitter_path *path = fyr__get_library_emitter_path(target, index);
    fyr__copy_emitter_path(source_path, path);
    fyr__rebuild_path_nodes(path);
    d->emitter_path_index = index;
}

// An emitter takes its graph sets (with its lifetime, compiled graphs and
// colour ramp when they are there) and its emission path.
static void fyr__copy_emitter_records(fyr_effect_descriptor *s, fyr_effect_descriptor *d, fyr_effect_library *source,
                                      fyr_effect_library *target, u32 flags) {
    fyr__copy_graph_sets(s, d, source, target, flags);
    if (d->graph_set_index < target->graph_sets.count) {
        d->max_life = fyr__get_emitter_max_life(d);
        fyr__compile_descriptor_graphs(d, false);
        fyr__carry_color_ramp(d, source, target);
    }
    fyr__copy_emission_path(s, d, source, target);
}

// Copies of the emitters and sub-effects below s, added to d.
static void fyr__copy_children(fyr_effect_descriptor *s, fyr_effect_descriptor *d, fyr_effect_library *target,
                               u32 flags) {
    for (u32 c = 0; c < s->children.count; ++c) {
        fyr_effect_descriptor *k = fyr__descriptor_at(&s->children, c);
        if (!k) continue;
        if (k->type == FYR_DESCRIPTOR_PARTICLE_EMITTER || k->type == FYR_DESCRIPTOR_RIBBON_EMITTER) {
            fyr_effect_descriptor *child = fyr_CreateEffectDescriptor(k->type);
            if (!child) continue;
            fyr__copy_tree(k, child, target, flags);
            fyr__add_effect_child(d, child, k->type);
        } else if (k->type == FYR_DESCRIPTOR_EFFECT) {
            fyr_effect_descriptor *child = fyr_CreateEffectDescriptor(FYR_DESCRIPTOR_EFFECT);
            if (!child) continue;
            fyr__copy_tree(k, child, target, flags);
            fyr__add_sub_effect(d, child);
        }
    }
}

static void fyr__copy_tree(fyr_effect_descriptor *s, fyr_effect_descriptor *d, fyr_effect_library *target, u32 flags) {
    fyr_effect_library *source = s->library ? s->library : target;

    // Every field, then a children list of the copy's own.
    memcpy((void *)d, (const void *)s, sizeof(fyr_effect_descriptor));
    fyr__vector_init(&d->children);
    d->lookup_slot = FYR_INVALID_INDEX;
    fyr__copy_item_records(s, d, source, target);

    // The copy is enabled and belongs to the target; its user data goes
    // unless the caller keeps it.
    d->option_flags |= FYR_OPTION_ENABLED;
    if (!(flags & FYR_CLONE_KEEP_USER_DATA)) d->user_data = 0;
    d->library = target;

    if (s->type == FYR_DESCRIPTOR_EFFECT)
        fyr__copy_effect_records(s, d, source, target, flags);
    else if (s->type == FYR_DESCRIPTOR_PARTICLE_EMITTER || s->type == FYR_DESCRIPTOR_RIBBON_EMITTER)
        fyr__copy_emitter_records(s, d, source, target, flags);
    fyr__copy_children(s, d, target, flags);
}

void fyr__copy_effect_tree(fyr_effect_descriptor *source, fyr_effect_descriptor *copy, fyr_effect_library *target,
                           u32 flags) {
    if (!source || !copy || !target) return;
    fyr_effect_library *from = source->library;
    fyr__copy_tree(source, copy, target, flags);
    if (from && from != target) fyr__carry_copy_images(copy, target);
}

fyr_effect_descriptor *fyr__clone_effect_tree(fyr_effect_descriptor *source, fyr_effect_library *target, u32 flags) {
    if (!source || !target) return nullptr;
    fyr_effect_descriptor *copy = fyr_CreateEffectDescriptor(source->type);
    if (!copy) return nullptr;
    fyr__copy_effect_tree(source, copy, target, flags);
    return copy;
}

fyr_effect_descriptor *fyr__clone_effect(fyr_effect_descriptor *source, fyr_effect_library *target, u32 flags) {
    fyr_effect_descriptor *copy = fyr__clone_effect_tree(source, target, flags);
    if (copy) fyr__relink_cloned_pairs(source, copy);
    return copy;
}

// ---------------------------------------------------------------------------
// Paired emitters
// ---------------------------------------------------------------------------

void fyr__collect_paired_children(fyr_effect_descriptor *source, fyr_vector *pairs) {
    if (!source || !pairs || source->type != FYR_DESCRIPTOR_EFFECT || !source->library) return;
    for (u32 c = 0; c < source->children.count; ++c) {
        fyr_effect_descriptor *child = fyr__descriptor_at(&source->children, c);
        fyr_emitter_properties *properties = child ? fyr__get_emitter_properties(child) : nullptr;
        if (!properties) continue;
        if (properties->emission_type != EmissionType_OtherEmitter &&
            properties->emission_type != EmissionType_SpawnOnRibbon)
            continue;
        if (properties->paired_emitter_hash == 0) continue;
        fyr_effect_descriptor *partner = fyr__get_library_effect_by_hash(source->library, properties->paired_emitter_hash);
        if (!partner) continue;
        fyr__vector_push_back<fyr_cloned_pair>(pairs, fyr_cloned_pair{child, partner});
    }
}

void fyr__index_cloned_effect(fyr_effect_descriptor *copy) {
    if (!copy || copy->parent || fyr__is_hidden(copy) || !copy->library) return;
    fyr_effect_library *target = copy->library;
    u64 hash = fyr__storage_map_key(copy->path.data);
    if (fyr__storage_map_get_index(&target->path_index, hash) != FYR_INVALID_INDEX) {
        fyr_str64 unique;
        fyr__make_unique_effect_name(&unique, &target->effects, copy->name.data);
        fyr__str_set(&copy->path, unique.data);
    }
    copy->path_hash = fyr__storage_map_key(copy->path.data);
    fyr_str512 path = copy->path;
    fyr__index_descriptor_paths(target, copy, path.data, false);
}

// The index of `child` among the children the copy has of `source` (folders
// are not copied), or -1.
static u32 fyr__copied_child_index(fyr_effect_descriptor *source, fyr_effect_descriptor *child) {
    u32 copied = 0;
    for (u32 c = 0; c < source->children.count; ++c) {
        fyr_effect_descriptor *k = fyr__descriptor_at(&source->children, c);
        if (!k || k->type == FYR_DESCRIPTOR_FOLDER) continue;
        if (k == child) return copied;
        ++copied;
    }
    return FYR_INVALID_INDEX;
}

void fyr__relink_cloned_pairs(fyr_effect_descriptor *source, fyr_effect_descriptor *copy) {
    if (!source || !copy) return;
    fyr_vector pairs;
    fyr__vector_init(&pairs);
    fyr__collect_paired_children(source, &pairs);
    if (pairs.count == 0) {
        fyr__vector_free(&pairs);
        return;
    }
    fyr__index_cloned_effect(copy);
    fyr__reindex_children(copy);
    for (u32 i = 0; i < pairs.count; ++i) {
        fyr_cloned_pair *pair = fyr__vector_at<fyr_cloned_pair>(&pairs, i);
        if (pair->partner->parent != source) continue;
        u32 k = fyr__copied_child_index(source, pair->emitter);
        u32 p = fyr__copied_child_index(source, pair->partner);
        if (k >= copy->children.count || p >= copy->children.count) continue;
        fyr_effect_descriptor *emitter = fyr__descriptor_at(&copy->children, k);
        fyr_effect_descriptor *partner = fyr__descriptor_at(&copy->children, p);
        fyr_emitter_properties *properties = fyr__get_emitter_properties(emitter);
        if (properties) properties->paired_emitter_hash = partner->path_hash;
    }
    fyr__vector_free(&pairs);
}
