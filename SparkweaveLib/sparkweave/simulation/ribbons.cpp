// Ribbon buckets: the ribbon phases of a stage update. The bucket job updates
// every ribbon emitter of its bucket (transform, emitter record, spawn timing,
// static ribbons); the control job writes the colour words and image frames
// of the live ribbons; the age job ages them, lets them die and rebuilds the
// next-buffer ribbon lists; the updating thread folds the buckets' partial
// sums into the stage between the phases and sums the transfer sizes.
#include "sparkweave/simulation/ribbons.h"

#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <mutex>

#include "sparkweave/model/graph_eval.h"
#include "sparkweave/model/graph_types.h"
#include "sparkweave/model/graphs.h"
#include "sparkweave/model/library.h"
#include "sparkweave/model/shapes.h"

// Bit of a bucket's tick_new_ribbons word: the age job of the last phase left
// partial sums that the stage has not folded yet. The low bits count the
// ribbons made by the last bucket phase that still wait for their ids.
#define FYR_RIBBON_BUCKET_AGES_PENDING 0x80000000u
#define FYR_RIBBON_BUCKET_NEW_MASK 0x7FFFFFFFu

// ---------------------------------------------------------------------------
// Small helpers shared with ribbon spawning

u32 fyr__ribbon_pack16(f32 value, f32 scale) {
    // Truncation toward zero as the processor converts; the low 16 bits are
    // kept (values out of range wrap rather than invoke undefined behaviour).
    return (u32)_mm_cvtt_ss2si(_mm_set_ss(value * scale)) & 0xFFFFu;
}

u64 fyr__ribbon_pack_quaternion(fyr_quaternion q) {
    const u64 x = fyr__ribbon_pack16(q.x, 32767.0f);
    const u64 y = fyr__ribbon_pack16(q.y, 32767.0f);
    const u64 z = fyr__ribbon_pack16(q.z, 32767.0f);
    const u64 w = fyr__ribbon_pack16(q.w, 32767.0f);
    return x | y << 16 | z << 32 | w << 48;
}

fyr_vec3 fyr__ribbon_rotate(fyr_quaternion q, fyr_vec3 v) {
    // Rotation by the conjugate of q (the library's convention): with
    // u = -(x, y, z), v' = v + 2w (u x v) + 2 u x (u x v).
    const f32 ux = -q.x, uy = -q.y, uz = -q.z;
    const f32 cx = uy * v.z - uz * v.y, cy = uz * v.x - ux * v.z, cz = ux * v.y - uy * v.x;
    const f32 dx = uy * cz - uz * cy, dy = uz * cx - ux * cz, dz = ux * cy - uy * cx;
    return {v.x + 2.0f * (q.w * cx + dx), v.y + 2.0f * (q.w * cy + dy), v.z + 2.0f * (q.w * cz + dz)};
}

fyr_graph *fyr__ribbon_set_graph(fyr_effect_library *library, u32 set_index, u32 n) {
    if (!library || set_index == FYR_INVALID_INDEX || set_index >= library->graph_sets.count) return nullptr;
    fyr_graph_set *set = fyr__get_graph_set(library, set_index);
    if (n >= fyr__get_set_graph_count(set)) return nullptr;
    return fyr__get_set_graph(set, n);
}

f32 fyr__ribbon_graph_value(fyr_effect_library *library, u32 set_index, u32 n, f32 x, f32 phase) {
    const fyr_graph *graph = fyr__ribbon_set_graph(library, set_index, n);
    return graph ? fyr__evaluate_graph(graph, x, phase) : 0.0f;
}

static inline f32 fyr__ribbon_easing_value(const fyr_graph *graph, f32 x) {
    return graph ? fyr__evaluate_easing_graph(graph, x) : 0.0f;
}

static inline void fyr__atomic_increment(u32 *word) {
    std::atomic_ref<u32>(*word).fetch_add(1, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------
// Room for new ribbons

// Shares the room the renderer's fixed buffers leave out among the buckets
// that have emitters: the ribbon geometry (every ribbon slot a bucket holds,
// times its segments per ribbon), the segment blocks and the ribbon instances
// may each reach the stage's capacities but never pass them. Each bucket with
// emitters gets an equal share, in segments, in its tick_reserved word; its
// job spends it on new ribbon slots and new segment blocks. Runs on the
// updating thread while no bucket job runs, so every share is decided before
// the jobs start and does not depend on their order.
static void fyr__share_ribbon_room(fyr_stage *stage) {
    const u32 buckets = fyr__storage_map_size(&stage->ribbon_buckets);
    const u32 current = stage->current_buffer & 1u;
    u64 geometry = 0, stored = 0, ribbons = 0;
    u32 active = 0;
    for (u32 i = 0; i < buckets; ++i) {
        const fyr_ribbon_bucket *b = fyr__storage_map_at<fyr_ribbon_bucket>(&stage->ribbon_buckets, i);
        geometry += (u64)b->ribbon_buffer.count * b->header.segments_per_ribbon;
        stored += b->segments.count;
        ribbons += b->ribbon_buffer.count;
        if (b->emitter_lists[current].count > 0) ++active;
    }
    const u64 max_segments = stage->info.max_ribbon_segments;
    const u64 max_ribbons = stage->info.max_ribbons;
    const u64 free_geometry = max_segments > geometry ? max_segments - geometry : 0;
    const u64 free_stored = max_segments > stored ? max_segments - stored : 0;
    const u64 free_ribbons = max_ribbons > ribbons ? max_ribbons - ribbons : 0;
    const u64 segment_share = active ? (free_geometry < free_stored ? free_geometry : free_stored) / active : 0;
    const u64 ribbon_share = active ? free_ribbons / active : 0;
    for (u32 i = 0; i < buckets; ++i) {
        fyr_ribbon_bucket *b = fyr__storage_map_at<fyr_ribbon_bucket>(&stage->ribbon_buckets, i);
        u64 share = 0;
        if (b->emitter_lists[current].count > 0) {
            const u64 per_ribbon = b->header.segments_per_ribbon ? b->header.segments_per_ribbon : 1;
            const u64 by_ribbons = ribbon_share * per_ribbon;
            share = segment_share < by_ribbons ? segment_share : by_ribbons;
        }
        b->tick_reserved = share > 0xFFFFFFFFull ? 0xFFFFFFFFu : (u32)share;
    }
}

// Gives the ribbons made since the last call their ids from the stage's
// ribbon id counter: buckets in map order, emitters in per-tick list order,
// ribbons in the order they were made. A new ribbon sits at the end of its
// emitter's current list until the buffers flip, so the pending ones of an
// emitter are the tail of that list.
static void fyr__assign_ribbon_ids(fyr_stage *stage) {
    const u32 buckets = fyr__storage_map_size(&stage->ribbon_buckets);
    const u32 current = stage->current_buffer & 1u;
    for (u32 i = 0; i < buckets; ++i) {
        fyr_ribbon_bucket *b = fyr__storage_map_at<fyr_ribbon_bucket>(&stage->ribbon_buckets, i);
        if ((b->tick_new_ribbons & FYR_RIBBON_BUCKET_NEW_MASK) == 0) continue;
        u32 *ids = b->ribbons.ribbon_id;
        const u32 slots = b->ribbon_buffer.count;
        for (u32 k = 0; k < b->tick_list.count; ++k) {
            const u32 index = *fyr__vector_at<u32>(&b->tick_list, k);
            if (index >= stage->ribbon_emitter_states.count) continue;
            const fyr_vector *list = &fyr__get_ribbon_emitter_state(stage, index)->ribbon_lists[current];
            const u32 *entries = fyr__vector_data<u32>(list);
            u32 first = list->count;
            while (first > 0 && entries[first - 1] < slots && ids[entries[first - 1]] == FYR_RIBBON_ID_PENDING) --first;
            if (first == list->count) continue;
            u32 id = fyr__reserve_ribbon_ids(stage, list->count - first);
            for (u32 j = first; j < list->count; ++j) ids[entries[j]] = id++;
        }
        b->tick_new_ribbons &= ~FYR_RIBBON_BUCKET_NEW_MASK;
    }
}

// ---------------------------------------------------------------------------
// Phases

void fyr__reset_ribbon_buffer_requirements(fyr_stage *stage) {
    stage->ribbon_transfer_sizes[0] = 0;
    stage->ribbon_transfer_sizes[1] = 0;
    stage->ribbon_transfer_sizes[2] = 0;
    const u32 buckets = fyr__storage_map_size(&stage->ribbon_buckets);
    for (u32 i = 0; i < buckets; ++i) {
        fyr_ribbon_bucket *b = fyr__storage_map_at<fyr_ribbon_bucket>(&stage->ribbon_buckets, i);
        b->touched_high = 0;
        b->touched_low = 0xFFFFFFFFu;
        b->touched_segment_end = 0;
        b->touched_segment_first = 0xFFFFFFFFu;
    }
    fyr__share_ribbon_room(stage);
}

void fyr__finish_ribbon_bucket_jobs(fyr_stage *stage) {
    fyr__assign_ribbon_ids(stage);
    fyr__share_ribbon_room(stage);
}

void fyr__finish_ribbon_age_jobs(fyr_stage *stage) {
    const u32 buckets = fyr__storage_map_size(&stage->ribbon_buckets);
    bool pending = false;
    for (u32 i = 0; i < buckets && !pending; ++i)
        pending = (fyr__storage_map_at<fyr_ribbon_bucket>(&stage->ribbon_buckets, i)->tick_new_ribbons &
                   FYR_RIBBON_BUCKET_AGES_PENDING) != 0;
    if (!pending) return;
    u32 count = 0, vertices = 0;
    bool touched = false;
    for (u32 i = 0; i < buckets; ++i) {
        fyr_ribbon_bucket *b = fyr__storage_map_at<fyr_ribbon_bucket>(&stage->ribbon_buckets, i);
        if (!(b->tick_new_ribbons & FYR_RIBBON_BUCKET_AGES_PENDING)) continue;
        count += b->tick_ribbon_count;
        vertices += b->tick_vertex_total;
        if (b->touched_high >= b->touched_low) touched = true;
        b->tick_new_ribbons &= ~FYR_RIBBON_BUCKET_AGES_PENDING;
    }
    stage->ribbon_count = count;
    stage->ribbon_vertex_total = vertices;
    // Other threads change the flags word meanwhile (spawning suspended,
    // exclusive use): the bit is set atomically.
    if (touched) std::atomic_ref<u32>(stage->flags).fetch_or(FYR_STAGE_HAS_RIBBONS, std::memory_order_relaxed);
}

void fyr__update_ribbon_buffer_requirements(fyr_stage *stage) {
    // Whatever the phases left unfolded is folded now.
    fyr__assign_ribbon_ids(stage);
    fyr__finish_ribbon_age_jobs(stage);
    u64 segments = 0, instances = 0;
    const u32 buckets = fyr__storage_map_size(&stage->ribbon_buckets);
    for (u32 i = 0; i < buckets; ++i) {
        const fyr_ribbon_bucket *b = fyr__storage_map_at<fyr_ribbon_bucket>(&stage->ribbon_buckets, i);
        if (b->touched_high < b->touched_low) continue;
        if (b->touched_segment_end > b->touched_segment_first)
            segments += (u64)(b->touched_segment_end - b->touched_segment_first) * sizeof(fyr_ribbon_segment);
        instances += (u64)(b->touched_high - b->touched_low) * sizeof(fyr_ribbon_instance) + sizeof(fyr_ribbon_instance);
    }
    const u64 records = (u64)stage->ribbon_records.count * sizeof(fyr_ribbon_emitter_record);
    stage->ribbon_transfer_sizes[0] = (u32)segments;
    stage->ribbon_transfer_sizes[1] = (u32)instances;
    stage->ribbon_transfer_sizes[2] = (u32)records;
}

// ---------------------------------------------------------------------------
// Bucket job

void fyr__update_ribbon_bucket_emitters(fyr_work_queue *queue, void *user_data) {
    (void)queue;
    fyr_ribbon_bucket_job *job = (fyr_ribbon_bucket_job *)user_data;
    fyr_stage *stage = job->stage;
    fyr_ribbon_bucket *bucket = job->bucket;
    const bool warm = (stage->flags & FYR_STAGE_WARMING_UP) != 0;
    const u32 current = stage->current_buffer & 1u;
    const u32 next = current ^ 1u;

    // Only this job writes the bucket's lists; emptying them here as well
    // keeps a phase from appending to the lists of the one before.
    fyr__vector_clear(&bucket->tick_list);
    if (!warm) fyr__vector_clear(&bucket->emitter_lists[next]);

    const fyr_vector *list = &bucket->emitter_lists[current];
    for (u32 k = 0; k < list->count; ++k) {
        const u32 i = fyr__vector_data<u32>(list)[k];
        if (i >= stage->ribbon_emitter_states.count) continue;
        fyr_ribbon_emitter_state *e = fyr__get_ribbon_emitter_state(stage, i);

        // An emitter whose effect stopped in an earlier tick only lets its
        // ribbons age out; its effect state may already belong to another
        // effect, so it is not read.
        const bool lingering = (e->runtime_flags & FYR_EMITTER_STOPPING) != 0;
        bool stopping = lingering;
        if (!lingering) {
            const fyr_effect_state *effect = fyr__get_effect_state(stage, e->effect_state_index);
            if (!warm || (effect->state_flags & FYR_EFFECT_STATE_WARMING)) fyr__update_ribbon_emitter(i, job);
            stopping = (effect->state_flags & FYR_EFFECT_STATE_STOPPING) != 0;
        }

        if (!stopping) {
            if (!warm) fyr__vector_push_back<u32>(&bucket->emitter_lists[next], i);
            fyr__vector_push_back<u32>(&bucket->tick_list, i);
        } else if (!warm) {
            e->runtime_flags |= FYR_EMITTER_STOPPING;
            if (e->live_ribbon_count > 0) {
                // Its ribbons keep ageing until the last one dies.
                fyr__vector_push_back<u32>(&bucket->emitter_lists[next], i);
                fyr__vector_push_back<u32>(&bucket->tick_list, i);
            } else {
                std::lock_guard<std::mutex> lock(stage->slot_lock);
                fyr__vector_push_back<u32>(&stage->free_ribbon_records, e->ribbon_record_index);
                fyr__vector_push_back<u32>(&stage->free_ribbon_emitter_states, i);
            }
        }
    }
}

void fyr__update_ribbon_emitter_state(fyr_stage *stage, fyr_ribbon_emitter_state *e, u32 effect_index) {
    const fyr_effect_state *effect = fyr__get_effect_state(stage, effect_index);
    e->bounds_min = {FLT_MAX, FLT_MAX, FLT_MAX};
    e->bounds_max = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    const f32 a = e->age, phase = e->age_seconds;
    e->emitter_size.x = fyr__ribbon_graph_value(e->library, e->graph_set_index, FYR_RIBBON_GRAPH_EMITTER_WIDTH, a, phase) *
                        effect->globals[FYR_GLOBAL_EMITTER_WIDTH];
    e->emitter_size.y = fyr__ribbon_graph_value(e->library, e->graph_set_index, FYR_RIBBON_GRAPH_EMITTER_HEIGHT, a, phase) *
                        effect->globals[FYR_GLOBAL_EMITTER_HEIGHT];
    e->emitter_size.z = fyr__ribbon_graph_value(e->library, e->graph_set_index, FYR_RIBBON_GRAPH_EMITTER_DEPTH, a, phase) *
                        effect->globals[FYR_GLOBAL_EMITTER_DEPTH];
    if ((e->option_flags & FYR_OPTION_EMITTER_HANDLE_AUTO_CENTER) || !e->descriptor)
        e->emitter_handle = {0.0f, 0.0f, 0.0f};
    else
        e->emitter_handle = {e->descriptor->emitter_handle_x, e->descriptor->emitter_handle_y,
                             e->descriptor->emitter_handle_z};
}

static fyr_emitter_properties *fyr__ribbon_properties(const fyr_ribbon_emitter_state *e) {
    const fyr_effect_library *library = e->library;
    if (!library || e->properties_index == FYR_INVALID_INDEX || e->properties_index >= library->emitter_properties.count)
        return nullptr;
    return fyr__vector_at<fyr_emitter_properties>(&library->emitter_properties, e->properties_index);
}

void fyr__update_ribbon_emitter(u32 emitter_index, fyr_ribbon_bucket_job *job) {
    fyr_stage *stage = job->stage;
    fyr_ribbon_emitter_state *e = fyr__get_ribbon_emitter_state(stage, emitter_index);
    fyr_effect_state *effect = fyr__get_effect_state(stage, e->effect_state_index);
    fyr_effect_library *library = e->library;
    const u32 current = stage->current_buffer & 1u;
    job->most_ribbons = 0;
    job->ribbons_to_spawn = 0;

    // The next buffer's live ribbon list fills afresh; a stopping effect
    // stops its ribbon emitters.
    fyr__vector_clear(&e->ribbon_lists[current ^ 1u]);
    e->runtime_flags |= effect->state_flags & FYR_EFFECT_STATE_STOPPING;

    // Transform graphs: translation at the previous phase, angles at the new one.
    const f32 a = e->age;
    const u32 transform = e->transform_graph_set_index;
    fyr_vec3 translation = {fyr__ribbon_graph_value(library, transform, 3, a, e->age_seconds),
                            fyr__ribbon_graph_value(library, transform, 4, a, e->age_seconds),
                            fyr__ribbon_graph_value(library, transform, 5, a, e->age_seconds)};
    e->previous_world_position = e->world_position;
    e->age_seconds = a / 1000.0f;
    const f32 roll = fyr__ribbon_graph_value(library, transform, 0, a, e->age_seconds);
    const f32 pitch = fyr__ribbon_graph_value(library, transform, 1, a, e->age_seconds);
    const f32 yaw = fyr__ribbon_graph_value(library, transform, 2, a, e->age_seconds);
    e->local_translation = translation;

    // Waiting for its start delay: nothing else, but it keeps its effect alive.
    if (e->delay_spawning > effect->age) {
        fyr__atomic_increment(&effect->active_emitters);
        return;
    }

    // What the bucket job takes from the effect for this tick.
    fyr_emitter_properties *properties = fyr__ribbon_properties(e);
    job->properties = properties;
    job->effect_index = e->effect_state_index;
    job->effect_flags = effect->state_flags;
    job->globals = effect->globals;
    job->graph_set = library && e->graph_set_index < library->graph_sets.count
                         ? fyr__get_graph_set(library, e->graph_set_index)
                         : nullptr;
    job->overall_scale = effect->globals[FYR_GLOBAL_OVERALL_SCALE];
    e->runtime_flags |= effect->state_flags & FYR_EFFECT_STATE_NO_INTERPOLATION;
    if (!properties || properties->emission_type != EmissionType_OtherEmitter)
        e->runtime_flags |= effect->state_flags & FYR_EFFECT_STATE_SPAWNING_STOPPED;

    // Orientation: its own angles on top of the effect's.
    e->rotation = fyr__quaternion_multiply(fyr__euler_to_quaternion(pitch, yaw, roll), effect->rotation);
    e->pitch = pitch + effect->rotation_copy.x;
    e->yaw = yaw + effect->rotation_copy.y;
    e->roll = roll + effect->rotation_copy.z;

    // World position: its translation turned by the effect's rotation.
    const fyr_vec3 r = fyr__ribbon_rotate(effect->rotation, translation);
    e->world_position = {r.x + effect->world_position.x, r.y + effect->world_position.y, r.z + effect->world_position.z};

    // Its bounding box starts over; its size and handle.
    fyr__update_ribbon_emitter_state(stage, e, e->effect_state_index);

    // Its amount per tick and spawn timing: the ribbons due this tick.
    if (properties) job->most_ribbons = fyr__new_ribbons_needed(stage, job, emitter_index, effect, properties);

    // The emitter's GPU record.
    if (e->ribbon_record_index < stage->ribbon_records.count) {
        fyr_ribbon_emitter_record *record =
            fyr__vector_at<fyr_ribbon_emitter_record>(&stage->ribbon_records, e->ribbon_record_index);
        record->rotation = fyr__ribbon_pack_quaternion(e->rotation);
        const bool relative = (e->option_flags & FYR_OPTION_RELATIVE_POSITION) != 0;
        const fyr_vec3 zero = {0.0f, 0.0f, 0.0f};
        const fyr_vec3 p = relative ? e->world_position : zero;
        const fyr_vec3 q = relative ? e->previous_world_position : zero;
        record->position[0] = p.x, record->position[1] = p.y, record->position[2] = p.z;
        record->previous_position[0] = q.x, record->previous_position[1] = q.y, record->previous_position[2] = q.z;
        record->scale[0] = record->scale[1] = record->scale[2] = job->overall_scale;
    }

    // Static path ribbons are laid out along their path.
    if (properties && !(e->runtime_flags & FYR_EMITTER_SINGLE_DONE) && properties->emission_type == EmissionType_Path &&
        (e->ribbon_flags & FYR_RIBBON_STATIC))
        fyr__spawn_static_ribbons(emitter_index, nullptr, job);

    // Age, wrapped by the loop length.
    e->age += (f32)stage->step;
    if (e->loop_length != 0.0f && e->age > e->loop_length) e->age -= e->loop_length;

    // An emitter with live ribbons keeps its effect active.
    if (e->ribbon_lists[current].count > 0) fyr__atomic_increment(&effect->active_emitters);
}

// ---------------------------------------------------------------------------
// Control job

void fyr__control_ribbons(fyr_work_queue *queue, void *user_data) {
    fyr_ribbon_control_job *job = (fyr_ribbon_control_job *)user_data;
    fyr_stage *stage = job->stage;
    const fyr_vector *list = &job->bucket->tick_list;
    for (u32 k = 0; k < list->count; ++k) {
        const u32 i = fyr__vector_data<u32>(list)[k];
        if (i >= stage->ribbon_emitter_states.count) continue;
        const fyr_ribbon_emitter_state *e = fyr__get_ribbon_emitter_state(stage, i);
        if (e->live_ribbon_count == 0) continue;
        job->emitter = i;
        fyr__control_ribbon_attributes(queue, job);
        if (e->option_flags & FYR_OPTION_SOLO_MARK) fyr__control_ribbon_hide(queue, job);
    }
}

void fyr__control_ribbon_attributes(fyr_work_queue *queue, fyr_ribbon_control_job *job) {
    (void)queue;
    fyr_stage *stage = job->stage;
    fyr_ribbon_bucket *bucket = job->bucket;
    fyr_ribbon_emitter_state *e = fyr__get_ribbon_emitter_state(stage, job->emitter);
    const fyr_vector *list = &e->ribbon_lists[stage->current_buffer & 1u];
    const u32 *entries = fyr__vector_data<u32>(list);
    const fyr_ribbon_arrays *r = &bucket->ribbons;
    const u32 slots = bucket->ribbon_buffer.count;

    const fyr_graph *intensity_graph = fyr__ribbon_set_graph(e->library, e->graph_set_index, FYR_RIBBON_GRAPH_OVERTIME_INTENSITY);
    const fyr_graph *curved_graph = fyr__ribbon_set_graph(e->library, e->graph_set_index, FYR_RIBBON_GRAPH_OVERTIME_CURVED_ALPHA);
    const fyr_graph *sharpness_graph =
        fyr__ribbon_set_graph(e->library, e->graph_set_index, FYR_RIBBON_GRAPH_OVERTIME_ALPHA_SHARPNESS);
    const fyr_graph *gradient_graph =
        fyr__ribbon_set_graph(e->library, e->graph_set_index, FYR_RIBBON_GRAPH_OVERTIME_GRADIENT_MAPPER);
    const bool random_color = (e->option_flags & FYR_OPTION_RANDOM_COLOR) != 0;
    const bool play_once = (e->option_flags & FYR_OPTION_IMAGE_PLAY_ONCE) != 0;
    const bool reverse = (e->option_flags & FYR_OPTION_IMAGE_REVERSE_ANIMATION) != 0;
    const f32 end_frame = e->image_end_frame;
    const f32 frame_step = e->image_frame_rate * (f32)stage->step_seconds;
    const fyr_image_record *image = (const fyr_image_record *)e->image;
    const u32 first_frame = image ? image->first_shape_index : 0;

    for (u32 k = 0; k < list->count; ++k) {
        const u32 s = entries[k];
        if (s >= slots) continue;
        fyr_ribbon_instance *instance = &r->instances[s];
        const f32 t = r->age[s] / r->life[s];
        const f32 intensity = fyr__ribbon_easing_value(intensity_graph, t);
        const f32 curved = fyr__ribbon_easing_value(curved_graph, t);
        const f32 sharpness = fyr__ribbon_easing_value(sharpness_graph, t);
        const f32 gradient = random_color ? r->random_color[s] : fyr__ribbon_easing_value(gradient_graph, t);
        instance->intensity_gradient = fyr__ribbon_pack16(intensity, FYR_RIBBON_WORD_SCALE) |
                                       fyr__ribbon_pack16(gradient, FYR_RIBBON_WORD_SCALE) << 16;
        instance->alpha = fyr__ribbon_pack16(curved, FYR_RIBBON_WORD_SCALE) |
                          fyr__ribbon_pack16(sharpness, FYR_RIBBON_WORD_SCALE) << 16;

        // Image frame: a counter that clamps (play once) or wraps, shown
        // counted down from the end frame when reversed.
        f32 frame = r->image_frame[s] + frame_step;
        if (play_once) {
            if (frame > end_frame) frame = end_frame;
        } else {
            frame = std::fmod(frame, end_frame + 1.0f);
        }
        r->image_frame[s] = frame;
        f32 shown = frame;
        if (reverse) {
            shown = end_frame - frame;
            if (shown < 0.0f) shown = 0.0f;
        }
        const u32 index = (first_frame + (u32)_mm_cvtt_ss2si(_mm_set_ss(shown))) & 0x1FFFu;
        instance->image_frame = (instance->image_frame & ~0x1FFFu) | index;
    }
}

void fyr__control_ribbon_hide(fyr_work_queue *queue, fyr_ribbon_control_job *job) {
    (void)queue;
    fyr_stage *stage = job->stage;
    fyr_ribbon_bucket *bucket = job->bucket;
    const fyr_ribbon_emitter_state *e = fyr__get_ribbon_emitter_state(stage, job->emitter);
    const fyr_vector *list = &e->ribbon_lists[stage->current_buffer & 1u];
    for (u32 k = 0; k < list->count; ++k) {
        const u32 s = fyr__vector_data<u32>(list)[k];
        if (s < bucket->ribbon_buffer.count) bucket->ribbons.instances[s].intensity_gradient = 0;
    }
}

// ---------------------------------------------------------------------------
// Age job

void fyr__control_ribbons_ages(fyr_work_queue *queue, void *user_data) {
    fyr_ribbon_control_job *job = (fyr_ribbon_control_job *)user_data;
    fyr_stage *stage = job->stage;
    fyr_ribbon_bucket *bucket = job->bucket;
    bucket->tick_ribbon_count = 0;
    const fyr_vector *list = &bucket->tick_list;
    for (u32 k = 0; k < list->count; ++k) {
        const u32 i = fyr__vector_data<u32>(list)[k];
        if (i >= stage->ribbon_emitter_states.count) continue;
        fyr_ribbon_emitter_state *e = fyr__get_ribbon_emitter_state(stage, i);
        if (e->live_ribbon_count == 0) {
            // Nothing to age, but its next list must not keep stale entries.
            fyr__vector_clear(&e->ribbon_lists[(stage->current_buffer & 1u) ^ 1u]);
            continue;
        }
        job->emitter = i;
        fyr__control_ribbon_path_age(queue, job);
    }
    // What the renderer builds for this bucket: every ribbon slot of the
    // touched range, each with the bucket's segments.
    u32 vertices = 0;
    if (bucket->touched_high >= bucket->touched_low)
        vertices = (bucket->touched_high - bucket->touched_low + 1) * bucket->header.segments_per_ribbon *
                   bucket->geometry.vertices_per_segment;
    bucket->tick_vertex_total = vertices;
    bucket->tick_new_ribbons |= FYR_RIBBON_BUCKET_AGES_PENDING;
}

void fyr__control_ribbon_path_age(fyr_work_queue *queue, fyr_ribbon_control_job *job) {
    (void)queue;
    fyr_stage *stage = job->stage;
    fyr_ribbon_bucket *bucket = job->bucket;
    fyr_ribbon_emitter_state *e = fyr__get_ribbon_emitter_state(stage, job->emitter);
    const u32 current = stage->current_buffer & 1u;
    const fyr_vector *list = &e->ribbon_lists[current];
    fyr_vector *survivors = &e->ribbon_lists[current ^ 1u];
    // The emitter update empties it too, but not for an emitter it skipped
    // (warm-up ticks of other effects, emitters whose effect stopped).
    fyr__vector_clear(survivors);
    fyr__vector_reserve<u32>(survivors, list->count);

    const fyr_emitter_properties *properties = fyr__ribbon_properties(e);
    const bool single = (e->option_flags & FYR_OPTION_SINGLE) != 0;
    const u32 limit = properties ? properties->single_shot_limit : 0;
    const f32 step = (f32)stage->step;
    const fyr_ribbon_arrays *r = &bucket->ribbons;
    const u32 slots = bucket->ribbon_buffer.count;
    const u32 *entries = fyr__vector_data<u32>(list);

    for (u32 k = 0; k < list->count; ++k) {
        const u32 s = entries[k];
        if (s >= slots) continue;
        fyr_ribbon_instance *instance = &r->instances[s];
        r->age[s] += step;
        if (r->age[s] > r->life[s] && single) {
            r->loop_count[s] += 1;
            if (limit == 0 || r->loop_count[s] < limit) r->age[s] = 0.0f;
        }
        if (r->age[s] > r->life[s]) {
            instance->flags &= ~FYR_RIBBON_INSTANCE_ALIVE;
            fyr__vector_push_back<u32>(&bucket->free_slots, s);
            if (bucket->live_count > 0) --bucket->live_count;
            if (e->live_ribbon_count > 0) --e->live_ribbon_count;
        } else {
            ++bucket->tick_ribbon_count;
            instance->normalised_age = r->age[s] / r->life[s];
            fyr__vector_push_back<u32>(survivors, s);
        }
        if (s > bucket->touched_high) bucket->touched_high = s;
        if (s < bucket->touched_low) bucket->touched_low = s;
        const u32 end = instance->first_segment + e->segment_count;
        if (end > bucket->touched_segment_end) bucket->touched_segment_end = end;
        if (instance->first_segment < bucket->touched_segment_first) bucket->touched_segment_first = instance->first_segment;
    }
}
