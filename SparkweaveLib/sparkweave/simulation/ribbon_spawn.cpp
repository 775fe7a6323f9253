// Ribbon spawning: how many ribbons a ribbon emitter may start in a tick, and
// the creation of static path ribbons: the emitter's path sampled once into a
// segment block of its bucket, then one instance record and the per-ribbon
// values for every new ribbon. Runs inside the bucket job of the emitter's
// bucket; it writes only that bucket, the emitter state and the job.
#include <cfloat>
#include <cmath>
#include <cstring>

#include "sparkweave/model/graph_eval.h"
#include "sparkweave/model/graph_types.h"
#include "sparkweave/model/graphs.h"
#include "sparkweave/model/library.h"
#include "sparkweave/model/shapes.h"
#include "sparkweave/simulation/ribbons.h"
#include "sparkweave/simulation/spawning.h"

// Attempts of the rejection sampling of the splatter ball before a ribbon
// takes no splatter offset (only a degenerate random state gets there).
#define FYR_RIBBON_SPLATTER_ATTEMPTS 64u

// k = ordinal + c; s0 = k x s0; s1 = s1 + k (wrapping).
static inline void fyr__reseed_ribbon_random(fyr_random_state *random, u32 ordinal, u32 c) {
    const u64 k = (u64)ordinal + c;
    random->s0 = k * random->s0;
    random->s1 = random->s1 + k;
}

static inline f32 fyr__draw(fyr_random_state *random) { return fyr__random_unit(random); }

u32 fyr__new_ribbons_needed(fyr_stage *stage, fyr_ribbon_bucket_job *job, u32 emitter_index, fyr_effect_state *effect,
                            fyr_emitter_properties *properties) {
    fyr_ribbon_emitter_state *e = fyr__get_ribbon_emitter_state(stage, emitter_index);
    fyr__reseed_ribbon_random(&job->random, e->emitter_number, 25);
    const bool single = (e->option_flags & FYR_OPTION_SINGLE) != 0;
    const f32 a = e->age, phase = e->age_seconds;

    f64 amount;
    if (single) {
        const f32 r = fyr__draw(&job->random);
        amount = (f64)r * (f64)properties->spawn_amount_variation + (f64)properties->spawn_amount;
    } else {
        const f32 base = fyr__ribbon_graph_value(e->library, e->graph_set_index, FYR_RIBBON_GRAPH_BASE_AMOUNT, a, phase);
        const f32 f = fyr__ribbon_graph_value(e->library, e->graph_set_index, FYR_RIBBON_GRAPH_VARIATION_AMOUNT, a, phase);
        if (f > 0.0f) {
            const f32 r = fyr__draw(&job->random);
            amount = (f64)base + (f64)f - (f64)r * ((f64)f - 1.0);
        } else {
            amount = base;
        }
    }
    // The effect's global amount, at the emitter's age.
    amount *= fyr__ribbon_graph_value(effect->library, effect->graph_set_index, FYR_GRAPH_GLOBAL_AMOUNT, a, phase);

    if ((e->runtime_flags & (FYR_EMITTER_STOP_SPAWNING | FYR_EMITTER_SINGLE_DONE)) || !(amount > 0.0)) {
        e->amount_per_tick = amount > 0.0 ? amount : 0.0;
        return 0;
    }
    if (!single) amount *= stage->step_seconds;
    e->amount_per_tick = amount;
    if (!(amount > 0.0)) return 0;
    if (e->age == 0.0f && amount < 1.0) fyr__spawn_first_tick(amount, &e->spawn_accumulator, &e->spawn_interval);
    // Spawn timing, as for particles: the ribbons due before the tick's end;
    // the accumulator keeps the tween of the next one.
    const fyr__spawn_timing timing =
        fyr__spawn_tick_timing(e->spawn_accumulator, e->spawn_interval, amount, single, 0xFFFFFFFFu);
    e->spawn_interval = timing.interval;
    e->spawn_accumulator = timing.accumulator;
    job->first_offset = timing.first_tween;
    job->interval = timing.interval;
    job->ribbons_to_spawn = timing.count;
    return timing.count;
}

// The emitter's path, or null.
fyr_emitter_path *fyr__ribbon_path(const fyr_ribbon_emitter_state *e) {
    fyr_effect_library *library = e->library;
    const u32 index = e->path_index != FYR_INVALID_INDEX ? e->path_index : e->emitter_path_index;
    if (!library || index == FYR_INVALID_INDEX || index >= library->emitter_paths.count) return nullptr;
    return fyr__get_library_emitter_path(library, index);
}

bool fyr__sample_ribbon_segments(const fyr_ribbon_emitter_state *e, const fyr_emitter_path *path, u32 segs,
                                 fyr_ribbon_segment *out) {
    if (segs == 0 || !path) return false;
    const fyr_path_point_arrays *nodes = &path->point_arrays;
    u32 n = path->path_node_count;
    if (n > path->points.count) n = path->points.count;
    if (n < 4 || !nodes->x || !nodes->y || !nodes->z) return false;

    fyr_effect_library *library = e->library;
    const fyr_graph *intensity = fyr__ribbon_set_graph(library, e->graph_set_index, FYR_RIBBON_GRAPH_OVERLENGTH_INTENSITY);
    const fyr_graph *gradient = fyr__ribbon_set_graph(library, e->graph_set_index, FYR_RIBBON_GRAPH_OVERLENGTH_GRADIENT_MAP);
    const fyr_graph *curved = fyr__ribbon_set_graph(library, e->graph_set_index, FYR_RIBBON_GRAPH_OVERLENGTH_CURVED_ALPHA);
    const fyr_graph *sharpness =
        fyr__ribbon_set_graph(library, e->graph_set_index, FYR_RIBBON_GRAPH_OVERLENGTH_ALPHA_SHARPNESS);

    const i32 last_segment = (i32)n - 4;
    const f32 span = (f32)(n - 3);
    // A single point sits at the start of the curve.
    const f32 steps = segs > 1 ? (f32)(segs - 1) : 0.0f;
    for (u32 k0 = 0; k0 < segs; k0 += 4) {
        // Four points at a time; the lanes past the block repeat its last
        // point and are not stored.
        alignas(16) i32 segment[4];
        alignas(16) f32 t[4];
        for (u32 j = 0; j < 4; ++j) {
            const u32 k = k0 + j < segs ? k0 + j : segs - 1;
            const f32 p = steps > 0.0f ? (f32)k * span / steps : 0.0f;
            i32 s = (i32)p;
            f32 f = p - std::floor(p);
            if (s > last_segment) s = last_segment, f = 1.0f;
            segment[j] = s;
            t[j] = f;
        }
        fyr_vec3x4 points;
        fyr__evaluate_path_segment(_mm_load_si128((const __m128i *)segment), _mm_load_ps(t), nodes->x, nodes->y,
                                   nodes->z, n, &points);
        alignas(16) f32 px[4], py[4], pz[4];
        _mm_store_ps(px, points.x);
        _mm_store_ps(py, points.y);
        _mm_store_ps(pz, points.z);
        const u32 valid = segs - k0 < 4 ? segs - k0 : 4;
        for (u32 j = 0; j < valid; ++j) {
            fyr_ribbon_segment *g = &out[k0 + j];
            const f32 x = (f32)(k0 + j) / (f32)segs;
            g->position[0] = px[j];
            g->position[1] = py[j];
            g->position[2] = pz[j];
            const f32 iv = intensity ? fyr__evaluate_easing_graph(intensity, x) : 0.0f;
            const f32 gv = gradient ? fyr__evaluate_easing_graph(gradient, x) : 0.0f;
            const f32 cv = curved ? fyr__evaluate_easing_graph(curved, x) : 0.0f;
            const f32 sv = sharpness ? fyr__evaluate_easing_graph(sharpness, x) : 0.0f;
            g->intensity_gradient =
                fyr__ribbon_pack16(iv, FYR_RIBBON_WORD_SCALE) | fyr__ribbon_pack16(gv, FYR_RIBBON_WORD_SCALE) << 16;
            g->alpha_sharpness =
                fyr__ribbon_pack16(cv, FYR_RIBBON_UNORM_SCALE) | fyr__ribbon_pack16(sv, FYR_RIBBON_UNORM_SCALE) << 16;
        }
    }
    return true;
}

// Samples the path into a new segment block of the bucket (see
// fyr__sample_ribbon_segments). Returns the block start, or -1 when no block
// can be built (fewer than 2 segments, a path without a curve, no room, no
// memory).
static u32 fyr__build_segment_block(fyr_stage *stage, fyr_ribbon_bucket *bucket, fyr_ribbon_emitter_state *e,
                                    const fyr_emitter_path *path, u32 path_index) {
    (void)stage;
    const u32 segs = e->segment_count;
    if (segs < 2 || !path) return FYR_INVALID_INDEX;
    u32 n = path->path_node_count;
    if (n > path->points.count) n = path->points.count;
    if (n < 4 || !path->point_arrays.x || !path->point_arrays.y || !path->point_arrays.z) return FYR_INVALID_INDEX;
    if (segs > bucket->tick_reserved) return FYR_INVALID_INDEX;

    const u32 start = bucket->segments.count;
    if (!fyr__vector_resize<fyr_ribbon_segment>(&bucket->segments, start + segs)) return FYR_INVALID_INDEX;
    bucket->tick_reserved -= segs;
    fyr_ribbon_segment *out = fyr__vector_at<fyr_ribbon_segment>(&bucket->segments, start);
    // The words the renderer owns start as zeros, so that copies of the block
    // are the same from run to run.
    memset((void *)out, 0, (u64)segs * sizeof(fyr_ribbon_segment));
    fyr__sample_ribbon_segments(e, path, segs, out);
    bucket->geometry.indices_per_ribbon = segs * bucket->geometry.indices_per_segment;
    fyr__storage_map_insert<u32>(&bucket->path_map, path_index, start);
    return start;
}

// A slot for a new ribbon: a freed one first, else a new one at the end of
// the ribbon buffer when the bucket's share of room allows it. -1 when none.
static u32 fyr__take_ribbon_slot(fyr_ribbon_bucket *bucket, u32 segs, bool *fresh) {
    *fresh = false;
    if (bucket->free_slots.count > 0) {
        ++bucket->live_count;
        return fyr__vector_data<u32>(&bucket->free_slots)[--bucket->free_slots.count];
    }
    const u32 per_ribbon = bucket->header.segments_per_ribbon ? bucket->header.segments_per_ribbon : segs;
    if (per_ribbon > bucket->tick_reserved) return FYR_INVALID_INDEX;
    fyr_soa_buffer *buffer = &bucket->ribbon_buffer;
    if (!buffer->data || buffer->arrays.count == 0) return FYR_INVALID_INDEX;
    if (buffer->count + buffer->spare >= buffer->capacity &&
        !fyr__soa_buffer_grow(buffer, buffer->capacity, 0, true, false))
        return FYR_INVALID_INDEX;
    bucket->tick_reserved -= per_ribbon;
    ++bucket->live_count;
    *fresh = true;
    return buffer->count++;
}

// What every new ribbon of one emitter's spawn reads: its graphs under the
// effect's global multipliers, its image and colour ramp, and the rotation
// range of its path.
struct fyr__ribbon_spawn_settings {
    f32 base_life, variation_life;
    f32 base_width, variation_width;
    f32 splatter;
    bool relative;
    f32 frame_count;
    bool random_start;
    u32 first_frame;
    u32 ramp_bits;
    f32 range, rotation_pitch, rotation_yaw;
    bool yaw_only;
    fyr_vec3 size;
    bool sized;
    f32 image_start_frame;
};

// The image, ramp, path and size parts of the settings.
static void fyr__ribbon_shape_settings(fyr__ribbon_spawn_settings *s, const fyr_ribbon_emitter_state *e,
                                       const fyr_emitter_path *path, const fyr_emitter_properties *properties) {
    fyr_effect_library *library = e->library;
    s->relative = (e->option_flags & FYR_OPTION_RELATIVE_POSITION) != 0;
    const fyr_image_record *image = (const fyr_image_record *)e->image;
    s->frame_count = image ? image->frame_count : 1.0f;
    s->random_start = (e->option_flags & FYR_OPTION_IMAGE_RANDOM_START_FRAME) && s->frame_count > 1.0f;
    s->first_frame = image ? image->first_shape_index : 0;
    const u32 ramp = library && e->graph_set_index < library->graph_sets.count
                         ? (u32)fyr__get_graph_set(library, e->graph_set_index)->color_ramp_position
                         : 0;
    s->ramp_bits = (ramp << 24) | (ramp & 0x7FFF0000u);
    s->range = path ? path->path_rotation_range : 0.0f;
    s->rotation_pitch = path ? path->path_rotation_pitch : 0.0f;
    s->rotation_yaw = path ? path->path_rotation_yaw : 0.0f;
    s->yaw_only = path && (path->path_flags & FYR_PATH_ROTATION_RANGE_YAW_ONLY);
    s->size = e->emitter_size;
    s->sized = s->size.x != 0.0f || s->size.y != 0.0f || s->size.z != 0.0f;
    s->image_start_frame = properties ? properties->image_start_frame : 0.0f;
}

// Start position: the emitter (or 0 when relative), box scatter, splatter ball.
static fyr_vec3 fyr__new_ribbon_start(const fyr__ribbon_spawn_settings &s, const fyr_ribbon_emitter_state *e,
                                      fyr_random_state *random) {
    fyr_vec3 start = s.relative ? fyr_vec3{0.0f, 0.0f, 0.0f} : e->world_position;
    if (s.sized) {
        start.x += s.size.x * 0.5f - s.size.x * fyr__draw(random);
        start.y += s.size.y * 0.5f - s.size.y * fyr__draw(random);
        start.z += s.size.z * 0.5f - s.size.z * fyr__draw(random);
    }
    const f32 splatter = s.splatter;
    if (splatter == 0.0f) return start;
    for (u32 attempt = 0; attempt < FYR_RIBBON_SPLATTER_ATTEMPTS; ++attempt) {
        const f32 ox = splatter - 2.0f * splatter * fyr__draw(random);
        const f32 oy = splatter - 2.0f * splatter * fyr__draw(random);
        const f32 oz = splatter - 2.0f * splatter * fyr__draw(random);
        const f32 nx = ox / splatter, ny = oy / splatter, nz = oz / splatter;
        if (nx * nx + ny * ny + nz * nz <= 1.0f) {
            start.x += ox, start.y += oy, start.z += oz;
            break;
        }
    }
    return start;
}

// Start frame (a draw of exactly 1 stays on the last frame).
static f32 fyr__new_ribbon_start_frame(const fyr__ribbon_spawn_settings &s, fyr_random_state *random) {
    if (!s.random_start) return std::trunc(s.image_start_frame);
    f32 g = fyr__draw(random) * s.frame_count;
    if (g >= s.frame_count) g = s.frame_count - 1.0f;
    return g;
}

// Relative ribbons keep the random rotation q; the others take the
// emitter's world rotation m too (q times m).
static fyr_quaternion fyr__new_ribbon_rotation(fyr_quaternion q, fyr_quaternion m, bool relative) {
    if (relative) return q;
    fyr_quaternion w;
    w.w = m.w * q.w - m.x * q.x - m.y * q.y - m.z * q.z;
    w.x = m.x * q.w + m.w * q.x + m.z * q.y - m.y * q.z;
    w.y = m.y * q.w - m.z * q.x + m.w * q.y + m.x * q.z;
    w.z = m.z * q.w + m.y * q.x - m.x * q.y + m.w * q.z;
    return w;
}

// Fills a new ribbon of slot `slot`: its instance record and per-ribbon values.
static void fyr__fill_new_ribbon(const fyr__ribbon_spawn_settings &s, fyr_ribbon_emitter_state *e,
                                 const fyr_ribbon_arrays *r, u32 slot, fyr_random_state *random) {
    fyr_ribbon_instance *instance = &r->instances[slot];
    const fyr_vec3 start = fyr__new_ribbon_start(s, e, random);
    const f32 g = fyr__new_ribbon_start_frame(s, random);
    const fyr_quaternion q =
        fyr__random_rotation_in_range(random, s.range, s.rotation_pitch, s.rotation_yaw, s.yaw_only);

    // Image frame and colour ramp position.
    const u32 frame = (s.first_frame + (u32)_mm_cvtt_ss2si(_mm_set_ss(g))) & 0x1FFFu;
    instance->image_frame = frame | s.ramp_bits;

    // Width, start, age, segment block and flags.
    instance->width = fyr__draw(random) * s.variation_width + s.base_width;
    instance->start[0] = start.x;
    instance->start[1] = start.y;
    instance->start[2] = start.z;
    instance->normalised_age = 0.0f;
    instance->first_segment = e->segment_block_start;
    instance->flags = s.relative ? (FYR_RIBBON_INSTANCE_ALIVE | FYR_RIBBON_INSTANCE_RELATIVE) : FYR_RIBBON_INSTANCE_ALIVE;
    instance->rotation = fyr__ribbon_pack_quaternion(fyr__new_ribbon_rotation(q, e->rotation, s.relative));

    // Emitter record and the per-ribbon values.
    instance->emitter_record = e->ribbon_record_index;
    r->age[slot] = 0.0f;
    r->image_frame[slot] = g;
    const f32 life = s.base_life + fyr__draw(random) * s.variation_life;
    r->life[slot] = life > 1.0f ? life : 1.0f;
    r->random_color[slot] = fyr__draw(random);
    r->loop_count[slot] = 0;
    r->ribbon_id[slot] = FYR_RIBBON_ID_PENDING;  // given out after the phase, in bucket order
}

void fyr__spawn_static_ribbons(u32 emitter_index, fyr_work_queue *queue, fyr_ribbon_bucket_job *job) {
    (void)queue;
    fyr_stage *stage = job->stage;
    fyr_ribbon_bucket *bucket = job->bucket;
    fyr_ribbon_emitter_state *e = fyr__get_ribbon_emitter_state(stage, emitter_index);
    fyr_effect_library *library = e->library;
    const u32 to_spawn = job->ribbons_to_spawn;
    job->most_ribbons = 0;

    // The emitter's own random sequence, and its life and width graphs.
    fyr__reseed_ribbon_random(&job->random, e->emitter_number, 1);
    const f32 a = e->age, phase = e->age_seconds;
    fyr__ribbon_spawn_settings s;
    s.base_life = fyr__ribbon_graph_value(library, e->graph_set_index, FYR_RIBBON_GRAPH_BASE_LIFE, a, phase);
    s.variation_life = fyr__ribbon_graph_value(library, e->graph_set_index, FYR_RIBBON_GRAPH_VARIATION_LIFE, a, phase);
    s.base_width = fyr__ribbon_graph_value(library, e->graph_set_index, FYR_RIBBON_GRAPH_BASE_WIDTH, a, phase);

    // The segment block, once per emitter.
    fyr_emitter_path *path = fyr__ribbon_path(e);
    if (e->segment_block_start == FYR_INVALID_INDEX) {
        const u32 path_index = e->path_index != FYR_INVALID_INDEX ? e->path_index : e->emitter_path_index;
        e->segment_block_start = fyr__build_segment_block(stage, bucket, e, path, path_index);
    }
    if (e->segment_block_start == FYR_INVALID_INDEX) return;  // tried again next tick

    // Splatter, and the global multipliers of the effect.
    s.splatter = fyr__ribbon_graph_value(library, e->graph_set_index, FYR_RIBBON_GRAPH_SPLATTER, a, phase);
    if (to_spawn == 0) return;
    if (const f32 *globals = job->globals) {
        s.base_life *= globals[FYR_GLOBAL_LIFE];
        s.variation_life *= globals[FYR_GLOBAL_LIFE];
        s.base_width *= globals[FYR_GLOBAL_WIDTH];
        s.splatter *= globals[FYR_GLOBAL_SPLATTER];
    }
    s.variation_width = fyr__ribbon_graph_value(library, e->graph_set_index, FYR_RIBBON_GRAPH_VARIATION_WIDTH, a, phase);
    fyr__ribbon_shape_settings(&s, e, path, job->properties);
    fyr_vector *list = &e->ribbon_lists[stage->current_buffer & 1u];

    u32 created = 0;
    while (created < to_spawn) {
        // A slot, on the emitter's live list.
        bool fresh = false;
        const u32 slot = fyr__take_ribbon_slot(bucket, e->segment_count, &fresh);
        if (slot == FYR_INVALID_INDEX) break;
        const fyr_ribbon_arrays *r = &bucket->ribbons;  // after a possible growth
        if (fresh) memset((void *)&r->instances[slot], 0, sizeof(fyr_ribbon_instance));
        fyr__vector_push_back<u32>(list, slot);
        fyr__fill_new_ribbon(s, e, r, slot, &job->random);
        ++bucket->tick_new_ribbons;
        ++e->live_ribbon_count;
        ++created;
    }
    job->most_ribbons = created;

    // A single shot spawns once.
    if (e->option_flags & FYR_OPTION_SINGLE) e->runtime_flags |= FYR_EMITTER_SINGLE_DONE;
}
