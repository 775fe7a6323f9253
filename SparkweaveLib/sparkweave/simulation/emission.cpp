// Emission shapes: the position steps of the shapes that are the emitter's
// own (Point, Area, Line, Ellipse, Cylinder, Icosphere) and the library's one
// rotation routine.
#include <cmath>

#include "sparkweave/simulation/spawning.h"

// Two cross products: (a, b, c) = q.w * v - cross(q, v), then v - 2 * cross(q, (a, b, c)). In the
// usual Hamilton convention this is conj(q) v q: a quarter turn about z, q = (0, 0, 0.7071,
// 0.7071), takes (1, 0, 0) to (0, -1, 0). q must have unit length, as nothing normalises it here.
fyr_vec3 fyr__rotate_by_quaternion(fyr_quaternion q, fyr_vec3 v) {
    const f32 a = v.x * q.w + (q.z * v.y - q.y * v.z);
    const f32 b = v.y * q.w + (q.x * v.z - q.z * v.x);
    fyr_vec3 out;
    out.z = v.z + 2.0f * (q.y * a - q.x * b);
    const f32 c = v.z * q.w + (q.y * v.x - q.x * v.y);
    out.y = v.y + 2.0f * (q.x * c - q.z * a);
    out.x = v.x + 2.0f * (q.z * b - q.y * c);
    return out;
}

static inline void fyr__store_position(fyr_particle_soa *p, u32 s, fyr_vec3 v) {
    p->position_x[s] = v.x;
    p->position_y[s] = v.y;
    p->position_z[s] = v.z;
}

// ---------------------------------------------------------------------------
// Point

void fyr__spawn_particle_point(fyr_work_queue *, fyr_spawn_work_entry *entry) {
    fyr_emitter_state *e = fyr__spawn_emitter(entry);
    fyr_soa_buffer *bank = fyr__spawn_bank_header(entry, e);
    fyr_particle_soa *p = entry->bank;
    const bool relative = (e->option_flags & FYR_OPTION_RELATIVE_POSITION) != 0;
    fyr_vec3 handle{0.0f, 0.0f, 0.0f};
    // The handle is an offset in the emitter's own axes, so it is rotated once per job and then
    // added to every tweened position. Relative particles ignore it and start at the local origin.
    if (!(e->option_flags & FYR_OPTION_EMITTER_HANDLE_AUTO_CENTER))
        handle = fyr__rotate_by_quaternion(e->orientation, e->emitter_handle);
    const f32 step = (f32)entry->stage->step;
    const fyr_vec3 &w = e->world_position;
    const fyr_vec3 &v = e->previous_world_position;
    fyr__slot_walk slots = fyr__spawn_slots(entry, bank);
    for (u32 i = 0; i < entry->count; ++i) {
        const u32 s = slots.next();
        if (relative) {
            fyr__store_position(p, s, fyr_vec3{0.0f, 0.0f, 0.0f});
            continue;
        }
        // g is the particle's tween, read back from the age it was given (the
        // time since it fell due). A zero step (a paused preview's update)
        // places every particle at the emitter's current position.
        const f32 g = step > 0.0f ? 1.0f - p->age[s] / step : 1.0f;
        // With step 16 and age 4, g is 0.75 and the particle lands three quarters of the way from
        // the emitter's previous position to its current one. The ages must be set before this job
        // runs.
        fyr__store_position(p, s,
                            fyr_vec3{g * w.x + (1.0f - g) * v.x + handle.x, g * w.y + (1.0f - g) * v.y + handle.y,
                                     g * w.z + (1.0f - g) * v.z + handle.z});
    }
}

// ---------------------------------------------------------------------------
// Area

// Steps a grid cursor back by `step` before use (wrapping cx, then cy, then cz).
static inline void fyr__grid_step_back(f32 *cx, f32 *cy, f32 *cz, f32 step, f32 rows, f32 columns, f32 depth) {
    *cx -= step;
    // A wrapped axis restarts at its last index whatever the step size. On a 3 x 2 x 2 grid (0, 0,
    // 0) steps back to (2, 1, 1), so a cursor starting at zero visits the last point first.
    if (*cx < 0.0f) {
        *cx = rows - 1.0f;
        *cy -= 1.0f;
        if (*cy < 0.0f) {
            *cy = columns - 1.0f;
            *cz -= 1.0f;
            if (*cz < 0.0f) *cz = depth - 1.0f;
        }
    }
}

// Steps a grid cursor forward by `step` after use.
static inline void fyr__grid_step_forward(f32 *cx, f32 *cy, f32 *cz, f32 step, f32 rows, f32 columns, f32 depth) {
    *cx += step;
    // On a 3 x 2 x 2 grid (2, 1, 1) carries through the three axes to (0, 0, 0). The >= test also
    // ends a row when a long step overshoots it.
    if (*cx >= rows) {
        *cx = 0.0f;
        *cy += 1.0f;
        if (*cy >= columns) {
            *cy = 0.0f;
            *cz += 1.0f;
            if (*cz >= depth) *cz = 0.0f;
        }
    }
}

// The outward normal of a grid point, per axis: -1 at the first index, +1 at
// the last, else 0.
static inline f32 fyr__grid_normal(f32 c, f32 n) {
    // The exact comparisons rely on the cursor holding whole numbers. With a single point on the
    // axis the first test wins and gives -1. Edge and corner points get several nonzero axes, so
    // their combined normal is longer than 1.
    if (c == 0.0f) return -1.0f;
    if (c == n - 1.0f) return 1.0f;
    return 0.0f;
}

// The order must match the face switches below: 0 and 1 are the x sides, 2 and 3 the y sides, 4
// and 5 the z ends. With the z ends last, drawing a face below 4 leaves them out.
static const fyr_vec3 kFaceNormals[6] = {{-1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f},  {0.0f, -1.0f, 0.0f},
                                         {0.0f, 1.0f, 0.0f},  {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, -1.0f}};

// trunc of a grid count, at least 0.
static inline u32 fyr__grid_count(f32 n) { return n >= 1.0f ? (u32)n : 0u; }

// An Area emitter's box and grid as one spawn job reads them.
struct fyr__area_shape {
    f32 rows, columns, depth;  // grid points along x, y, z
    f32 w, h, d;               // box size
    f32 sx, sy, sz;            // grid spacing
    u32 nx, ny, nz;            // grid counts
    u32 faces;                 // 4 with open ends, else 6
    bool open_ends;
    bool fill;
    bool grid_random;
    bool clockwise;

    // The local position of grid point (cx, cy, cz).
    fyr_vec3 grid_point(f32 cx, f32 cy, f32 cz) const {
        // Index 0 lies on the negative side: width 8 with 5 rows has spacing 2 and x from -4 to 4.
        // A single point on an axis sits at the negative side, not at the centre.
        return fyr_vec3{sx * cx - w / 2.0f, sy * cy - h / 2.0f, sz * cz - d / 2.0f};
    }
};

static fyr__area_shape fyr__area_shape_of(const fyr_emitter_state *e, const fyr_emitter_properties *pr) {
    fyr__area_shape a;
    // Without properties the grid is a single point.
    a.rows = pr ? pr->grid_rows : 1.0f;
    a.columns = pr ? pr->grid_columns : 1.0f;
    a.depth = pr ? pr->grid_depth : 1.0f;
    a.w = e->emitter_size.x, a.h = e->emitter_size.y, a.d = e->emitter_size.z;
    // Spacing divides by the number of gaps, one fewer than the points; the lower limit of 1
    // avoids a division by zero for a single point.
    a.sx = a.w / fmaxf(a.rows - 1.0f, 1.0f), a.sy = a.h / fmaxf(a.columns - 1.0f, 1.0f);
    a.sz = a.d / fmaxf(a.depth - 1.0f, 1.0f);
    a.nx = fyr__grid_count(a.rows), a.ny = fyr__grid_count(a.columns), a.nz = fyr__grid_count(a.depth);
    a.open_ends = (e->property_flags & FYR_PROPERTY_AREA_OPEN_ENDS) != 0;
    a.faces = a.open_ends ? 4u : 6u;
    a.fill = (e->option_flags & FYR_OPTION_FILL_AREA) != 0;
    a.grid_random = (e->option_flags & FYR_OPTION_GRID_SPAWN_RANDOM) != 0;
    a.clockwise = (e->option_flags & FYR_OPTION_GRID_SPAWN_CLOCKWISE) != 0;
    return a;
}

// A random grid point on face `face` of the box (draws r2, r3 pick it).
static void fyr__random_grid_face_point(const fyr__area_shape &a, u32 face, f32 r2, f32 r3, f32 *cx, f32 *cy, f32 *cz) {
    // The face fixes one axis at its first or last index and the two draws choose the others. The
    // caller looks up kFaceNormals with the same number, so the cases have to agree with that
    // table.
    switch (face) {
    case 0:
    case 1:
        *cx = face == 0 ? 0.0f : a.rows - 1.0f;
        *cy = (f32)fyr__random_index(r2, a.ny);
        *cz = (f32)fyr__random_index(r3, a.nz);
        break;
    case 2:
    case 3:
        *cx = (f32)fyr__random_index(r2, a.nx);
        *cy = face == 2 ? 0.0f : a.columns - 1.0f;
        *cz = (f32)fyr__random_index(r3, a.nz);
        break;
    default:
        *cx = (f32)fyr__random_index(r2, a.nx);
        *cy = (f32)fyr__random_index(r3, a.ny);
        *cz = face == 4 ? a.depth - 1.0f : 0.0f;
        break;
    }
}

// The next point of a grid spawn (the emitter's grid cursor moves) and the
// surface normal there (the up axis inside a filled box).
static fyr_vec3 fyr__area_grid_point(const fyr__area_shape &a, fyr_emitter_state *e, fyr_random_state *random,
                                     fyr_vec3 *normal) {
    // The cursor lives in the emitter, so a walk carries on from one spawn job to the next, and
    // two jobs walking one emitter at once would race on it. Random picks overwrite it too.
    f32 &cx = e->grid_cursor_x, &cy = e->grid_cursor_y, &cz = e->grid_cursor_z;
    *normal = fyr_vec3{0.0f, 1.0f, 0.0f};
    if (a.fill) {
        if (a.grid_random) {
            cx = (f32)fyr__random_index(fyr__spawn_draw(random), a.nx);
            cy = (f32)fyr__random_index(fyr__spawn_draw(random), a.ny);
            cz = (f32)fyr__random_index(fyr__spawn_draw(random), a.nz);
        } else if (!a.clockwise) {
            // This direction moves before the cursor is read, the clockwise one after. From a
            // cursor of zero the first begins at the last point and the second at the first point.
            fyr__grid_step_back(&cx, &cy, &cz, 1.0f, a.rows, a.columns, a.depth);
        }
        const fyr_vec3 local = a.grid_point(cx, cy, cz);
        if (!a.grid_random && a.clockwise) fyr__grid_step_forward(&cx, &cy, &cz, 1.0f, a.rows, a.columns, a.depth);
        return local;
    }
    if (a.grid_random) {
        const u32 face = fyr__random_index(fyr__spawn_draw(random), a.faces);
        const f32 r2 = fyr__spawn_draw(random), r3 = fyr__spawn_draw(random);
        fyr__random_grid_face_point(a, face, r2, r3, &cx, &cy, &cz);
        *normal = kFaceNormals[face];
        return a.grid_point(cx, cy, cz);
    }
    // Surface walk: inner layers visit only their ring of boundary points.
    auto x_step = [&]() {
        // Open ends leave no z faces, so the ring rule covers the end layers too. Between the y
        // sides the step is rows - 1: with 5 rows the walk goes from x = 0 to 4 and then to the
        // next row. Rows on the y sides are walked point by point.
        const bool inner = a.open_ends || (cz > 0.0f && cz < a.depth - 1.0f);
        if (!inner) return 1.0f;
        return (cy == 0.0f || cy == a.columns - 1.0f) ? 1.0f : a.rows - 1.0f;
    };
    // Normal and point must come from the same cursor, so both are read after the step back and
    // before the step forward.
    if (!a.clockwise) fyr__grid_step_back(&cx, &cy, &cz, x_step(), a.rows, a.columns, a.depth);
    *normal = fyr_vec3{fyr__grid_normal(cx, a.rows), fyr__grid_normal(cy, a.columns), fyr__grid_normal(cz, a.depth)};
    const fyr_vec3 local = a.grid_point(cx, cy, cz);
    if (a.clockwise) fyr__grid_step_forward(&cx, &cy, &cz, x_step(), a.rows, a.columns, a.depth);
    return local;
}

// A random point in the box (filled) or on one of its faces, and its
// direction (the face's normal; the up axis inside).
static fyr_vec3 fyr__area_random_point(const fyr__area_shape &a, fyr_random_state *random, u32 *direction) {
    const f32 w = a.w, h = a.h, d = a.d;
    // The three draws come before the branch, so filled and hollow boxes use up the same number of
    // random values per particle.
    const f32 r1 = fyr__spawn_draw(random), r2 = fyr__spawn_draw(random), r3 = fyr__spawn_draw(random);
    fyr_vec3 local{0.0f, h / 2.0f - r2 * h, 0.0f};
    if (a.fill) {
        local.x = w / 2.0f - r1 * w;
        local.z = d / 2.0f - r3 * d;
        *direction = FYR_PACKED_DIRECTION_UP;
        return local;
    }
    // r1 is spent on the face, leaving r2 and r3 for its two free axes. x and z are set first and
    // the face then replaces its own axis.
    const u32 face = fyr__random_index(r1, a.faces);
    local.x = w / 2.0f - r2 * w;
    local.z = d / 2.0f - r3 * d;
    switch (face) {
    case 0: local.x = -w / 2.0f; break;
    case 1: local.x = w / 2.0f; break;
    case 2: local.y = -h / 2.0f; break;
    case 3: local.y = h / 2.0f; break;
    // On a z face x has already taken r2, and so has y, so y is set again from r3. Otherwise the
    // points would fall on a diagonal of the face.
    case 4:
        local.z = d / 2.0f;
        local.y = h / 2.0f - r3 * h;
        break;
    default:
        local.z = -d / 2.0f;
        local.y = h / 2.0f - r3 * h;
        break;
    }
    *direction = fyr__pack_direction(kFaceNormals[face]);
    return local;
}

void fyr__spawn_particle_area(fyr_work_queue *, fyr_spawn_work_entry *entry) {
    fyr_emitter_state *e = fyr__spawn_emitter(entry);
    fyr_soa_buffer *bank = fyr__spawn_bank_header(entry, e);
    fyr_particle_soa *p = entry->bank;
    fyr_random_state random = fyr__spawn_step_random(entry, FYR_SPAWN_K_AREA);
    const fyr__area_shape area = fyr__area_shape_of(e, entry->properties);
    const bool grid = (e->option_flags & FYR_OPTION_SPAWN_ON_GRID) != 0;
    fyr__tween_walk tweens = fyr__spawn_tweens(entry);
    fyr__slot_walk slots = fyr__spawn_slots(entry, bank);
    for (u32 i = 0; i < entry->count; ++i) {
        // Both walks advance once per particle; skipping either call for one particle would pair
        // the later slots with the wrong tweens.
        const u32 s = slots.next();
        const f64 tween = tweens.next();
        fyr_vec3 local;
        if (grid) {
            fyr_vec3 normal;
            local = fyr__area_grid_point(area, e, &random, &normal);
            // Filled grids have no face: their direction is the emitter's up axis.
            p->direction[s] = area.fill ? FYR_PACKED_DIRECTION_UP : fyr__pack_direction(normal);
        } else {
            local = fyr__area_random_point(area, &random, &p->direction[s]);
        }
        fyr__store_position(p, s, fyr__spawn_place_in_world(entry, e, local, tween));
    }
}

// ---------------------------------------------------------------------------
// Line

void fyr__spawn_particle_line(fyr_work_queue *, fyr_spawn_work_entry *entry) {
    fyr_emitter_state *e = fyr__spawn_emitter(entry);
    fyr_soa_buffer *bank = fyr__spawn_bank_header(entry, e);
    fyr_particle_soa *p = entry->bank;
    fyr_random_state random = fyr__spawn_step_random(entry, FYR_SPAWN_K_LINE);
    const f32 length = e->emitter_size.y;
    const f32 columns = entry->properties ? entry->properties->grid_columns : 1.0f;
    const bool grid = (e->option_flags & FYR_OPTION_SPAWN_ON_GRID) != 0;
    const bool grid_random = (e->option_flags & FYR_OPTION_GRID_SPAWN_RANDOM) != 0;
    const bool clockwise = (e->option_flags & FYR_OPTION_GRID_SPAWN_CLOCKWISE) != 0;
    const bool keep_local = (e->property_flags & FYR_PROPERTY_EDGE_TRAVERSAL) != 0;
    // The line runs along local y from 0 to its length and is not centred as the Area box is.
    // Length 10 with 5 columns gives points 2.5 apart, from 0 to 10.
    const f32 t = length / fmaxf(columns - 1.0f, 1.0f);
    fyr__tween_walk tweens = fyr__spawn_tweens(entry);
    fyr__slot_walk slots = fyr__spawn_slots(entry, bank);
    for (u32 i = 0; i < entry->count; ++i) {
        const u32 s = slots.next();
        const f64 tween = tweens.next();
        fyr_vec3 local{0.0f, 0.0f, 0.0f};
        if (grid) {
            f32 &cy = e->grid_cursor_y;
            if (grid_random) {
                cy = (f32)fyr__random_index(fyr__spawn_draw(&random), fyr__grid_count(columns));
                local.y = t * cy;
            } else if (!clockwise) {
                // Steps before use: from cursor 0 with 5 columns the first point is index 4, the
                // far end. The clockwise branch uses the cursor first and starts at 0.
                cy -= 1.0f;
                if (cy < 0.0f) cy = columns - 1.0f;
                local.y = t * cy;
            } else {
                local.y = t * cy;
                cy += 1.0f;
                if (cy >= columns) cy = 0.0f;
            }
        } else {
            local.y = length - fyr__spawn_draw(&random) * length;
        }
        // With edge traversal the stored position stays a distance along the line; the tween and
        // the emitter's transform do not enter it.
        fyr__store_position(p, s, keep_local ? local : fyr__spawn_place_in_world(entry, e, local, tween));
    }
}

// ---------------------------------------------------------------------------
// Ellipse

void fyr__spawn_particle_ellipsoid(fyr_work_queue *, fyr_spawn_work_entry *entry) {
    fyr_emitter_state *e = fyr__spawn_emitter(entry);
    fyr_soa_buffer *bank = fyr__spawn_bank_header(entry, e);
    fyr_particle_soa *p = entry->bank;
    fyr_random_state random = fyr__spawn_step_random(entry, FYR_SPAWN_K_ELLIPSOID);
    const f32 pi = 3.1415927f;
    // The arc is measured from the +y axis and kept within 0 to pi. The negated tests turn a NaN
    // into the lower bound. Offset 2 with size 2 gives the band from 2 to pi.
    f32 a0 = fyr__spawn_graph_value(e, FYR_SLOT_ARC_OFFSET);
    if (!(a0 > 0.0f)) a0 = 0.0f;
    if (a0 > pi) a0 = pi;
    f32 a1 = a0 + fyr__spawn_graph_value(e, FYR_SLOT_ARC_SIZE);
    if (!(a1 > a0)) a1 = a0;
    if (a1 > pi) a1 = pi;
    const f32 c0 = cosf(a0), c1 = cosf(a1);
    const f32 w = e->emitter_size.x, h = e->emitter_size.y, d = e->emitter_size.z;
    const bool fill = (e->option_flags & FYR_OPTION_FILL_AREA) != 0;
    fyr__tween_walk tweens = fyr__spawn_tweens(entry);
    fyr__slot_walk slots = fyr__spawn_slots(entry, bank);
    for (u32 i = 0; i < entry->count; ++i) {
        const u32 s = slots.next();
        const f64 tween = tweens.next();
        const f32 phi = fyr__spawn_draw(&random) * 6.2831855f;
        // Uniform in the cosine, not in the angle: bands of equal height on a sphere have equal
        // area, so points do not crowd at the poles. The full arc has c0 = 1 and c1 = -1, and a
        // draw of 0.25 gives m = 0.5.
        const f32 m = c0 - fyr__spawn_draw(&random) * (c0 - c1);
        // Rounding can push 1 - m * m just below zero, where the root would be NaN.
        const f32 sm = sqrtf(fmaxf(0.0f, 1.0f - m * m));
        // Volume grows with the cube of the radius, so the cube root spreads points evenly: a draw
        // of 0.125 gives radius 0.5. Hollow shapes skip this draw.
        const f32 o = fill ? powf(fyr__spawn_draw(&random), 0.33333334f) : 1.0f;
        const fyr_vec3 local{cosf(phi) * w / 2.0f * o * sm, m * o * h / 2.0f, sm * o * d / 2.0f * sinf(phi)};
        fyr__store_position(p, s, fyr__spawn_place_in_world(entry, e, local, tween));
    }
}

// ---------------------------------------------------------------------------
// Cylinder

void fyr__spawn_particle_cylinder(fyr_work_queue *, fyr_spawn_work_entry *entry) {
    fyr_emitter_state *e = fyr__spawn_emitter(entry);
    fyr_soa_buffer *bank = fyr__spawn_bank_header(entry, e);
    fyr_particle_soa *p = entry->bank;
    fyr_random_state random = fyr__spawn_step_random(entry, FYR_SPAWN_K_CYLINDER);
    const f32 rows = entry->properties ? entry->properties->grid_rows : 1.0f;
    const f32 columns = entry->properties ? entry->properties->grid_columns : 1.0f;
    const f32 arc = fyr__spawn_graph_value(e, FYR_SLOT_ARC_SIZE);
    const f32 off = fyr__spawn_graph_value(e, FYR_SLOT_ARC_OFFSET);
    const f32 w = e->emitter_size.x, h = e->emitter_size.y, d = e->emitter_size.z;
    // Divides by rows and not rows - 1, since on a full circle the first and last points would
    // coincide: 8 rows are 45 degrees apart. Heights include both ends, hence columns - 1 below.
    const f32 angle_step = arc / fmaxf(rows, 1.0f);
    const f32 height_step = h / fmaxf(columns - 1.0f, 1.0f);
    const bool grid = (e->option_flags & FYR_OPTION_SPAWN_ON_GRID) != 0;
    const bool fill = (e->option_flags & FYR_OPTION_FILL_AREA) != 0;
    const bool grid_random = (e->option_flags & FYR_OPTION_GRID_SPAWN_RANDOM) != 0;
    const bool clockwise = (e->option_flags & FYR_OPTION_GRID_SPAWN_CLOCKWISE) != 0;
    fyr__tween_walk tweens = fyr__spawn_tweens(entry);
    fyr__slot_walk slots = fyr__spawn_slots(entry, bank);
    for (u32 i = 0; i < entry->count; ++i) {
        const u32 s = slots.next();
        const f64 tween = tweens.next();
        fyr_vec3 local;
        // A filled cylinder takes the random branch even when the grid option is set.
        if (grid && !fill) {
            f32 &cx = e->grid_cursor_x, &cy = e->grid_cursor_y;
            // The steppers expect three axes. This local one has depth 1 and wraps back to 0,
            // which leaves the emitter's grid_cursor_z untouched.
            f32 unused_z = 0.0f;
            if (grid_random) {
                cx = (f32)fyr__random_index(fyr__spawn_draw(&random), fyr__grid_count(rows));
                cy = (f32)fyr__random_index(fyr__spawn_draw(&random), fyr__grid_count(columns));
            } else if (clockwise) {
                // Here clockwise steps back before use and the default steps forward after it, the
                // reverse of the Area and Line walks.
                fyr__grid_step_back(&cx, &cy, &unused_z, 1.0f, rows, columns, 1.0f);
            }
            const f32 theta = angle_step * cx + off;
            local = fyr_vec3{cosf(theta) * w / 2.0f, height_step * cy, -sinf(theta) * d / 2.0f};
            if (!grid_random && !clockwise) fyr__grid_step_forward(&cx, &cy, &unused_z, 1.0f, rows, columns, 1.0f);
        } else {
            const f32 r1 = fyr__spawn_draw(&random);
            const f32 theta = r1 * arc + off;
            if (fill) {
                // r1 serves as the x draw here; theta does not enter a filled point.
                f32 x = w - r1 * w;
                const f32 y = h - fyr__spawn_draw(&random) * h;
                f32 z = d - fyr__spawn_draw(&random) * d;
                // Rejection sampling inside the ellipse; a width or depth of 0
                // gives a ratio that is not a number, which ends the loop.
                u32 tries = 0;
                // About a fifth of the points in the rectangle miss the ellipse and are drawn
                // again, while y keeps its first value. After 1000 redraws the last point is used
                // as it is, so the loop is bounded.
                for (;;) {
                    const f32 u = (x - w / 2.0f) / (w / 2.0f), v = (z - d / 2.0f) / (d / 2.0f);
                    if (!(u * u + v * v > 1.0f) || ++tries > 1000) break;
                    x = w - fyr__spawn_draw(&random) * w;
                    z = d - fyr__spawn_draw(&random) * d;
                }
                // x and z are centred on the axis, but y runs from 0 at the base to h.
                local = fyr_vec3{x - w / 2.0f, y, z - d / 2.0f};
            } else {
                local = fyr_vec3{cosf(theta) * w / 2.0f, fyr__spawn_draw(&random) * h, -sinf(theta) * d / 2.0f};
            }
        }
        fyr__store_position(p, s, fyr__spawn_place_in_world(entry, e, local, tween));
    }
}

// ---------------------------------------------------------------------------
// Icosphere

// Table min(trunc(grid_rows), 5); a negative truncation selects table 5.
static u32 fyr__icosphere_table(const fyr_spawn_work_entry *entry) {
    const f32 rows = entry->properties ? entry->properties->grid_rows : 0.0f;
    // Checked before the cast, because converting an out-of-range float to an integer is
    // undefined. NaN fails the comparisons and ends here too.
    if (!(rows > -2.0e9f) || !(rows < 2.0e9f)) return 5;
    const i32 t = (i32)rows;
    // 3.7 selects table 3 and 9 selects table 5; -0.5 truncates to 0 and selects table 0, while -2
    // selects 5.
    if (t < 0 || t > 5) return 5;
    return (u32)t;
}

static void fyr__spawn_icosphere(fyr_spawn_work_entry *entry, bool random_points) {
    fyr_emitter_state *e = fyr__spawn_emitter(entry);
    fyr_soa_buffer *bank = fyr__spawn_bank_header(entry, e);
    fyr_particle_soa *p = entry->bank;
    fyr_random_state random = fyr__spawn_step_random(entry, FYR_SPAWN_K_ICOSPHERE_RANDOM);
    const u32 table = fyr__icosphere_table(entry);
    // Without a table n is 0, and the particles are placed at the local origin.
    const fyr_vec3 *points = fyr__icosphere_points(table);
    const u32 n = points ? fyr__icosphere_point_count(table) : 0;
    const f32 w = e->emitter_size.x / 2.0f, h = e->emitter_size.y / 2.0f, d = e->emitter_size.z / 2.0f;
    fyr__tween_walk tweens = fyr__spawn_tweens(entry);
    fyr__slot_walk slots = fyr__spawn_slots(entry, bank);
    for (u32 i = 0; i < entry->count; ++i) {
        const u32 s = slots.next();
        const f64 tween = tweens.next();
        fyr_vec3 point{0.0f, 0.0f, 0.0f};
        if (n > 0) {
            u32 k;
            if (random_points) {
                k = fyr__random_index(fyr__spawn_draw(&random), n);
            } else {
                f32 &cursor = e->grid_cursor_x;
                // The cursor outlives the job, so it may be past the end of a smaller table, or
                // negative or NaN; those cases restart at point 0. This is also where the walk
                // wraps after its last point.
                if (!(cursor >= 0.0f) || cursor >= (f32)n) cursor = 0.0f;
                k = (u32)cursor;
                // A large n may round up as a float, so a cursor below it could still truncate to
                // n.
                if (k >= n) k = 0;
                cursor += 1.0f;
            }
            point = points[k];
        }
        const fyr_vec3 local{w * point.x, h * point.y, d * point.z};
        fyr__store_position(p, s, fyr__spawn_place_in_world(entry, e, local, tween));
    }
}

void fyr__spawn_particle_icosphere(fyr_work_queue *, fyr_spawn_work_entry *entry) { fyr__spawn_icosphere(entry, false); }

void fyr__spawn_particle_icosphere_random(fyr_work_queue *, fyr_spawn_work_entry *entry) {
    fyr__spawn_icosphere(entry, true);
}
