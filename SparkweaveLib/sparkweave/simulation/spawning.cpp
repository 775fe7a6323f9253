// Spawn timing and dispatch (how many particles an emitter spawns in a tick,
// reserving their slots, queueing the spawn jobs) and the attribute steps of
// the spawn job (age and life, speed, weight, direction and depth entries,
// noise, image frame, size and spin).
#include "sparkweave/simulation/spawning.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

#include "sparkweave/core/memory.h"
#include "sparkweave/core/store.h"
#include "sparkweave/model/graph_eval.h"
#include "sparkweave/model/graphs.h"
#include "sparkweave/model/library.h"
#include "sparkweave/model/shapes.h"
#include "sparkweave/simulation/kernels.h"
#include "sparkweave/simulation/ribbons.h"

// ---------------------------------------------------------------------------
// Random streams and packing

void fyr__perturb_random(fyr_random_state *state, u32 emitter_number, u32 k) {
    // The sum is formed in 64 bits, so two large 32-bit inputs cannot wrap. The same state,
    // emitter number and k give the same result, which makes a step's draws repeatable. A sum of 0
    // would leave s1 alone and clear s0, so callers pass a k that keeps the sum above 0.
    const u64 m = (u64)emitter_number + (u64)k;
    state->s1 = state->s1 + m;
    state->s0 = state->s0 * m;
}

fyr_random_state fyr__spawn_step_random(const fyr_spawn_work_entry *entry, u32 k) {
    // Works on a copy, so the entry's own state stays put and the number of draws one step takes
    // does not shift the values another step sees. fyr__compute_spawn_amount is different: it
    // perturbs and draws from the entry's state itself, so it has to run before the job's steps
    // take their copies.
    fyr_random_state state = entry->random;
    fyr__perturb_random(&state, fyr__spawn_emitter(entry)->emitter_number, k);
    return state;
}

// trunc(c * 511 + 511) & 0x3FF for a component clamped to [-1, 1].
static inline u32 fyr__pack_component10(f32 c) {
    if (!(c >= -1.0f)) c = -1.0f;  // NaN included
    if (c > 1.0f) c = 1.0f;
    // The range maps to 0..1022: -1 gives 0, 0 gives 511 and 1 gives 1022. The clamps above keep
    // the float inside what the integer conversion can hold.
    return (u32)(i32)(c * 511.0f + 511.0f) & 0x3FFu;
}

u32 fyr__pack_direction(fyr_vec3 v) {
    // NaN has to be caught here: the component clamp would turn it into -1 and yield a plausible
    // but wrong direction.
    if (v.x != v.x || v.y != v.y || v.z != v.z) return FYR_PACKED_DIRECTION_UP;
    return (fyr__pack_component10(v.x) << 20) | (fyr__pack_component10(v.y) << 10) | fyr__pack_component10(v.z);
}

fyr_vec3 fyr__unpack_direction(u32 packed) {
    // The scale is 1/511, the inverse of the packing: 511 unpacks to about 0 and 1022 to about 1.
    // Packing truncates, so a component can come back lower by up to about 1/511, and the vector
    // is not exactly of unit length.
    const f32 s = 0.0019569471f;
    return fyr_vec3{(f32)((packed >> 20) & 0x3FF) * s - 1.0f, (f32)((packed >> 10) & 0x3FF) * s - 1.0f,
                    (f32)(packed & 0x3FF) * s - 1.0f};
}

// trunc(a / 2pi * 511 + 511) & 0x3FF, with the angle kept where the
// conversion is defined.
static inline u32 fyr__pack_angle10(f32 a) {
    // One full turn is 511 steps, with no rotation at 511. An angle of pi gives 0.5 * 511 + 511 =
    // 766.5, stored as 766. Angles from -2pi to 2pi fit in the 10 bits; the mask cuts anything
    // beyond them.
    f32 v = a * 0.15915494f * 511.0f + 511.0f;
    // Converting a float that does not fit an i32 is undefined in C++, so NaN and values beyond
    // about two thousand million are replaced first. The replacement 0 reads as minus one full
    // turn, which is the same orientation as no rotation.
    if (!(v > -2.0e9f)) v = 0.0f;
    if (v > 2.0e9f) v = 0.0f;
    return (u32)(i32)v & 0x3FFu;
}

u32 fyr__pack_angles(f32 pitch, f32 yaw, f32 roll) {
    // Pitch takes bits 20 to 29, yaw bits 10 to 19 and roll bits 0 to 9, the same layout that
    // fyr__pack_direction uses for x, y and z.
    return (fyr__pack_angle10(pitch) << 20) | (fyr__pack_angle10(yaw) << 10) | fyr__pack_angle10(roll);
}

static inline u64 fyr__pack_snorm16(f32 c) {
    if (!(c >= -1.0f)) c = -1.0f;
    if (c > 1.0f) c = 1.0f;
    // The step through u16 stops sign extension: -1 becomes -32767, or 0x8001, and widens to
    // 0x0000000000008001. Widened straight from i16 it would set the upper 48 bits and spoil the
    // other lanes when they are combined with OR. Truncation makes 0.5 into 16383.
    return (u64)(u16)(i16)(i32)(c * 32767.0f);
}

u64 fyr__pack_quaternion(fyr_quaternion q) {
    return fyr__pack_snorm16(q.x) | (fyr__pack_snorm16(q.y) << 16) | (fyr__pack_snorm16(q.z) << 32) |
           (fyr__pack_snorm16(q.w) << 48);
}

fyr_quaternion fyr__unpack_quaternion(u64 packed) {
    // The scale is 1/32767. The initialiser lists the top lane first because w sits at bit 48 and
    // is the first member of fyr_quaternion; x, y and z follow from bits 0, 16 and 32. Both
    // functions have to change together if the layout does.
    const f32 s = 0.00003051851f;
    return fyr_quaternion{(f32)(i16)(u16)(packed >> 48) * s, (f32)(i16)(u16)packed * s,
                          (f32)(i16)(u16)(packed >> 16) * s, (f32)(i16)(u16)(packed >> 32) * s};
}

// ---------------------------------------------------------------------------
// Shared helpers


fyr_graph *fyr__spawn_graph(const fyr_emitter_state *emitter, u32 slot) {
    // Null stands for a missing library, an unset or out-of-range graph set, and a slot beyond the
    // end of the set. The two value helpers below turn that null into a neutral number, so the
    // spawn steps can read a slot without checking it first.
    fyr_effect_library *library = emitter->library;
    if (!library || emitter->graph_set_index == FYR_INVALID_INDEX ||
        emitter->graph_set_index >= library->graph_sets.count)
        return nullptr;
    fyr_graph_set *set = fyr__get_graph_set(library, emitter->graph_set_index);
    if (slot >= fyr__get_set_graph_count(set)) return nullptr;
    return fyr__get_set_graph(set, slot);
}

f32 fyr__spawn_graph_value(const fyr_emitter_state *emitter, u32 slot) {
    fyr_graph *graph = fyr__spawn_graph(emitter, slot);
    // A missing graph reads as 0, which suits values that are added, such as a base or a
    // variation. The graph is sampled at the emitter's age, so particles spawned in the same job
    // share the value.
    return graph ? fyr__evaluate_graph(graph, emitter->age, emitter->age_seconds) : 0.0f;
}

f32 fyr__spawn_factor_value(const fyr_emitter_state *emitter, u32 slot, f32 x) {
    fyr_graph *graph = fyr__spawn_graph(emitter, slot);
    // Factors are multiplied in, so a missing or empty graph has to give 1; a 0 would wipe out the
    // life, speed or size it scales. Here x is the normalised age of the source particle or
    // ribbon, not the age of the emitter.
    if (!graph || fyr__get_graph_node_count(graph) == 0) return 1.0f;
    return fyr__evaluate_easing_graph(graph, x);
}

f32 fyr__inverse_sqrt_approx(f32 x) {
    u32 i;
    memcpy(&i, &x, 4);
    // The shift halves the float's exponent and the subtraction negates it, which gives a first
    // guess at 1/sqrt(x); the return line refines it with one Newton step. For x = 4 the guess is
    // about 0.4831 and the result about 0.4992 instead of 0.5. The input has to be positive,
    // finite and not close to zero.
    i = 0x5F3759DFu - (i >> 1);
    f32 y;
    memcpy(&y, &i, 4);
    return y * (1.5f - 0.5f * x * y * y);
}

fyr_vec3 fyr__normalise_approx(fyr_vec3 v) {
    const f32 s = v.x * v.x + v.y * v.y + v.z * v.z;
    // Keeps the squared length in the range where the approximation works. A zero vector, one
    // shorter than about 1e-15, a huge one and NaN become straight up, so callers get a usable
    // direction from degenerate input. Otherwise the length comes out within about 0.2 percent of
    // 1.
    if (!(s > 1e-30f) || !(s < 1e30f)) return fyr_vec3{0.0f, 1.0f, 0.0f};
    const f32 k = fyr__inverse_sqrt_approx(s);
    return fyr_vec3{v.x * k, v.y * k, v.z * k};
}

// A global of the spawning effect (1 where the entry carries none).
static inline f32 fyr__spawn_global(const fyr_spawn_work_entry *entry, u32 index) {
    return entry->globals ? entry->globals[index] : 1.0f;
}

// Normalised exactly when the length is above 0; unchanged otherwise.
static inline fyr_vec3 fyr__normalise_if_long(fyr_vec3 v) {
    const f32 l = sqrtf(v.x * v.x + v.y * v.y + v.z * v.z);
    // Zero, infinite and NaN lengths fail this test and the vector is handed back as it came. A
    // caller that needs a real direction still has to pass the result through
    // fyr__normalise_approx, as fyr__emission_direction does at its end.
    if (l > 0.0f && l < INFINITY) return fyr_vec3{v.x / l, v.y / l, v.z / l};
    return v;
}

fyr_vec3 fyr__spawn_place_in_world(const fyr_spawn_work_entry *entry, const fyr_emitter_state *emitter,
                                   fyr_vec3 local, f64 tween) {
    // Particles of a relative emitter stay in the emitter's own space, so the handle, orientation,
    // scale and movement are left out of the stored position.
    if (emitter->option_flags & FYR_OPTION_RELATIVE_POSITION) return local;
    const f32 f = (f32)tween;
    // The handle is added before the rotation, so the shape turns about the emitter's origin and
    // not about the handle; the scale then applies to the rotated offset. The origin is blended by
    // the tween between the last position and this one: moving from x = 0 to x = 10, a particle
    // with tween 0.25 starts from x = 2.5. Without the blend, the particles of a fast emitter
    // would bunch up at its end position.
    const fyr_vec3 h{emitter->emitter_handle.x + local.x, emitter->emitter_handle.y + local.y,
                     emitter->emitter_handle.z + local.z};
    const fyr_vec3 r = fyr__rotate_by_quaternion(emitter->orientation, h);
    const f32 s = entry->overall_scale;
    const fyr_vec3 &p = emitter->previous_world_position;
    const fyr_vec3 &w = emitter->world_position;
    return fyr_vec3{(1.0f - f) * p.x + f * w.x + r.x * s, (1.0f - f) * p.y + f * w.y + r.y * s,
                    (1.0f - f) * p.z + f * w.z + r.z * s};
}

fyr_emitter_path *fyr__spawn_emitter_path(const fyr_emitter_state *emitter) {
    fyr_effect_library *library = emitter->library;
    if (!library || emitter->emitter_path_index == FYR_INVALID_INDEX ||
        emitter->emitter_path_index >= library->emitter_paths.count)
        return nullptr;
    return fyr__get_library_emitter_path(library, emitter->emitter_path_index);
}

// Nodes of a path that its point arrays hold (0 without a path).
static u32 fyr__usable_path_nodes(const fyr_emitter_path *path) {
    if (!path || !path->point_arrays.x || !path->point_arrays.y || !path->point_arrays.z) return 0;
    // The smaller of the two counts bounds later indexing, since a path may claim more nodes than
    // its arrays hold. Spawning asks for at least 4, so a path with unbuilt arrays counts as
    // unusable.
    return path->path_node_count < path->points.capacity ? path->path_node_count : path->points.capacity;
}

// The emitter's spawn-location bank (its own or its source's), or null.
static fyr_soa_buffer *fyr__spawn_location_bank(const fyr_stage *stage, const fyr_emitter_state *emitter) {
    if (emitter->spawn_location_index == FYR_INVALID_INDEX ||
        emitter->spawn_location_index >= stage->spawn_location_banks.count)
        return nullptr;
    return fyr__get_spawn_location_bank(stage, emitter->spawn_location_index);
}

// The Spawn on Ribbon source, or null.
static fyr_ribbon_emitter_state *fyr__spawn_ribbon_source(const fyr_stage *stage, const fyr_emitter_state *emitter) {
    if (emitter->ribbon_emitter_index == FYR_INVALID_INDEX ||
        emitter->ribbon_emitter_index >= stage->ribbon_emitter_states.capacity)
        return nullptr;
    return fyr__get_ribbon_emitter_state(stage, emitter->ribbon_emitter_index);
}

// Live ribbons of a ribbon emitter in the stage's current buffer.
static u32 fyr__ribbon_source_count(const fyr_stage *stage, const fyr_ribbon_emitter_state *source) {
    // The stage keeps two lists for each ribbon emitter and the low bit of current_buffer picks
    // the one in use. fyr__source_walk_for uses the same index for the list data, so the count and
    // the ids belong together.
    return source->ribbon_lists[stage->current_buffer & 1].count;
}

// ---------------------------------------------------------------------------
// Source cursors shared by the attribute steps: Other Emitter particles (the
// spawn-location bank) and Spawn on Ribbon ribbons.

namespace {

enum fyr__source_kind { SOURCE_NONE, SOURCE_PARTICLES, SOURCE_RIBBONS };

// The kind says which members hold anything: particles set bank and locations, ribbons set the
// remaining ones, and SOURCE_NONE leaves the pointers null and the count 0. The pointers are
// borrowed from the stage, so a walk is built for one step and not kept.
struct fyr__source_walk {
    fyr__source_kind kind;
    fyr_soa_buffer *bank;                  // particles
    fyr_spawn_location_soa *locations;
    fyr_ribbon_emitter_state *ribbon;      // ribbons
    fyr_ribbon_bucket *bucket;
    const u32 *ribbon_list;
    u32 ribbon_count;
};

}  // namespace

static fyr__source_walk fyr__source_walk_for(const fyr_spawn_work_entry *entry, const fyr_emitter_state *emitter) {
    // A source that is missing or empty leaves the kind at SOURCE_NONE. fyr__source_next relies on
    // this, because it takes remainders by the bank's capacity and by the ribbon count, which
    // would otherwise divide by zero.
    fyr__source_walk walk{};
    const fyr_stage *stage = entry->stage;
    if (entry->emission_type == EmissionType_OtherEmitter && emitter->ribbon_emitter_index == FYR_INVALID_INDEX) {
        fyr_soa_buffer *bank = fyr__spawn_location_bank(stage, emitter);
        if (bank && bank->count && bank->capacity) {
            walk.kind = SOURCE_PARTICLES;
            walk.bank = bank;
            walk.locations = fyr__get_spawn_location_arrays(stage, emitter->spawn_location_index);
        }
    } else if (entry->emission_type == EmissionType_SpawnOnRibbon) {
        fyr_ribbon_emitter_state *source = fyr__spawn_ribbon_source(stage, emitter);
        if (source) {
            const u32 n = fyr__ribbon_source_count(stage, source);
            fyr_ribbon_bucket *bucket = fyr__get_ribbon_bucket(stage, source->ribbon_key);
            if (n && bucket) {
                walk.kind = SOURCE_RIBBONS;
                walk.ribbon = source;
                walk.bucket = bucket;
                walk.ribbon_list = (const u32 *)source->ribbon_lists[stage->current_buffer & 1].data;
                walk.ribbon_count = n;
            }
        }
    }
    return walk;
}

// Normalised age of the source at the cursor; the cursor then advances.
static f32 fyr__source_next(const fyr__source_walk &walk, fyr_emitter_state *emitter) {
    f32 x = 0.0f;
    if (walk.kind == SOURCE_PARTICLES) {
        // The cursor is an index kept in a float of the emitter, so a negative or NaN value is
        // turned into 0 before the conversion. It counts from the oldest live particle and is
        // mapped into the ring: with start 6 and capacity 8, cursor 2 reads slot 0. After the last
        // live source it wraps to the first, so sources are shared out in turn.
        u32 c = (u32)(emitter->grid_cursor_x > 0.0f ? emitter->grid_cursor_x : 0.0f);
        if (c >= walk.bank->count) c = 0;
        const u32 j = (c + walk.bank->start) % walk.bank->capacity;
        x = walk.locations->normalised_age[j];
        c += 1;
        if (c >= walk.bank->count) c = 0;
        emitter->grid_cursor_x = (f32)c;
    } else if (walk.kind == SOURCE_RIBBONS) {
        u32 c = (u32)(emitter->grid_cursor_x > 0.0f ? emitter->grid_cursor_x : 0.0f) % walk.ribbon_count;
        const u32 id = walk.ribbon_list[c];
        // An id outside the ribbon buffer contributes age 0, and the cursor still moves on, so the
        // later steps stay lined up with the same particles.
        if (id < walk.bucket->ribbon_buffer.capacity) x = walk.bucket->ribbons.instances[id].normalised_age;
        emitter->grid_cursor_x = (f32)((c + 1) % walk.ribbon_count);
    }
    return x;
}

// ---------------------------------------------------------------------------
// Spawn timing

fyr__spawn_timing fyr__spawn_tick_timing(f64 accumulator, f64 spawn_interval, f64 amount, bool single, u32 room) {
    // Changes nothing itself. fyr__compute_spawn_amount calls it with unlimited room to learn the
    // count, and fyr__queue_spawn_work calls it again with the real room and stores the result.
    // Tweens and intervals are fractions of a tick: 0 is its start and 1 its end.
    fyr__spawn_timing t{0.0, spawn_interval, accumulator, 0};
    const f64 interval = 1.0 / amount;
    // The second test catches an amount so small that its reciprocal overflows. Both cases return
    // the old interval and accumulator, so an emitter that pauses at 0 picks up where it left off.
    if (!(amount > 0.0) || !(interval < INFINITY)) return t;
    t.interval = interval;

    // The tween of the next particle due, in this tick's spacing.
    f64 d = accumulator;
    // The wait carried over was measured with the old interval, so it is rescaled when the rate
    // changes. A wait of 0.3 at interval 0.5 is 60 percent of a particle, and at interval 0.25 it
    // becomes 0.15. With no earlier interval and 4 per tick, the first particles fall due at 0.25,
    // 0.5 and 0.75, so the first tick gives 3 and later ones 4.
    if (!single && interval != spawn_interval) {
        if (spawn_interval > 0.0 && spawn_interval < INFINITY)
            d = accumulator * (interval / spawn_interval);  // the same part of a particle still to come
        else
            d = accumulator + interval;  // a fresh emitter: one interval into its first tick
    }
    if (!(d >= 0.0)) d = 0.0;  // never written here (negative, NaN): due at the tick's start
    t.first_tween = d;

    // Slow emitters wait here. At 0.4 per tick the interval is 2.5, so a fresh emitter carries
    // 1.5, then 0.5, and spawns in its third tick at tween 0.5.
    if (d >= 1.0) {
        t.accumulator = d - 1.0;  // due in a later tick
        return t;
    }
    if (single) {
        // A shot is cut to whole particles, so 3.7 gives 3 and anything below 1 gives none. The
        // comparison with the room is made in f64 because a large amount would not fit the u32
        // conversion.
        const f64 n = trunc(amount);
        t.count = n >= (f64)room ? room : (u32)n;
        return t;
    }
    // Particles fall due at d, d + interval, ... while before the tick's end.
    // A particle due within rounding of the tick's end is left to the next
    // tick, so whole amounts per tick spawn the same count every tick.
    const f64 g = (1.0 - d) / interval;
    // g is the number of intervals left in the tick. At 2.5 per tick from d = 0, g is 2.5 and c is
    // 3, for particles at 0, 0.4 and 0.8; the next one is due 0.5 * 0.4 = 0.2 into the following
    // tick. The factor just below 1 keeps a g that rounds slightly above 4 from becoming 5.
    f64 c = ceil(g * (1.0 - 1e-12));
    if (c < 1.0) c = 1.0;  // d is inside the tick, so one at least is due
    // When the room runs out the surplus is dropped and not carried over, otherwise a full emitter
    // would build up a backlog and burst later. The negated test also sends a NaN count here.
    if (!(c <= (f64)room)) {
        t.count = room;
        t.accumulator = 0.0;
    } else {
        t.count = (u32)c;
        // Measures how far the first particle left over lies beyond the tick's end. The rounding
        // allowance can leave c slightly below g, which makes this a tiny negative number, and
        // that is raised to 0.
        const f64 next = (c - g) * interval;
        t.accumulator = next > 0.0 ? next : 0.0;
    }
    return t;
}

// ---------------------------------------------------------------------------
// Spawn amount

f64 fyr__spawn_grid_point_count(u32 emission_type, u32 option_flags, u32 property_flags,
                                const fyr_emitter_properties *properties, f64 amount) {
    // Sides below 1, and NaN, count as 1, so a flat or unset side does not bring the product to
    // zero.
    const f64 nx = properties->grid_rows > 1.0f ? (f64)properties->grid_rows : 1.0;
    const f64 ny = properties->grid_columns > 1.0f ? (f64)properties->grid_columns : 1.0;
    const f64 nz = properties->grid_depth > 1.0f ? (f64)properties->grid_depth : 1.0;
    // Points of the grid less those inside it; a side of one or two points
    // has nothing inside.
    const f64 ix = nx > 2.0 ? nx - 2.0 : 0.0;
    const f64 iy = ny > 2.0 ? ny - 2.0 : 0.0;
    const f64 iz = nz > 2.0 ? nz - 2.0 : 0.0;
    switch (emission_type) {
    case EmissionType_Area:
        if (option_flags & FYR_OPTION_FILL_AREA) return nx * ny * nz;
        // With open ends each of the nz layers keeps only its rim. For a 3 by 3 by 3 grid that is
        // 3 * (9 - 1) = 24 points, against 27 when filled and 27 - 1 = 26 for the closed shell.
        if (property_flags & FYR_PROPERTY_AREA_OPEN_ENDS) return nz * (nx * ny - ix * iy);
        return nx * ny * nz - ix * iy * iz;
    case EmissionType_Line: return ny;
    case EmissionType_Ellipse: return nx;
    case EmissionType_Cylinder: return nx * ny;
    case EmissionType_Icosphere: {
        // The subdivision level is the row count cut to a whole number and held between 1 and 5.
        // Level 1 gives 10 * 16 + 2 = 162 points and level 5 gives 40962.
        i64 t = (i64)nx;
        if (t > 5) t = 5;
        // The tables hold 10 * 4^(level + 1) + 2 points; the count is known
        // before they are built.
        if (fyr__icospheres_built()) return (f64)fyr__icosphere_point_count((u32)t);
        return 10.0 * (f64)(1u << (2 * (t + 1))) + 2.0;
    }
    default: return amount;
    }
}

// The icosphere tables are built once, by whichever stage needs them first.
static void fyr__ensure_icospheres() {
    static std::mutex lock;
    // The test for built tables is made under the lock, so a second stage arriving during the
    // build waits for finished tables and does not start a build of its own.
    std::lock_guard<std::mutex> guard(lock);
    if (!fyr__icospheres_built()) fyr__make_icospheres();
}

// The emitter's own amount before scaling: particles per second from its
// base and variation graphs, or a single shot's count. False when a single
// shot on another emitter has no sources yet.
static bool fyr__own_spawn_amount(fyr_stage *stage, fyr_spawn_work_entry *entry, fyr_emitter_state *e,
                                  const fyr_emitter_properties *properties, bool single, f64 *amount) {
    if (!single) {
        const f32 base = fyr__spawn_graph_value(e, FYR_SLOT_BASE_AMOUNT);
        e->amount_per_tick = base;
        f32 v = fyr__spawn_graph_value(e, FYR_SLOT_VARIATION_AMOUNT);
        if (v > 0.0f) {
            const f32 r = fyr__spawn_draw(&entry->random);
            // Runs from v at a draw of 0 down to 1 at a draw of 1, so a variation of 5 adds
            // between 1 and 5, and 3 at a draw of 0.5. A variation of 0 or less adds nothing and
            // takes no draw.
            v = v - r * (v - 1.0f);
        } else {
            v = 0.0f;
        }
        *amount = (f64)base + (f64)v;
        return true;
    }
    if (properties->emission_type == EmissionType_OtherEmitter) {
        fyr_soa_buffer *bank = fyr__spawn_location_bank(stage, e);
        // Returning before the draw leaves amount unset, so the caller has to stop at once. The
        // single shot is not marked as done, which lets it fire in a later tick when the source
        // has particles.
        if (!bank || bank->count == 0) return false;
    }
    const f32 r = fyr__spawn_draw(&entry->random);
    *amount = (f64)((f32)properties->spawn_amount + r * (f32)properties->spawn_amount_variation);
    return true;
}

// The effect's global amount at the emitter's age (1 without that graph).
static f32 fyr__global_spawn_amount(const fyr_effect_state *effect, const fyr_emitter_state *e) {
    // The effect, its library and its graph set may each be absent, and the amount then stays
    // unscaled.
    if (!effect || !effect->library || effect->graph_set_index == FYR_INVALID_INDEX ||
        effect->graph_set_index >= effect->library->graph_sets.count)
        return 1.0f;
    fyr_graph_set *set = fyr__get_graph_set(effect->library, effect->graph_set_index);
    if (FYR_SLOT_GLOBAL_AMOUNT >= fyr__get_set_graph_count(set)) return 1.0f;
    return fyr__evaluate_graph(fyr__get_set_graph(set, FYR_SLOT_GLOBAL_AMOUNT), e->age, e->age_seconds);
}

// Spawn sources of another emitter not yet taken by a particle of this one.
static u32 fyr__free_spawn_sources(fyr_stage *stage, const fyr_emitter_state *e, const fyr_soa_buffer *bank) {
    u32 free_sources = 0;
    if (bank->capacity) {
        const fyr_spawn_location_soa *arrays = fyr__get_spawn_location_arrays(stage, e->spawn_location_index);
        // Walks the live part of the ring only, since slots outside it may hold stale link words.
        // A link of 0 means free: the source's own spawn job writes that value for its new
        // particles in fyr__spawn_particle_init_spawn_points.
        for (u32 i = 0; i < bank->count; ++i)
            if (arrays->link[(bank->start + i) % bank->capacity] == 0) ++free_sources;
    }
    return free_sources;
}

// The amount scaled by the spawn sources of an emitter that spawns on
// another one: by its free sources for a single shot, by every source with
// the spawn ratio (0 when a ribbon source is gone).
static f64 fyr__source_scaled_amount(fyr_stage *stage, fyr_spawn_work_entry *entry, fyr_emitter_state *e, u32 type,
                                     bool single, f64 amount) {
    if (type == EmissionType_OtherEmitter) {
        fyr_soa_buffer *bank = fyr__spawn_location_bank(stage, e);
        if (!bank) return amount;
        if (single) {
            const u32 free_sources = fyr__free_spawn_sources(stage, e, bank);
            // The free count is also left in the entry for the job. A shot of 3 with 4 free
            // sources asks for 12 particles. A continuous emitter scales by the whole live count
            // instead, and only with the spawn ratio set.
            entry->free_sources = free_sources;
            amount *= (f64)free_sources;
        } else if (e->property_flags & FYR_PROPERTY_USE_SPAWN_RATIO) {
            amount *= (f64)bank->count;
        }
    } else if (type == EmissionType_SpawnOnRibbon && (e->property_flags & FYR_PROPERTY_USE_SPAWN_RATIO)) {
        fyr_ribbon_emitter_state *source = fyr__spawn_ribbon_source(stage, e);
        if (!source) return 0.0;
        amount *= (f64)fyr__ribbon_source_count(stage, source);
    }
    return amount;
}

// The amount of this tick: a rate scaled by the emitter's size (with the
// spawn ratio) and the tick length, or a single shot matched to the grid
// points when asked.
static f64 fyr__tick_spawn_amount(const fyr_stage *stage, const fyr_emitter_state *e,
                                  const fyr_emitter_properties *properties, bool single, f64 amount) {
    const u32 type = properties->emission_type;
    if (!single) {
        if (e->property_flags & FYR_PROPERTY_USE_SPAWN_RATIO) {
            const fyr_vec3 &s = e->emitter_size;
            if (type == EmissionType_Area || type == EmissionType_Ellipse) {
                // Each side counts as at least 0.1, so a flat area still spawns. At 10 per second,
                // a size of 10 by 0 by 10 gives 10 * 10 * 0.1 * 10 / 50 = 2 per second. The line
                // case below has no such floor: its rate follows the length, and a length of 0
                // spawns nothing.
                amount = amount * (f64)fmaxf(0.1f, s.x) * (f64)fmaxf(0.1f, s.y) * (f64)fmaxf(0.1f, s.z) / 50.0;
            } else if (type == EmissionType_Line) {
                amount = amount * (f64)s.y / 100.0;
            }
        }
        // Up to here the amount is a rate per second; this makes it a count for one tick, usually
        // a fraction. Single shots skip the step because their amount is a count already.
        return amount * stage->step_seconds;
    }
    // For shapes that have a grid the point count replaces the amount entirely, so the graph,
    // global and source scaling done earlier no longer matter. Other shapes get their amount back
    // unchanged.
    if ((e->property_flags & FYR_PROPERTY_MATCH_AMOUNT_TO_GRID_POINTS) && (e->option_flags & FYR_OPTION_SPAWN_ON_GRID))
        return fyr__spawn_grid_point_count(type, e->option_flags, e->property_flags, properties, amount);
    return amount;
}

u32 fyr__compute_spawn_amount(fyr_stage *stage, fyr_spawn_work_entry *entry, u32 emitter_slot,
                              fyr_effect_state *effect, fyr_emitter_properties *properties) {
    fyr_emitter_state *e = fyr__get_emitter_state(stage, emitter_slot);
    // Moves the entry's own random state before fyr__own_spawn_amount draws from it. The steps of
    // the job later copy this moved state, so leaving the line out or calling this twice for an
    // entry changes the particles' attributes as well as their number.
    fyr__perturb_random(&entry->random, e->emitter_number, FYR_SPAWN_K_AMOUNT);
    const bool single = (e->option_flags & FYR_OPTION_SINGLE) != 0;
    const u32 type = properties->emission_type;
    if (type == EmissionType_Icosphere) fyr__ensure_icospheres();

    f64 amount;
    if (!fyr__own_spawn_amount(stage, entry, e, properties, single, &amount)) return 0;
    amount *= fyr__global_spawn_amount(effect, e);
    e->amount_per_tick = amount;

    // Tested after the draw and after the amount is stored, so amount_per_tick stays current for
    // an emitter that has stopped. fyr__queue_spawn_work tests the same flags and does not rely on
    // this return.
    if (e->runtime_flags & (FYR_EMITTER_STOP_SPAWNING | FYR_EMITTER_SINGLE_DONE)) return 0;

    if (type == EmissionType_Path && (e->runtime_flags & FYR_RUNTIME_PATH_ROTATION)) {
        fyr_emitter_path *path = fyr__spawn_emitter_path(e);
        const u32 maximum = path && path->maximum_active_paths ? path->maximum_active_paths : 1u;
        // With 2 of at most 4 path copies active the amount is halved, so the density along each
        // copy stays even. A missing path or a maximum of 0 counts as 1 to avoid dividing by zero.
        // The timer below grows by one step per call, so the function has to run once per emitter
        // and tick.
        amount *= (f64)e->active_path_copies / (f64)maximum;
        e->time_since_new_path_copy += (f32)stage->step;
    }
    amount = fyr__source_scaled_amount(stage, entry, e, type, single, amount);

    // (A negative or undefined amount, from a graph gone wrong, spawns nothing.)
    if (!(amount > 0.0)) return 0;
    amount = fyr__tick_spawn_amount(stage, e, properties, single, amount);
    // This is the value fyr__queue_spawn_work reads back to repeat the timing, so the amount has
    // to be computed before the entry is queued in the same tick.
    e->amount_per_tick = amount;
    // Concerns emitters that spawn less than one particle per tick, in their first tick only. The
    // helper receives the accumulator and the interval by pointer, so it has to come before the
    // timing call that reads them. That call leaves the emitter's timing unchanged, because
    // queueing commits it later.
    if (e->age == 0.0f && amount < 1.0) fyr__spawn_first_tick(amount, &e->spawn_accumulator, &e->spawn_interval);
    // The particles due this tick, by the same timing the queueing commits.
    return fyr__spawn_tick_timing(e->spawn_accumulator, e->spawn_interval, amount, single, 0xFFFFFFFFu).count;
}

// ---------------------------------------------------------------------------
// Queueing

// Runs a job at once when the stage is single-threaded, else adds it to the
// stage's work queue (which runs it at once without workers).
static void fyr__spawn_submit(fyr_stage *stage, void *user_data, fyr_work_callback callback) {
    // On either branch the job may already have finished when this returns, so whatever it reads
    // has to be filled in before the call.
    if (fyr__load_stage_flags(stage) & FYR_STAGE_SINGLE_THREADED)
        callback(&stage->work_queue, user_data);
    else
        fyr__add_work_queue_entry(&stage->work_queue, user_data, callback);
}

// The count an emission type with a source allows: none without particles
// or ribbons to spawn on, or without a curve of four nodes.
static u32 fyr__source_spawn_count(fyr_stage *stage, fyr_emitter_state *e, u32 emission_type, u32 count) {
    if (emission_type == EmissionType_OtherEmitter) {
        fyr_soa_buffer *source = fyr__spawn_location_bank(stage, e);
        if (!source || source->count == 0) return 0;
    } else if (emission_type == EmissionType_SpawnOnRibbon) {
        fyr_ribbon_emitter_state *source = fyr__spawn_ribbon_source(stage, e);
        if (!source || fyr__ribbon_source_count(stage, source) == 0) return 0;
        if (fyr__usable_path_nodes(fyr__ribbon_path(source)) < 4) return 0;
    } else if (emission_type == EmissionType_Path) {
        // A curve needs four nodes for its first segment.
        if (fyr__usable_path_nodes(fyr__spawn_emitter_path(e)) < 4) return 0;
    }
    return count;
}

// A GPU emitter spawns what its group has room for, and the group takes it.
static u32 fyr__take_gpu_group_room(fyr_stage *stage, const fyr_emitter_state *e, u32 count) {
    if (e->gpu_group_index < 0 || (u32)e->gpu_group_index >= stage->gpu_groups.count) return 0;
    fyr_gpu_group *group = fyr__vector_at<fyr_gpu_group>(&stage->gpu_groups, (u32)e->gpu_group_index);
    // A full group returns here, which keeps the unsigned subtraction below from wrapping and the
    // remainder from dividing by zero. With capacity 100 and 95 live, a request for 10 gets 5.
    if (group->capacity == 0 || group->live_particles >= group->capacity) return 0;
    const u32 v = count < group->capacity - group->live_particles ? count : group->capacity - group->live_particles;
    // The group's slots form a ring, so the position for the next particle wraps at the capacity.
    group->next_particle = (group->next_particle + v) % group->capacity;
    group->live_particles += v;
    group->spawned_this_tick += v;
    return v;
}

// The bank as it was before the spawn made room.
struct fyr__bank_before {
    u32 count;
    u32 start;
    u32 capacity;
};

// Makes room in the emitter's particle bank for `count` more particles and
// takes them (bank count and the entry's start); returns how many fit. A bank
// that grows moves its live ring to slots 0.., and the depth entries follow.
static u32 fyr__take_bank_slots(fyr_emitter_state *e, fyr_spawn_work_entry *entry, fyr_soa_buffer *bank, u32 count,
                                fyr__bank_before *before) {
    const u32 old_count = bank->count;
    // The sum is 64-bit because two u32 counts could wrap and slip under the limit. Close to the
    // limit the request shrinks to what is left, and at the limit it becomes 0.
    if (old_count + (u64)count > FYR_MAX_BANK_CAPACITY)
        count = old_count < FYR_MAX_BANK_CAPACITY ? FYR_MAX_BANK_CAPACITY - old_count : 0;
    const u32 wanted = old_count + count;
    *before = fyr__bank_before{old_count, bank->start, bank->capacity};
    // The bank grows while spare slots would still remain, not once it is full: with capacity 64
    // and 8 spare, a wanted count of 56 already grows it. The old layout is saved above first,
    // because growing changes the start and the capacity.
    if (count > 0 && (u64)wanted + bank->spare >= bank->capacity) {
        if (!fyr__soa_buffer_grow(bank, bank->capacity, wanted, true, false)) {
            count = 0;  // no memory: nothing spawns this tick
        } else if (entry->depth_list && before->start != 0 && old_count > 0) {
            // The live ring moved to slots 0..old count - 1: re-point the depth entries.
            fyr_depth_entry *list = fyr__vector_data<fyr_depth_entry>(entry->depth_list);
            const u32 n = entry->depth_list->count;
            for (u32 i = 0; i < old_count; ++i) {
                // depth_index travels with its particle, so it still names the right depth entry
                // after the move; only the slot inside the entry's particle id is out of date. An
                // index beyond the list belongs to a particle without an entry and is skipped.
                const u32 k = entry->bank->depth_index[i];
                if (k < n) list[k].particle_id = FYR_PARTICLE_ID(e->particle_bank_index, i);
            }
        }
    }
    bank->count = old_count + count;
    // The start counts live particles from the ring's first one and is not a raw slot. The slot
    // helpers combine it with the bank header, so a job has to go through them to find its
    // particles.
    entry->start = old_count;
    return count;
}

// A spawn-location source keeps its bank as large as its particle bank,
// slot for slot.
static void fyr__match_spawn_location_bank(fyr_stage *stage, fyr_emitter_state *e, const fyr_soa_buffer *bank,
                                           const fyr__bank_before &before) {
    fyr_soa_buffer *locations = fyr__spawn_location_bank(stage, e);
    if (!locations || locations->capacity >= bank->capacity) return;
    // If both rings had the same capacity before, the locations take the old start and count, so
    // growing them moves location i to the slot where particle i went. Without this, a source's
    // location would describe another particle.
    if (locations->capacity == before.capacity && bank->capacity != before.capacity) {
        // Move the locations with the same permutation as the particles.
        locations->start = before.start;
        locations->count = before.count < before.capacity ? before.count : before.capacity;
    }
    // The count is saved and put back, so the growth changes the capacity but not the number of
    // live locations.
    const u32 kept = locations->count;
    if (fyr__soa_buffer_grow(locations, locations->capacity, bank->capacity, true, true)) locations->count = kept;
}

// Room for `count` more depth entries of an ordered effect; false when there
// is no memory for them.
static bool fyr__take_depth_entries(fyr_vector *list, u32 count) {
    // No list means there is nothing to reserve, which counts as success.
    if (!list) return true;
    const u32 needed = list->count + count;
    if (needed >= list->capacity) {
        // Grows by half, computed in 64 bits: 100 needed entries reserve 150, and small lists
        // start at 8. This keeps repeated spawning from reallocating the list each time.
        u32 capacity = (u32)((u64)needed * 3 / 2);
        if (capacity < 8) capacity = 8;
        if (!fyr__vector_reserve<fyr_depth_entry>(list, capacity)) return false;
    }
    // The entries are counted before they are written. The job fills them from its depth_cursor
    // onward, so the list must not be read or sorted until the job has finished.
    list->count += count;
    return true;
}

void fyr__queue_spawn_work(fyr_stage *stage, fyr_spawn_work_entry *entry) {
    fyr_emitter_state *e = fyr__get_emitter_state(stage, entry->emitter);
    const f64 a = e->amount_per_tick;
    if ((e->runtime_flags & (FYR_EMITTER_STOP_SPAWNING | FYR_EMITTER_SINGLE_DONE)) || !(a > 0.0)) return;
    const bool single = (e->option_flags & FYR_OPTION_SINGLE) != 0;

    // The timing is committed even if the sources, the GPU group or the bank later allow fewer
    // particles. Those that do not fit are lost and are not owed to a later tick.
    const fyr__spawn_timing timing = fyr__spawn_tick_timing(e->spawn_accumulator, e->spawn_interval, a, single, entry->room);
    e->spawn_interval = timing.interval;
    e->spawn_accumulator = timing.accumulator;

    fyr_emitter_properties *properties = entry->properties;
    entry->emission_type = properties ? properties->emission_type : EmissionType_Point;
    entry->first_tween = timing.first_tween;
    entry->interval = timing.interval;
    entry->count = 0;
    // Has to be set before the bank makes room, because fyr__take_bank_slots reads the depth
    // indices through it.
    entry->bank = fyr__get_particle_arrays(stage, e->particle_bank_index);
    u32 count = fyr__source_spawn_count(stage, e, entry->emission_type, timing.count);
    if ((e->property_flags & FYR_PROPERTY_RUN_ON_GPU) && count > 0) count = fyr__take_gpu_group_room(stage, e, count);

    // Bank slots.
    fyr_soa_buffer *bank = &fyr__get_particle_bank(stage, e->particle_bank_index)->buffer;
    fyr__bank_before before;
    count = fyr__take_bank_slots(e, entry, bank, count, &before);
    if ((e->option_flags & FYR_OPTION_SPAWN_LOCATION_SOURCE) && count > 0)
        fyr__match_spawn_location_bank(stage, e, bank, before);

    // Taken before fyr__take_depth_entries raises the count, so the job owns the entries from the
    // cursor up to cursor + count. With 10 entries in the list and 4 new particles, they are 10 to
    // 13.
    entry->depth_cursor = entry->depth_list ? entry->depth_list->count : 0;
    entry->count = count;
    if (count == 0) return;

    // Particle uids: a range of the stage's counter, taken in queue order.
    entry->particle_id = __atomic_fetch_add(&stage->particle_uid_counter, count, __ATOMIC_RELAXED);

    const bool ordered = (entry->effect_flags & (FYR_EFFECT_DRAW_ORDER_BY_DEPTH | FYR_EFFECT_DRAW_ORDER_BY_AGE)) != 0;
    if (ordered && !fyr__take_depth_entries(entry->depth_list, count)) {
        // No room for the depth entries: the particles do not spawn.
        bank->count = before.count;
        // The bank's count is back to its old value, so the new slots are not live. A grown bank
        // stays larger, and the uids already taken are skipped.
        entry->count = 0;
        return;
    }

    // Before the job is submitted: a worker may run it at once, and it reads
    // the emitter's flags word.
    if (single && entry->emission_type != EmissionType_OtherEmitter) e->runtime_flags |= FYR_EMITTER_SINGLE_DONE;

    // These entries wait until the queueing is over. A later emitter of the same effect can make
    // the depth list reallocate, and a job already writing to it would then use freed memory.
    // Other Emitter entries wait because they depend on their sources' spawn jobs.
    if (ordered || entry->emission_type == EmissionType_OtherEmitter)
        fyr__vector_push_back<fyr_spawn_work_entry *>(&stage->spawn_queue, entry);
    else
        fyr__spawn_submit(stage, entry, fyr__do_spawn_work);
}

// ---------------------------------------------------------------------------
// The spawn queue

namespace {
// One job over the Other Emitter entries of one source bank, in queue order.
struct fyr__source_group_job {
    // Points into the spawn queue's own storage, so the queue must not be pushed to or cleared
    // while a group job is running.
    fyr_spawn_work_entry **entries;
    u32 count;
};
}  // namespace

static void fyr__do_source_group_work(fyr_work_queue *queue, void *user_data) {
    fyr__source_group_job *job = (fyr__source_group_job *)user_data;
    // Entries of one source run one after another because they claim particles through the same
    // link words. In parallel, two of them could take the same source, and the outcome would
    // depend on timing.
    for (u32 i = 0; i < job->count; ++i) fyr__do_spawn_work(queue, job->entries[i]);
}

void fyr__run_spawn_queue(fyr_stage *stage) {
    fyr_vector *queue = &stage->spawn_queue;
    fyr_spawn_work_entry **entries = fyr__vector_data<fyr_spawn_work_entry *>(queue);
    const u32 n = queue->count;

    // Deferred entries of ordered effects first; Other Emitter entries move
    // to the end of the queue, keeping their order.
    u32 other = 0;
    // The kept entries are packed at the front in place. That works because other does not exceed
    // i, so a write cannot land on an entry still to be read. A queue of O1, A, O2 submits A and
    // leaves O1, O2.
    for (u32 i = 0; i < n; ++i) {
        fyr_spawn_work_entry *entry = entries[i];
        if (entry->emission_type == EmissionType_OtherEmitter)
            entries[other++] = entry;
        else
            fyr__spawn_submit(stage, entry, fyr__do_spawn_work);
    }

    if (other > 0) {
        // Other Emitter jobs read and write their sources' link words, which the
        // sources' own spawn jobs also set: let those finish first.
        fyr__complete_work_queue(&stage->work_queue);
        // Group by source bank (stable: queue order within each source).
        for (u32 i = 1; i < other; ++i) {
            fyr_spawn_work_entry *x = entries[i];
            const u32 key = fyr__spawn_emitter(x)->spawn_location_index;
            u32 j = i;
            while (j > 0 && fyr__spawn_emitter(entries[j - 1])->spawn_location_index > key) {
                entries[j] = entries[j - 1];
                --j;
            }
            entries[j] = x;
        }
        u32 groups = 0;
        for (u32 i = 0; i < other; ++i)
            if (i == 0 || fyr__spawn_emitter(entries[i])->spawn_location_index !=
                              fyr__spawn_emitter(entries[i - 1])->spawn_location_index)
                ++groups;
        // The groups are counted first so that one allocation holds their records. Keys 2, 2, 4
        // give two records with counts 2 and 1; a new record opens wherever the key differs from
        // the one before.
        fyr__source_group_job *jobs =
            (fyr__source_group_job *)fyr__allocate_aligned(sizeof(fyr__source_group_job) * groups, 16);
        if (jobs) {
            u32 g = 0;
            for (u32 i = 0; i < other; ++i) {
                if (i == 0 || fyr__spawn_emitter(entries[i])->spawn_location_index !=
                                  fyr__spawn_emitter(entries[i - 1])->spawn_location_index) {
                    jobs[g].entries = entries + i;
                    jobs[g].count = 0;
                    ++g;
                }
                jobs[g - 1].count++;
            }
            for (u32 i = 0; i < groups; ++i) fyr__spawn_submit(stage, &jobs[i], fyr__do_source_group_work);
            // The jobs read their records from this block, so they have to finish before it is
            // freed.
            fyr__complete_work_queue(&stage->work_queue);
            fyr_FreeMemory(fyr__get_allocator(), jobs);
        } else {
            // No memory for the group records: run them here, in order.
            for (u32 i = 0; i < other; ++i) fyr__do_spawn_work(&stage->work_queue, entries[i]);
        }
    }
    // Waits for the jobs on the work queue, including those submitted directly by
    // fyr__queue_spawn_work. After this the new particles and depth entries are complete, and the
    // queue can be emptied for the next tick.
    fyr__complete_work_queue(&stage->work_queue);
    fyr__vector_clear(queue);
}

// ---------------------------------------------------------------------------
// The spawn job

// Places the particles; returns how many were placed.
static u32 fyr__spawn_position(fyr_work_queue *queue, fyr_spawn_work_entry *entry, fyr_emitter_state *e) {
    const bool trajectory = (e->property_flags & FYR_PROPERTY_USE_PATH_AS_TRAJECTORY) != 0;
    switch (entry->emission_type) {
    case EmissionType_Point: fyr__spawn_particle_point(queue, entry); break;
    case EmissionType_Area: fyr__spawn_particle_area(queue, entry); break;
    case EmissionType_Line:
        if (trajectory)
            fyr__spawn_particle_line_start(entry);
        else
            fyr__spawn_particle_line(queue, entry);
        break;
    case EmissionType_Ellipse: fyr__spawn_particle_ellipsoid(queue, entry); break;
    case EmissionType_Cylinder: fyr__spawn_particle_cylinder(queue, entry); break;
    case EmissionType_Icosphere:
        if (e->option_flags & FYR_OPTION_GRID_SPAWN_RANDOM)
            fyr__spawn_particle_icosphere_random(queue, entry);
        else
            fyr__spawn_particle_icosphere(queue, entry);
        break;
    case EmissionType_Path:
        if (trajectory)
            fyr__spawn_particle_path_start(entry);
        else
            fyr__spawn_particle_path(queue, entry);
        break;
    case EmissionType_OtherEmitter:
        // This is the one case that can place fewer particles than were reserved. The number it
        // returns tells the job which of them to kill.
        if (e->option_flags & FYR_OPTION_SINGLE) return fyr__spawn_other_emitter_single_placed(entry);
        fyr__spawn_particle_other_emitter(queue, entry);
        break;
    case EmissionType_SpawnOnRibbon: fyr__spawn_particle_other_ribbon_emitter(queue, entry); break;
    default: {
        // An unknown type places nothing: the particles stay at the origin.
        fyr_soa_buffer *bank = fyr__spawn_bank_header(entry, e);
        fyr__slot_walk slots = fyr__spawn_slots(entry, bank);
        for (u32 i = 0; i < entry->count; ++i) {
            const u32 s = slots.next();
            entry->bank->position_x[s] = entry->bank->position_y[s] = entry->bank->position_z[s] = 0.0f;
        }
        break;
    }
    }
    return entry->count;
}

// Single-shot Other Emitter spawning places fewer particles than reserved
// when another emitter used some of the sources first: the rest are dead.
static void fyr__kill_unplaced(fyr_spawn_work_entry *entry, fyr_emitter_state *e, u32 placed) {
    // Has to be the last step of the job: the age step assigns the flags and would clear the dead
    // bit, and the size step would overwrite the zero sizes.
    fyr_soa_buffer *bank = fyr__spawn_bank_header(entry, e);
    fyr_particle_soa *p = entry->bank;
    for (u32 i = placed; i < entry->count; ++i) {
        const u32 s = fyr__spawn_slot(entry, bank, i);
        p->flags[s] |= FYR_PARTICLE_DEAD;
        p->base_width[s] = 0.0f;
        p->base_height[s] = 0.0f;
    }
}

void fyr__do_spawn_work(fyr_work_queue *queue, void *user_data) {
    fyr_spawn_work_entry *entry = (fyr_spawn_work_entry *)user_data;
    fyr_stage *stage = entry->stage;
    fyr_emitter_state *e = fyr__spawn_emitter(entry);
    if (entry->count == 0) return;
    // Without its source (or its path) a shape places nothing: the reserved
    // particles still get every attribute and a depth entry, and die.
    bool placeable = true;
    // Checked again here because the job can run later than the queueing that first tested the
    // source. The path case uses the same minimum of four nodes as fyr__source_spawn_count.
    if (entry->emission_type == EmissionType_SpawnOnRibbon)
        placeable = fyr__spawn_ribbon_source(stage, e) != nullptr;
    else if (entry->emission_type == EmissionType_OtherEmitter)
        placeable = fyr__spawn_location_bank(stage, e) != nullptr;
    else if (entry->emission_type == EmissionType_Path)
        placeable = fyr__usable_path_nodes(fyr__spawn_emitter_path(e)) >= 4;

    // Age comes first: it resets the slot's flags, settles the source cursor that later steps
    // rewind to, and writes the age that serves as the sort key for draw order by age. Positions
    // have to be in place before the micro update, which moves them and derives directions and
    // depth keys from them.
    fyr__spawn_particle_age(queue, entry);
    fyr__spawn_particle_init_spawn_points(queue, entry);
    const u32 placed = placeable ? fyr__spawn_position(queue, entry, e) : 0u;
    if (!placeable) {
        fyr_soa_buffer *bank = fyr__spawn_bank_header(entry, e);
        fyr__slot_walk slots = fyr__spawn_slots(entry, bank);
        for (u32 i = 0; i < entry->count; ++i) {
            const u32 s = slots.next();
            entry->bank->position_x[s] = entry->bank->position_y[s] = entry->bank->position_z[s] = 0.0f;
        }
    }
    const bool trajectory = (e->property_flags & FYR_PROPERTY_USE_PATH_AS_TRAJECTORY) != 0 &&
                            (entry->emission_type == EmissionType_Line || entry->emission_type == EmissionType_Path);
    if (!trajectory) fyr__spawn_particle_velocity(queue, entry);
    fyr__spawn_particle_weight(queue, entry);
    fyr__spawn_particle_micro_update(queue, entry);
    // The two kinds of noise share the noise fields, so only one step runs. An emitter with
    // simplex or curl noise takes the first even when motion randomness is also set.
    if (e->derived_flags & (FYR_DERIVED_SIMPLEX_NOISE | FYR_DERIVED_CURL_NOISE))
        fyr__spawn_particle_noise(queue, entry);
    else if (e->derived_flags & FYR_DERIVED_MOTION_RANDOMNESS)
        fyr__spawn_particle_motion_randomness(queue, entry);
    fyr__spawn_particle_image_frame(queue, entry);
    fyr__spawn_particle_size(queue, entry);
    fyr__spawn_particle_spin(queue, entry);
    if (placed < entry->count) fyr__kill_unplaced(entry, e, placed);
}

void fyr__spawn_particle_init_spawn_points(fyr_work_queue *, fyr_spawn_work_entry *entry) {
    fyr_stage *stage = entry->stage;
    fyr_emitter_state *e = fyr__spawn_emitter(entry);
    if (!(e->option_flags & FYR_OPTION_SPAWN_LOCATION_SOURCE)) return;
    fyr_soa_buffer *locations = fyr__spawn_location_bank(stage, e);
    if (!locations || locations->capacity == 0) return;
    fyr_spawn_location_soa *arrays = fyr__get_spawn_location_arrays(stage, e->spawn_location_index);
    fyr_soa_buffer *bank = fyr__spawn_bank_header(entry, e);
    fyr__slot_walk slots = fyr__spawn_slots(entry, bank);
    for (u32 i = 0; i < entry->count; ++i) {
        const u32 s = slots.next();
        // A reused slot may still hold the link of a particle that has died, and clearing it makes
        // the new particle available as a source. The bound matters when the location bank could
        // not grow along with the particle bank.
        if (s < locations->capacity) arrays->link[s] = 0;
    }
}

// ---------------------------------------------------------------------------
// Age and life

void fyr__spawn_particle_age(fyr_work_queue *, fyr_spawn_work_entry *entry) {
    fyr_stage *stage = entry->stage;
    fyr_emitter_state *e = fyr__spawn_emitter(entry);
    fyr_soa_buffer *bank = fyr__spawn_bank_header(entry, e);
    fyr_particle_soa *p = entry->bank;
    fyr_random_state random = fyr__spawn_step_random(entry, FYR_SPAWN_K_AGE);
    const f32 global_life = fyr__spawn_global(entry, FYR_GLOBAL_LIFE);
    const f32 base = fyr__spawn_graph_value(e, FYR_SLOT_BASE_LIFE) * global_life;
    // The effect's global life scales the base and the variation alike, so the spread keeps its
    // proportion to the life.
    const f32 variation = fyr__spawn_graph_value(e, FYR_SLOT_VARIATION_LIFE) * global_life;
    const f64 step_ms = stage->step;
    const f32 step = (f32)step_ms;

    const fyr__source_walk walk = fyr__source_walk_for(entry, e);
    if (walk.kind == SOURCE_PARTICLES) {
        // The source may have shrunk since the last tick, so a cursor beyond its end restarts at
        // 0. The starting position is then kept in grid_cursor_y, which lets each later step
        // rewind and pair particle i with the same source again.
        if ((u32)(e->grid_cursor_x > 0.0f ? e->grid_cursor_x : 0.0f) >= walk.bank->count) e->grid_cursor_x = 0.0f;
        e->grid_cursor_y = e->grid_cursor_x;
    } else if (walk.kind == SOURCE_RIBBONS) {
        // For ribbons grid_cursor_y already holds the starting position, so the copy goes the
        // other way.
        e->grid_cursor_x = e->grid_cursor_y;
    }

    const bool recorded_loop =
        (e->runtime_flags & FYR_RUNTIME_WRAP_SINGLE) && (fyr__load_stage_flags(stage) & FYR_STAGE_RECORD_LOOP);
    const bool random_color = (e->option_flags & FYR_OPTION_RANDOM_COLOR) != 0;
    fyr__tween_walk tweens = fyr__spawn_tweens(entry);
    fyr__slot_walk slots = fyr__spawn_slots(entry, bank);
    for (u32 i = 0; i < entry->count; ++i) {
        const u32 s = slots.next();
        // Assigned rather than combined, so a dead flag left by the slot's former particle does
        // not survive.
        p->flags[s] = FYR_PARTICLE_JUMPED;
        p->age[s] = fyr__spawn_age_at(tweens.next(), step_ms);  // the time since it fell due
        // Hands out the uid range reserved at queueing and moves the entry's own counter, so an
        // entry must run only once.
        p->uid[s] = entry->particle_id++;
        f32 life;
        if (recorded_loop) {
            // In a recorded loop the particle lives exactly as long as the recording and takes no
            // draw for its life. The minimum of 1 keeps the reciprocal finite.
            life = fmaxf(1.0f, stage->recording_length);
        } else {
            const f32 r = fyr__spawn_draw(&random);
            // The variation only adds: base 1000 and variation 500 give 1000 to 1500, as opposed
            // to the spread around the base that velocity and spin use.
            life = fmaxf(1.0f, base + r * variation);
        }
        if (walk.kind != SOURCE_NONE) {
            const f32 x = fyr__source_next(walk, e);
            // The life is at least one step long even when the factor shortens it further. The
            // factor is read at the source's age, so particles from an old source can differ from
            // those of a young one.
            life = fmaxf(life * fyr__spawn_factor_value(e, FYR_SLOT_FACTOR_LIFE, x), step);
            if (!(life >= 1e-6f)) life = 1.0f;  // a zero step and a zero factor
            p->intensity[s] = fyr__spawn_factor_value(e, FYR_SLOT_FACTOR_INTENSITY, x);
        } else {
            p->intensity[s] = 1.0f;
        }
        // Uses the same stream as the life, so switching random colour on also changes the lives
        // of the particles that follow in the job.
        if (random_color) p->random_color[s] = fyr__spawn_draw(&random);
        // Storing the reciprocal turns the normalised age into a multiplication: a life of 2000
        // gives 0.0005, and age 500 then reads as 0.25.
        p->inverse_max_age[s] = 1.0f / life;
    }
}

// ---------------------------------------------------------------------------
// Speed and weight

// Resets the source cursor to where the age step started this job.
static fyr__source_walk fyr__rewind_sources(const fyr_spawn_work_entry *entry, fyr_emitter_state *e) {
    fyr__source_walk walk = fyr__source_walk_for(entry, e);
    // Each step that walks the sources has to begin with this. Otherwise its first particle would
    // use the source after the last one read by the step before, and speed, size and life would
    // follow different sources.
    if (walk.kind != SOURCE_NONE) e->grid_cursor_x = e->grid_cursor_y;
    return walk;
}

void fyr__spawn_particle_velocity(fyr_work_queue *, fyr_spawn_work_entry *entry) {
    fyr_emitter_state *e = fyr__spawn_emitter(entry);
    fyr_soa_buffer *bank = fyr__spawn_bank_header(entry, e);
    fyr_particle_soa *p = entry->bank;
    fyr_random_state random = fyr__spawn_step_random(entry, FYR_SPAWN_K_VELOCITY);
    const f32 global = fyr__spawn_global(entry, FYR_GLOBAL_VELOCITY);
    const f32 b = fyr__spawn_graph_value(e, FYR_SLOT_BASE_VELOCITY) * global;
    const f32 v = fyr__spawn_graph_value(e, FYR_SLOT_VARIATION_VELOCITY) * global;
    const fyr__source_walk walk = fyr__rewind_sources(entry, e);
    fyr__slot_walk slots = fyr__spawn_slots(entry, bank);
    for (u32 i = 0; i < entry->count; ++i) {
        const u32 s = slots.next();
        const f32 r = fyr__spawn_draw(&random);
        // Spreads evenly to both sides of the base: with b = 100 and v = 20, a draw of 0.25 gives
        // 110, and the range is 80 to 120. A variation larger than the base can make the speed
        // negative.
        f32 speed = b + v * (1.0f - 2.0f * r);
        if (walk.kind != SOURCE_NONE) speed *= fyr__spawn_factor_value(e, FYR_SLOT_FACTOR_VELOCITY, fyr__source_next(walk, e));
        p->base_velocity[s] = speed;
    }
}

void fyr__spawn_particle_weight(fyr_work_queue *, fyr_spawn_work_entry *entry) {
    fyr_emitter_state *e = fyr__spawn_emitter(entry);
    fyr_soa_buffer *bank = fyr__spawn_bank_header(entry, e);
    fyr_particle_soa *p = entry->bank;
    fyr_random_state random = fyr__spawn_step_random(entry, FYR_SPAWN_K_WEIGHT);
    const f32 global = fyr__spawn_global(entry, FYR_GLOBAL_WEIGHT);
    const f32 b = fyr__spawn_graph_value(e, FYR_SLOT_BASE_WEIGHT) * global;
    const f32 h = fyr__spawn_graph_value(e, FYR_SLOT_VARIATION_WEIGHT) * global;
    fyr__slot_walk slots = fyr__spawn_slots(entry, bank);
    for (u32 i = 0; i < entry->count; ++i) {
        const u32 s = slots.next();
        f32 w = 0.0f;
        // A base of 0 means weightless, whatever the variation says. The draw is taken only for a
        // positive variation.
        if (b != 0.0f) {
            w = b;
            if (h > 0.0f) w = b + h * (1.0f - 2.0f * fyr__spawn_draw(&random));
        }
        p->base_weight[s] = w;
    }
}

// ---------------------------------------------------------------------------
// Emission direction

namespace {
// What the direction routine needs of an emitter, gathered once per job.
struct fyr__direction_context {
    // In radians. The graph gives the full opening angle of the cone, and the cone routine wants
    // the angle from its axis. A value of 0 means no spread.
    f32 half;                 // half the emission range
    u32 emission_type;
    i32 emission_direction;
    bool relative;
    f32 cos_pitch, sin_pitch, cos_yaw, sin_yaw;
};
}  // namespace

static fyr__direction_context fyr__make_direction_context(const fyr_emitter_state *e, const fyr_emitter_settings *settings,
                                                          u32 emission_type, f32 pitch, f32 yaw) {
    fyr__direction_context c{};
    c.half = fyr__spawn_graph_value(e, FYR_SLOT_EMISSION_RANGE) / 2.0f;
    c.emission_type = emission_type;
    // Without settings the direction is the specified one, which starts from straight up and is
    // then turned by pitch, yaw and the emitter's orientation.
    c.emission_direction = settings ? settings->emission_direction : FYR_EMISSION_DIRECTION_SPECIFIED;
    c.relative = (e->option_flags & FYR_OPTION_RELATIVE_POSITION) != 0;
    c.cos_pitch = cosf(pitch);
    c.sin_pitch = sinf(pitch);
    c.cos_yaw = cosf(yaw);
    c.sin_yaw = sinf(yaw);
    return c;
}

// (2x / rx^2, 2y / ry^2, 2z / rz^2) with axes of no extent left out.
static inline f32 fyr__ellipsoid_term(f32 v, f32 size) {
    // This is one component of the gradient of the ellipsoid equation, which points along the
    // surface normal. With size 4 and v = 1 the radius is 2 and the result 2 / 4 = 0.5. An axis of
    // zero size gives 0 and avoids a division by zero.
    const f32 r = size / 2.0f;
    const f32 r2 = r * r;
    return r2 > 0.0f ? 2.0f * v / r2 : 0.0f;
}

static fyr_vec3 fyr__emission_direction(const fyr__direction_context &c, fyr_random_state *random,
                                        fyr_emitter_state *e, fyr_vec3 p, fyr_vec3 q) {
    fyr_vec3 v{e->emitter_handle.x + p.x, e->emitter_handle.y + p.y, e->emitter_handle.z + p.z};
    // A particle right at the origin has no outward direction, so the emitter's size stands in for
    // one. It only matters for relative emitters, since the other cases replace v below.
    if (v.x == 0.0f && v.y == 0.0f && v.z == 0.0f) v = e->emitter_size;
    bool rotate = false;
    if (c.emission_type == EmissionType_Point) {
        v = fyr_vec3{0.0f, 1.0f, 0.0f};
        rotate = true;
    } else {
        i32 mode = c.emission_direction;
        if (mode == FYR_EMISSION_DIRECTION_BOTH_WAYS) {
            mode = e->both_ways_toggle != 0.0f ? FYR_EMISSION_DIRECTION_OUTWARDS : FYR_EMISSION_DIRECTION_INWARDS;
            // The toggle lives in the emitter and flips with each call, so successive particles
            // alternate, starting inwards from 0, and the pattern carries on over ticks. Calling
            // this an extra time for a particle would shift the sequence.
            e->both_ways_toggle = e->both_ways_toggle == 0.0f ? 1.0f : 0.0f;
        }
        const fyr_vec3 &w = e->world_position;
        switch (mode) {
        case FYR_EMISSION_DIRECTION_OUTWARDS:
            if (!c.relative) v = fyr_vec3{q.x - w.x, q.y - w.y, q.z - w.z};
            v = fyr__normalise_if_long(v);
            break;
        case FYR_EMISSION_DIRECTION_INWARDS:
            if (c.relative)
                v = fyr_vec3{-v.x, -v.y, -v.z};
            else
                v = fyr_vec3{w.x - q.x, w.y - q.y, w.z - q.z};
            v = fyr__normalise_if_long(v);
            break;
        case FYR_EMISSION_DIRECTION_SURFACE: {
            v = fyr_vec3{0.0f, 1.0f, 0.0f};
            const fyr_vec3 &h = e->emitter_handle;
            const fyr_vec3 &size = e->emitter_size;
            if (c.emission_type == EmissionType_Ellipse || c.emission_type == EmissionType_Icosphere) {
                // For an emitter that is not relative, p is a world position, so the emitter's
                // position and handle are taken off to get the offset from the shape's centre.
                // Shapes other than those handled here keep the straight-up vector set above.
                fyr_vec3 x = c.relative ? p : fyr_vec3{p.x - w.x - h.x, p.y - w.y - h.y, p.z - w.z - h.z};
                v = fyr__normalise_approx(fyr_vec3{fyr__ellipsoid_term(x.x, size.x), fyr__ellipsoid_term(x.y, size.y),
                                                   fyr__ellipsoid_term(x.z, size.z)});
            } else if (c.emission_type == EmissionType_Cylinder) {
                // The height is dropped because the side of an upright cylinder has a horizontal
                // normal. A particle on the axis gives a zero vector, which the normalisation
                // turns into straight up.
                fyr_vec3 x = c.relative ? fyr_vec3{p.x - h.x, 0.0f, p.z - h.z}
                                        : fyr_vec3{p.x - w.x - h.x, 0.0f, p.z - w.z - h.z};
                v = fyr__normalise_approx(
                    fyr_vec3{fyr__ellipsoid_term(x.x, size.x), 0.0f, fyr__ellipsoid_term(x.z, size.z)});
            }
            break;
        }
        default:
            v = fyr_vec3{0.0f, 1.0f, 0.0f};
            rotate = true;
            break;
        }
    }
    // Tilt by pitch about x, then by yaw about y.
    const f32 s = v.z * c.cos_pitch + v.y * c.sin_pitch;
    // For straight up, a pitch of a quarter turn gives +z, and a further yaw of a quarter turn
    // gives -x. The sum s above is the z component after the pitch, which both yaw terms need.
    v = fyr_vec3{v.x * c.cos_yaw - s * c.sin_yaw, v.y * c.cos_pitch - v.z * c.sin_pitch, s * c.cos_yaw + v.x * c.sin_yaw};
    // Only directions that start from straight up get the orientation. Those found from world
    // positions already contain it, and relative emitters keep directions in their own space.
    if (rotate && !c.relative) v = fyr__rotate_by_quaternion(e->orientation, v);
    // The spread comes last so that the cone lies around the final axis. Its routine expects an
    // axis of about unit length, and no draws are used when there is no spread.
    if (c.half != 0.0f) v = fyr__random_vector_in_cone(random, fyr__normalise_approx(v), c.half);
    return fyr__normalise_approx(v);
}

fyr_vec3 fyr__compute_emission_direction(fyr_stage *stage, fyr_effect_library *library, fyr_random_state *random,
                                         fyr_emitter_state *emitter, f32 pitch, f32 yaw, fyr_vec3 position,
                                         fyr_vec3 world_position) {
    (void)stage;
    // Does for one particle what the job does once for its whole entry, so the graph and the
    // trigonometry are evaluated on each call. Indices out of range leave the type at point and
    // the settings null, which gives the specified direction.
    if (!library) library = emitter->library;
    fyr_emitter_settings *settings = nullptr;
    u32 type = EmissionType_Point;
    if (library && emitter->settings_index < library->emitter_settings.count)
        settings = fyr__vector_at<fyr_emitter_settings>(&library->emitter_settings, emitter->settings_index);
    if (library && emitter->properties_index < library->emitter_properties.count)
        type = fyr__vector_at<fyr_emitter_properties>(&library->emitter_properties, emitter->properties_index)->emission_type;
    const fyr__direction_context c = fyr__make_direction_context(emitter, settings, type, pitch, yaw);
    return fyr__emission_direction(c, random, emitter, position, world_position);
}

fyr_vec3 fyr__random_vector_in_cone(fyr_random_state *random, fyr_vec3 a, f64 half) {
    const f32 r1 = fyr__spawn_draw(random);
    const f32 r2 = fyr__spawn_draw(random);
    // Equal steps of z cover equal areas of a sphere, so a uniform draw between cos(half) and 1
    // spreads directions evenly over the cap; drawing the angle itself would crowd them at the
    // axis. With half a quarter turn, a draw of 0.5 gives z = 0.5.
    const f32 z = (f32)(1.0 - (1.0 - cos(half)) * (f64)r1);
    // Rounding can push z * z slightly above 1, and the floor at 0 keeps the square root from
    // giving NaN.
    const f32 s = sqrtf(fmaxf(0.0f, 1.0f - z * z));
    const f32 phi = 6.2831855f - r2 * 6.2831855f;
    const fyr_vec3 local{cosf(phi) * s, sinf(phi) * s, z};
    // An axis along z has no perpendicular from the cross product used below, so it needs a case
    // of its own.
    if (a.x == 0.0f && a.y == 0.0f) {
        // The cap about +z, mirrored for an axis pointing down -z.
        return a.z < 0.0f ? fyr_vec3{local.x, local.y, -local.z} : local;
    }
    // The cap was built around +z and is now turned onto a by Rodrigues' rotation formula. The
    // turning axis k is the cross product of +z and a, the angle is the one between them, and kx
    // below is k cross local.
    const fyr_vec3 k = fyr__normalise_approx(fyr_vec3{-a.y, a.x, 0.0f});
    // The axis is normalised only approximately, and acosf gives NaN for anything beyond 1.
    const f32 cz = a.z < -1.0f ? -1.0f : (a.z > 1.0f ? 1.0f : a.z);
    const f32 theta = acosf(cz);
    const f32 ct = cosf(theta), st = sinf(theta);
    const fyr_vec3 kx{k.y * local.z - k.z * local.y, k.z * local.x - k.x * local.z, k.x * local.y - k.y * local.x};
    const f32 kd = k.x * local.x + k.y * local.y + k.z * local.z;
    return fyr_vec3{local.x * ct + kx.x * st + k.x * kd * (1.0f - ct), local.y * ct + kx.y * st + k.y * kd * (1.0f - ct),
                    local.z * ct + kx.z * st + k.z * kd * (1.0f - ct)};
}

// ---------------------------------------------------------------------------
// Micro update: splatter, direction and depth entries

// The overlength width graph of the ribbon a particle spawns on (none for
// other sources or a ribbon without that graph).
static fyr_graph *fyr__splatter_width_graph(const fyr__source_walk &walk) {
    if (walk.kind != SOURCE_RIBBONS || !walk.ribbon->library ||
        walk.ribbon->graph_set_index >= walk.ribbon->library->graph_sets.count)
        return nullptr;
    fyr_graph_set *set = fyr__get_graph_set(walk.ribbon->library, walk.ribbon->graph_set_index);
    if (FYR_SLOT_RIBBON_OVERLENGTH_WIDTH >= fyr__get_set_graph_count(set)) return nullptr;
    return fyr__get_set_graph(set, FYR_SLOT_RIBBON_OVERLENGTH_WIDTH);
}

// A random point in the ball of radius m (drawn in its cube until one falls
// inside, at most 1000 tries).
static FYR_FORCE_INLINE fyr_vec3 fyr__splatter_offset(fyr_random_state *random, f32 m) {
    f32 x, y, z;
    u32 tries = 0;
    // A ball fills about 52 percent of its cube, so about two rounds are needed on average. If the
    // tries run out, the last point is kept although it lies outside. The radius must not be 0,
    // because the test divides by it. The number of draws varies, which moves the direction draws
    // that follow in the same stream.
    do {
        x = m - fyr__spawn_draw(random) * 2.0f * m;
        y = m - fyr__spawn_draw(random) * 2.0f * m;
        z = m - fyr__spawn_draw(random) * 2.0f * m;
    } while ((x / m) * (x / m) + (y / m) * (y / m) + (z / m) * (z / m) > 1.0f && ++tries < 1000);
    return fyr_vec3{x, y, z};
}

// Splatter: each new particle moved by a random offset within the splatter
// radius, scaled on a ribbon by its overlength width at the spawn point.
static void fyr__spawn_splatter(fyr_spawn_work_entry *entry, fyr_emitter_state *e, fyr_soa_buffer *bank,
                                fyr_random_state *random) {
    fyr_particle_soa *p = entry->bank;
    const u32 type = entry->emission_type;
    const bool relative = (e->option_flags & FYR_OPTION_RELATIVE_POSITION) != 0;
    const f32 w = fyr__spawn_graph_value(e, FYR_SLOT_SPLATTER) * fyr__spawn_global(entry, FYR_GLOBAL_SPLATTER);
    const fyr__source_walk walk = fyr__rewind_sources(entry, e);
    // A ribbon source carries on even without splatter, so that the loop below still moves the
    // source cursor once for each particle.
    if (w == 0.0f && type != EmissionType_SpawnOnRibbon) return;
    fyr_graph *width = fyr__splatter_width_graph(walk);
    fyr__slot_walk slots = fyr__spawn_slots(entry, bank);
    for (u32 i = 0; i < entry->count; ++i) {
        const u32 s = slots.next();
        f32 g = 1.0f;
        if (type == EmissionType_SpawnOnRibbon && walk.kind == SOURCE_RIBBONS) {
            const f32 x = fyr__source_next(walk, e);
            g = width && fyr__get_graph_node_count(width) ? fyr__evaluate_easing_graph(width, x) : 1.0f;
        }
        // Placed after the cursor has moved, so skipping the offset does not skip the source.
        if (w == 0.0f) continue;
        const f32 m = g * w;
        if (m == 0.0f) continue;
        const fyr_vec3 offset = fyr__splatter_offset(random, m);
        // Relative positions are stored unscaled, while world positions already include the
        // overall scale, so the offset has to match the space it is added to.
        const f32 k = relative ? 1.0f : entry->overall_scale;
        p->position_x[s] += offset.x * k;
        p->position_y[s] += offset.y * k;
        p->position_z[s] += offset.z * k;
    }
}

namespace {
// What the direction pass needs of an entry, taken once.
struct fyr__direction_pass {
    fyr__direction_context c;
    u32 type;
    bool edge, by_depth, by_age;
};
}  // namespace

// The start direction of one new particle; directions the shape steps wrote
// (path gradient, area face normals) are left as they are.
static FYR_FORCE_INLINE void fyr__spawn_direction(const fyr__direction_pass &d, fyr_random_state *random,
                                                  fyr_emitter_state *e, fyr_particle_soa *p, u32 s,
                                                  fyr_vec3 position) {
    const fyr__direction_context &c = d.c;
    const u32 type = d.type;
    const i32 mode = c.emission_direction;
    // The world position only matters for inward and outward directions of emitters in world
    // space. Edge traversal and relative emitters pass zero for it.
    const fyr_vec3 world = (d.edge || c.relative) ? fyr_vec3{0.0f, 0.0f, 0.0f} : position;
    // Tested first, so a point emitter ignores the direction mode, path gradient and orbital
    // included.
    if (type == EmissionType_Point) {
        p->direction[s] = fyr__pack_direction(fyr__emission_direction(c, random, e, position, world));
    } else if (mode == FYR_EMISSION_DIRECTION_PATH_GRADIENT) {
        // written by the shape step
    } else if (mode == FYR_EMISSION_DIRECTION_ORBITAL) {
        f32 a, cz;
        if (c.relative) {
            a = e->emitter_handle.x + position.x;
            cz = e->emitter_handle.z + position.z;
        } else {
            a = position.x - e->world_position.x;
            cz = position.z - e->world_position.z;
        }
        // A quarter turn about the y axis makes the direction a tangent: a particle on the +x side
        // moves along +z. Pitch, yaw and the emission range have no effect here. On the axis
        // itself the vector is zero and becomes straight up.
        p->direction[s] = fyr__pack_direction(fyr__normalise_approx(fyr_vec3{-cz, 0.0f, a}));
    } else if (type == EmissionType_Line && (e->derived_flags & FYR_DERIVED_EDGE_TRAVERSAL)) {
        p->direction[s] = FYR_PACKED_DIRECTION_UP;
    } else if (type == EmissionType_Area && mode == FYR_EMISSION_DIRECTION_SURFACE) {
        // the area step wrote the face normal
    } else {
        p->direction[s] = fyr__pack_direction(fyr__emission_direction(c, random, e, position, world));
    }
}

// The draw-order entry of one new particle at the entry's depth cursor: its
// squared distance to the camera or its age (the cursor moves on even when
// the list is full).
static FYR_FORCE_INLINE void fyr__add_depth_entry(const fyr__direction_pass &d, fyr_spawn_work_entry *entry,
                                                  fyr_depth_entry *list, u32 list_count, u32 bank_index,
                                                  fyr_particle_soa *p, u32 s, fyr_vec3 position) {
    const u32 k = entry->depth_cursor;
    if (k < list_count) {
        // The particle and its entry point at each other. fyr__take_bank_slots depends on this
        // index to correct the entries when the bank moves.
        p->depth_index[s] = k;
        f32 key;
        if (d.by_depth) {
            const fyr_vec3 &camera = entry->stage->camera;
            const f32 dx = position.x - camera.x, dy = position.y - camera.y, dz = position.z - camera.z;
            // The square root is left out because squared distances sort in the same order: an
            // offset of (3, 4, 0) gives 25 instead of 5.
            key = dx * dx + dy * dy + dz * dz;
        } else {
            key = p->age[s];
        }
        list[k] = fyr_depth_entry{FYR_PARTICLE_ID(bank_index, s), key};
    }
    entry->depth_cursor = k + 1;
}

// Direction, noise offset and draw-order entry of each new particle.
static void fyr__spawn_directions(fyr_spawn_work_entry *entry, fyr_emitter_state *e, fyr_soa_buffer *bank,
                                  fyr_random_state *random) {
    fyr_particle_soa *p = entry->bank;
    const f32 pitch = fyr__spawn_graph_value(e, FYR_SLOT_EMISSION_PITCH);
    const f32 yaw = fyr__spawn_graph_value(e, FYR_SLOT_EMISSION_YAW);
    fyr__direction_pass d;
    d.type = entry->emission_type;
    d.c = fyr__make_direction_context(e, entry->settings, d.type, pitch, yaw);
    d.edge = (e->property_flags & FYR_PROPERTY_EDGE_TRAVERSAL) &&
             (d.type == EmissionType_Line || d.type == EmissionType_Path);
    d.by_depth = (entry->effect_flags & FYR_EFFECT_DRAW_ORDER_BY_DEPTH) != 0;
    // Depth wins when an effect has both flags set, so a list holds one kind of key and can be
    // sorted as a whole.
    d.by_age = !d.by_depth && (entry->effect_flags & FYR_EFFECT_DRAW_ORDER_BY_AGE) != 0;
    // The data pointer is kept for the whole loop. This holds because jobs of ordered effects
    // start only from fyr__run_spawn_queue, after the list has stopped growing.
    fyr_depth_entry *list = entry->depth_list ? fyr__vector_data<fyr_depth_entry>(entry->depth_list) : nullptr;
    const u32 list_count = entry->depth_list ? entry->depth_list->count : 0;
    const u32 bank_index = e->particle_bank_index;
    fyr__slot_walk slots = fyr__spawn_slots(entry, bank);
    for (u32 i = 0; i < entry->count; ++i) {
        const u32 s = slots.next();
        const fyr_vec3 position{p->position_x[s], p->position_y[s], p->position_z[s]};
        fyr__spawn_direction(d, random, e, p, s, position);
        if (e->derived_flags & FYR_DERIVED_MOTION_RANDOMNESS) p->noise_offset[s] = 0.0f;
        if ((d.by_depth || d.by_age) && list)
            fyr__add_depth_entry(d, entry, list, list_count, bank_index, p, s, position);
    }
}

void fyr__spawn_particle_micro_update(fyr_work_queue *, fyr_spawn_work_entry *entry) {
    fyr_emitter_state *e = fyr__spawn_emitter(entry);
    fyr_soa_buffer *bank = fyr__spawn_bank_header(entry, e);
    fyr_random_state random = fyr__spawn_step_random(entry, FYR_SPAWN_K_MICRO_UPDATE);
    // Splatter has to come first: the directions and the depth keys are computed from the moved
    // positions. Both draw from one stream, in this order.
    fyr__spawn_splatter(entry, e, bank, &random);
    fyr__spawn_directions(entry, e, bank, &random);
}

// ---------------------------------------------------------------------------
// Noise, image frame, size and spin

void fyr__spawn_particle_noise(fyr_work_queue *, fyr_spawn_work_entry *entry) {
    fyr_emitter_state *e = fyr__spawn_emitter(entry);
    fyr_soa_buffer *bank = fyr__spawn_bank_header(entry, e);
    fyr_particle_soa *p = entry->bank;
    fyr_random_state random = fyr__spawn_step_random(entry, FYR_SPAWN_K_NOISE);
    const f32 variation = fyr__spawn_graph_value(e, FYR_SLOT_VARIATION_NOISE_OFFSET);
    const f32 base = fyr__spawn_graph_value(e, FYR_SLOT_BASE_NOISE_OFFSET);
    // The small addition keeps the resolution above 0 when the graph reads 0 or is missing.
    const f32 resolution = fyr__spawn_graph_value(e, FYR_SLOT_VARIATION_NOISE_RESOLUTION) + 0.01f;
    f32 start_offset = 0.0f;
    // The effect's offset is added for particles of each of its emitters, which shifts them
    // together in the noise. An effect index out of range adds 0.
    if (entry->effect < entry->stage->effect_states.capacity)
        start_offset = fyr__get_effect_state(entry->stage, entry->effect)->start_offset;
    fyr__slot_walk slots = fyr__spawn_slots(entry, bank);
    for (u32 i = 0; i < entry->count; ++i) {
        const u32 s = slots.next();
        p->noise_offset[s] = fyr__spawn_draw(&random) * variation + base + start_offset;
        p->noise_resolution[s] = resolution;
    }
}

void fyr__spawn_particle_motion_randomness(fyr_work_queue *, fyr_spawn_work_entry *entry) {
    fyr_emitter_state *e = fyr__spawn_emitter(entry);
    fyr_soa_buffer *bank = fyr__spawn_bank_header(entry, e);
    fyr_particle_soa *p = entry->bank;
    // Taken as the graph gives it, without the small addition of the noise step, and no random
    // stream is used because the offset starts at 0.
    const f32 resolution = fyr__spawn_graph_value(e, FYR_SLOT_VARIATION_NOISE_RESOLUTION);
    fyr__slot_walk slots = fyr__spawn_slots(entry, bank);
    for (u32 i = 0; i < entry->count; ++i) {
        const u32 s = slots.next();
        p->noise_offset[s] = 0.0f;
        p->noise_resolution[s] = resolution;
    }
}

void fyr__spawn_particle_image_frame(fyr_work_queue *, fyr_spawn_work_entry *entry) {
    fyr_emitter_state *e = fyr__spawn_emitter(entry);
    fyr_soa_buffer *bank = fyr__spawn_bank_header(entry, e);
    fyr_particle_soa *p = entry->bank;
    fyr_random_state random = fyr__spawn_step_random(entry, FYR_SPAWN_K_IMAGE_FRAME);
    const fyr_image_record *image = (const fyr_image_record *)e->image;
    const f32 frames = image ? image->frame_count : 0.0f;
    // Without an image the frame count is 0, and with a single frame there is nothing to choose,
    // so both cases use the fixed start frame.
    const bool random_start = (e->option_flags & FYR_OPTION_IMAGE_RANDOM_START_FRAME) && frames > 1.0f;
    const f32 start = entry->properties ? entry->properties->image_start_frame : 0.0f;
    fyr__slot_walk slots = fyr__spawn_slots(entry, bank);
    for (u32 i = 0; i < entry->count; ++i) {
        const u32 s = slots.next();
        p->captured_index[s] = 0xFFFFFFFFu;
        if (random_start) {
            // The frame keeps its fraction: with 8 frames, a draw of 0.3 starts at 2.4.
            f32 f = fyr__spawn_draw(&random) * frames;
            if (f >= frames) f = frames - 1.0f;  // a draw of exactly 1: the last frame
            p->image_frame[s] = f;
        } else {
            p->image_frame[s] = start;
        }
    }
}

void fyr__spawn_particle_size(fyr_work_queue *, fyr_spawn_work_entry *entry) {
    fyr_emitter_state *e = fyr__spawn_emitter(entry);
    fyr_soa_buffer *bank = fyr__spawn_bank_header(entry, e);
    fyr_particle_soa *p = entry->bank;
    fyr_random_state random = fyr__spawn_step_random(entry, FYR_SPAWN_K_SIZE);
    const f32 gw = fyr__spawn_global(entry, FYR_GLOBAL_WIDTH);
    const f32 gh = fyr__spawn_global(entry, FYR_GLOBAL_HEIGHT);
    const bool uniform = (e->property_flags & FYR_PROPERTY_BASE_UNIFORM_SIZE) != 0;
    const f32 bw = fyr__spawn_graph_value(e, FYR_SLOT_BASE_WIDTH);
    // A uniform size takes the base of the height from the width graph, but the effect's global
    // height still applies to it, so the two sides can differ when the globals do.
    const f32 bh = uniform ? bw : fyr__spawn_graph_value(e, FYR_SLOT_BASE_HEIGHT);
    const f32 width_base = bw * gw, height_base = bh * gh;
    const f32 vw = fyr__spawn_graph_value(e, FYR_SLOT_VARIATION_WIDTH) * gw;
    const f32 vh = fyr__spawn_graph_value(e, FYR_SLOT_VARIATION_HEIGHT) * gh;
    const fyr__source_walk walk = fyr__rewind_sources(entry, e);
    fyr__slot_walk slots = fyr__spawn_slots(entry, bank);
    for (u32 i = 0; i < entry->count; ++i) {
        const u32 s = slots.next();
        const f32 r1 = fyr__spawn_draw(&random);
        f32 width = width_base + r1 * vw;
        // The uniform case reuses the width's draw and variation so both sides grow together: with
        // globals of 1, base 10 and variation 4, a draw of 0.5 gives 12 by 12. Otherwise the
        // height takes a second draw, so switching the flag changes the sequence for the particles
        // that follow.
        f32 height = uniform ? height_base + r1 * vw : height_base + fyr__spawn_draw(&random) * vh;
        if (walk.kind != SOURCE_NONE) {
            // One factor for both sides keeps the particle's proportions.
            const f32 f = fyr__spawn_factor_value(e, FYR_SLOT_FACTOR_SIZE, fyr__source_next(walk, e));
            width *= f;
            height *= f;
        }
        p->base_width[s] = width;
        p->base_height[s] = height;
    }
}

void fyr__spawn_particle_spin(fyr_work_queue *, fyr_spawn_work_entry *entry) {
    fyr_emitter_state *e = fyr__spawn_emitter(entry);
    fyr_soa_buffer *bank = fyr__spawn_bank_header(entry, e);
    fyr_particle_soa *p = entry->bank;
    fyr_random_state random = fyr__spawn_step_random(entry, FYR_SPAWN_K_SPIN);
    const f32 g_roll = fyr__spawn_global(entry, FYR_GLOBAL_ROLL_SPIN);
    const f32 g_pitch = fyr__spawn_global(entry, FYR_GLOBAL_PITCH_SPIN);
    const f32 g_yaw = fyr__spawn_global(entry, FYR_GLOBAL_YAW_SPIN);
    const f32 roll_base = fyr__spawn_graph_value(e, FYR_SLOT_BASE_ROLL_SPIN) * g_roll;
    const f32 roll_variation = fyr__spawn_graph_value(e, FYR_SLOT_VARIATION_ROLL_SPIN) * g_roll;
    const f32 pitch_base = fyr__spawn_graph_value(e, FYR_SLOT_BASE_PITCH_SPIN) * g_pitch;
    const f32 pitch_variation = fyr__spawn_graph_value(e, FYR_SLOT_VARIATION_PITCH_SPIN) * g_pitch;
    const f32 yaw_base = fyr__spawn_graph_value(e, FYR_SLOT_BASE_YAW_SPIN) * g_yaw;
    const f32 yaw_variation = fyr__spawn_graph_value(e, FYR_SLOT_VARIATION_YAW_SPIN) * g_yaw;
    const bool spin_3d = (e->runtime_flags & FYR_RUNTIME_BILLBOARD_3D) != 0;
    const u32 angle = entry->settings ? entry->settings->angle_setting : 0u;
    // A set bit means the angle offset is used exactly as given. Without it the offset is the
    // upper limit of a random angle starting at 0. No settings means random on each axis.
    const bool specify_roll = (angle & 0x4u) != 0, specify_pitch = (angle & 0x40u) != 0,
               specify_yaw = (angle & 0x80u) != 0;
    fyr__slot_walk slots = fyr__spawn_slots(entry, bank);
    for (u32 i = 0; i < entry->count; ++i) {
        const u32 s = slots.next();
        // Spin varies to both sides of the base, so a base of 0 gives particles turning either
        // way. Roll is drawn first in both modes, and only 3D billboards go on to draw pitch and
        // yaw.
        p->roll_spin[s] = roll_base + roll_variation * (1.0f - 2.0f * fyr__spawn_draw(&random));
        if (spin_3d) {
            p->pitch_spin[s] = pitch_base + pitch_variation * (1.0f - 2.0f * fyr__spawn_draw(&random));
            p->yaw_spin[s] = yaw_base + yaw_variation * (1.0f - 2.0f * fyr__spawn_draw(&random));
            const f32 a_pitch = specify_pitch ? e->angle_offset_pitch : fyr__spawn_draw(&random) * e->angle_offset_pitch;
            const f32 a_yaw = specify_yaw ? e->angle_offset_yaw : fyr__spawn_draw(&random) * e->angle_offset_yaw;
            const f32 a_roll = specify_roll ? e->angle_offset : fyr__spawn_draw(&random) * e->angle_offset;
            // A 3D billboard stores its three start angles in one packed word, while the other
            // kinds keep the roll alone as a plain float. The order of the draws above is part of
            // the result, so rearranging those lines changes existing effects.
            p->rotations_packed[s] = fyr__pack_angles(a_pitch, a_yaw, a_roll);
        } else {
            p->rotations[s] = specify_roll ? e->angle_offset : fyr__spawn_draw(&random) * e->angle_offset;
        }
        fyr__store_roll_quaternion(p, s);
    }
}
