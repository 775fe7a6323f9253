// Adding effects to a stage: a library effect becomes an effect state with
// one emitter state per enabled particle emitter and one ribbon emitter state
// per enabled ribbon emitter, their particle banks (reused from the free-bank
// maps when cached), GPU groups, ribbon buckets and path copies; then the
// spawn-location sources and their spawners are paired.
#include <xxhash.h>

#include <cmath>
#include <cstring>
#include <mutex>

#include "sparkweave/core/memory.h"
#include "sparkweave/core/store.h"
#include "sparkweave/model/shapes.h"
#include "sparkweave/simulation/spawning.h"
#include "sparkweave/simulation/stage.h"

// Emitter kinds of the pairing lists.
#define FYR_PAIR_PARTICLE 1u
#define FYR_PAIR_RIBBON 2u

// Largest batch ring a GPU group takes (a batch every 8 ms of lifetime); a
// longer lifetime overwrites its oldest batches instead of allocating without
// bound.
#define FYR_MAX_GPU_BATCH_SLOTS 65538u

// The image frame rate of a state: the properties' rate when the image has
// several frames and animates, else 0.
f32 fyr__state_image_frame_rate(const fyr_effect_descriptor *d, const fyr_emitter_properties *properties) {
    const fyr_image_record *image = (const fyr_image_record *)d->image;
    if (!properties || !image || !(image->frame_count > 1.0f) || !(d->option_flags & FYR_OPTION_IMAGE_ANIMATE))
        return 0.0f;
    return properties->image_frame_rate;
}

namespace {

// One entry of the temporary source and spawner lists of one add.
struct fyr__pair_entry {
    u64 key;
    u32 slot;
    u32 kind;
};

// x, y, z in bits 0-47 and w in bits 48-63, each as trunc(c x 32767).
u64 fyr__pack_path_copy_rotation(fyr_quaternion q) {
    auto field = [](f32 c) -> u64 {
        if (!(c == c)) c = 0.0f;
        if (c > 1.0f) c = 1.0f;
        if (c < -1.0f) c = -1.0f;
        return (u64)(u16)(i16)(c * 32767.0f);
    };
    return field(q.x) | field(q.y) << 16 | field(q.z) << 32 | field(q.w) << 48;
}

// Takes a u32 slot: the last freed one, else the next below the capacity.
u32 fyr__take_slot(fyr_vector *free_list, u32 *count, u32 capacity, bool *reused) {
    if (free_list->count > 0) {
        *reused = true;
        return fyr__vector_data<u32>(free_list)[--free_list->count];
    }
    *reused = false;
    if (*count < capacity) return (*count)++;
    return FYR_INVALID_INDEX;
}

// Gives back a slot taken by fyr__take_slot that ended up unused.
void fyr__give_back_slot(fyr_vector *free_list, u32 *count, u32 slot, bool reused) {
    if (!reused && slot + 1 == *count)
        --*count;
    else
        fyr__vector_push_back<u32>(free_list, slot);
}

// A new particle bank laid out for FYR_NEW_BANK_CAPACITY particles: a freed
// header is reused first. -1 when the bank count would leave the 12 bits of a
// particle id, or when memory runs out.
u32 fyr__new_particle_bank(fyr_stage *stage) {
    u32 index;
    fyr_particle_soa *arrays;
    if (stage->free_particle_bank_headers.count > 0) {
        index = fyr__vector_data<u32>(&stage->free_particle_bank_headers)[--stage->free_particle_bank_headers.count];
        arrays = fyr__get_particle_arrays(stage, index);
    } else {
        if (stage->particle_banks.count >= FYR_MAX_PARTICLE_BANKS) return FYR_INVALID_INDEX;
        fyr_particle_soa no_arrays = {};
        arrays = fyr__bucket_array_push_back<fyr_particle_soa>(&stage->particle_arrays, no_arrays);
        if (!arrays) return FYR_INVALID_INDEX;
        fyr_particle_bank empty = {};
        if (!fyr__vector_push_back<fyr_particle_bank>(&stage->particle_banks, empty)) {
            --stage->particle_arrays.count;
            fyr__bucket_array_trim(&stage->particle_arrays);
            return FYR_INVALID_INDEX;
        }
        index = stage->particle_banks.count - 1;
    }
    memset(arrays, 0, sizeof(*arrays));
    fyr_particle_bank *bank = fyr__get_particle_bank(stage, index);
    fyr__soa_buffer_reset(&bank->buffer);
    bank->buffer.user_data = arrays;
    bank->buffer.resize_callback = fyr__reset_new_particle_slots;
    fyr__soa_layout_particle_bank(&bank->buffer, arrays, FYR_NEW_BANK_CAPACITY);
    bank->removed = 0;
    bank->in_use = 1;
    return index;
}

// A new spawn-location bank laid out for FYR_NEW_BANK_CAPACITY entries.
u32 fyr__new_spawn_location_bank(fyr_stage *stage) {
    u32 index;
    fyr_spawn_location_soa *arrays;
    if (stage->free_spawn_location_headers.count > 0) {
        index = fyr__vector_data<u32>(&stage->free_spawn_location_headers)[--stage->free_spawn_location_headers.count];
        arrays = fyr__get_spawn_location_arrays(stage, index);
    } else {
        fyr_spawn_location_soa no_arrays = {};
        fyr__spin_lock(&stage->spawn_location_lock);
        arrays = fyr__bucket_array_push_back<fyr_spawn_location_soa>(&stage->spawn_location_arrays, no_arrays);
        fyr__spin_unlock(&stage->spawn_location_lock);
        if (!arrays) return FYR_INVALID_INDEX;
        fyr_soa_buffer empty = {};
        if (!fyr__vector_push_back<fyr_soa_buffer>(&stage->spawn_location_banks, empty)) {
            fyr__spin_lock(&stage->spawn_location_lock);
            --stage->spawn_location_arrays.count;
            fyr__bucket_array_trim(&stage->spawn_location_arrays);
            fyr__spin_unlock(&stage->spawn_location_lock);
            return FYR_INVALID_INDEX;
        }
        index = stage->spawn_location_banks.count - 1;
    }
    memset(arrays, 0, sizeof(*arrays));
    fyr_soa_buffer *bank = fyr__get_spawn_location_bank(stage, index);
    fyr__soa_buffer_reset(bank);
    fyr__soa_layout_spawn_locations(bank, arrays, FYR_NEW_BANK_CAPACITY);
    return index;
}

// Pops a cached bank of the descriptor from a free-bank map; -1 when none.
u32 fyr__pop_cached_bank(fyr_storage_map *map, u32 uid) {
    fyr_vector *list = fyr__storage_map_get<fyr_vector>(map, uid);
    if (!list || list->count == 0) return FYR_INVALID_INDEX;
    return fyr__vector_data<u32>(list)[--list->count];
}

// Path copies of a Path emitter.
void fyr__set_up_path_copies(fyr_stage *stage, fyr_emitter_state *e) {
    fyr_emitter_path *path = e->emitter_path_index != FYR_INVALID_INDEX
                                 ? fyr__get_library_emitter_path(e->library, e->emitter_path_index)
                                 : nullptr;
    if (!path) return;
    // A ring of at least one copy: the first copy is always written.
    const u32 ring = path->maximum_active_paths ? path->maximum_active_paths : 1u;
    const u32 slot = fyr__add_path_copy_block(stage, ring);
    if (slot == FYR_INVALID_INDEX) return;
    e->path_copy_slot = slot;
    e->path_copies = stage->path_copy_blocks.blocks[slot];
    const bool copies = (e->runtime_flags & FYR_RUNTIME_PATH_ROTATION) != 0;
    e->active_path_copies = (copies && path->path_rotation_stagger == 0.0f) ? ring : 1u;
    e->path_copy_cursor = 0;
    e->time_since_new_path_copy = 0.0f;
    e->remaining_path_cycles = (i32)path->maximum_path_cycles;
    e->path_copy_ring_start = 0;
    // Grid start: node count - 4 is the last segment; a path of fewer than
    // four nodes has no segment and starts at 0.
    const f32 last_segment = path->path_node_count >= 4 ? (f32)(path->path_node_count - 4) : 0.0f;
    const f32 grid_start = (e->option_flags & FYR_OPTION_GRID_SPAWN_CLOCKWISE) ? 0.0f : last_segment;
    fyr_path_copy *ring_copies = e->path_copies;
    ring_copies[0].grid_position = grid_start;
    ring_copies[0].state = 0;
    if (!copies) return;
    for (u32 k = 0; k < ring; ++k) ring_copies[k].state = -1;
    const bool yaw_only = (path->path_flags & FYR_PATH_ROTATION_RANGE_YAW_ONLY) != 0;
    for (u32 k = 0; k < e->active_path_copies; ++k) {
        // A rotation drawn the way spawning draws those of new path copies.
        fyr_quaternion q = fyr__random_rotation_in_range(&stage->random, path->path_rotation_range,
                                                         path->path_rotation_pitch, path->path_rotation_yaw, yaw_only);
        ring_copies[k].rotation = fyr__pack_path_copy_rotation(q);
        ring_copies[k].grid_position = grid_start;
        ring_copies[k].spare = 0;
        ring_copies[k].state = 0;
        if (e->remaining_path_cycles > 0)
            --e->remaining_path_cycles;
        else if (path->maximum_path_cycles > 0)
            ring_copies[k].state = -1;
    }
}

// Re-points the ribbon buffers of every bucket at their owners after the
// bucket map's values moved.
void fyr__repoint_ribbon_buckets(fyr_stage *stage) {
    for (u32 i = 0; i < fyr__storage_map_size(&stage->ribbon_buckets); ++i) {
        fyr_ribbon_bucket *b = fyr__storage_map_at<fyr_ribbon_bucket>(&stage->ribbon_buckets, i);
        if (b->ribbon_buffer.owner) b->ribbon_buffer.owner = &b->ribbons;
    }
}

// Adds one particle emitter D of effect `effect_index`; false when no state
// slot is free (the children loop stops).
bool fyr__add_particle_emitter(fyr_stage *stage, u32 effect_index, fyr_effect_descriptor *d, u32 emitter_number,
                               fyr_vector *sources, fyr_vector *spawners) {
    bool reused = false;
    const u32 slot = fyr__take_slot(&stage->free_emitter_states, &stage->emitter_states.count,
                                    stage->emitter_states.capacity, &reused);
    if (slot == FYR_INVALID_INDEX) return false;
    fyr_effect_state *effect = fyr__get_effect_state(stage, effect_index);
    fyr_emitter_properties *properties = fyr__get_emitter_properties(d);
    const u32 emission_type = properties ? properties->emission_type : (u32)EmissionType_Point;

    fyr_emitter_state *e = fyr__get_emitter_state(stage, slot);
    memset((void *)e, 0, sizeof(*e));
    memcpy(&e->loop_length, &d->loop_length, FYR_INSTANCE_BLOCK_SIZE);
    e->image_frame_rate = fyr__state_image_frame_rate(d, properties);
    e->gpu_group_index = -1;
    e->source_ribbon_key = 0;
    e->particle_bank_index = FYR_INVALID_INDEX;
    e->effect_state_index = effect_index;
    e->spawn_location_index = FYR_INVALID_INDEX;
    e->ribbon_emitter_index = FYR_INVALID_INDEX;
    e->descriptor = d;
    e->library = effect->library;
    e->emitter_number = emitter_number;
    e->path_copies = nullptr;
    e->path_copy_slot = FYR_INVALID_INDEX;
    e->runtime_flags = d->runtime_flags | FYR_EMITTER_FIRST_UPDATE;
    e->orientation = {1.0f, 0.0f, 0.0f, 0.0f};
    e->previous_orientation = e->orientation;

    // Particle bank: a cached one of this emitter, else a new one.
    u32 bank = fyr__pop_cached_bank(&stage->free_particle_banks, d->uid);
    if (bank != FYR_INVALID_INDEX) {
        fyr_particle_bank *b = fyr__get_particle_bank(stage, bank);
        b->buffer.count = 0;
        b->removed = 0;
    } else {
        bank = fyr__new_particle_bank(stage);
    }
    if (bank == FYR_INVALID_INDEX) {
        // No bank can be had (memory, or every particle id bank in use): the
        // emitter is left out and its slot goes back.
        fyr__give_back_slot(&stage->free_emitter_states, &stage->emitter_states.count, slot, reused);
        return true;
    }
    e->particle_bank_index = bank;

    fyr__vector_push_back<u32>(&effect->emitter_lists[stage->current_buffer & 1], slot);
    ++effect->active_emitters;

    if (emission_type == EmissionType_Path) fyr__set_up_path_copies(stage, e);

    if ((e->runtime_flags | e->derived_flags) & 0x2000u) e->option_flags |= FYR_OPTION_RELATIVE_POSITION;

    if (e->property_flags & FYR_PROPERTY_RUN_ON_GPU) {
        const u32 g = fyr__get_gpu_group(stage, (i32)e->settings_index, e->max_life);
        if (g != FYR_INVALID_INDEX) {
            fyr_gpu_group *group = fyr__vector_at<fyr_gpu_group>(&stage->gpu_groups, g);
            group->capacity = FYR_GPU_GROUP_CAPACITY;
            ++group->users;
            e->gpu_group_index = (i32)g;
        }
    }

    if (e->option_flags & FYR_OPTION_SPAWN_LOCATION_SOURCE) {
        fyr__vector_push_back<fyr__pair_entry>(sources, {d->path_hash, slot, FYR_PAIR_PARTICLE});
        u32 locations = fyr__pop_cached_bank(&stage->free_spawn_location_banks, d->uid);
        if (locations != FYR_INVALID_INDEX)
            fyr__get_spawn_location_bank(stage, locations)->count = 0;
        else
            locations = fyr__new_spawn_location_bank(stage);
        e->spawn_location_index = locations;
    } else if (properties && properties->paired_emitter_hash != 0 &&
               (emission_type == EmissionType_OtherEmitter || emission_type == EmissionType_SpawnOnRibbon)) {
        fyr__vector_push_back<fyr__pair_entry>(spawners, {properties->paired_emitter_hash, slot, FYR_PAIR_PARTICLE});
    }
    return true;
}

// Adds one ribbon emitter D; false when no state slot is free.
bool fyr__add_ribbon_emitter(fyr_stage *stage, u32 effect_index, fyr_effect_descriptor *d, u32 emitter_number,
                             fyr_vector *sources, fyr_vector *spawners) {
    bool reused = false;
    const u32 slot = fyr__take_slot(&stage->free_ribbon_emitter_states, &stage->ribbon_emitter_states.count,
                                    stage->ribbon_emitter_states.capacity, &reused);
    if (slot == FYR_INVALID_INDEX) return false;
    fyr_ribbon_emitter_state *r = fyr__get_ribbon_emitter_state(stage, slot);
    if (reused) {
        fyr__vector_free(&r->ribbon_lists[0]);
        fyr__vector_free(&r->ribbon_lists[1]);
    }
    memset((void *)r, 0, sizeof(*r));
    fyr__vector_init_untyped(&r->ribbon_lists[0], sizeof(u32), 0);
    fyr__vector_init_untyped(&r->ribbon_lists[1], sizeof(u32), 0);

    fyr_effect_state *effect = fyr__get_effect_state(stage, effect_index);
    fyr_ribbon_settings *settings =
        d->settings_index != FYR_INVALID_INDEX && d->library && d->settings_index < d->library->ribbon_settings.count
            ? fyr__get_ribbon_settings(d)
            : nullptr;
    if (!settings) {
        // A ribbon emitter without settings has no bucket to live in.
        fyr__give_back_slot(&stage->free_ribbon_emitter_states, &stage->ribbon_emitter_states.count, slot, reused);
        return true;
    }
    const u64 key = settings->applied_segment_count;
    fyr_ribbon_bucket *bucket = fyr__get_ribbon_bucket(stage, key);
    if (!bucket) bucket = fyr__add_ribbon_bucket(stage, key, settings, 1);
    if (!bucket) {
        fyr__give_back_slot(&stage->free_ribbon_emitter_states, &stage->ribbon_emitter_states.count, slot, reused);
        return true;
    }
    ++effect->active_emitters;
    r->ribbon_key = key;
    fyr__vector_push_back<u32>(&bucket->emitter_lists[stage->current_buffer & 1], slot);

    fyr_emitter_properties *properties = fyr__get_emitter_properties(d);
    memcpy(&r->loop_length, &d->loop_length, FYR_INSTANCE_BLOCK_SIZE);
    r->image_frame_rate = fyr__state_image_frame_rate(d, properties);
    r->ribbon_flags = d->ribbon_flags;
    r->runtime_flags = d->runtime_flags;

    // Its GPU record.
    fyr_ribbon_emitter_record record = {};
    record.lookup_slot = d->lookup_slot;
    record.shader_type = settings->ribbon_shader_type;
    record.fixed_angle_normal[0] = settings->ribbon_fixed_angle_normal_x;
    record.fixed_angle_normal[1] = settings->ribbon_fixed_angle_normal_y;
    record.fixed_angle_normal[2] = settings->ribbon_fixed_angle_normal_z;
    u32 record_index;
    if (stage->free_ribbon_records.count > 0) {
        record_index = fyr__vector_data<u32>(&stage->free_ribbon_records)[--stage->free_ribbon_records.count];
        *fyr__vector_at<fyr_ribbon_emitter_record>(&stage->ribbon_records, record_index) = record;
    } else {
        fyr__vector_push_back<fyr_ribbon_emitter_record>(&stage->ribbon_records, record);
        record_index = stage->ribbon_records.count - 1;
    }
    r->ribbon_record_index = record_index;

    r->descriptor = d;
    r->library = effect->library;
    r->effect_state_index = effect_index;
    r->emitter_number = emitter_number;
    r->rotation = {1.0f, 0.0f, 0.0f, 0.0f};
    r->segment_count = settings->ribbon_segment_count;
    r->segment_block_start = FYR_INVALID_INDEX;
    r->path_index = FYR_INVALID_INDEX;
    r->source_emitter_index = FYR_INVALID_INDEX;
    const u32 emission_type = properties ? properties->emission_type : (u32)EmissionType_Point;
    if (emission_type == EmissionType_Path) {
        // A segment block already sampled from this path is shared.
        r->path_index = d->emitter_path_index;
        const u32 *start =
            d->emitter_path_index != FYR_INVALID_INDEX ? fyr__storage_map_get<u32>(&bucket->path_map, d->emitter_path_index)
                                                        : nullptr;
        r->segment_block_start = start ? *start : FYR_INVALID_INDEX;
    }

    if (r->option_flags & FYR_OPTION_SPAWN_LOCATION_SOURCE)
        fyr__vector_push_back<fyr__pair_entry>(sources, {d->path_hash, slot, FYR_PAIR_RIBBON});
    else if (properties && emission_type == EmissionType_OtherEmitter && properties->paired_emitter_hash != 0)
        fyr__vector_push_back<fyr__pair_entry>(spawners, {properties->paired_emitter_hash, slot, FYR_PAIR_RIBBON});
    return true;
}

// Links every spawner to the first source with its key.
void fyr__pair_spawners(fyr_stage *stage, const fyr_vector *sources, const fyr_vector *spawners) {
    for (u32 i = 0; i < spawners->count; ++i) {
        const fyr__pair_entry *spawner = fyr__vector_at<fyr__pair_entry>(spawners, i);
        const fyr__pair_entry *source = nullptr;
        for (u32 k = 0; k < sources->count && !source; ++k) {
            const fyr__pair_entry *candidate = fyr__vector_at<fyr__pair_entry>(sources, k);
            if (candidate->key == spawner->key) source = candidate;
        }
        if (!source) continue;
        if (spawner->kind == FYR_PAIR_RIBBON) {
            // A ribbon emitter keeps its source in fields of its own; it is
            // never written into a particle emitter state.
            fyr_ribbon_emitter_state *r = fyr__get_ribbon_emitter_state(stage, spawner->slot);
            r->source_emitter_index = source->slot;
            r->source_emitter_kind = source->kind;
            continue;
        }
        fyr_emitter_state *e = fyr__get_emitter_state(stage, spawner->slot);
        if (source->kind == FYR_PAIR_RIBBON) {
            const fyr_ribbon_emitter_state *r = fyr__get_ribbon_emitter_state(stage, source->slot);
            e->ribbon_emitter_index = source->slot;
            e->source_ribbon_key = r->ribbon_key;
            if ((e->option_flags & FYR_OPTION_RELATIVE_POSITION) && (r->option_flags & FYR_OPTION_RELATIVE_POSITION))
                e->runtime_flags |= FYR_EMITTER_RIBBON_ORIENTATION;
        } else {
            e->spawn_location_index = fyr__get_emitter_state(stage, source->slot)->spawn_location_index;
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------

u32 fyr__get_gpu_group(fyr_stage *stage, i32 key, f32 lifetime) {
    // One-shot hash of a local copy of the key: no shared hashing state, so
    // stages may add effects on several threads at once.
    u8 bytes[8];
    memcpy(bytes, &key, 4);
    memcpy(bytes + 4, &lifetime, 4);
    const u64 hash = XXH64(bytes, sizeof(bytes), 0);

    fyr_gpu_group_key *keys = fyr__vector_data<fyr_gpu_group_key>(&stage->gpu_group_keys);
    u32 low = 0, high = stage->gpu_group_keys.count;
    while (low < high) {
        const u32 mid = low + (high - low) / 2;
        if (keys[mid].hash < hash)
            low = mid + 1;
        else
            high = mid;
    }
    if (low < stage->gpu_group_keys.count && keys[low].hash == hash) return keys[low].index;

    fyr_gpu_group zero = {};
    if (!fyr__vector_push_back<fyr_gpu_group>(&stage->gpu_groups, zero)) return FYR_INVALID_INDEX;
    const u32 index = stage->gpu_groups.count - 1;
    if (!fyr__vector_insert_at<fyr_gpu_group_key>(&stage->gpu_group_keys, low, {hash, index, 0})) {
        --stage->gpu_groups.count;
        return FYR_INVALID_INDEX;
    }
    stage->last_gpu_group = (i32)index;

    fyr_gpu_group *group = fyr__vector_at<fyr_gpu_group>(&stage->gpu_groups, index);
    group->key = key;
    group->lifetime = lifetime;
    group->oldest_particle = 0;
    group->live_particles = 0;
    group->zero = 0;
    group->spawned_this_tick = 0;
    f64 slots = lifetime > 0.0f ? std::floor((f64)lifetime * 0.125) + 2.0 : 2.0;
    if (!(slots <= (f64)FYR_MAX_GPU_BATCH_SLOTS)) slots = FYR_MAX_GPU_BATCH_SLOTS;
    group->batch_slots = (u32)slots;
    fyr__vector_init_untyped(&group->batches, sizeof(fyr_gpu_batch), 0);
    if (fyr__vector_resize<fyr_gpu_batch>(&group->batches, group->batch_slots))
        memset(group->batches.data, 0, (u64)group->batch_slots * sizeof(fyr_gpu_batch));
    group->batch_start = 0;
    return index;
}

fyr_ribbon_bucket *fyr__add_ribbon_bucket(fyr_stage *stage, u64 key, const fyr_ribbon_settings *settings,
                                          u32 subdivisions) {
    const void *values_before = stage->ribbon_buckets.values.data;
    fyr_ribbon_bucket zero = {};
    fyr_ribbon_bucket *bucket = fyr__storage_map_insert<fyr_ribbon_bucket>(&stage->ribbon_buckets, key, zero);
    if (!bucket) return nullptr;
    // The buckets' ribbon buffers publish into the buckets themselves.
    if (stage->ribbon_buckets.values.data != values_before) fyr__repoint_ribbon_buckets(stage);

    fyr__soa_buffer_reset(&bucket->ribbon_buffer);
    fyr__soa_layout_ribbons(&bucket->ribbon_buffer, &bucket->ribbons, FYR_NEW_BUCKET_RIBBONS);
    const u32 n = subdivisions;
    bucket->header.segments_per_ribbon = settings ? settings->ribbon_segment_count : 0;
    bucket->header.subdivisions = n;
    bucket->header.ribbons = 1;
    bucket->geometry = {2 * n + 2, 4 * n, 12 * n, 0, 0, 0, 0, 0};
    bucket->live_count = 0;
    bucket->touched_high = 0;
    bucket->touched_low = 0xFFFFFFFFu;
    bucket->touched_segment_end = 0;
    bucket->touched_segment_first = 0xFFFFFFFFu;
    fyr__vector_init_untyped(&bucket->segments, sizeof(fyr_ribbon_segment), 16);
    fyr__vector_init_untyped(&bucket->free_slots, sizeof(u32), 0);
    fyr__vector_init_untyped(&bucket->emitter_lists[0], sizeof(u32), 0);
    fyr__vector_init_untyped(&bucket->emitter_lists[1], sizeof(u32), 0);
    fyr__vector_init_untyped(&bucket->tick_list, sizeof(u32), 0);
    fyr__storage_map_init(&bucket->path_map, sizeof(u32), alignof(u32));
    bucket->key = key;
    return bucket;
}

i32 fyr__add_effect_to_stage(fyr_stage *stage, fyr_effect_descriptor *effect_descriptor, u32 list_buffer,
                             u32 start_time) {
    if (!fyr__has_object_tag(stage, fyr_object_kind_stage) || !fyr__is_descriptor(effect_descriptor)) return -1;
    std::lock_guard<std::mutex> lock(stage->slot_lock);

    // Effect state slot and list entry.
    const u32 index = fyr__new_effect_state(stage);
    if (index == FYR_INVALID_INDEX) return -1;
    fyr__vector_push_back<fyr_effect_list_entry>(&stage->effect_lists[list_buffer & 1], {index, 0.0f});

    // The effect state. Its lists keep their memory; every other field
    // starts as in a new slot.
    fyr_effect_state *effect = fyr__get_effect_state(stage, index);
    {
        fyr_vector depth_lists[4][2];
        fyr_vector emitter_lists[2];
        memcpy(depth_lists, effect->depth_lists, sizeof(depth_lists));
        memcpy(emitter_lists, effect->emitter_lists, sizeof(emitter_lists));
        memset((void *)effect, 0, sizeof(*effect));
        memcpy(effect->depth_lists, depth_lists, sizeof(depth_lists));
        memcpy(effect->emitter_lists, emitter_lists, sizeof(emitter_lists));
    }
    const fyr_effect_descriptor *e = effect_descriptor;
    effect->rotation = {1.0f, 0.0f, 0.0f, 0.0f};
    effect->descriptor = effect_descriptor;
    effect->graph_set_index = e->graph_set_index;
    effect->transform_graph_set_index = e->transform_graph_set_index;
    effect->library = e->library;
    effect->user_data = e->user_data;
    effect->update_callback = e->update_callback;
    effect->age = (f32)start_time;
    effect->time_alive = (f32)start_time;
    effect->state_flags = 0;
    effect->descriptor_flags = e->effect_flags;
    effect->position = {0.0f, 0.0f, 0.0f};
    effect->idle_timeout = 1000.0f;
    effect->idle_time = 0.0f;
    effect->start_offset = fyr__random_unit(&stage->random) * e->noise_base_offset_range;
    effect->sort_passes = e->sort_passes;
    effect->first_sprite = -1;
    for (u32 l = 0; l < 4; ++l) {
        effect->depth_lists[l][0].count = 0;
        effect->depth_lists[l][1].count = 0;
    }
    for (u32 b = 0; b < 2; ++b) {
        effect->emitter_lists[b].count = 0;
        fyr__vector_set_type<u32>(&effect->emitter_lists[b]);
    }
    effect->emitter_count_at_start = 0;

    // Warm-up.
    if (e->warmup_time > 0.0f) fyr__request_effect_advance(stage, index, effect->time_alive + e->warmup_time);

    // Emitters: the enabled, visible children, until a slot runs out.
    fyr_vector sources = {};
    fyr_vector spawners = {};
    u32 emitter_number = 0;
    for (u32 i = 0; i < e->children.count; ++i) {
        fyr_effect_descriptor *d = fyr__descriptor_at(&e->children, i);
        if ((d->option_flags & (FYR_OPTION_ENABLED | FYR_OPTION_HIDDEN)) != FYR_OPTION_ENABLED) continue;
        bool added;
        if (d->type == FYR_DESCRIPTOR_PARTICLE_EMITTER) {
            const u32 before = effect->emitter_lists[stage->current_buffer & 1].count;
            added = fyr__add_particle_emitter(stage, index, d, emitter_number, &sources, &spawners);
            if (effect->emitter_lists[stage->current_buffer & 1].count != before) ++emitter_number;
        } else if (d->type == FYR_DESCRIPTOR_RIBBON_EMITTER) {
            const u32 before = effect->active_emitters;
            added = fyr__add_ribbon_emitter(stage, index, d, emitter_number, &sources, &spawners);
            if (effect->active_emitters != before) ++emitter_number;
        } else {
            continue;
        }
        if (!added) break;
    }

    // Spawners pair with the spawn-location sources of the same effect.
    fyr__pair_spawners(stage, &sources, &spawners);

    // Nothing is simulated until the next update.
    effect->state_flags |= FYR_EFFECT_STATE_FIRST_UPDATE;
    fyr__vector_free(&sources);
    fyr__vector_free(&spawners);
    return (i32)index;
}

i32 fyr_AddEffectToStage(fyr_stage *stage, fyr_effect_descriptor *effect) {
    if (!fyr__has_object_tag(stage, fyr_object_kind_stage)) return -1;
    // A running update walks the effect lists and state arrays this changes,
    // and a recorder owns them while it holds the stage. The update lock is
    // held through the add, so that a recorder cannot take the stage midway.
    std::unique_lock<std::mutex> lock;
    if (!fyr__lock_idle_stage(stage, lock, false)) return -1;
    return fyr__add_effect_to_stage(stage, effect, stage->current_buffer, 0);
}
