// Particle control: the job driver, the lifetime graph sample, the age job
// and the transform, spawn-location, line and hide kernels.
#include "sparkweave/simulation/kernels.h"

#include <atomic>
#include <cfloat>
#include <cstring>

#include "sparkweave/model/graphs.h"
#include "sparkweave/model/library.h"

namespace {

// The compiled vectors of a graph that samples as 0.
alignas(16) const f32 kZeroGraph[8 * 4] = {};

// Sprite outputs of at least this size are written with streaming stores.
constexpr u64 kStreamSpriteBytes = 8ull << 20;

// Placement of a particle's position in the world.
enum Placement : u32 {
    kPlaceNone = 0,    // positions are world positions already
    kPlaceWorld = 1,   // rotate(p + handle) x scale + world position
    kPlacePath = 2,    // rotate(p) x scale + world position
    kPlaceScale = 3,   // p x scale
};

u32 min_u32(u32 a, u32 b) { return a < b ? a : b; }

// The placement of the emitter's particles: world placement when positions
// are relative to the emitter (except for the emission types that place
// their particles themselves) or when the emitter follows a relative ribbon.
Placement placement_of(const fyr_emitter_state *emitter, u32 emission_type) {
    const bool relative = (emitter->option_flags & FYR_OPTION_RELATIVE_POSITION) != 0;
    if ((relative && emission_type != EmissionType_Path && emission_type != EmissionType_OtherEmitter &&
         emission_type != EmissionType_SpawnOnRibbon) ||
        (emitter->runtime_flags & FYR_EMITTER_RIBBON_ORIENTATION))
        return kPlaceWorld;
    if (relative && emission_type == EmissionType_Path) return kPlacePath;
    if (relative && emission_type == EmissionType_OtherEmitter) return kPlaceScale;
    return kPlaceNone;
}

// Applies a placement to four positions.
inline void place_x4(Placement placement, const fyr_quaternion_x4 &rotation, fyr_vec3 handle, fyr_vec3 world,
                     fyr_f32x4 scale, fyr_f32x4 *x, fyr_f32x4 *y, fyr_f32x4 *z) {
    switch (placement) {
        case kPlaceWorld:
            *x = _mm_add_ps(*x, _mm_set1_ps(handle.x));
            *y = _mm_add_ps(*y, _mm_set1_ps(handle.y));
            *z = _mm_add_ps(*z, _mm_set1_ps(handle.z));
            [[fallthrough]];
        case kPlacePath:
            fyr__rotate_x4(rotation, x, y, z);
            *x = _mm_add_ps(_mm_mul_ps(*x, scale), _mm_set1_ps(world.x));
            *y = _mm_add_ps(_mm_mul_ps(*y, scale), _mm_set1_ps(world.y));
            *z = _mm_add_ps(_mm_mul_ps(*z, scale), _mm_set1_ps(world.z));
            break;
        case kPlaceScale:
            *x = _mm_mul_ps(*x, scale);
            *y = _mm_mul_ps(*y, scale);
            *z = _mm_mul_ps(*z, scale);
            break;
        case kPlaceNone:
            break;
    }
}

// Mask of the lanes of a group that hold particles of the job.
inline fyr_f32x4 particle_lane_mask(const fyr_control_context *c, u32 lane) {
    const fyr_i32x4 lanes = _mm_add_epi32(_mm_set1_epi32((i32)lane), _mm_setr_epi32(0, 1, 2, 3));
    const fyr_i32x4 below_first = _mm_cmplt_epi32(lanes, _mm_set1_epi32((i32)c->first_lane));
    const fyr_i32x4 below_end = _mm_cmplt_epi32(lanes, _mm_set1_epi32((i32)c->end_lane));
    return _mm_castsi128_ps(_mm_andnot_si128(below_first, below_end));
}

// Writes one value per lane of a group into the spawn-location bank: at the
// same slots when the bank has the particle bank's layout, else lane by lane
// at the slot of the same particle.
void store_spawn_location(const fyr_control_context *c, u32 lane, u32 slot, f32 *array, fyr_f32x4 value) {
    if (c->spawn_location_same_layout) {
        _mm_store_ps(array + slot, value);
        return;
    }
    alignas(16) f32 v[4];
    _mm_store_ps(v, value);
    const fyr_soa_buffer *bank = c->spawn_location_bank;
    for (u32 k = 0; k < 4; ++k) {
        const i64 particle = (i64)lane + k - c->emitter_lane_offset;
        if (particle < 0 || particle >= (i64)bank->count) continue;
        array[(bank->start + (u32)particle) % bank->capacity] = v[k];
    }
}

// Fills the block's group slots and the sprite index of every lane: lanes
// from the job's first particle lane up to its end (and while the job's
// sprite range lasts) get sprites, in lane order; the others none.
void prepare_block(fyr_control_context *c) {
    u32 slot = (c->lane0_slot + c->block_begin) % c->capacity;
    const fyr_i32x4 step = _mm_setr_epi32(0, 1, 2, 3);
    const fyr_i32x4 first = _mm_set1_epi32((i32)c->first_lane);
    const fyr_i32x4 last = _mm_set1_epi32((i32)c->sprite_lane_end);
    const fyr_i32x4 none = _mm_set1_epi32(-1);
    const fyr_i32x4 running = _mm_set1_epi32((i32)(c->job->first_sprite - c->first_lane));
    const fyr_i32x4 depth_base = _mm_set1_epi32((i32)(c->job->layer_sprite_start + c->job->effect_sprite_base));
    for (u32 lane = c->block_begin; lane < c->block_end; lane += 4) {
        c->group_slot[(lane - c->block_begin) >> 2] = slot;
        const fyr_i32x4 lanes = _mm_add_epi32(_mm_set1_epi32((i32)lane), step);
        const fyr_i32x4 outside = _mm_or_si128(_mm_cmplt_epi32(lanes, first), _mm_xor_si128(_mm_cmplt_epi32(lanes, last), none));
        fyr_i32x4 index;
        if (c->ordered)
            index = _mm_add_epi32(depth_base, fyr__load_lanes_u32(c->particles->depth_index, slot));
        else
            index = _mm_add_epi32(lanes, running);
        _mm_store_si128((__m128i *)(c->sprite_index + (lane - c->block_begin)), _mm_or_si128(index, outside));
        slot += 4;
        if (slot >= c->capacity) slot = 0;
    }
}

// Copies the block's finished sprites from the scratch to the output; with
// streaming on, past the caches (the sprites are not read again by the
// simulation).
void write_block_sprites(fyr_control_context *c) {
    fyr_sprite_instance *out = c->sprites;
    const bool stream = c->stream_sprites != 0;
    for (u32 lane = c->block_begin; lane < c->block_end; lane += 4) {
        const u32 k0 = lane - c->block_begin;
        const u32 *index = c->sprite_index + k0;
        if ((index[0] & index[1] & index[2] & index[3]) == FYR_INVALID_INDEX) continue;
        __m128 r[12];
        for (u32 w = 0; w < 12; ++w) r[w] = _mm_load_ps((const f32 *)&c->scratch[w][k0]);
        _MM_TRANSPOSE4_PS(r[0], r[1], r[2], r[3]);
        _MM_TRANSPOSE4_PS(r[4], r[5], r[6], r[7]);
        _MM_TRANSPOSE4_PS(r[8], r[9], r[10], r[11]);
        for (u32 k = 0; k < 4; ++k) {
            if (index[k] >= c->sprite_capacity) continue;
            f32 *s = (f32 *)(out + index[k]);
            if (stream) {
                _mm_stream_ps(s, r[k]);
                _mm_stream_ps(s + 4, r[4 + k]);
                _mm_stream_ps(s + 8, r[8 + k]);
            } else {
                _mm_store_ps(s, r[k]);
                _mm_store_ps(s + 4, r[4 + k]);
                _mm_store_ps(s + 8, r[8 + k]);
            }
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Lifetime graph sample

void fyr__prepare_lifetime_graph(fyr_lifetime_graph *out, const fyr_graph *graph) {
    const __m128 *c = graph ? graph->compiled : (const __m128 *)kZeroGraph;
    out->compiled = c;
    out->start = c[FYR_GRAPH_COMPILED_START];
    out->end = c[FYR_GRAPH_COMPILED_END];
    out->start_handle = c[FYR_GRAPH_COMPILED_START_HANDLE];
    out->end_handle = c[FYR_GRAPH_COMPILED_END_HANDLE];
    out->frequency_offset = _mm_add_ps(c[FYR_GRAPH_COMPILED_FREQUENCY], c[FYR_GRAPH_COMPILED_OFFSET_X]);
    out->amplitude = c[FYR_GRAPH_COMPILED_AMPLITUDE];
    out->offset_y = c[FYR_GRAPH_COMPILED_OFFSET_Y];
    out->value = _mm_setzero_ps();
    out->constant = 0;
    out->easing = nullptr;
    out->bezier = 0;
    out->oscillator = 0;
    if (!graph) return;
    const fyr_easing_function_x4 easing = fyr__get_easing_function_x4(graph->easing_type);
    // The identity needs no call.
    out->easing = easing == fyr__get_easing_function_x4(FYR_EASING_LINEAR) ? nullptr : easing;
    const bool eased = graph->easing_type != FYR_EASING_CONSTANT;
    out->bezier = eased && (graph->flags & FYR_GRAPH_USE_BEZIER_SAMPLING) ? 1u : 0u;
    out->oscillator = eased && (graph->flags & FYR_GRAPH_ENABLE_OSCILLATOR) && graph->oscillator_frequency != 0.0f &&
                              graph->oscillator_amplitude != 0.0f
                          ? 1u
                          : 0u;
    if (!eased && out->easing) {
        // The Constant easing gives the same eased value for every input:
        // the sample is the same for every particle, taken once here.
        out->value = fyr__sample_lifetime_graph_x4(out, _mm_setzero_ps());
        out->constant = 1;
    }
}

// ---------------------------------------------------------------------------
// Control job

// Fills in the job record's per-emitter fields (graph set, layer, sprite
// range, depth list, path) and resets its bounds.
static fyr_graph_set *complete_control_job(fyr_control_work_entry *job, fyr_stage *stage, fyr_emitter_state *emitter,
                                           fyr_effect_state *effect) {
    fyr_effect_library *library = emitter->library;
    fyr_graph_set *set = nullptr;
    if (library && emitter->graph_set_index != FYR_INVALID_INDEX) set = fyr__get_graph_set(library, emitter->graph_set_index);
    job->graph_set = set;
    const u32 layer = job->properties ? min_u32(job->properties->layer, 3) : 0;
    job->layer = layer;
    job->layer_sprite_start = effect->layer_sprite_offsets[layer];
    job->effect_sprite_base = effect->first_sprite > 0 ? (u32)effect->first_sprite : 0;
    job->first_sprite = emitter->first_sprite + job->sprite_offset + job->layer_sprite_start + job->effect_sprite_base;
    job->sprite_end = job->first_sprite + (job->end - job->start);
    job->depth_list = &effect->depth_lists[layer][effect->depth_list_buffers[layer] & 1];
    job->global_overall_scale = effect->globals[FYR_GLOBAL_OVERALL_SCALE];
    job->path = nullptr;
    job->path_nodes = 0.0f;
    if (library && emitter->emitter_path_index != FYR_INVALID_INDEX) {
        job->path = fyr__get_library_emitter_path(library, emitter->emitter_path_index);
        job->path_nodes = (f32)job->path->path_node_count;
    }
    job->bounds_min = {FLT_MAX, FLT_MAX, FLT_MAX};
    job->bounds_max = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    return set;
}

// The context's stage, emitter and bank fields, the sprite output, the
// emitter's rotations and empty bounds.
static void setup_control_context(fyr_control_context *c, fyr_control_work_entry *job, fyr_particle_bank *bank,
                                  fyr_graph_set *set) {
    fyr_stage *stage = job->stage;
    fyr_emitter_state *emitter = c->emitter;
    const u32 capacity = bank->buffer.capacity;
    c->job = job;
    c->stage = stage;
    c->particles = fyr__get_particle_arrays(stage, emitter->particle_bank_index);
    c->bank = bank;
    c->graph_set = set;
    c->capacity = capacity;
    const u32 start_slot = bank->buffer.start % capacity;
    c->emitter_lane_offset = start_slot & 3u;
    c->lane0_slot = start_slot - c->emitter_lane_offset;
    c->ordered =
        (c->effect->descriptor_flags & (FYR_EFFECT_DRAW_ORDER_BY_DEPTH | FYR_EFFECT_DRAW_ORDER_BY_AGE)) ? 1u : 0u;
    c->warming_up = (fyr__load_stage_flags(stage) & FYR_STAGE_WARMING_UP) ? 1u : 0u;
    c->capture = fyr__stage_captures_sprites(stage) ? 1u : 0u;
    c->emission_type = job->properties ? job->properties->emission_type : 0u;
    c->sprite_buffer_bit = stage->sprite_buffer & 1u;
    c->sprites = job->sprite_buffer ? (fyr_sprite_instance *)job->sprite_buffer->data : nullptr;
    c->sprite_capacity = c->sprites ? job->sprite_buffer->capacity : 0u;
    c->step_ms = _mm_load_ps(stage->step_x4);
    c->step_seconds = _mm_load_ps(stage->step_seconds_x4);
    c->rotation = fyr__splat_quaternion_x4(emitter->orientation);
    c->previous_rotation = fyr__splat_quaternion_x4(emitter->previous_orientation);
    c->placement = placement_of(emitter, c->emission_type);
    c->bounds = (fyr__load_stage_flags(stage) & FYR_STAGE_BOUNDING_BOXES) ? 1u : 0u;
    for (u32 a = 0; a < 3; ++a) {
        c->bounds_min[a] = _mm_set1_ps(FLT_MAX);
        c->bounds_max[a] = _mm_set1_ps(-FLT_MAX);
    }
    c->new_uid_base = std::atomic_ref<u32>(stage->particle_uid_counter).load(std::memory_order_relaxed);
}

// The spawn-location bank of a source emitter, and whether its slots line up
// with the particle bank's.
static void attach_spawn_locations(fyr_control_context *c) {
    fyr_stage *stage = c->stage;
    fyr_emitter_state *emitter = c->emitter;
    c->spawn_locations = nullptr;
    c->spawn_location_bank = nullptr;
    c->spawn_location_same_layout = 0;
    if (!(emitter->option_flags & FYR_OPTION_SPAWN_LOCATION_SOURCE) ||
        emitter->spawn_location_index >= stage->spawn_location_banks.count)
        return;
    fyr_soa_buffer *locations = fyr__get_spawn_location_bank(stage, emitter->spawn_location_index);
    if (locations->capacity == 0) return;
    c->spawn_location_bank = locations;
    c->spawn_locations = fyr__get_spawn_location_arrays(stage, emitter->spawn_location_index);
    const u32 start_slot = c->bank->buffer.start % c->capacity;
    c->spawn_location_same_layout =
        locations->capacity == c->capacity && locations->start % c->capacity == start_slot ? 1u : 0u;
}

// The lifetime graphs of the appearance kernels.
static void prepare_appearance_graphs(fyr_control_context *c, const fyr_graph_set *set) {
    fyr__prepare_lifetime_graph(&c->stretch_graph, fyr__kernel_graph(set, FYR_EMITTER_GRAPH_STRETCH));
    fyr__prepare_lifetime_graph(&c->width_graph, fyr__kernel_graph(set, FYR_EMITTER_GRAPH_WIDTH));
    fyr__prepare_lifetime_graph(&c->height_graph, fyr__kernel_graph(set, FYR_EMITTER_GRAPH_HEIGHT));
    fyr__prepare_lifetime_graph(&c->intensity_graph, fyr__kernel_graph(set, FYR_EMITTER_GRAPH_INTENSITY));
    fyr__prepare_lifetime_graph(&c->gradient_graph, fyr__kernel_graph(set, FYR_EMITTER_GRAPH_GRADIENT_MAPPER));
    fyr__prepare_lifetime_graph(&c->curved_alpha_graph, fyr__kernel_graph(set, FYR_EMITTER_GRAPH_CURVED_ALPHA));
    fyr__prepare_lifetime_graph(&c->sharpness_graph, fyr__kernel_graph(set, FYR_EMITTER_GRAPH_ALPHA_SHARPNESS));
    fyr__prepare_lifetime_graph(&c->pitch_spin_graph, fyr__kernel_graph(set, FYR_EMITTER_GRAPH_PITCH_SPIN));
    fyr__prepare_lifetime_graph(&c->yaw_spin_graph, fyr__kernel_graph(set, FYR_EMITTER_GRAPH_YAW_SPIN));
    fyr__prepare_lifetime_graph(&c->roll_spin_graph, fyr__kernel_graph(set, FYR_EMITTER_GRAPH_ROLL_SPIN));
}

// Which optional kernels of the chain run for the emitter.
struct control_chain {
    bool line_kill;  // particles past the end of a line die
    bool line_loop;  // particles past the end of a line start over
    bool hide;       // solo mark: the emitter's sprites are hidden
    bool spin_3d;    // 3D billboards spin on three axes
};

static control_chain control_chain_of(const fyr_emitter_state *emitter) {
    const u32 derived = emitter->derived_flags;
    const bool line = (derived & (FYR_DERIVED_LINE_STILL | FYR_DERIVED_LINE_MOVING)) != 0;
    control_chain chain;
    chain.line_kill = line && (derived & FYR_DERIVED_EDGE_KILL) && (derived & FYR_DERIVED_EDGE_TRAVERSAL);
    chain.line_loop =
        line && !chain.line_kill && (derived & FYR_DERIVED_EDGE_LOOP) && (derived & FYR_DERIVED_EDGE_TRAVERSAL);
    chain.hide = (emitter->option_flags & FYR_OPTION_SOLO_MARK) != 0;
    chain.spin_3d = (emitter->runtime_flags & FYR_RUNTIME_BILLBOARD_3D) != 0;
    return chain;
}

// The chain of kernels over the context's current block.
static inline void run_control_block(fyr_control_context *c, const control_chain &chain, fyr_motion_kernel move,
                                     fyr_motion_context *motion) {
    prepare_block(c);
    // Particle ids while recording.
    if (c->capture) {
        if (c->warming_up)
            fyr__control_particle_uid_warmup(c);
        else
            fyr__control_particle_uid(c);
    }
    // Previous positions of a spawn-location source.
    if (c->spawn_locations) fyr__control_particle_capture_spawn_locations(c);
    // Motion.
    move(c, motion);
    // Ends of a line.
    if (chain.line_kill)
        fyr__control_particle_line_behaviour_kill(c);
    else if (chain.line_loop)
        fyr__control_particle_line_behaviour_loop(c);
    // Warm-up writes no sprites.
    if (c->warming_up) {
        fyr__control_particle_transform_warmup(c);
        fyr__control_particle_image_frame_warmup(c);
        return;
    }
    // Appearance.
    fyr__control_particle_transform(c);
    if (chain.spin_3d)
        fyr__control_particle_spin_3d(c);
    else
        fyr__control_particle_spin_roll(c);
    fyr__control_particle_size(c);
    fyr__control_particle_color(c);
    if (chain.hide) fyr__control_particle_hide(c);
    fyr__control_particle_image_frame(c);
    if (c->sprites) write_block_sprites(c);
}

// Folds the context's lane-wise bounds into the job's bounds.
static void merge_control_bounds(const fyr_control_context *c, fyr_control_work_entry *job) {
    alignas(16) f32 lo[3][4], hi[3][4];
    for (u32 a = 0; a < 3; ++a) {
        _mm_store_ps(lo[a], c->bounds_min[a]);
        _mm_store_ps(hi[a], c->bounds_max[a]);
    }
    f32 *mn = &job->bounds_min.x, *mx = &job->bounds_max.x;
    for (u32 a = 0; a < 3; ++a) {
        for (u32 k = 0; k < 4; ++k) {
            if (lo[a][k] < mn[a]) mn[a] = lo[a][k];
            if (hi[a][k] > mx[a]) mx[a] = hi[a][k];
        }
    }
}

void fyr__control_particles(fyr_work_queue *queue, void *user_data) {
    (void)queue;
    fyr_control_work_entry *job = static_cast<fyr_control_work_entry *>(user_data);
    fyr_stage *stage = job->stage;
    fyr_emitter_state *emitter = fyr__get_emitter_state(stage, job->emitter_index);
    fyr_effect_state *effect = fyr__get_effect_state(stage, emitter->effect_state_index);
    fyr_graph_set *set = complete_control_job(job, stage, emitter, effect);

    // Nothing to do without particles.
    if (emitter->particle_bank_index >= stage->particle_banks.count) return;
    fyr_particle_bank *bank = fyr__get_particle_bank(stage, emitter->particle_bank_index);
    const u32 live = min_u32(emitter->particle_count, bank->buffer.count);
    const u32 capacity = bank->buffer.capacity;
    if (live == 0 || capacity < 4 || job->start >= job->aligned_end) return;

    static thread_local fyr_control_context context_storage;
    fyr_control_context *c = &context_storage;
    c->emitter = emitter;
    c->effect = effect;
    setup_control_context(c, job, bank, set);
    attach_spawn_locations(c);

    // Lanes of the job. A lane past the bank's capacity would name a slot of
    // an earlier lane again, so the walk stops there.
    const u32 aligned_end = min_u32(job->aligned_end, capacity);
    c->first_lane = job->start + job->lane_offset;
    c->end_lane = min_u32(job->end, aligned_end);
    c->sprite_lane_end = c->first_lane + min_u32(c->end_lane > c->first_lane ? c->end_lane - c->first_lane : 0u,
                                                 job->sprite_end - job->first_sprite);
    // Large unordered outputs are streamed past the caches.
    c->stream_sprites = !c->ordered && (u64)c->sprite_capacity * sizeof(fyr_sprite_instance) >= kStreamSpriteBytes;
    prepare_appearance_graphs(c, set);

    // The motion variant and its constants.
    alignas(16) fyr_motion_context motion;
    fyr__setup_motion_context(c, &motion);
    const fyr_motion_kernel move = fyr__motion_kernel(fyr__choose_motion_variant(
        emitter->derived_flags, emitter->property_flags, job->settings ? job->settings->end_behaviour : 0));
    const control_chain chain = control_chain_of(emitter);

    // The chain runs block by block so that each block's particle data stays
    // in the first-level cache between the kernels; lanes are independent,
    // so the result is that of running each kernel over the whole job.
    for (u32 begin = job->start; begin < aligned_end; begin += FYR_CONTROL_BLOCK_LANES) {
        c->block_begin = begin;
        c->block_end = min_u32(begin + FYR_CONTROL_BLOCK_LANES, aligned_end);
        run_control_block(c, chain, move, &motion);
    }

    if (c->stream_sprites) _mm_sfence();  // streamed sprites are visible before the job completes
    if (c->bounds && !c->warming_up) merge_control_bounds(c, job);
}

// ---------------------------------------------------------------------------
// Kernels of this file

void fyr__control_particle_capture_spawn_locations(fyr_control_context *c) {
    const fyr_particle_soa *p = c->particles;
    fyr_spawn_location_soa *l = c->spawn_locations;
    const fyr_emitter_state *e = c->emitter;
    const fyr_f32x4 scale = _mm_set1_ps(c->job->global_overall_scale);
    // The previous tick's transform; a relative Path emitter uses the
    // current rotation with the previous position.
    const fyr_quaternion_x4 &rotation =
        c->placement == kPlacePath ? c->rotation : c->previous_rotation;
    for (u32 lane = c->block_begin; lane < c->block_end; lane += 4) {
        const u32 slot = fyr__control_group_slot(c, lane);
        fyr_f32x4 x = fyr__load_lanes(p->position_x, slot);
        fyr_f32x4 y = fyr__load_lanes(p->position_y, slot);
        fyr_f32x4 z = fyr__load_lanes(p->position_z, slot);
        place_x4((Placement)c->placement, rotation, e->emitter_handle, e->previous_world_position, scale, &x, &y, &z);
        store_spawn_location(c, lane, slot, l->captured_world_position_x, x);
        store_spawn_location(c, lane, slot, l->captured_world_position_y, y);
        store_spawn_location(c, lane, slot, l->captured_world_position_z, z);
    }
}

void fyr__control_particle_line_behaviour_kill(fyr_control_context *c) {
    fyr_particle_soa *p = c->particles;
    const fyr_f32x4 height = _mm_set1_ps(c->emitter->emitter_size.y);
    const fyr_i32x4 dead = _mm_set1_epi32((i32)FYR_PARTICLE_DEAD);
    for (u32 lane = c->block_begin; lane < c->block_end; lane += 4) {
        const u32 slot = fyr__control_group_slot(c, lane);
        const fyr_f32x4 y = fyr__load_lanes(p->position_y, slot);
        const fyr_f32x4 out = _mm_or_ps(_mm_cmplt_ps(y, _mm_setzero_ps()), _mm_cmpgt_ps(y, height));
        const fyr_i32x4 flags = fyr__load_lanes_u32(p->flags, slot);
        fyr__store_lanes_u32(p->flags, slot, _mm_or_si128(flags, _mm_and_si128(_mm_castps_si128(out), dead)));
    }
}

void fyr__control_particle_line_behaviour_loop(fyr_control_context *c) {
    fyr_particle_soa *p = c->particles;
    const fyr_f32x4 height = _mm_set1_ps(c->emitter->emitter_size.y);
    const fyr_i32x4 jumped = _mm_set1_epi32((i32)FYR_PARTICLE_JUMPED);
    for (u32 lane = c->block_begin; lane < c->block_end; lane += 4) {
        const u32 slot = fyr__control_group_slot(c, lane);
        const fyr_f32x4 y = fyr__load_lanes(p->position_y, slot);
        const fyr_f32x4 past = _mm_cmpgt_ps(y, height);
        fyr__store_lanes(p->position_y, slot, fyr__select_x4(past, _mm_sub_ps(y, height), y));
        const fyr_i32x4 flags = fyr__load_lanes_u32(p->flags, slot);
        fyr__store_lanes_u32(p->flags, slot, _mm_or_si128(flags, _mm_and_si128(_mm_castps_si128(past), jumped)));
    }
}

namespace {

// The world position of four lanes, also written into the spawn-location
// bank of a source emitter. Returns the position.
inline void transform_position(fyr_control_context *c, u32 lane, u32 slot, fyr_f32x4 *x, fyr_f32x4 *y,
                               fyr_f32x4 *z) {
    const fyr_particle_soa *p = c->particles;
    *x = fyr__load_lanes(p->position_x, slot);
    *y = fyr__load_lanes(p->position_y, slot);
    *z = fyr__load_lanes(p->position_z, slot);
    place_x4((Placement)c->placement, c->rotation, c->emitter->emitter_handle, c->emitter->world_position,
             _mm_set1_ps(c->job->global_overall_scale), x, y, z);
    if (c->spawn_locations) {
        fyr_spawn_location_soa *l = c->spawn_locations;
        store_spawn_location(c, lane, slot, l->world_position_x, *x);
        store_spawn_location(c, lane, slot, l->world_position_y, *y);
        store_spawn_location(c, lane, slot, l->world_position_z, *z);
        const fyr_f32x4 age = _mm_min_ps(fyr__normalised_age_x4(p, slot), _mm_set1_ps(1.0f));
        store_spawn_location(c, lane, slot, l->normalised_age, age);
    }
}

// Three snorm8 components, bits 24-31 zero.
inline fyr_i32x4 pack_alignment_x4(fyr_f32x4 x, fyr_f32x4 y, fyr_f32x4 z) {
    const fyr_f32x4 scale = _mm_set1_ps(FYR_SPRITE_ALIGNMENT_SCALE);
    const fyr_i32x4 byte = _mm_set1_epi32(0xFF);
    const fyr_i32x4 ix = _mm_and_si128(_mm_cvttps_epi32(_mm_mul_ps(x, scale)), byte);
    const fyr_i32x4 iy = _mm_and_si128(_mm_cvttps_epi32(_mm_mul_ps(y, scale)), byte);
    const fyr_i32x4 iz = _mm_and_si128(_mm_cvttps_epi32(_mm_mul_ps(z, scale)), byte);
    return _mm_or_si128(ix, _mm_or_si128(_mm_slli_epi32(iy, 8), _mm_slli_epi32(iz, 16)));
}

}  // namespace

void fyr__control_particle_transform(fyr_control_context *c) {
    fyr_particle_soa *p = c->particles;
    const fyr_lifetime_graph stretch_graph = c->stretch_graph;
    const fyr_f32x4 global_stretch = _mm_set1_ps(c->job->global_stretch);

    // Alignment vector by the settings' vector_align_type.
    const i32 align_type = c->job->settings ? c->job->settings->vector_align_type : 0;
    const bool relative = (c->emitter->option_flags & FYR_OPTION_RELATIVE_POSITION) != 0;
    fyr_i32x4 fixed_alignment = _mm_setzero_si128();
    if (align_type == 2) {
        fyr_f32x4 ax = _mm_setzero_ps(), ay = _mm_set1_ps(1.0f), az = _mm_setzero_ps();
        fyr__rotate_x4(c->rotation, &ax, &ay, &az);
        fixed_alignment = pack_alignment_x4(ax, ay, az);
    }

    const bool depth_keys = c->ordered && c->job->depth_list;
    const fyr_vec3 camera = c->stage->camera;
    for (u32 lane = c->block_begin; lane < c->block_end; lane += 4) {
        const u32 slot = fyr__control_group_slot(c, lane);
        // Stretch.
        const fyr_f32x4 t = fyr__normalised_age_x4(p, slot);
        const fyr_f32x4 stretch = _mm_mul_ps(fyr__sample_lifetime_graph_x4(&stretch_graph, t), global_stretch);
        // World position.
        fyr_f32x4 x, y, z;
        transform_position(c, lane, slot, &x, &y, &z);
        // Alignment.
        fyr_i32x4 alignment = fixed_alignment;
        if (align_type == 1) {
            fyr_f32x4 dx, dy, dz;
            fyr__decode_direction_x4(fyr__load_lanes_u32(p->direction, slot), &dx, &dy, &dz);
            if (relative) fyr__rotate_x4(c->rotation, &dx, &dy, &dz);
            alignment = pack_alignment_x4(dx, dy, dz);
        }
        // Sprite words, depth keys and the bounding box.
        fyr__store_sprite_word_f32(c, FYR_SPRITE_WORD_POSITION_X, lane, x);
        fyr__store_sprite_word_f32(c, FYR_SPRITE_WORD_POSITION_Y, lane, y);
        fyr__store_sprite_word_f32(c, FYR_SPRITE_WORD_POSITION_Z, lane, z);
        fyr__store_sprite_word_f32(c, FYR_SPRITE_WORD_STRETCH, lane, stretch);
        fyr__store_sprite_word(c, FYR_SPRITE_WORD_ALIGNMENT, lane, alignment);
        if (depth_keys) {
            const fyr_f32x4 dx = _mm_sub_ps(x, _mm_set1_ps(camera.x));
            const fyr_f32x4 dy = _mm_sub_ps(y, _mm_set1_ps(camera.y));
            const fyr_f32x4 dz = _mm_sub_ps(z, _mm_set1_ps(camera.z));
            alignas(16) f32 key[4];
            _mm_store_ps(key, _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz)));
            fyr_vector *list = c->job->depth_list;
            fyr_depth_entry *entries = (fyr_depth_entry *)list->data;
            for (u32 k = 0; k < 4; ++k) {
                const u32 l = lane + k;
                if (l < c->first_lane || l >= c->end_lane) continue;
                const u32 entry = p->depth_index[slot + k];
                if (entry < list->count) entries[entry].key = key[k];
            }
        }
        if (c->bounds) {
            const fyr_f32x4 live = particle_lane_mask(c, lane);
            const fyr_f32x4 big = _mm_set1_ps(FLT_MAX), small = _mm_set1_ps(-FLT_MAX);
            c->bounds_min[0] = _mm_min_ps(c->bounds_min[0], fyr__select_x4(live, x, big));
            c->bounds_min[1] = _mm_min_ps(c->bounds_min[1], fyr__select_x4(live, y, big));
            c->bounds_min[2] = _mm_min_ps(c->bounds_min[2], fyr__select_x4(live, z, big));
            c->bounds_max[0] = _mm_max_ps(c->bounds_max[0], fyr__select_x4(live, x, small));
            c->bounds_max[1] = _mm_max_ps(c->bounds_max[1], fyr__select_x4(live, y, small));
            c->bounds_max[2] = _mm_max_ps(c->bounds_max[2], fyr__select_x4(live, z, small));
        }
    }
}

void fyr__control_particle_transform_warmup(fyr_control_context *c) {
    if (!c->spawn_locations) return;
    for (u32 lane = c->block_begin; lane < c->block_end; lane += 4) {
        fyr_f32x4 x, y, z;
        transform_position(c, lane, fyr__control_group_slot(c, lane), &x, &y, &z);
    }
}

void fyr__control_particle_hide(fyr_control_context *c) {
    for (u32 lane = c->block_begin; lane < c->block_end; lane += 4)
        fyr__store_sprite_word(c, FYR_SPRITE_WORD_SIZE, lane, _mm_setzero_si128());
}

// ---------------------------------------------------------------------------
// Age job

// What the age pass does to an expired particle, as lane masks.
struct age_rules {
    fyr_i32x4 wrapped_mask;  // a wrapped single emitter: no jump flag
    fyr_i32x4 restart_mask;  // looping and not stopping: the age starts over
    fyr_i32x4 dies_mask;     // an expired particle dies (stopping, or not looping)
    fyr_i32x4 kill_mask;     // the emitter is stopping: every particle dies
    fyr_i32x4 limit_on;      // a loop limit is set
    fyr_i32x4 limit;         // the loop limit (low 8 bits)
    bool limit_reachable;    // the limit fits the loop counter
};

static age_rules age_rules_of(const fyr_stage *stage, const fyr_emitter_state *emitter, const fyr_age_work_entry *job) {
    const u32 runtime = emitter->runtime_flags;
    const bool looping = (emitter->option_flags & FYR_OPTION_SINGLE) != 0;
    const bool wrapped = (runtime & FYR_RUNTIME_WRAP_SINGLE) != 0;
    bool stop_looping;
    if (wrapped && (fyr__load_stage_flags(stage) & FYR_STAGE_EXCLUSIVE))
        stop_looping = true;
    else
        stop_looping = (runtime & FYR_EMITTER_STOP_SPAWNING) || (fyr__load_stage_flags(stage) & FYR_STAGE_SPAWNING_SUSPENDED);
    const bool kill_all = (runtime & FYR_EMITTER_STOPPING) != 0;
    const u32 loop_limit = job->properties ? job->properties->single_shot_limit : 0u;

    const fyr_i32x4 all = _mm_set1_epi32(-1);
    const fyr_i32x4 looping_mask = looping ? all : _mm_setzero_si128();
    const fyr_i32x4 stop_mask = stop_looping ? all : _mm_setzero_si128();
    age_rules rules;
    rules.wrapped_mask = wrapped ? all : _mm_setzero_si128();
    rules.kill_mask = kill_all ? all : _mm_setzero_si128();
    rules.restart_mask = _mm_andnot_si128(stop_mask, looping_mask);
    rules.dies_mask = _mm_or_si128(stop_mask, _mm_andnot_si128(looping_mask, all));
    rules.limit_on = (looping && loop_limit != 0) ? all : _mm_setzero_si128();
    rules.limit = _mm_set1_epi32((i32)(loop_limit & 0xFFu));
    rules.limit_reachable = loop_limit <= 0xFFu;
    return rules;
}

// Ages every lane group by one step and flags the particles that expire,
// loop or die. Returns the particles at the front (from the bank's first
// lane group) that reached the maximum life, when `counting`.
static u32 age_particle_lanes(const fyr_stage *stage, const fyr_emitter_state *emitter, fyr_particle_soa *p,
                              const fyr_soa_buffer *buffer, u32 first_lane, u32 aligned_end, const age_rules &rules,
                              bool counting) {
    const u32 capacity = buffer->capacity;
    const fyr_i32x4 count_mask = _mm_set1_epi32((i32)FYR_PARTICLE_LOOP_COUNT_MASK);
    const fyr_i32x4 one = _mm_set1_epi32(1);
    const fyr_i32x4 jumped = _mm_set1_epi32((i32)FYR_PARTICLE_JUMPED);
    const fyr_i32x4 dead = _mm_set1_epi32((i32)FYR_PARTICLE_DEAD);
    const fyr_f32x4 step = _mm_load_ps(stage->step_x4);
    const fyr_f32x4 unit = _mm_set1_ps(1.0f);
    const fyr_f32x4 max_life = _mm_set1_ps(emitter->max_life);

    u32 expired_front = 0;
    const u32 start_slot = buffer->start % capacity;
    u32 slot = (start_slot - (start_slot & 3u) + first_lane) % capacity;
    for (u32 lane = first_lane; lane < aligned_end; lane += 4) {
        const fyr_f32x4 new_age = _mm_add_ps(fyr__load_lanes(p->age, slot), step);
        const fyr_i32x4 expired =
            _mm_castps_si128(_mm_cmpge_ps(_mm_mul_ps(new_age, fyr__load_lanes(p->inverse_max_age, slot)), unit));
        const fyr_i32x4 restart = _mm_and_si128(expired, rules.restart_mask);
        const fyr_f32x4 age = _mm_andnot_ps(_mm_castsi128_ps(restart), new_age);
        fyr__store_lanes(p->age, slot, age);

        fyr_i32x4 flags = fyr__load_lanes_u32(p->flags, slot);
        const fyr_i32x4 loops = _mm_and_si128(_mm_add_epi32(_mm_and_si128(flags, count_mask), one), count_mask);
        const fyr_i32x4 counted = _mm_or_si128(_mm_andnot_si128(count_mask, flags), loops);
        flags = fyr__select_i32x4(expired, counted, flags);
        flags = _mm_or_si128(flags, _mm_and_si128(_mm_andnot_si128(rules.wrapped_mask, expired), jumped));
        fyr_i32x4 dies = rules.dies_mask;
        if (rules.limit_reachable)
            dies = _mm_or_si128(dies, _mm_and_si128(rules.limit_on, _mm_cmpeq_epi32(loops, rules.limit)));
        dies = _mm_or_si128(_mm_and_si128(expired, dies), rules.kill_mask);
        flags = _mm_or_si128(flags, _mm_and_si128(dies, dead));
        fyr__store_lanes_u32(p->flags, slot, flags);

        if (counting) {
            const u32 old = (u32)_mm_movemask_ps(_mm_cmpge_ps(age, max_life));
            if (old == 0xFu) {
                expired_front += 4;
            } else {
                expired_front += (u32)__builtin_ctz(~old);
                counting = false;
            }
        }
        slot += 4;
        if (slot >= capacity) slot = 0;
    }
    return expired_front;
}

// The optional particle arrays the emitter uses, which move with a particle.
struct particle_move_set {
    bool spins;       // pitch and yaw spins (3D billboards)
    bool noise;       // noise offset and resolution
    bool path;        // path position and offset
    bool quaternion;  // path or moving-line rotation
};

static particle_move_set particle_move_set_of(const fyr_emitter_state *emitter) {
    const u32 runtime = emitter->runtime_flags;
    particle_move_set moved;
    moved.spins = (runtime & FYR_RUNTIME_BILLBOARD_3D) != 0;
    moved.noise = (emitter->derived_flags &
                   (FYR_DERIVED_SIMPLEX_NOISE | FYR_DERIVED_CURL_NOISE | FYR_DERIVED_MOTION_RANDOMNESS)) != 0;
    moved.path = (runtime & FYR_RUNTIME_PATH) != 0;
    moved.quaternion = (emitter->derived_flags &
                        (FYR_DERIVED_PATH_ROTATION | FYR_DERIVED_PATH_TRAJECTORY | FYR_DERIVED_LINE_MOVING)) != 0;
    return moved;
}

// Moves the particle of slot s to slot t (s's uid is cleared).
static inline void move_particle(fyr_particle_soa *p, u32 s, u32 t, const particle_move_set &moved) {
    p->captured_index[t] = p->captured_index[s];
    p->depth_index[t] = p->depth_index[s];
    p->uid[t] = p->uid[s];
    p->uid[s] = 0;
    p->flags[t] = p->flags[s];
    p->age[t] = p->age[s];
    p->inverse_max_age[t] = p->inverse_max_age[s];
    p->position_x[t] = p->position_x[s];
    p->position_y[t] = p->position_y[s];
    p->position_z[t] = p->position_z[s];
    p->direction[t] = p->direction[s];
    p->base_weight[t] = p->base_weight[s];
    p->base_velocity[t] = p->base_velocity[s];
    p->roll_spin[t] = p->roll_spin[s];
    p->intensity[t] = p->intensity[s];
    p->rotations_packed[t] = p->rotations_packed[s];
    p->roll_quaternion[t] = p->roll_quaternion[s];
    p->random_color[t] = p->random_color[s];
    p->image_frame[t] = p->image_frame[s];
    p->base_width[t] = p->base_width[s];
    p->base_height[t] = p->base_height[s];
    if (moved.spins) {
        p->pitch_spin[t] = p->pitch_spin[s];
        p->yaw_spin[t] = p->yaw_spin[s];
    }
    if (moved.noise) {
        p->noise_offset[t] = p->noise_offset[s];
        p->noise_resolution[t] = p->noise_resolution[s];
    }
    if (moved.path) {
        p->path_position[t] = p->path_position[s];
        p->path_offset[t] = p->path_offset[s];
    }
    if (moved.quaternion) p->quaternion[t] = p->quaternion[s];
}

// Compaction of a single emitter or an ordered effect: the dead particles
// leave, the live ones close up towards the back, and the depth list follows
// them; the freed slots are taken off the front of the bank.
static void compact_particles(fyr_particle_bank *bank, fyr_particle_soa *p, const fyr_emitter_state *emitter,
                              fyr_effect_state *effect, const fyr_age_work_entry *job, bool ordered) {
    fyr_soa_buffer *buffer = &bank->buffer;
    const u32 capacity = buffer->capacity;
    const u32 layer = job->properties ? min_u32(job->properties->layer, 3) : 0;
    fyr_vector *list = &effect->depth_lists[layer][effect->depth_list_buffers[layer] & 1];
    fyr_depth_entry *entries = (fyr_depth_entry *)list->data;
    const u32 by_depth = effect->descriptor_flags & FYR_EFFECT_DRAW_ORDER_BY_DEPTH;
    const u32 by_age = effect->descriptor_flags & FYR_EFFECT_DRAW_ORDER_BY_AGE;
    const u32 bank_id = emitter->particle_bank_index;
    const particle_move_set moved = particle_move_set_of(emitter);
    const u32 count = buffer->count;
    const u32 first = buffer->start % capacity;
    u32 d = 0;
    for (u32 i = count; i-- > 0;) {
        const u32 s = (first + i) % capacity;
        if (p->flags[s] & FYR_PARTICLE_DEAD) {
            ++d;
            if (ordered && p->depth_index[s] < list->count) entries[p->depth_index[s]].particle_id = FYR_REMOVED_PARTICLE_ID;
            continue;
        }
        if (d == 0) continue;
        const u32 t = (i + first + d) % capacity;
        if (ordered && p->depth_index[s] < list->count) {
            fyr_depth_entry *entry = &entries[p->depth_index[s]];
            if (by_depth) {
                entry->particle_id = FYR_PARTICLE_ID(bank_id, t);
            } else if (by_age) {
                entry->particle_id = FYR_PARTICLE_ID(bank_id, t);
                entry->key = p->age[s];
            }
        }
        move_particle(p, s, t, moved);
    }
    if (d > 0) {
        const u32 removed = min_u32(d, buffer->count);
        buffer->start = (first + removed) % capacity;
        buffer->count -= removed;
        bank->removed = removed;
    }
}

// One range of lanes of an emitter that only loses particles at the front:
// ages them and counts the expired lanes from the range's start.
static void age_particle_range(fyr_stage *stage, fyr_emitter_state *emitter, fyr_particle_soa *p,
                               const fyr_soa_buffer *buffer, fyr_age_work_entry *job) {
    const u32 end = min_u32(min_u32(job->range_end, job->aligned_end), buffer->capacity);
    if (job->range_begin >= end) return;
    job->expired_front =
        age_particle_lanes(stage, emitter, p, buffer, job->range_begin, end, age_rules_of(stage, emitter, job), true);
}

// Front removal of the particles that reached the maximum life: the lanes
// counted from the bank's first lane group, of which the first lane_offset
// were never particles of the bank.
static void remove_expired_front(fyr_particle_bank *bank, u32 expired_front, u32 lane_offset) {
    fyr_soa_buffer *buffer = &bank->buffer;
    if (expired_front <= lane_offset) return;
    const u32 removed = min_u32(expired_front - lane_offset, buffer->count);
    buffer->start = (buffer->start % buffer->capacity + removed) % buffer->capacity;
    buffer->count -= removed;
    bank->removed = removed;
}

void fyr__control_particle_age(fyr_work_queue *queue, void *user_data) {
    (void)queue;
    fyr_age_work_entry *job = static_cast<fyr_age_work_entry *>(user_data);
    fyr_stage *stage = job->stage;
    fyr_emitter_state *emitter = fyr__get_emitter_state(stage, job->emitter_index);
    if (emitter->particle_bank_index >= stage->particle_banks.count) return;
    fyr_particle_bank *bank = fyr__get_particle_bank(stage, emitter->particle_bank_index);
    fyr_soa_buffer *buffer = &bank->buffer;
    const u32 capacity = buffer->capacity;
    if (buffer->count == 0 || capacity < 4) return;
    fyr_particle_soa *p = fyr__get_particle_arrays(stage, emitter->particle_bank_index);
    fyr_effect_state *effect = fyr__get_effect_state(stage, emitter->effect_state_index);
    const bool ordered = (effect->descriptor_flags & (FYR_EFFECT_DRAW_ORDER_BY_DEPTH | FYR_EFFECT_DRAW_ORDER_BY_AGE)) != 0;
    const u32 runtime = emitter->runtime_flags;

    // Recording with particle ids: the control jobs of this tick counted
    // renewed ids from the stage's uid counter; reserve the span they may
    // have used (four per sprite) now that every control job has finished.
    if (fyr__stage_captures_sprites(stage) && job->range_begin == 0)
        std::atomic_ref<u32>(stage->particle_uid_counter).fetch_add(4u * buffer->count, std::memory_order_relaxed);
    if (job->range_end != 0) {
        age_particle_range(stage, emitter, p, buffer, job);
        return;
    }

    // Every group of lanes.
    const bool counting = !(runtime & FYR_RUNTIME_SINGLE) && !ordered;
    const u32 start_slot = buffer->start % capacity;
    const u32 lane_offset = start_slot & 3u;
    const u32 aligned_end = min_u32(job->aligned_end, capacity);
    const u32 expired_front =
        age_particle_lanes(stage, emitter, p, buffer, 0, aligned_end, age_rules_of(stage, emitter, job), counting);
    remove_expired_front(bank, expired_front, lane_offset);

    // Compaction of single emitters and ordered effects.
    if (!(runtime & FYR_RUNTIME_SINGLE) && !ordered) return;
    compact_particles(bank, p, emitter, effect, job, ordered);
}

void fyr__finish_particle_age_jobs(fyr_stage *stage) {
    const fyr_vector *records = &stage->age_work;
    for (u32 i = 0; i < records->count;) {
        const fyr_age_work_entry *first = fyr__vector_at<fyr_age_work_entry>(records, i);
        // An emitter's range jobs lie side by side, in lane order.
        u32 expired_front = 0;
        bool counting = true;
        u32 j = i;
        for (; j < records->count; ++j) {
            const fyr_age_work_entry *job = fyr__vector_at<fyr_age_work_entry>(records, j);
            if (job->range_end == 0 || job->emitter_index != first->emitter_index) break;
            if (!counting) continue;
            expired_front += job->expired_front;
            counting = job->expired_front == job->range_end - job->range_begin;
        }
        if (j == i) {  // a whole-bank job: done already
            ++i;
            continue;
        }
        i = j;
        fyr_emitter_state *emitter = fyr__get_emitter_state(stage, first->emitter_index);
        if (emitter->particle_bank_index >= stage->particle_banks.count) continue;
        fyr_particle_bank *bank = fyr__get_particle_bank(stage, emitter->particle_bank_index);
        if (bank->buffer.count == 0 || bank->buffer.capacity < 4) continue;
        remove_expired_front(bank, expired_front, first->lane_offset);
    }
}
