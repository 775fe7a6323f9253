// Spawning on shapes taken from other objects: Path emitters (with rotated
// path copies), the trajectory starts of Line and Path emitters, Other
// Emitter (at another emitter's particles) and Spawn on Ribbon; the path
// routines they share with the control kernels, ribbons and the editor.
#include <cmath>
#include <cstring>

#include "sparkweave/core/memory.h"
#include "sparkweave/simulation/ribbons.h"
#include "sparkweave/simulation/spawning.h"

// ---------------------------------------------------------------------------
// Rotations and directions

static inline fyr_quaternion fyr__quaternion_y(f32 a) { return fyr_quaternion{cosf(a / 2.0f), 0.0f, sinf(a / 2.0f), 0.0f}; }
// Both helpers build the unit quaternion of a turn by a radians about one axis. The stored parts
// use the half angle, so callers pass the full angle.
static inline fyr_quaternion fyr__quaternion_x(f32 a) { return fyr_quaternion{cosf(a / 2.0f), sinf(a / 2.0f), 0.0f, 0.0f}; }

// Random rotation around a base of pitch and yaw. The number of draws depends on the arguments:
// one with yaw_only, none when range is 0, three otherwise. A change of mode therefore shifts
// every later value taken from the same random state.
fyr_quaternion fyr__random_rotation_in_range(fyr_random_state *random, f32 range, f32 pitch, f32 yaw, bool yaw_only) {
    if (yaw_only) {
        const f32 r = fyr__spawn_draw(random);
        // The spread is centred on yaw, half the range to either side. With yaw 1 and range 0.4, a
        // draw of 0 gives 1.2 and a draw of 0.5 gives 1.
        const f32 theta = yaw + range * (0.5f - r);
        return fyr__quaternion_multiply(fyr__quaternion_y(theta), fyr__quaternion_x(pitch));
    }
    const fyr_quaternion base = fyr__quaternion_multiply(fyr__quaternion_y(yaw), fyr__quaternion_x(pitch));
    if (range == 0.0f) return base;
    const f32 r1 = fyr__spawn_draw(random), r2 = fyr__spawn_draw(random), r3 = fyr__spawn_draw(random);
    // phi and psi each cover a full turn, so the range limits only the tilt theta. phi and psi
    // spin about y before and after the tilt.
    const f32 phi = 6.2831855f * (1.0f - r1);
    const f32 psi = 6.2831855f * (1.0f - r2);
    // Drawing the cosine evenly, rather than the angle, spreads the tilts evenly over the
    // spherical cap instead of crowding them near its pole. With range pi and r3 0.5, c is 1 - (1
    // - 0) * 0.5 = 0.5, so theta is about 1.047, inside the limit of range / 2.
    f32 c = 1.0f - (1.0f - cosf(range / 2.0f)) * r3;
    // Rounding may push c just outside -1..1, where acosf returns NaN.
    if (c > 1.0f) c = 1.0f;
    if (c < -1.0f) c = -1.0f;
    const f32 theta = acosf(c);
    fyr_quaternion q = fyr__quaternion_multiply(fyr__quaternion_y(phi), fyr__quaternion_x(theta));
    q = fyr__quaternion_multiply(q, fyr__quaternion_y(psi));
    return fyr__quaternion_multiply(q, base);
}

static inline fyr_vec3 fyr__cross(fyr_vec3 a, fyr_vec3 b) {
    return fyr_vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

static inline fyr_vec3 fyr__normalise_when_long(fyr_vec3 v) {
    const f32 l = sqrtf(v.x * v.x + v.y * v.y + v.z * v.z);
    // A zero, infinite or NaN length leaves the vector as it came, so a caller cannot count on a
    // unit result for such input.
    if (l > 0.0f && l < INFINITY) return fyr_vec3{v.x / l, v.y / l, v.z / l};
    return v;
}

// Tilts v by pitch about a side axis a and by yaw about an axis b, both perpendicular to v. For v
// = (0, 0, 1) the axes come out as a = (1, 0, 0) and b = (0, 1, 0). The angles are thus relative
// to the direction itself, not to the world axes.
fyr_vec3 fyr__tilt_direction(fyr_vec3 v, f32 pitch, f32 yaw) {
    v = fyr__normalise_when_long(v);
    // The helper axis must not be nearly parallel to v, or the cross product below shrinks towards
    // zero and a has no usable direction. Directions close to the y axis therefore use z.
    const fyr_vec3 u = fabsf(v.y) > 0.999f ? fyr_vec3{0.0f, 0.0f, 1.0f} : fyr_vec3{0.0f, 1.0f, 0.0f};
    const fyr_vec3 a = fyr__normalise_when_long(fyr__cross(u, v));
    // b needs no normalising: v and a are unit vectors at right angles, so their cross product has
    // length 1.
    const fyr_vec3 b = fyr__cross(v, a);
    const f32 sy = sinf(yaw / 2.0f), sp = sinf(pitch / 2.0f);
    const fyr_quaternion qb{cosf(yaw / 2.0f), sy * b.x, sy * b.y, sy * b.z};
    const fyr_quaternion qa{cosf(pitch / 2.0f), sp * a.x, sp * a.y, sp * a.z};
    return fyr__rotate_by_quaternion(fyr__quaternion_multiply(qb, qa), v);
}

// ---------------------------------------------------------------------------
// Path segments

void fyr__evaluate_path_segment(fyr_i32x4 segment, fyr_f32x4 t, const f32 *x, const f32 *y, const f32 *z,
                                u32 node_count, fyr_vec3x4 *out) {
    // The four lanes may lie on four different segments, so the control points are gathered lane
    // by lane in plain arrays and only the curve itself is evaluated four wide. The arrays are
    // 16-byte aligned because the aligned loads and stores need it.
    alignas(16) i32 s[4];
    alignas(16) f32 tt[4];
    _mm_store_si128((__m128i *)s, segment);
    _mm_store_ps(tt, t);
    alignas(16) f32 px[4][4], py[4][4], pz[4][4];  // [node][lane]
    for (u32 k = 0; k < 4; ++k) {
        if (node_count < 4) {
            // No segment: the first node, or the origin without nodes.
            for (u32 m = 0; m < 4; ++m) {
                // All four control points get the same value, so with t at 0 the curve returns
                // exactly that point.
                px[m][k] = node_count ? x[0] : 0.0f;
                py[m][k] = node_count ? y[0] : 0.0f;
                pz[m][k] = node_count ? z[0] : 0.0f;
            }
            tt[k] = 0.0f;
            continue;
        }
        // A segment takes four consecutive nodes and runs between the middle two, so n nodes give
        // n - 3 segments and the last one starts at node n - 4.
        const i32 last = (i32)node_count - 4;
        i32 a = s[k];
        f32 f = tt[k];
        if (!(f >= 0.0f)) f = 0.0f;  // NaN included
        if (f > 1.0f) f = 1.0f;
        // An index off either end becomes that end of the curve, whatever t was. With 6 nodes last
        // is 2, so segment 5 at t 0.3 becomes segment 2 at t 1, which is node 4.
        if (a < 0) {
            a = 0;
            f = 0.0f;
        } else if (a > last) {
            a = last;
            f = 1.0f;
        }
        tt[k] = f;
        for (u32 m = 0; m < 4; ++m) {
            px[m][k] = x[a + m];
            py[m][k] = y[a + m];
            pz[m][k] = z[a + m];
        }
    }
    const fyr_f32x4 t4 = _mm_load_ps(tt);
    out->x = fyr__catmull_rom_x4(_mm_load_ps(px[0]), _mm_load_ps(px[1]), _mm_load_ps(px[2]), _mm_load_ps(px[3]), t4);
    out->y = fyr__catmull_rom_x4(_mm_load_ps(py[0]), _mm_load_ps(py[1]), _mm_load_ps(py[2]), _mm_load_ps(py[3]), t4);
    out->z = fyr__catmull_rom_x4(_mm_load_ps(pz[0]), _mm_load_ps(pz[1]), _mm_load_ps(pz[2]), _mm_load_ps(pz[3]), t4);
}

// The node arrays of a path and how many nodes they hold.
namespace {
struct fyr__path_nodes {
    const f32 *x, *y, *z;
    u32 count;
};
}  // namespace

static fyr__path_nodes fyr__nodes_of(const fyr_emitter_path *path) {
    fyr__path_nodes nodes{};
    // A missing path or array yields a count of 0, so callers need just one test, count < 4,
    // before they use the nodes.
    if (!path || !path->point_arrays.x || !path->point_arrays.y || !path->point_arrays.z) return nodes;
    nodes.x = path->point_arrays.x;
    nodes.y = path->point_arrays.y;
    nodes.z = path->point_arrays.z;
    // The smaller of the two counts is used, so no index goes beyond the capacity of the point
    // arrays.
    nodes.count = path->path_node_count < path->points.capacity ? path->path_node_count : path->points.capacity;
    return nodes;
}

// Point and gradient of segment a at t (a within 0..count - 4).
static inline fyr_vec3 fyr__path_point(const fyr__path_nodes &n, u32 a, f32 t) {
    return fyr__catmull_rom_3d_soa(n.x, n.y, n.z, a, t);
}
// Each load reads four floats starting at a, which is why a must not exceed count - 4. The
// unaligned load is needed because a can be any index.
static inline fyr_vec3 fyr__path_gradient(const fyr__path_nodes &n, u32 a, f32 t) {
    return fyr__catmull_rom_gradient_3d_soa(_mm_loadu_ps(n.x + a), _mm_loadu_ps(n.y + a), _mm_loadu_ps(n.z + a), t);
}

static inline void fyr__store_position(fyr_particle_soa *p, u32 s, fyr_vec3 v) {
    p->position_x[s] = v.x;
    p->position_y[s] = v.y;
    p->position_z[s] = v.z;
}

// Marks the job's particles dead and unplaced (a path without a segment).
static void fyr__spawn_nothing(fyr_spawn_work_entry *entry, fyr_emitter_state *e) {
    fyr_soa_buffer *bank = fyr__spawn_bank_header(entry, e);
    fyr__slot_walk slots = fyr__spawn_slots(entry, bank);
    for (u32 i = 0; i < entry->count; ++i) {
        const u32 s = slots.next();
        // The position is still written, so the slot does not keep the coordinates of whatever
        // used it before.
        fyr__store_position(entry->bank, s, fyr_vec3{0.0f, 0.0f, 0.0f});
        entry->bank->flags[s] |= FYR_PARTICLE_DEAD;
    }
}

// ---------------------------------------------------------------------------
// Path

// The ring of an emitter's path copies as one spawn job sees it: at least one
// slot; without a ring the walk keeps its place in a copy of this job only.
struct fyr__path_ring {
    fyr_emitter_state *e;
    const fyr_emitter_path *path;
    fyr_random_state *random;
    // Stands in for the ring when the emitter has no path_copies. Its grid position lasts for one
    // job, so a grid walk then starts afresh with each job.
    fyr_path_copy spare;
    fyr_path_copy *slots;
    u32 size;
    bool yaw_only;

    // k counts from the front of the ring, not from slot 0. With a start of 3 and a size of 4, k =
    // 2 is slot (3 + 2) % 4 = 1. New copies are appended at the back, so k = 0 is the copy that
    // has been in the ring longest.
    fyr_path_copy &at(u32 k) { return slots[(e->path_copy_ring_start + k) % size]; }
    // A new random rotation in the path's range.
    void rotate(fyr_path_copy &copy) {
        copy.rotation = fyr__pack_quaternion(fyr__random_rotation_in_range(
            random, path->path_rotation_range, path->path_rotation_pitch, path->path_rotation_yaw, yaw_only));
    }
};

static void fyr__open_path_ring(fyr__path_ring *ring, fyr_emitter_state *e, const fyr_emitter_path *path,
                                fyr_random_state *random) {
    ring->e = e;
    ring->path = path;
    ring->random = random;
    ring->spare = fyr_path_copy{FYR_PACKED_QUATERNION_IDENTITY, 0.0f, 0.0f, 0, 0};
    // slots may point at the spare inside this same struct, so an opened ring must stay where it
    // is: a copy of the struct would still point into the first one.
    ring->slots = e->path_copies ? e->path_copies : &ring->spare;
    // The size is at least 1, which keeps the modulo in at() and the one below from dividing by
    // zero.
    ring->size = e->path_copies && path->maximum_active_paths ? path->maximum_active_paths : 1u;
    ring->yaw_only = (path->path_flags & FYR_PATH_ROTATION_RANGE_YAW_ONLY) != 0;
    // The emitter's stored count and start may not fit the ring size in use now, so both are
    // brought into range before anything indexes with them.
    if (e->active_path_copies > ring->size) e->active_path_copies = ring->size;
    if (e->path_copy_ring_start >= ring->size) e->path_copy_ring_start %= ring->size;
}

// Rotation lifetime: copies older than the lifetime turn to a new rotation.
static void fyr__age_path_copies(fyr__path_ring *ring, f32 step_ms) {
    fyr_emitter_state *e = ring->e;
    for (u32 k = 0; k < e->active_path_copies; ++k) {
        fyr_path_copy &copy = ring->at(k);
        copy.age += step_ms;
        // A copy that passes its lifetime starts again at age 0, and any overshoot is dropped.
        // With lifetime 100, an age of 95 and a step of 16, the copy turns at 111 and restarts at
        // 0, not 11.
        if (copy.age >= ring->path->path_rotation_lifetime) {
            ring->rotate(copy);
            copy.age = 0.0f;
            // Each new rotation uses up one cycle. With maximum_path_cycles at 0 the tests in
            // these routines ignore the count, so it may run below zero without ending anything.
            e->remaining_path_cycles -= 1;
        }
    }
}

// The copy the walk starts on; with a stagger due, a new copy joins the ring
// and the walk starts on it.
static fyr_path_copy *fyr__current_path_copy(fyr__path_ring *ring, bool clockwise, f32 grid_end) {
    fyr_emitter_state *e = ring->e;
    const fyr_emitter_path *path = ring->path;
    // The cursor is kept between jobs while the number of active copies can shrink, so a cursor
    // past the end goes back to the first copy.
    if (e->active_path_copies && e->path_copy_cursor >= e->active_path_copies) e->path_copy_cursor = 0;
    // A new copy needs all of these: staggering in use, its interval elapsed, a free slot, and a
    // cycle left unless cycles are unlimited. At most one copy joins per job, however much time
    // has passed.
    if (!(path->path_rotation_stagger > 0.0f && e->time_since_new_path_copy >= path->path_rotation_stagger &&
          e->active_path_copies < ring->size && (e->remaining_path_cycles != 0 || path->maximum_path_cycles == 0)))
        return &ring->at(e->path_copy_cursor);
    // The old count is the index of the first free place behind the active copies. It has to be
    // read before the count goes up.
    e->path_copy_cursor = e->active_path_copies;
    fyr_path_copy *g = &ring->at(e->path_copy_cursor);
    e->active_path_copies += 1;
    ring->rotate(*g);
    // The slot may still hold a dropped copy whose state is -1. Without this reset the new copy
    // would count as finished and its particles would die.
    g->state = 0;
    g->age = 0.0f;
    g->grid_position = grid_end;
    e->remaining_path_cycles -= 1;
    e->time_since_new_path_copy = 0.0f;
    return g;
}

// Finished copies leave the ring; the others keep their order.
static void fyr__drop_finished_path_copies(fyr__path_ring *ring) {
    fyr_emitter_state *e = ring->e;
    const u32 active = e->active_path_copies;
    u32 seen = 0;
    // Walking from the back, each surviving copy moves back by the number of finished ones already
    // passed, so its target has been handled before it is overwritten. With A, B finished, C, D
    // finished: C moves from 2 to 3, then A from 0 to 2, seen is 2, and the ring starting two
    // places later holds A, C.
    for (i32 k = (i32)active - 1; k >= 0; --k) {
        fyr_path_copy &copy = ring->at((u32)k);
        if (copy.state == -1) {
            ++seen;
        } else if (seen > 0) {
            ring->at((u32)k + seen) = copy;
        }
    }
    e->path_copy_ring_start = (e->path_copy_ring_start + seen) % ring->size;
    e->active_path_copies = active - (seen < active ? seen : active);
    // The indices of the survivors have changed, so the old cursor would point at a different
    // copy.
    e->path_copy_cursor = 0;
}

// What a path spawn job reads once: the curve, its grid and extrusion.
struct fyr__path_spawn {
    fyr__path_nodes nodes;
    u32 h;           // curve segments
    f32 hf;
    f32 step;        // grid step along a segment
    u32 row_count;
    f32 arc_size;
    f32 arc_offset;
    f32 ext;         // half the linear extrusion
    bool linear;     // linear extrusion (else arc)
    bool grid;
    bool grid_random;
    bool clockwise;
    bool copies;     // path rotation copies
    bool gradient;   // emission along the path gradient
    fyr_vec3 size;
};

// The next grid position of copy g along the curve, as segment a and
// fraction t. A run that reaches the curve's end finishes the copy (counted
// in `finished`; the particle of slot s dies with the last cycle) or turns it
// to a new rotation.
static void fyr__grid_curve_position(const fyr__path_spawn &ps, fyr__path_ring *ring, fyr_path_copy *g,
                                     fyr_particle_soa *p, u32 s, u32 *finished, u32 *a, f32 *t) {
    fyr_emitter_state *e = ring->e;
    // The position advances before it is used, so a fresh clockwise walk from 0 with step 0.25
    // places its first particle at 0.25.
    f32 position = g->grid_position + (ps.clockwise ? ps.step : -ps.step);
    bool run_ended = false;
    // Wrapping, with 4 segments and step 0.25: clockwise, 3.75 + 0.25 reaches 4 and goes back to
    // 0; counter-clockwise, 0 - 0.25 falls below 0 and goes on at 3.75.
    if (ps.clockwise && position >= ps.hf) {
        position = 0.0f;
        run_ended = true;
    } else if (!ps.clockwise && position < 0.0f) {
        position = ps.hf - ps.step;
        run_ended = true;
    }
    g->grid_position = position;
    if (run_ended) {
        // With a stagger a copy lives for a single run, as fyr__current_path_copy brings in its
        // successors. Without one, the same copy is turned and runs again until the cycles are
        // used up. Without rotation copies the -1 is not looked at by the caller, and the walk
        // simply carries on from the wrapped position.
        if (!ps.copies || ring->path->path_rotation_stagger != 0.0f) {
            g->state = -1;
            ++*finished;
        } else if (ring->path->maximum_path_cycles != 0 && e->remaining_path_cycles <= 0) {
            g->state = -1;
            ++*finished;
            p->flags[s] |= FYR_PARTICLE_DEAD;
        } else {
            ring->rotate(*g);
            e->remaining_path_cycles -= 1;
        }
    }
    // Written as a negated test so that NaN becomes 0 as well, before the conversion to an
    // unsigned index.
    if (!(position > 0.0f)) position = 0.0f;
    *a = (u32)position;
    *t = position - (f32)*a;
    // The counter-clockwise walk has no upper test above, so a stored position beyond the last
    // segment is held at the end of the curve here.
    if (*a >= ps.h) {
        *a = ps.h - 1;
        *t = 1.0f;
    }
}

// Extrusion of the curve point (draw r3), local to the emitter; the path
// gradient `gr` is scaled and turned with it.
static fyr_vec3 fyr__extrude_path_point(const fyr__path_spawn &ps, fyr_particle_soa *p, u32 s, fyr_vec3 point, f32 r3,
                                        fyr_vec3 *gr) {
    const fyr_vec3 size = ps.size;
    if (ps.linear) {
        // Maps a draw in 0..1 to ext..-ext. With an extrusion of 10, ext is 5 and a draw of 0.25
        // gives 2.5. The offset is added before scaling, so the extruded width grows with the
        // emitter's x size.
        const f32 offset = ps.ext - 2.0f * ps.ext * r3;
        // The stored offset is the unscaled value, an x distance for linear extrusion and an angle
        // for an arc. Readers have to know the extrusion type to interpret it.
        p->path_offset[s] = offset;
        if (ps.gradient) *gr = fyr_vec3{gr->x * size.x, gr->y * size.y, gr->z * size.z};
        return fyr_vec3{(offset + point.x) * size.x, point.y * size.y, point.z * size.z};
    }
    // The arc turns the point about the y axis, from arc_offset to arc_offset + arc_size. The
    // point (1, y, 0) at a quarter turn becomes (0, y, 1). Scaling comes after the turn, so
    // unequal x and z sizes make an ellipse.
    const f32 alpha = r3 * ps.arc_size + ps.arc_offset;
    p->path_offset[s] = alpha;
    const f32 ca = cosf(alpha), sa = sinf(alpha);
    if (ps.gradient)
        *gr = fyr_vec3{(gr->x * ca - gr->z * sa) * size.x, gr->y * size.y, (gr->z * ca + gr->x * sa) * size.z};
    return fyr_vec3{(ca * point.x - sa * point.z) * size.x, point.y * size.y, (ca * point.z + sa * point.x) * size.z};
}

static fyr__path_spawn fyr__path_spawn_of(const fyr_spawn_work_entry *entry, const fyr_emitter_state *e,
                                          const fyr_emitter_path *path, fyr__path_nodes nodes) {
    fyr__path_spawn ps;
    ps.nodes = nodes;
    // Needs at least 4 nodes, which the caller checks first: with fewer, the unsigned subtraction
    // gives 0 or wraps to a huge count. 7 nodes give 4 segments.
    ps.h = nodes.count - 3;
    ps.hf = (f32)ps.h;
    // Missing properties, a value below 1 and NaN all fall back to one row, so the division below
    // cannot be by zero and a step is never longer than one segment. 4 rows give a step of 0.25.
    const f32 rows = entry->properties && entry->properties->grid_rows >= 1.0f ? entry->properties->grid_rows : 1.0f;
    ps.step = 1.0f / rows;
    ps.row_count = (u32)rows;
    ps.arc_size = fyr__spawn_graph_value(e, FYR_SLOT_ARC_SIZE);
    ps.arc_offset = fyr__spawn_graph_value(e, FYR_SLOT_ARC_OFFSET);
    ps.ext = fyr__spawn_graph_value(e, FYR_SLOT_EXTRUSION) / 2.0f;
    ps.gradient = entry->settings && entry->settings->emission_direction == FYR_EMISSION_DIRECTION_PATH_GRADIENT;
    ps.linear = path->path_extrusion_type != FYR_PATH_EXTRUSION_ARC;
    ps.grid = (e->option_flags & FYR_OPTION_SPAWN_ON_GRID) != 0;
    ps.grid_random = (e->option_flags & FYR_OPTION_GRID_SPAWN_RANDOM) != 0;
    ps.clockwise = (e->option_flags & FYR_OPTION_GRID_SPAWN_CLOCKWISE) != 0;
    ps.copies = (e->runtime_flags & FYR_RUNTIME_PATH_ROTATION) != 0;
    ps.size = e->emitter_size;
    return ps;
}

// Spawns the entry's particles along the emitter's path. Each one gets a curve position, is
// extruded, turned by the current path copy, placed in the world and, for gradient emission, given
// a direction. The path copies, cursor and cycle count live in the emitter and are changed during
// the loop, so the order of the particles matters.
void fyr__spawn_particle_path(fyr_work_queue *, fyr_spawn_work_entry *entry) {
    fyr_stage *stage = entry->stage;
    fyr_emitter_state *e = fyr__spawn_emitter(entry);
    fyr_soa_buffer *bank = fyr__spawn_bank_header(entry, e);
    fyr_particle_soa *p = entry->bank;
    fyr_emitter_path *path = fyr__spawn_emitter_path(e);
    const fyr__path_nodes nodes = fyr__nodes_of(path);
    if (nodes.count < 4) {
        fyr__spawn_nothing(entry, e);
        return;
    }
    fyr_random_state random = fyr__spawn_step_random(entry, FYR_SPAWN_K_PATH);
    const fyr__path_spawn ps = fyr__path_spawn_of(entry, e, path, nodes);
    f32 pitch = 0.0f, yaw = 0.0f, half = 0.0f;
    if (ps.gradient) {
        pitch = fyr__spawn_graph_value(e, FYR_SLOT_EMISSION_PITCH);
        yaw = fyr__spawn_graph_value(e, FYR_SLOT_EMISSION_YAW);
        // Halved because the cone function below takes the angle from the axis, while the graph
        // gives the full opening.
        half = fyr__spawn_graph_value(e, FYR_SLOT_EMISSION_RANGE) / 2.0f;
    }
    const bool relative = (e->option_flags & FYR_OPTION_RELATIVE_POSITION) != 0;

    fyr__path_ring ring;
    fyr__open_path_ring(&ring, e, path, &random);
    // On a sequential grid a copy turns when its run along the curve ends, so a change by age
    // would break a run halfway. Ageing is therefore left to random placement.
    if (path->path_rotation_lifetime > 0.0f && (!ps.grid || ps.grid_random) && e->active_path_copies > 0)
        fyr__age_path_copies(&ring, (f32)stage->step);
    // The starting position suits the direction of travel: 0 for clockwise, and one step before
    // the end for counter-clockwise, the same value a wrapped run continues from.
    fyr_path_copy *g = fyr__current_path_copy(&ring, ps.clockwise, ps.clockwise ? 0.0f : ps.hf - ps.step);

    u32 finished = 0;
    fyr__tween_walk tweens = fyr__spawn_tweens(entry);
    fyr__slot_walk slots = fyr__spawn_slots(entry, bank);
    for (u32 i = 0; i < entry->count; ++i) {
        const u32 s = slots.next();
        const f64 tween = tweens.next();
        // Particles of a finished copy leave the loop early, and this is the position they keep.
        fyr__store_position(p, s, fyr_vec3{0.0f, 0.0f, 0.0f});
        // Both values are drawn even when the sequential grid uses neither, so the grid choice
        // alone does not shift the later draws of the job.
        const f32 r1 = fyr__spawn_draw(&random), r2 = fyr__spawn_draw(&random);
        // Curve position.
        u32 a;
        f32 t;
        if (ps.grid && ps.grid_random) {
            // Picks a random segment and one of the row positions on it. With 4 rows t is 0, 0.25,
            // 0.5 or 0.75; the end of a segment is reached as the start of the next.
            a = fyr__random_index(r1, ps.h);
            t = (f32)fyr__random_index(r2, ps.row_count) * ps.step;
        } else if (ps.grid) {
            fyr__grid_curve_position(ps, &ring, g, p, s, &finished, &a, &t);
        } else {
            a = fyr__random_index(r1, ps.h);
            t = r2;
        }
        // Segment and fraction are kept as one number: segment 2 at t 0.25 is stored as 2.25.
        p->path_position[s] = (f32)a + t;
        const fyr_vec3 point = fyr__path_point(nodes, a, t);
        // Extrusion.
        const f32 r3 = fyr__spawn_draw(&random);
        fyr_vec3 gr = ps.gradient ? fyr__path_gradient(nodes, a, t) : fyr_vec3{0.0f, 1.0f, 0.0f};
        fyr_vec3 local = fyr__extrude_path_point(ps, p, s, point, r3, &gr);
        // Path copies.
        bool rotated = false;
        fyr_quaternion copy_rotation{1.0f, 0.0f, 0.0f, 0.0f};
        if (ps.copies && e->active_path_copies > 0) {
            // Read before the cursor moves on, because g refers to the next particle's copy a few
            // lines further down.
            const bool dead = g->state == -1;
            if (!dead) {
                p->quaternion[s] = g->rotation;
                copy_rotation = fyr__unpack_quaternion(g->rotation);
                local = fyr__rotate_by_quaternion(copy_rotation, local);
                rotated = true;
            }
            // Successive particles take the active copies in turn. With 3 copies and the cursor at
            // 2, the order is 2, 0, 1. A finished copy keeps its turn until the job ends, and the
            // particles that fall to it die.
            e->path_copy_cursor = (e->path_copy_cursor + 1) % e->active_path_copies;
            g = &ring.at(e->path_copy_cursor);
            if (dead) {
                p->flags[s] |= FYR_PARTICLE_DEAD;
                continue;  // unplaced, no direction
            }
        }
        // Placed in the world.
        fyr__store_position(p, s, fyr__spawn_place_in_world(entry, e, local, tween));
        // Direction along the path.
        if (ps.gradient) {
            // The tilt is applied in the path's own space, then the copy's rotation, then the
            // emitter's orientation. Relative particles skip the last turn and keep a local
            // direction. The random cone comes last and opens around the final axis.
            fyr_vec3 dir = fyr__tilt_direction(gr, pitch, yaw);
            if (rotated) dir = fyr__rotate_by_quaternion(copy_rotation, dir);
            if (!relative) dir = fyr__rotate_by_quaternion(e->orientation, dir);
            if (half != 0.0f) dir = fyr__random_vector_in_cone(&random, fyr__normalise_approx(dir), half);
            p->direction[s] = fyr__pack_direction(dir);
        }
    }
    // Finished copies are removed only after the loop, since moving them earlier would change the
    // indices the walk relies on. The second test is needed because runs are also counted when the
    // emitter has no active copies.
    if (finished > 0 && e->active_path_copies > 0) fyr__drop_finished_path_copies(&ring);
}

// Extrusion of a trajectory start (one draw), local to the path.
static fyr_vec3 fyr__extrude_start(fyr_particle_soa *p, u32 s, fyr_vec3 point, bool linear, f32 ext, f32 arc_size,
                                   f32 arc_offset, fyr_vec3 size, f32 r) {
    // The same formulas as in fyr__extrude_path_point, without a gradient to carry along.
    if (linear) {
        const f32 offset = ext - 2.0f * ext * r;
        p->path_offset[s] = offset;
        return fyr_vec3{(offset + point.x) * size.x, point.y * size.y, point.z * size.z};
    }
    const f32 alpha = r * arc_size + arc_offset;
    p->path_offset[s] = alpha;
    const f32 ca = cosf(alpha), sa = sinf(alpha);
    return fyr_vec3{(ca * point.x - sa * point.z) * size.x, point.y * size.y, (ca * point.z + sa * point.x) * size.z};
}

// Places every particle at the start of the curve, differing only in extrusion, speed factor and
// rotation. The positions stay local to the path; no world placement happens here.
void fyr__spawn_particle_path_start(fyr_spawn_work_entry *entry) {
    fyr_emitter_state *e = fyr__spawn_emitter(entry);
    fyr_soa_buffer *bank = fyr__spawn_bank_header(entry, e);
    fyr_particle_soa *p = entry->bank;
    fyr_emitter_path *path = fyr__spawn_emitter_path(e);
    const fyr__path_nodes nodes = fyr__nodes_of(path);
    if (nodes.count < 4) {
        fyr__spawn_nothing(entry, e);
        return;
    }
    fyr_random_state random = fyr__spawn_step_random(entry, FYR_SPAWN_K_PATH);
    const f32 arc_size = fyr__spawn_graph_value(e, FYR_SLOT_ARC_SIZE);
    const f32 arc_offset = fyr__spawn_graph_value(e, FYR_SLOT_ARC_OFFSET);
    const f32 ext = fyr__spawn_graph_value(e, FYR_SLOT_EXTRUSION) / 2.0f;
    const f32 scale_variation = fyr__spawn_graph_value(e, FYR_SLOT_VARIATION_PATH_TRAJECTORY_SCALE);
    const bool linear = path->path_extrusion_type != FYR_PATH_EXTRUSION_ARC;
    const bool copies_flag = (e->runtime_flags & FYR_RUNTIME_PATH_ROTATION) != 0;
    const bool yaw_only = (path->path_flags & FYR_PATH_ROTATION_RANGE_YAW_ONLY) != 0;
    // Segment 0 at t 0 is node 1, because node 0 only shapes the curve. The point is the same for
    // all particles, so it is evaluated once.
    const fyr_vec3 start = fyr__path_point(nodes, 0, 0.0f);
    fyr__slot_walk slots = fyr__spawn_slots(entry, bank);
    for (u32 i = 0; i < entry->count; ++i) {
        const u32 s = slots.next();
        // A factor from 1 up to 1 + scale_variation. With a variation of 0.5 and a draw of 0.5 it
        // is 1.25.
        p->base_velocity[s] = fyr__spawn_draw(&random) * scale_variation + 1.0f;
        p->path_position[s] = 0.0f;
        const f32 r = fyr__spawn_draw(&random);
        fyr__store_position(p, s, fyr__extrude_start(p, s, start, linear, ext, arc_size, arc_offset, e->emitter_size, r));
        // Each particle draws its own rotation here; the emitter's ring of path copies is neither
        // read nor changed.
        if (copies_flag)
            p->quaternion[s] = fyr__pack_quaternion(fyr__random_rotation_in_range(
                &random, path->path_rotation_range, path->path_rotation_pitch, path->path_rotation_yaw, yaw_only));
    }
}

// Line counterpart of fyr__spawn_particle_path_start: every particle starts at the local origin,
// and its speed factor and packed rotation set it apart from the others.
void fyr__spawn_particle_line_start(fyr_spawn_work_entry *entry) {
    fyr_emitter_state *e = fyr__spawn_emitter(entry);
    fyr_soa_buffer *bank = fyr__spawn_bank_header(entry, e);
    fyr_particle_soa *p = entry->bank;
    fyr_random_state random = fyr__spawn_step_random(entry, FYR_SPAWN_K_LINE);
    const f32 pitch = fyr__spawn_graph_value(e, FYR_SLOT_EMISSION_PITCH);
    const f32 yaw = fyr__spawn_graph_value(e, FYR_SLOT_EMISSION_YAW);
    const f32 range = fyr__spawn_graph_value(e, FYR_SLOT_EMISSION_RANGE);
    const f32 scale_variation = fyr__spawn_graph_value(e, FYR_SLOT_VARIATION_PATH_TRAJECTORY_SCALE);
    const bool turned = pitch + yaw + range != 0.0f;
    fyr__slot_walk slots = fyr__spawn_slots(entry, bank);
    for (u32 i = 0; i < entry->count; ++i) {
        const u32 s = slots.next();
        p->base_velocity[s] = fyr__spawn_draw(&random) * scale_variation + 1.0f;
        fyr__store_position(p, s, fyr_vec3{0.0f, 0.0f, 0.0f});
        // The range is passed whole, because fyr__random_rotation_in_range halves it itself.
        p->quaternion[s] = turned ? fyr__pack_quaternion(fyr__random_rotation_in_range(&random, range, pitch, yaw, false))
                                  : FYR_PACKED_QUATERNION_IDENTITY;
    }
}

// ---------------------------------------------------------------------------
// Other Emitter

// The source's spawn-location bank and arrays, or false.
static bool fyr__source_bank(const fyr_spawn_work_entry *entry, const fyr_emitter_state *e, fyr_soa_buffer **bank,
                             fyr_spawn_location_soa **arrays) {
    const fyr_stage *stage = entry->stage;
    if (e->spawn_location_index == FYR_INVALID_INDEX || e->spawn_location_index >= stage->spawn_location_banks.count)
        return false;
    *bank = fyr__get_spawn_location_bank(stage, e->spawn_location_index);
    *arrays = fyr__get_spawn_location_arrays(stage, e->spawn_location_index);
    // Success guarantees a nonzero count and capacity, which the callers use for wrapping and as a
    // divisor.
    return (*bank)->count > 0 && (*bank)->capacity > 0 && (*arrays)->world_position_x;
}

// Places the particles at those of the source emitter, one after another in ring order, starting
// again from the first when there are more new particles than sources.
void fyr__spawn_particle_other_emitter(fyr_work_queue *, fyr_spawn_work_entry *entry) {
    fyr_emitter_state *e = fyr__spawn_emitter(entry);
    fyr_soa_buffer *bank = fyr__spawn_bank_header(entry, e);
    fyr_particle_soa *p = entry->bank;
    fyr_soa_buffer *source = nullptr;
    fyr_spawn_location_soa *at = nullptr;
    if (!fyr__source_bank(entry, e, &source, &at)) {
        fyr__spawn_nothing(entry, e);
        return;
    }
    const bool relative = (e->option_flags & FYR_OPTION_RELATIVE_POSITION) != 0;
    fyr_vec3 handle{0.0f, 0.0f, 0.0f};
    // The handle is turned into world space once for the whole job. It is added only to particles
    // that are not relative.
    if (!(e->option_flags & FYR_OPTION_EMITTER_HANDLE_AUTO_CENTER))
        handle = fyr__rotate_by_quaternion(e->orientation, e->emitter_handle);
    const f32 step = (f32)entry->stage->step;
    // Every job starts its walk at grid_cursor_y. The loop below moves only grid_cursor_x, so the
    // starting point itself is unchanged.
    e->grid_cursor_x = e->grid_cursor_y;
    fyr__slot_walk slots = fyr__spawn_slots(entry, bank);
    for (u32 i = 0; i < entry->count; ++i) {
        const u32 s = slots.next();
        // The cursor is stored as a float. Negative values and NaN become 0 before the conversion,
        // and a cursor beyond the source's present count starts over.
        u32 c = (u32)(e->grid_cursor_x > 0.0f ? e->grid_cursor_x : 0.0f);
        if (c >= source->count) c = 0;
        // c counts from the oldest end of the source's ring. With start 6, capacity 8 and c = 3
        // the array index is 1.
        const u32 j = (c + source->start) % source->capacity;
        fyr_vec3 position{at->world_position_x[j], at->world_position_y[j], at->world_position_z[j]};
        c += 1;
        if (c >= source->count) c = 0;
        e->grid_cursor_x = (f32)c;
        if (!relative) {
            // The particle's age within the step blends from the captured position to the current
            // one. With a step of 16, age 4 gives g = 0.75, three quarters of the way to the
            // current position; age 16 gives the captured one. A step of 0 uses the current
            // position.
            const f32 g = step > 0.0f ? 1.0f - p->age[s] / step : 1.0f;
            position = fyr_vec3{(1.0f - g) * at->captured_world_position_x[j] + g * position.x + handle.x,
                                (1.0f - g) * at->captured_world_position_y[j] + g * position.y + handle.y,
                                (1.0f - g) * at->captured_world_position_z[j] + g * position.z + handle.z};
        }
        fyr__store_position(p, s, position);
    }
}

// Shares the particles out among the source's free slots, those whose link is 0, and returns how
// many found a place. Slots that receive particles are marked through link, so a later call passes
// over them.
u32 fyr__spawn_other_emitter_single_placed(fyr_spawn_work_entry *entry) {
    fyr_emitter_state *e = fyr__spawn_emitter(entry);
    fyr_soa_buffer *bank = fyr__spawn_bank_header(entry, e);
    fyr_particle_soa *p = entry->bank;
    // Zeroed before the early return, so particles that find no source still have a defined
    // position.
    for (u32 i = 0; i < entry->count; ++i)
        fyr__store_position(p, fyr__spawn_slot(entry, bank, i), fyr_vec3{0.0f, 0.0f, 0.0f});
    fyr_soa_buffer *source = nullptr;
    fyr_spawn_location_soa *at = nullptr;
    const u32 free_sources = entry->free_sources;
    if (!fyr__source_bank(entry, e, &source, &at) || free_sources == 0) return 0;
    // An even share, with the remainder given one each to the first free sources. 7 particles on 3
    // free sources become 3, 2 and 2. The test above rules out a division by zero.
    const u32 per = entry->count / free_sources;
    u32 extra = entry->count % free_sources;
    fyr_vec3 handle{0.0f, 0.0f, 0.0f};
    if (!(e->option_flags & (FYR_OPTION_RELATIVE_POSITION | FYR_OPTION_EMITTER_HANDLE_AUTO_CENTER)))
        handle = fyr__rotate_by_quaternion(e->orientation, e->emitter_handle);
    u32 placed = 0;
    for (u32 i = 0; i < source->count && placed < entry->count; ++i) {
        const u32 j = (source->start + i) % source->capacity;
        if (at->link[j] != 0) continue;
        u32 n = per;
        if (extra > 0) {
            ++n;
            --extra;
        }
        const fyr_vec3 position{at->world_position_x[j] + handle.x, at->world_position_y[j] + handle.y,
                                at->world_position_z[j] + handle.z};
        for (u32 k = 0; k < n && placed < entry->count; ++k, ++placed)
            fyr__store_position(p, fyr__spawn_slot(entry, bank, placed), position);
        // Raised once per source, not once per particle. The outer loop stops as soon as all
        // particles are placed, so sources after that point stay free.
        at->link[j] += 1;
    }
    return placed;
}

void fyr__spawn_particle_other_emitter_single(fyr_spawn_work_entry *entry) {
    (void)fyr__spawn_other_emitter_single_placed(entry);
}

// ---------------------------------------------------------------------------
// Spawn on Ribbon

// The source ribbon emitter's overall-scale-over-time graph (null without one).
static fyr_graph *fyr__ribbon_scale_graph(const fyr_ribbon_emitter_state *source) {
    // A missing library, an index beyond its sets or a set too short for the slot all give null,
    // which the caller treats as a scale of 1.
    if (!source->library || source->graph_set_index >= source->library->graph_sets.count) return nullptr;
    fyr_graph_set *set = fyr__get_graph_set(source->library, source->graph_set_index);
    if (FYR_SLOT_RIBBON_OVERTIME_OVERALL_SCALE >= fyr__get_set_graph_count(set)) return nullptr;
    return fyr__get_set_graph(set, FYR_SLOT_RIBBON_OVERTIME_OVERALL_SCALE);
}

// Grid spawning on a ribbon: the ribbon's age picks the curve position
// (segment a, fraction t; from the end when counter-clockwise), which the
// ribbon keeps for the control kernels.
static void fyr__ribbon_grid_position(fyr_ribbon_bucket *bucket, u32 id, u32 capacity, f32 lambda, u32 h, bool clockwise,
                                      u32 *a, f32 *t) {
    const f32 hf = (f32)h;
    // With 4 segments and an age of 0.25, d is 1 clockwise and 3 counter-clockwise. At age 1
    // clockwise d is 4, which the test at the end turns into segment 3 at t 1.
    f32 d = hf * lambda;
    if (!clockwise) d = hf - d;
    if (!(d > 0.0f)) d = 0.0f;
    if (id < capacity && bucket->ribbons.unused0) {
        // Several emitters may visit one ribbon in parallel: the last
        // store stands.
        u32 bits;
        // The float is stored by its bit pattern, as a single 32-bit word. A relaxed store is
        // enough because no other data is published through it, and a reader sees one complete
        // value or another.
        memcpy(&bits, &d, 4);
        __atomic_store_n(&bucket->ribbons.unused0[id], bits, __ATOMIC_RELAXED);
    }
    *a = (u32)d;
    *t = d - (f32)*a;
    if (*a >= h) {
        *a = h - 1;
        *t = 1.0f;
    }
}

// The world position of a curve point on a ribbon (origin, rotation, scale):
// a static ribbon's points follow its emitter (between the previous and the
// current position by `tween`, unless relative); a moving ribbon's are
// scaled about its start.
static fyr_vec3 fyr__place_on_ribbon(const fyr_ribbon_emitter_state *source, fyr_vec3 point, fyr_vec3 origin,
                                     fyr_quaternion rotation, f32 scale, f64 tween, bool is_static, bool relative) {
    // Only the curve point is scaled here. The origin is added afterwards, so the ribbon's start
    // stays put as the scale changes.
    if (!is_static) {
        const fyr_vec3 q = fyr__rotate_by_quaternion(rotation, fyr_vec3{point.x * scale, point.y * scale, point.z * scale});
        return fyr_vec3{q.x + origin.x, q.y + origin.y, q.z + origin.z};
    }
    const fyr_vec3 q = fyr__rotate_by_quaternion(rotation, point);
    const fyr_vec3 v{q.x + origin.x, q.y + origin.y, q.z + origin.z};
    // Relative particles stay in the emitter's space, so the source's rotation and world position
    // are left out.
    if (relative) return fyr_vec3{v.x * scale, v.y * scale, v.z * scale};
    // For a static ribbon the origin belongs to the emitter's space, so it is turned and scaled
    // together with the point. A tween of 0 uses the emitter's previous position, 1 its current
    // one.
    const fyr_vec3 r = fyr__rotate_by_quaternion(source->rotation, v);
    const f32 f = (f32)tween;
    const fyr_vec3 &pw = source->previous_world_position, &w = source->world_position;
    return fyr_vec3{r.x * scale + (1.0f - f) * pw.x + f * w.x, r.y * scale + (1.0f - f) * pw.y + f * w.y,
                    r.z * scale + (1.0f - f) * pw.z + f * w.z};
}

// Spawns particles on the ribbons of another emitter, taking the ribbons in turn. Each particle
// copies its ribbon's rotation and is placed on the shared curve at a random point, or, with grid
// spawning, at the point given by the ribbon's age.
void fyr__spawn_particle_other_ribbon_emitter(fyr_work_queue *, fyr_spawn_work_entry *entry) {
    fyr_stage *stage = entry->stage;
    fyr_emitter_state *e = fyr__spawn_emitter(entry);
    fyr_soa_buffer *bank = fyr__spawn_bank_header(entry, e);
    fyr_particle_soa *p = entry->bank;
    if (e->ribbon_emitter_index == FYR_INVALID_INDEX || e->ribbon_emitter_index >= stage->ribbon_emitter_states.capacity) {
        fyr__spawn_nothing(entry, e);
        return;
    }
    fyr_ribbon_emitter_state *source = fyr__get_ribbon_emitter_state(stage, e->ribbon_emitter_index);
    const fyr_vector *list = &source->ribbon_lists[stage->current_buffer & 1];
    const u32 ribbons = list->count;
    fyr_ribbon_bucket *bucket = fyr__get_ribbon_bucket(stage, source->ribbon_key);
    const fyr__path_nodes nodes = fyr__nodes_of(fyr__ribbon_path(source));
    if (ribbons == 0 || !bucket || nodes.count < 4) {
        fyr__spawn_nothing(entry, e);
        return;
    }
    fyr_random_state random = fyr__spawn_step_random(entry, FYR_SPAWN_K_RIBBON);
    const u32 h = nodes.count - 3;
    fyr_graph *scale_graph = fyr__ribbon_scale_graph(source);
    const bool gradient =
        entry->settings && entry->settings->emission_direction == FYR_EMISSION_DIRECTION_PATH_GRADIENT;
    f32 pitch = 0.0f, yaw = 0.0f, half = 0.0f;
    if (gradient) {
        pitch = fyr__spawn_graph_value(e, FYR_SLOT_EMISSION_PITCH);
        yaw = fyr__spawn_graph_value(e, FYR_SLOT_EMISSION_YAW);
        half = fyr__spawn_graph_value(e, FYR_SLOT_EMISSION_RANGE) / 2.0f;
    }
    const bool grid = (e->option_flags & FYR_OPTION_SPAWN_ON_GRID) != 0;
    const bool clockwise = (e->option_flags & FYR_OPTION_GRID_SPAWN_CLOCKWISE) != 0;
    const bool relative = (e->option_flags & FYR_OPTION_RELATIVE_POSITION) != 0;
    const bool is_static = (source->ribbon_flags & FYR_RIBBON_STATIC) != 0;
    const u32 *ids = (const u32 *)list->data;
    const u32 capacity = bucket->ribbon_buffer.capacity;

    // The cursor carries over from earlier jobs, while the number of live ribbons changes, so it
    // is wrapped before the first lookup. The starting ribbon is also recorded in grid_cursor_y.
    u32 o = e->path_copy_cursor % ribbons;
    e->grid_cursor_y = (f32)o;
    fyr__tween_walk tweens = fyr__spawn_tweens(entry);
    fyr__slot_walk slots = fyr__spawn_slots(entry, bank);
    for (u32 i = 0; i < entry->count; ++i) {
        const u32 s = slots.next();
        const f64 tween = tweens.next();
        const u32 id = ids[o];
        fyr_vec3 origin{0.0f, 0.0f, 0.0f};
        f32 lambda = 0.0f;
        u64 packed = FYR_PACKED_QUATERNION_IDENTITY;
        // An id beyond the bucket's buffer is not looked up. Such a particle keeps the defaults:
        // origin zero, age 0 and no rotation.
        if (id < capacity) {
            const fyr_ribbon_instance &r = bucket->ribbons.instances[id];
            origin = fyr_vec3{r.start[0], r.start[1], r.start[2]};
            lambda = r.normalised_age;
            packed = r.rotation;
        }
        u32 a;
        f32 t;
        if (grid) {
            fyr__ribbon_grid_position(bucket, id, capacity, lambda, h, clockwise, &a, &t);
        } else {
            a = fyr__random_index(fyr__spawn_draw(&random), h);
            t = fyr__spawn_draw(&random);
        }
        p->path_position[s] = (f32)a + t;
        const fyr_vec3 point = fyr__path_point(nodes, a, t);
        const f32 scale = (scale_graph && fyr__get_graph_node_count(scale_graph) ? fyr__evaluate_easing_graph(scale_graph, lambda)
                                                                                 : 1.0f) *
                          entry->overall_scale;
        p->quaternion[s] = packed;
        const fyr_quaternion rotation = fyr__unpack_quaternion(packed);
        e->path_copy_cursor = (e->path_copy_cursor + 1) % ribbons;
        o = e->path_copy_cursor;

        fyr__store_position(p, s, fyr__place_on_ribbon(source, point, origin, rotation, scale, tween, is_static, relative));
        if (gradient) {
            fyr_vec3 dir = fyr__rotate_by_quaternion(rotation, fyr__tilt_direction(fyr__path_gradient(nodes, a, t), pitch, yaw));
            // Directions on a static ribbon need the emitter's rotation just as the positions do.
            // A moving ribbon's direction takes only the ribbon's own rotation.
            if (is_static && !relative) dir = fyr__rotate_by_quaternion(source->rotation, dir);
            if (half != 0.0f) dir = fyr__random_vector_in_cone(&random, fyr__normalise_approx(dir), half);
            p->direction[s] = fyr__pack_direction(dir);
        }
    }
}

// ---------------------------------------------------------------------------
// Even node spacing (editor)

namespace {
struct fyr__spacing_node {
    f32 x, y, z, length;
};
}  // namespace

// The point lies between nodes segment + 1 and segment + 2, so segment must not exceed the node
// count minus 4.
static fyr_vec3 fyr__spacing_point(const fyr__spacing_node *n, u32 segment, f32 t) {
    const fyr__spacing_node &a = n[segment], &b = n[segment + 1], &c = n[segment + 2], &d = n[segment + 3];
    return fyr__catmull_rom_3d(fyr_vec3{a.x, a.y, a.z}, fyr_vec3{b.x, b.y, b.z}, fyr_vec3{c.x, c.y, c.z},
                               fyr_vec3{d.x, d.y, d.z}, t);
}

// Length of a segment from t = 0 to about 0.95 in steps of 0.05.
static f32 fyr__spacing_segment_length(const fyr__spacing_node *n, u32 segment) {
    f32 length = 0.0f, t = 0.0f;
    for (;;) {
        const f32 end = t + 0.05f;
        const fyr_vec3 p = fyr__spacing_point(n, segment, t), q = fyr__spacing_point(n, segment, end);
        const f32 dx = q.x - p.x, dy = q.y - p.y, dz = q.z - p.z;
        // The length is a sum of straight chords and so slightly below that of the curve. Targets
        // are fractions of totals measured the same way, which keeps the spacing consistent.
        length += sqrtf(dx * dx + dy * dy + dz * dz);
        t = end;
        if (end > 0.95f) break;
    }
    return length;
}

// The point at `target` along the curve, walking segments from `first`
// (at most up to `last`).
static fyr_vec3 fyr__spacing_find(const fyr__spacing_node *n, const f32 *lengths, u32 count, u32 first, u32 last,
                                  f32 target) {
    u32 segment = first;
    // With lengths 2, 3, 5 and a target of 4, the first segment is used up and 2 remains. h
    // becomes 1 + 2/3, that is segment 1 at t 0.667. Within a segment t is taken as proportional
    // to length, so the spacing is close to even rather than exact.
    while (target > lengths[segment] && segment < last) {
        target -= lengths[segment];
        ++segment;
    }
    f32 h = (f32)segment + (lengths[segment] > 0.0f ? target / lengths[segment] : 0.0f);
    // Keeps the end of the curve inside the last segment, since its exact end would count as the
    // start of a segment that does not exist.
    if (h >= (f32)(count - 3)) h = (f32)(count - 3) - 0.0001f;
    if (!(h >= 0.0f)) h = 0.0f;
    u32 a = (u32)h;
    // With thousands of segments the 0.0001 above is lost in float rounding, so the index is
    // limited once more and t then becomes 1.
    if (a > count - 4) a = count - 4;
    return fyr__spacing_point(n, a, h - (f32)a);
}

// Moves a path's nodes to even distances along its present curve. It measures the segments, then
// looks up one target distance per node: over the whole path, around a closed loop, or only
// between first and last. Without a path, with fewer than 4 nodes or without memory, the path is
// left unchanged.
void fyr__space_path_nodes_evenly(fyr_emitter_path *path, i32 first, i32 last) {
    if (!path) return;
    const u32 count = path->nodes.count;
    if (count < 4) return;  // no segment to measure
    const u32 records = count < 8 ? 8 : count;
    // (fyr__allocate adds a pool and retries once when the pool runs out.)
    fyr__spacing_node *scratch = (fyr__spacing_node *)fyr__allocate(sizeof(fyr__spacing_node) * records);
    if (!scratch) return;
    fyr_path_node *nodes = fyr__vector_data<fyr_path_node>(&path->nodes);
    // The curve is sampled from this copy while the nodes are overwritten. Reading the live nodes
    // would make each new position depend on those already moved.
    for (u32 i = 0; i < count; ++i) scratch[i] = fyr__spacing_node{nodes[i].x, nodes[i].y, nodes[i].z, 0.0f};
    const u32 segments = count - 3;
    f32 *lengths = (f32 *)fyr__allocate(sizeof(f32) * (segments < 8 ? 8 : segments));
    if (!lengths) {
        fyr_FreeMemory(fyr__get_allocator(), scratch);
        return;
    }
    for (u32 s = 0; s < segments; ++s) lengths[s] = 0.0f;

    // The whole path is respaced when the range is negative, has no node between its ends, or
    // spans every node.
    if (first < 0 || last < 0 || last - first < 2 || (first == 0 && (u32)last >= count - 1)) {
        f32 total = 0.0f;
        for (u32 s = 0; s < segments; ++s) {
            lengths[s] = fyr__spacing_segment_length(scratch, s);
            scratch[s].length = lengths[s];
            total += lengths[s];
        }
        const f32 dx = scratch[1].x - scratch[count - 2].x, dy = scratch[1].y - scratch[count - 2].y,
                  dz = scratch[1].z - scratch[count - 2].z;
        // The path is closed when the curve's start, node 1, and its end, node count - 2, lie
        // within about 0.001 of each other.
        const bool closed = dx * dx + dy * dy + dz * dz < 1.0000001e-6f;
        if (!closed) {
            for (u32 j = 0; j < count; ++j) {
                // The first node lands on the start of the old curve and the last on its end, the
                // outer control nodes included. 5 nodes and a length of 8 give targets 0, 2, 4, 6
                // and 8.
                const f32 target = (f32)j * total / (f32)(count - 1);
                const fyr_vec3 v = fyr__spacing_find(scratch, lengths, count, 0, segments - 1, target);
                nodes[j] = fyr_path_node{v.x, v.y, v.z};
            }
        } else {
            // On a loop only count - 3 nodes are distinct. With 7 nodes and a length of 8, nodes 1
            // to 4 get targets 0, 2, 4 and 6; the target 8 would be the start again.
            for (u32 j = 1; j <= count - 3; ++j) {
                const f32 target = (f32)(j - 1) * total / (f32)(count - 3);
                const fyr_vec3 v = fyr__spacing_find(scratch, lengths, count, 0, segments - 1, target);
                nodes[j] = fyr_path_node{v.x, v.y, v.z};
            }
            // The remaining three nodes repeat nodes from the other side of the joint, so the
            // curve passes through it without a break. They must be copied after the loop, from
            // the new positions.
            nodes[count - 2] = nodes[1];
            nodes[count - 1] = nodes[2];
            nodes[0] = nodes[count - 3];
        }
    } else if ((u32)first < count && (u32)last < count) {
        // Segment s runs from node s + 1 to node s + 2, so first to last covers segments first - 1
        // to last - 2. First 2 and last 5 in a path of 8 nodes use segments 1 to 3. Both ends are
        // held to segments that exist.
        const u32 s0 = first - 1 > 0 ? (u32)(first - 1) : 0u;
        const i32 s1i = (i32)count - 4 < last - 2 ? (i32)count - 4 : last - 2;
        const u32 s1 = s1i > (i32)s0 ? (u32)s1i : s0;
        f32 total = 0.0f;
        for (u32 s = s0; s <= s1; ++s) {
            lengths[s] = fyr__spacing_segment_length(scratch, s);
            total += lengths[s];
        }
        // Only the nodes strictly between first and last move. For 2 and 5 these are nodes 3 and
        // 4, at one third and two thirds of the measured length.
        for (i32 j = 1; j <= last - first - 1; ++j) {
            const f32 target = (f32)j * total / (f32)(last - first);
            const fyr_vec3 v = fyr__spacing_find(scratch, lengths, count, s0, s1, target);
            nodes[first + j] = fyr_path_node{v.x, v.y, v.z};
        }
    }
    // Must follow the last write to the nodes. It also runs when the range lay beyond the path and
    // no node moved.
    fyr__rebuild_path_nodes(path);
    fyr_FreeMemory(fyr__get_allocator(), lengths);
    fyr_FreeMemory(fyr__get_allocator(), scratch);
}
