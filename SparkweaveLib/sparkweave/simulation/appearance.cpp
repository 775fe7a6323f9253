// Particle appearance: spin, size, colour words, image frame with the link to
// the previous frame's sprite, and particle ids while sprite data is recorded.
#include <cstring>

#include "sparkweave/model/graphs.h"
#include "sparkweave/model/library.h"
#include "sparkweave/model/shapes.h"
#include "sparkweave/simulation/kernels.h"

namespace {

// Stage flag: image frames keep the shape list's first frame while sprite
// data is recorded with ids.
constexpr u32 kStageKeepImageBase = 0x200000u;

// The quaternion of Euler angles from their half-angle sines and cosines, in
// the operation order of the library's packed form.
inline fyr_quaternion_x4 euler_quaternion_x4(fyr_f32x4 sp, fyr_f32x4 cp, fyr_f32x4 sy, fyr_f32x4 cy, fyr_f32x4 sr,
                                             fyr_f32x4 cr) {
    // Float rounding depends on this order: roll_quaternions repeats the same products for pitch
    // and yaw 0, and a term regrouped here could make the two routes differ in a packed word. The
    // inputs are sines and cosines of half angles.
    fyr_quaternion_x4 q;
    q.x = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(cr, cy), sp), _mm_mul_ps(_mm_mul_ps(cp, sy), sr));
    q.y = _mm_sub_ps(_mm_mul_ps(_mm_mul_ps(cr, cp), sy), _mm_mul_ps(_mm_mul_ps(cy, sp), sr));
    q.z = _mm_sub_ps(_mm_mul_ps(_mm_mul_ps(cy, cp), sr), _mm_mul_ps(_mm_mul_ps(cr, sy), sp));
    q.w = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(cy, cp), cr), _mm_mul_ps(_mm_mul_ps(sy, sp), sr));
    return q;
}

// Packs into the two sprite words: x | y << 16 and z | w << 16, each value
// times 32767 truncated.
inline void pack_quaternion(const fyr_quaternion_x4 &q, fyr_i32x4 *xy, fyr_i32x4 *zw) {
    const fyr_f32x4 scale = _mm_set1_ps(FYR_SPRITE_QUATERNION_SCALE);
    const fyr_i32x4 low16 = _mm_set1_epi32(0xFFFF);
    // x and z fill the low half, so their sign extension must be cut off: -0.5 becomes -16383, or
    // 0xFFFFC001, and without the mask its upper ones would overwrite y. Masked it is 0xC001. y
    // and w need no mask, since the shift by 16 pushes their upper bits out.
    const fyr_i32x4 ix = _mm_and_si128(_mm_cvttps_epi32(_mm_mul_ps(q.x, scale)), low16);
    const fyr_i32x4 iy = _mm_cvttps_epi32(_mm_mul_ps(q.y, scale));
    const fyr_i32x4 iz = _mm_and_si128(_mm_cvttps_epi32(_mm_mul_ps(q.z, scale)), low16);
    const fyr_i32x4 iw = _mm_cvttps_epi32(_mm_mul_ps(q.w, scale));
    *xy = _mm_or_si128(ix, _mm_slli_epi32(iy, 16));
    *zw = _mm_or_si128(iz, _mm_slli_epi32(iw, 16));
}

inline void store_quaternion(fyr_control_context *c, u32 lane, const fyr_quaternion_x4 &q) {
    fyr_i32x4 xy, zw;
    pack_quaternion(q, &xy, &zw);
    fyr__store_sprite_word(c, FYR_SPRITE_WORD_QUATERNION_XY, lane, xy);
    fyr__store_sprite_word(c, FYR_SPRITE_WORD_QUATERNION_ZW, lane, zw);
}

// A value times a scale, saturated to 16 bits unsigned (NaN gives 0).
inline fyr_i32x4 saturate_u16_x4(fyr_f32x4 v, fyr_f32x4 scale) {
    // _mm_max_ps returns its second operand when one of the two is NaN, so zero must stay second.
    // The result lies in 0 to 65535, which lets callers shift it into an upper half without
    // masking.
    const fyr_f32x4 s = _mm_min_ps(_mm_max_ps(_mm_mul_ps(v, scale), _mm_setzero_ps()), _mm_set1_ps(65535.0f));
    return _mm_cvttps_epi32(s);
}

// A value times a scale, truncated, low bits kept.
inline fyr_i32x4 wrap_x4(fyr_f32x4 v, fyr_f32x4 scale, i32 mask) {
    // Values wrap instead of saturating: with scale 255 and mask 0xFF, 1.5 gives 382, kept as 126.
    // A truncated -1 is kept as 255.
    return _mm_and_si128(_mm_cvttps_epi32(_mm_mul_ps(v, scale)), _mm_set1_epi32(mask));
}

// Path fraction of four particles: path position / (path node count - 3).
inline fyr_f32x4 path_fraction_x4(const fyr_control_context *c, u32 slot) {
    // Ten path nodes leave 7 segments, so position 3.5 gives 0.5. The fraction is not clamped and
    // passes 1 beyond the last segment.
    const f32 segments = c->job->path_nodes - 3.0f;
    // The negated test also catches a NaN count; with three nodes or fewer the group gets 0
    // instead of a division by zero.
    if (!(segments > 0.0f)) return _mm_setzero_ps();
    return _mm_div_ps(fyr__load_lanes(c->particles->path_position, slot), _mm_set1_ps(segments));
}

// Sprite indices of the group's lanes (FYR_INVALID_INDEX: no sprite).
inline fyr_i32x4 sprite_indices(const fyr_control_context *c, u32 lane) {
    // The index array starts at the block, not at lane 0, hence the subtraction. The aligned load
    // needs lane to lie a whole number of groups past block_begin.
    return _mm_load_si128((const __m128i *)(c->sprite_index + (lane - c->block_begin)));
}

}  // namespace

// ---------------------------------------------------------------------------
// Spin

namespace {

// fyr__sincos_inline_x4 of N groups at once, step by step (the same
// operations): the groups' dependency chains interleave, so the processor
// has independent work while one group waits on a long latency.
template <u32 N>
inline void sincos_lanes(const fyr_f32x4 *angle, fyr_f32x4 *sine, fyr_f32x4 *cosine) {
    // The angle is folded to within a quarter turn of 0, a polynomial gives the cosine there, and
    // the sine's size follows from 1 - cos * cos, with the signs restored afterwards. Angle 4
    // folds to 3.1416 - 4 = -0.858, cosine 0.654, negated to -0.654; the sine becomes -0.757.
    const fyr_f32x4 two_pi = _mm_set1_ps(6.2831855f);
    const fyr_f32x4 pi = _mm_set1_ps(3.1415927f);
    const fyr_f32x4 half_pi = _mm_set1_ps(1.570796f);
    const fyr_f32x4 three_half_pi = _mm_set1_ps(4.712389f);
    const fyr_f32x4 one = _mm_set1_ps(1.0f);
    fyr_f32x4 a[N], x[N], cos[N], sin[N], from_top[N], from_mid[N];
    // Cosine is even, so the work runs on the absolute angle. The input's sign is needed again at
    // the end for the sine.
    for (u32 k = 0; k < N; ++k) a[k] = fyr__abs_x4(angle[k]);
    // Takes off whole turns. The angle is not negative here, so truncation rounds down: 10 loses
    // one turn and leaves 3.717.
    for (u32 k = 0; k < N; ++k)
        a[k] = _mm_sub_ps(a[k], _mm_mul_ps(two_pi, _mm_cvtepi32_ps(_mm_cvttps_epi32(_mm_mul_ps(a[k], _mm_set1_ps(0.1591549f))))));
    for (u32 k = 0; k < N; ++k) {
        // from_mid is set wherever from_top is, so the outer select below has to test from_top
        // first.
        from_top[k] = _mm_cmpge_ps(a[k], three_half_pi);
        from_mid[k] = _mm_cmpge_ps(a[k], half_pi);
        x[k] = fyr__select_x4(from_top[k], _mm_sub_ps(two_pi, a[k]), fyr__select_x4(from_mid[k], _mm_sub_ps(pi, a[k]), a[k]));
    }
    for (u32 k = 0; k < N; ++k) {
        // An even polynomial, so the sign the fold left on x does not matter. At x = 0 it gives
        // 0.9999933, just short of 1, and the sine step depends on that gap.
        const fyr_f32x4 c = _mm_mul_ps(x[k], x[k]);
        cos[k] = _mm_mul_ps(c, _mm_sub_ps(_mm_set1_ps(0.041487746f), _mm_mul_ps(_mm_set1_ps(0.0012712094f), c)));
        cos[k] = _mm_add_ps(_mm_set1_ps(0.9999933f), _mm_mul_ps(c, _mm_add_ps(_mm_set1_ps(-0.49991244f), cos[k])));
    }
    for (u32 k = 0; k < N; ++k) {
        // Removing from_top from from_mid leaves the angles from pi / 2 up to 3 pi / 2, the half
        // where the cosine changes sign.
        const fyr_f32x4 negative_cos = _mm_andnot_ps(from_top[k], from_mid[k]);
        cos[k] = fyr__select_x4(negative_cos, fyr__negate_x4(cos[k]), cos[k]);
    }
    for (u32 k = 0; k < N; ++k) {
        // The square root of s2 is taken as s2 times its approximate reciprocal root. s2 = 0 would
        // give infinity times 0, a NaN, but the cosine peaks at 0.9999933, which keeps s2 at about
        // 0.0000134 or more. The price is a sine near 0.0037 at angle 0.
        const fyr_f32x4 s2 = _mm_sub_ps(one, _mm_mul_ps(cos[k], cos[k]));
        sin[k] = _mm_mul_ps(_mm_rsqrt_ps(s2), s2);
    }
    for (u32 k = 0; k < N; ++k) {
        // The root carries no sign. It turns negative past half a turn and flips again for a
        // negative input, because sine is odd: for -4 both flips apply and the sine is +0.757.
        sin[k] = fyr__select_x4(_mm_cmpgt_ps(a[k], pi), fyr__negate_x4(sin[k]), sin[k]);
        sin[k] = fyr__select_x4(_mm_cmplt_ps(angle[k], _mm_setzero_ps()), fyr__negate_x4(sin[k]), sin[k]);
        sine[k] = sin[k];
        cosine[k] = cos[k];
    }
}

}  // namespace

namespace {

// The packed quaternions of N groups of half roll angles (pitch and yaw 0).
template <u32 N>
inline void roll_quaternions(const fyr_f32x4 *half_angle, fyr_i32x4 *xy, fyr_i32x4 *zw) {
    // Pitch and yaw are 0: their sines and cosines are the same every lane.
    fyr_f32x4 s0, c0;
    // These are not exactly 0 and 1: by the steps of sincos_lanes, the sine of 0 comes out near
    // 0.0037 and the cosine as 0.9999933. The terms with s0 are therefore kept; dropping them
    // would change the packed words.
    fyr__sincos_inline_x4(_mm_setzero_ps(), &s0, &c0);
    const fyr_f32x4 cs = _mm_mul_ps(c0, s0);  // cp sy = cy sp
    const fyr_f32x4 cc = _mm_mul_ps(c0, c0);  // cy cp
    const fyr_f32x4 ss = _mm_mul_ps(s0, s0);  // sy sp
    fyr_f32x4 sr[N], cr[N];
    sincos_lanes<N>(half_angle, sr, cr);
    for (u32 k = 0; k < N; ++k) {
        // euler_quaternion_x4(s0, c0, s0, c0, sr, cr) with its products of
        // the constant pitch and yaw terms taken once (same operations).
        fyr_quaternion_x4 q;
        // x and y share two products, added in one and subtracted in the other. At roll 0 both are
        // about 0.0037, which packs to roughly 120 rather than 0.
        q.x = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(cr[k], c0), s0), _mm_mul_ps(cs, sr[k]));
        q.y = _mm_sub_ps(_mm_mul_ps(_mm_mul_ps(cr[k], c0), s0), _mm_mul_ps(cs, sr[k]));
        q.z = _mm_sub_ps(_mm_mul_ps(cc, sr[k]), _mm_mul_ps(_mm_mul_ps(cr[k], s0), s0));
        q.w = _mm_add_ps(_mm_mul_ps(cc, cr[k]), _mm_mul_ps(ss, sr[k]));
        pack_quaternion(q, &xy[k], &zw[k]);
    }
}

// The sprite words kept at spawn for particles whose angle is their stored
// roll: four slots' 64-bit words split into their low and high halves.
void copy_roll_quaternions(fyr_control_context *c) {
    const fyr_particle_soa *p = c->particles;
    for (u32 lane = c->block_begin; lane < c->block_end; lane += 4) {
        const u32 slot = fyr__control_group_slot(c, lane);
        // Each aligned load brings in two 64-bit words, so slot must start a group of four. a
        // holds xy, zw of the first slot and then of the second; b holds the third and fourth.
        const __m128 a = _mm_load_ps((const f32 *)(p->roll_quaternion + slot));
        const __m128 b = _mm_load_ps((const f32 *)(p->roll_quaternion + slot + 2));
        // Elements 0 and 2 of both registers are the four low halves in slot order. The shuffle
        // moves bits without arithmetic, so words that look like NaN floats pass unchanged.
        fyr__store_sprite_word(c, FYR_SPRITE_WORD_QUATERNION_XY, lane,
                               _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))));
        // Elements 1 and 3 are the high halves, where fyr__store_roll_quaternion puts zw.
        fyr__store_sprite_word(c, FYR_SPRITE_WORD_QUATERNION_ZW, lane,
                               _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1))));
    }
}

}  // namespace

// Computes one slot's words ahead of time through the routine the live path uses, with the roll
// repeated in four lanes and the first lane taken. copy_roll_quaternions reads the result without
// comparing it to the angle, so this must run again when a slot's roll changes.
void fyr__store_roll_quaternion(fyr_particle_soa *p, u32 slot) {
    f32 roll;
    // For roll-only particles this field holds the bits of a float; memcpy reads them as one
    // without breaking the aliasing rules.
    memcpy(&roll, &p->rotations_packed[slot], sizeof(roll));
    const fyr_f32x4 half_angle = _mm_mul_ps(_mm_set1_ps(roll), _mm_set1_ps(0.5f));
    fyr_i32x4 xy, zw;
    roll_quaternions<1>(&half_angle, &xy, &zw);
    // The u32 casts stop sign extension: with a negative y the top bit of xy is set, and widening
    // it as a signed value would fill the zw half with ones.
    p->roll_quaternion[slot] = (u64)(u32)_mm_cvtsi128_si32(xy) | (u64)(u32)_mm_cvtsi128_si32(zw) << 32;
}

// Without spin or a relative angle the stored roll is final and the words kept at spawn are
// copied; otherwise the angle is rebuilt and goes through sine and cosine. Angles are not written
// back, so the result depends on the current age and not on how many ticks have run.
void fyr__control_particle_spin_roll(fyr_control_context *c) {
    const fyr_particle_soa *p = c->particles;
    const fyr_emitter_state *e = c->emitter;
    const fyr_lifetime_graph roll_graph = c->roll_spin_graph;
    const bool spins = (e->derived_flags & FYR_DERIVED_SPIN_ROLL) != 0;
    const bool relative = (e->property_flags & FYR_PROPERTY_RELATIVE_ANGLE) != 0;
    if (!spins && !relative) {
        copy_roll_quaternions(c);
        return;
    }
    const fyr_f32x4 offset = _mm_set1_ps(relative ? e->roll : 0.0f);
    const fyr_f32x4 half = _mm_set1_ps(0.5f);
    // Two groups per step (their chains interleave); a last odd group alone.
    const auto run = [&]<u32 N>(u32 lane) {
        fyr_f32x4 angle[N];
        fyr_i32x4 xy[N], zw[N];
        for (u32 k = 0; k < N; ++k) {
            const u32 slot = fyr__control_group_slot(c, lane + 4 * k);
            // The angle is stored roll + graph value x the particle's own spin + emitter roll,
            // then halved for the quaternion. Roll 0.5, graph 2, spin 0.25 and emitter roll 1 give
            // 0.5 + 0.5 + 1 = 2, so a half angle of 1.
            angle[k] = fyr__load_lanes(p->rotations, slot);
            if (spins) {
                const fyr_f32x4 t = fyr__normalised_age_x4(p, slot);
                angle[k] = _mm_add_ps(angle[k], _mm_mul_ps(fyr__sample_lifetime_graph_x4(&roll_graph, t),
                                                           fyr__load_lanes(p->roll_spin, slot)));
            }
            if (relative) angle[k] = _mm_add_ps(angle[k], offset);
            angle[k] = _mm_mul_ps(angle[k], half);
        }
        roll_quaternions<N>(angle, xy, zw);
        for (u32 k = 0; k < N; ++k) {
            fyr__store_sprite_word(c, FYR_SPRITE_WORD_QUATERNION_XY, lane + 4 * k, xy[k]);
            fyr__store_sprite_word(c, FYR_SPRITE_WORD_QUATERNION_ZW, lane + 4 * k, zw[k]);
        }
    };
    u32 lane = c->block_begin;
    // A block of 20 lanes runs two steps of 8 and then one group of 4. N cannot be deduced from
    // the argument, so the calls name the lambda's operator() with its template argument.
    for (; lane + 8 <= c->block_end; lane += 8) run.template operator()<2>(lane);
    if (lane < c->block_end) run.template operator()<1>(lane);
}

// Unpacks three angles, adds the spin for the current age and turns the half angles into one
// quaternion. Unlike the roll version there is no copied shortcut: the quaternion is computed even
// when nothing spins. The packed rotation is read but not written, so spin does not pile up
// between ticks.
void fyr__control_particle_spin_3d(fyr_control_context *c) {
    const fyr_particle_soa *p = c->particles;
    const fyr_emitter_state *e = c->emitter;
    const fyr_lifetime_graph pitch_graph = c->pitch_spin_graph;
    const fyr_lifetime_graph yaw_graph = c->yaw_spin_graph;
    const fyr_lifetime_graph roll_graph = c->roll_spin_graph;
    const bool spins = (e->derived_flags & FYR_DERIVED_SPIN_3D) != 0;
    const bool relative = (e->property_flags & FYR_PROPERTY_RELATIVE_ANGLE) != 0;
    const fyr_quaternion_x4 r = fyr__splat_quaternion_x4(e->orientation);
    const fyr_f32x4 turn = _mm_set1_ps(6.2831855f);
    const fyr_f32x4 half = _mm_set1_ps(0.5f);
    for (u32 lane = c->block_begin; lane < c->block_end; lane += 4) {
        const u32 slot = fyr__control_group_slot(c, lane);
        // The angles are packed as directions are (10:10:10, each -1 to 1), in turns.
        fyr_f32x4 pitch, yaw, roll;
        fyr__decode_direction_x4(fyr__load_lanes_u32(p->rotations_packed, slot), &pitch, &yaw, &roll);
        // A decoded 0.25 is a quarter turn, 1.5708 radians. The scaling comes before the spin is
        // added because the spin term is already in radians.
        pitch = _mm_mul_ps(pitch, turn);
        yaw = _mm_mul_ps(yaw, turn);
        roll = _mm_mul_ps(roll, turn);
        if (spins) {
            const fyr_f32x4 t = fyr__normalised_age_x4(p, slot);
            pitch = _mm_add_ps(pitch, _mm_mul_ps(fyr__sample_lifetime_graph_x4(&pitch_graph, t),
                                                 fyr__load_lanes(p->pitch_spin, slot)));
            yaw = _mm_add_ps(yaw, _mm_mul_ps(fyr__sample_lifetime_graph_x4(&yaw_graph, t),
                                             fyr__load_lanes(p->yaw_spin, slot)));
            roll = _mm_add_ps(roll, _mm_mul_ps(fyr__sample_lifetime_graph_x4(&roll_graph, t),
                                               fyr__load_lanes(p->roll_spin, slot)));
        }
        fyr_f32x4 sp, cp, sy, cy, sr, cr;
        fyr__sincos_inline_x4(_mm_mul_ps(pitch, half), &sp, &cp);
        fyr__sincos_inline_x4(_mm_mul_ps(yaw, half), &sy, &cy);
        fyr__sincos_inline_x4(_mm_mul_ps(roll, half), &sr, &cr);
        fyr_quaternion_x4 q = euler_quaternion_x4(sp, cp, sy, cy, sr, cr);
        if (relative) {
            // conj(e) q
            fyr_quaternion_x4 o;
            // The signs come from conjugating the emitter's quaternion: the vector part is r.w * q
            // - q.w * r - cross(r, q). When q equals a unit r, this gives w = 1 and a zero vector,
            // no rotation.
            o.w = _mm_add_ps(_mm_add_ps(_mm_mul_ps(r.w, q.w), _mm_mul_ps(r.x, q.x)),
                             _mm_add_ps(_mm_mul_ps(r.y, q.y), _mm_mul_ps(r.z, q.z)));
            o.x = _mm_sub_ps(_mm_add_ps(_mm_sub_ps(_mm_mul_ps(r.w, q.x), _mm_mul_ps(r.x, q.w)), _mm_mul_ps(r.z, q.y)),
                             _mm_mul_ps(r.y, q.z));
            o.y = _mm_sub_ps(_mm_add_ps(_mm_sub_ps(_mm_mul_ps(r.w, q.y), _mm_mul_ps(r.y, q.w)), _mm_mul_ps(r.x, q.z)),
                             _mm_mul_ps(r.z, q.x));
            o.z = _mm_sub_ps(_mm_add_ps(_mm_sub_ps(_mm_mul_ps(r.w, q.z), _mm_mul_ps(r.z, q.w)), _mm_mul_ps(r.y, q.x)),
                             _mm_mul_ps(r.x, q.y));
            // The components of o all read the old q, so q is replaced after the four are done.
            q = o;
        }
        store_quaternion(c, lane, q);
    }
}

// ---------------------------------------------------------------------------
// Size

void fyr__control_particle_size(fyr_control_context *c) {
    // Size is base size x lifetime graph x global scale. The graphs are sampled at the particle's
    // age, or at its path fraction when the option is set and the emitter also emits along a path.
    const fyr_particle_soa *p = c->particles;
    const fyr_emitter_state *e = c->emitter;
    const fyr_lifetime_graph width_graph = c->width_graph;
    const fyr_lifetime_graph height_graph = c->height_graph;
    const bool along_path =
        (e->property_flags & FYR_PROPERTY_ALT_SIZE_LIFETIME_SAMPLING) && c->emission_type == EmissionType_Path;
    const bool lifetime_uniform = (e->property_flags & FYR_PROPERTY_LIFETIME_UNIFORM_SIZE) != 0;
    const bool base_uniform = (e->property_flags & FYR_PROPERTY_BASE_UNIFORM_SIZE) != 0;
    const fyr_f32x4 scale = _mm_mul_ps(_mm_set1_ps(c->job->global_overall_scale), _mm_set1_ps(FYR_SPRITE_SIZE_SCALE));
    const fyr_i32x4 dead = _mm_set1_epi32((i32)FYR_PARTICLE_DEAD);
    for (u32 lane = c->block_begin; lane < c->block_end; lane += 4) {
        const u32 slot = fyr__control_group_slot(c, lane);
        // The age is clamped to 1 so that a particle past its life holds its final size; the path
        // fraction goes in without a clamp.
        const fyr_f32x4 t = along_path ? path_fraction_x4(c, slot)
                                       : _mm_min_ps(fyr__normalised_age_x4(p, slot), _mm_set1_ps(1.0f));
        const fyr_f32x4 w = fyr__sample_lifetime_graph_x4(&width_graph, t);
        fyr_f32x4 width = _mm_mul_ps(fyr__load_lanes(p->base_width, slot), w);
        fyr_f32x4 height;
        // With a uniform lifetime the height follows the width graph and the height graph is not
        // sampled. Base 4 x 6 at a graph value of 0.5 gives 2 and 3; the uniform base then lowers
        // the height to 2.
        if (lifetime_uniform) {
            height = _mm_mul_ps(fyr__load_lanes(p->base_height, slot), w);
            if (base_uniform) height = _mm_min_ps(width, height);
        } else {
            height = _mm_mul_ps(fyr__load_lanes(p->base_height, slot), fyr__sample_lifetime_graph_x4(&height_graph, t));
        }
        // The mask is all ones where the dead flag is clear. A dead particle's lane still gets a
        // size word, with both sizes 0, instead of being skipped.
        const fyr_f32x4 alive = _mm_castsi128_ps(
            _mm_cmpeq_epi32(_mm_and_si128(fyr__load_lanes_u32(p->flags, slot), dead), _mm_setzero_si128()));
        width = _mm_and_ps(alive, width);
        height = _mm_and_ps(alive, height);
        // Saturated: a large particle never wraps into a small one.
        const fyr_i32x4 word = _mm_or_si128(saturate_u16_x4(width, scale), _mm_slli_epi32(saturate_u16_x4(height, scale), 16));
        fyr__store_sprite_word(c, FYR_SPRITE_WORD_SIZE, lane, word);
    }
}

// ---------------------------------------------------------------------------
// Colour

void fyr__control_particle_color(fyr_control_context *c) {
    // Intensity, curved alpha and sharpness follow the age. Path sampling replaces the age for the
    // gradient position and the age byte alone.
    const fyr_particle_soa *p = c->particles;
    const fyr_emitter_state *e = c->emitter;
    const fyr_lifetime_graph intensity_graph = c->intensity_graph;
    const fyr_lifetime_graph gradient_graph = c->gradient_graph;
    const fyr_lifetime_graph curved_graph = c->curved_alpha_graph;
    const fyr_lifetime_graph sharpness_graph = c->sharpness_graph;
    const bool along_path =
        (e->property_flags & FYR_PROPERTY_ALT_COLOR_LIFETIME_SAMPLING) && c->emission_type == EmissionType_Path;
    const bool random_color = (e->option_flags & FYR_OPTION_RANDOM_COLOR) != 0;
    const fyr_f32x4 global_intensity = _mm_set1_ps(c->job->global_intensity);
    const fyr_f32x4 word_scale = _mm_set1_ps(FYR_SPRITE_INTENSITY_SCALE);
    const fyr_f32x4 byte_scale = _mm_set1_ps(255.0f);
    for (u32 lane = c->block_begin; lane < c->block_end; lane += 4) {
        const u32 slot = fyr__control_group_slot(c, lane);
        // Not clamped, unlike in the size pass: an age of 1.01 times 255 is 257, which the age
        // byte stores as 1.
        const fyr_f32x4 a = fyr__normalised_age_x4(p, slot);
        const fyr_f32x4 along = along_path ? path_fraction_x4(c, slot) : a;
        const fyr_f32x4 intensity = _mm_mul_ps(
            _mm_mul_ps(fyr__sample_lifetime_graph_x4(&intensity_graph, a), global_intensity),
            fyr__load_lanes(p->intensity, slot));
        // A random colour is a gradient position held per particle, so neither age nor path moves
        // it; the age byte still follows along.
        const fyr_f32x4 gradient = random_color ? fyr__load_lanes(p->random_color, slot)
                                                : fyr__sample_lifetime_graph_x4(&gradient_graph, along);
        const fyr_f32x4 curved = fyr__sample_lifetime_graph_x4(&curved_graph, a);
        const fyr_f32x4 sharpness = fyr__sample_lifetime_graph_x4(&sharpness_graph, a);
        // Intensity saturates; the gradient position keeps its low 16 bits.
        const fyr_i32x4 word32 = _mm_or_si128(saturate_u16_x4(intensity, word_scale),
                                              _mm_slli_epi32(wrap_x4(gradient, word_scale, 0xFFFF), 16));
        // The age byte wraps past the end of the life (its low 8 bits).
        const fyr_i32x4 word36 = _mm_or_si128(
            wrap_x4(curved, byte_scale, 0xFF),
            _mm_or_si128(_mm_slli_epi32(wrap_x4(sharpness, byte_scale, 0xFF), 8),
                         _mm_slli_epi32(wrap_x4(along, byte_scale, 0xFF), 16)));
        // The first word holds intensity in bits 0-15 and the gradient position in 16-31. The
        // second holds curved alpha in bits 0-7, sharpness in 8-15 and the age in 16-23; its top
        // byte stays 0.
        fyr__store_sprite_word(c, FYR_SPRITE_WORD_INTENSITY, lane, word32);
        fyr__store_sprite_word(c, FYR_SPRITE_WORD_ALPHA, lane, word36);
    }
}

// ---------------------------------------------------------------------------
// Image frame

namespace {

// The unwrapped frame advances by the animation rate.
inline fyr_f32x4 advance_frame(const fyr_control_context *c, u32 slot, fyr_f32x4 advance) {
    // The stored frame keeps counting past the last one, and the caller wraps or clamps a copy.
    // That is what lets a play-once animation rest at its end.
    const fyr_f32x4 frame = _mm_add_ps(fyr__load_lanes(c->particles->image_frame, slot), advance);
    fyr__store_lanes(c->particles->image_frame, slot, frame);
    return frame;
}

}  // namespace

// Each group advances its animation, writes the image word and the link word, then updates the
// particle for the next tick. The order matters: the link needs the old captured_index and both
// words need the jump flag, so the stores that replace them come last.
void fyr__control_particle_image_frame(fyr_control_context *c) {
    fyr_particle_soa *p = c->particles;
    const fyr_emitter_state *e = c->emitter;
    const fyr_f32x4 advance = _mm_mul_ps(_mm_set1_ps(e->image_frame_rate), c->step_seconds);
    const bool play_once = (e->option_flags & FYR_OPTION_IMAGE_PLAY_ONCE) != 0;
    const bool reverse = (e->option_flags & FYR_OPTION_IMAGE_REVERSE_ANIMATION) != 0;
    const f32 end_value = e->image_end_frame;
    const fyr_f32x4 end = _mm_set1_ps(end_value);
    // A loop of end + 1 frames (at least one).
    const fyr_f32x4 loop = _mm_set1_ps(end_value + 1.0f >= 1.0f ? end_value + 1.0f : 1.0f);
    u32 base = e->image ? ((const fyr_image_record *)e->image)->first_shape_index : 0u;
    // While capturing, frames count from the image's own first frame unless the stage asks to keep
    // the base.
    if (c->capture && !(fyr__load_stage_flags(c->stage) & kStageKeepImageBase)) base = 0;
    const fyr_i32x4 high = _mm_set1_epi32((i32)(e->gpu_data_index << 16));
    const fyr_i32x4 base_x4 = _mm_set1_epi32((i32)base);
    const fyr_i32x4 jumped = _mm_set1_epi32((i32)FYR_PARTICLE_JUMPED);
    const fyr_i32x4 interpolate = _mm_set1_epi32((i32)FYR_SPRITE_INTERPOLATE);
    const fyr_i32x4 zero = _mm_setzero_si128();
    const fyr_i32x4 none = _mm_set1_epi32(-1);
    // Bit 30 of a link names the buffer. With sprite_buffer_bit 0, links to this frame have it
    // clear and links to the previous frame have it set; with 1 it is the other way round.
    const fyr_i32x4 buffer_bits = _mm_set1_epi32((i32)(c->sprite_buffer_bit << 30));
    const fyr_i32x4 other_buffer = _mm_set1_epi32(c->sprite_buffer_bit == 0 ? 0x40000000 : 0);
    const fyr_i32x4 wrap_bit =
        _mm_set1_epi32((c->emitter->runtime_flags & FYR_RUNTIME_WRAP_SINGLE) ? (i32)0x80000000u : 0);
    // captured_index keeps the layer above a 28-bit sprite index. index_mask takes the upper bits
    // off again before the index goes into a link, where bit 30 has another use.
    const fyr_i32x4 layer_bits = _mm_set1_epi32((i32)(c->job->layer << 28));
    const fyr_i32x4 index_mask = _mm_set1_epi32((i32)0x0FFFFFFFu);
    const fyr_i32x4 count_mask = _mm_set1_epi32((i32)FYR_PARTICLE_LOOP_COUNT_MASK);
    const bool ordered = c->ordered != 0;
    for (u32 lane = c->block_begin; lane < c->block_end; lane += 4) {
        const u32 slot = fyr__control_group_slot(c, lane);
        const fyr_f32x4 frame = advance_frame(c, slot, advance);
        // The frame to show.
        fyr_f32x4 shown;
        if (play_once) {
            // With end 7 and frame 9.2, forward play stays at 7 and reverse gives max(7 - 9.2, 0)
            // = 0.
            shown = reverse ? _mm_max_ps(_mm_sub_ps(end, frame), _mm_setzero_ps()) : _mm_min_ps(frame, end);
        } else {
            // End 7 makes a loop of 8: frame 18.5 has 2 full turns and a remainder of 2.5, shown
            // as 2.5 forward or 4.5 in reverse.
            const fyr_f32x4 turns = _mm_cvtepi32_ps(_mm_cvttps_epi32(_mm_div_ps(frame, loop)));
            const fyr_f32x4 r = _mm_sub_ps(frame, _mm_mul_ps(turns, loop));
            shown = reverse ? _mm_sub_ps(end, r) : r;
        }
        const fyr_i32x4 flags = fyr__load_lanes_u32(p->flags, slot);
        const fyr_i32x4 did_jump = _mm_cmpeq_epi32(_mm_and_si128(flags, jumped), jumped);
        // Image word.
        const fyr_i32x4 frame_index =
            _mm_and_si128(_mm_add_epi32(_mm_cvttps_epi32(shown), base_x4), _mm_set1_epi32(0x7FFF));
        // The interpolate bit is set where the particle did not jump. The 15-bit mask on the frame
        // keeps a large number out of the upper half, where gpu_data_index sits.
        const fyr_i32x4 image = _mm_or_si128(_mm_or_si128(frame_index, high), _mm_andnot_si128(did_jump, interpolate));
        fyr__store_sprite_word(c, FYR_SPRITE_WORD_IMAGE, lane, image);
        // Link to the previous frame's sprite.
        const fyr_i32x4 own = sprite_indices(c, lane);
        // A jumped particle links to its own sprite of this frame, so the link does not reach back
        // across the jump. When ordered is set, this holds for loop count 0 alone; on later loops
        // a jumped particle still links to its previous sprite.
        fyr_i32x4 self_link = did_jump;
        if (ordered)
            self_link = _mm_and_si128(did_jump, _mm_cmpeq_epi32(_mm_and_si128(flags, count_mask), zero));
        const fyr_i32x4 captured = fyr__load_lanes_u32(p->captured_index, slot);
        // With sprite_buffer_bit 0 and a captured index of 12 the link is 0x4000000C; a self link
        // to sprite 12 would be 0x0000000C.
        const fyr_i32x4 previous = _mm_add_epi32(_mm_and_si128(captured, index_mask), other_buffer);
        const fyr_i32x4 link =
            _mm_or_si128(fyr__select_i32x4(self_link, _mm_add_epi32(own, buffer_bits), previous), wrap_bit);
        fyr__store_sprite_word(c, FYR_SPRITE_WORD_CAPTURED, lane, link);
        // Remember this frame's sprite; the jump is consumed.
        const fyr_i32x4 has_sprite = _mm_xor_si128(_mm_cmpeq_epi32(own, none), none);
        // A lane without a sprite keeps its older index; storing own there would save -1 plus the
        // layer bits as if it were a real sprite.
        fyr__store_lanes_u32(p->captured_index, slot,
                             fyr__select_i32x4(has_sprite, _mm_add_epi32(layer_bits, own), captured));
        fyr__store_lanes_u32(p->flags, slot, _mm_andnot_si128(jumped, flags));
    }
}

// For ticks that write no sprites: the animation moves on and the jump is consumed as in the
// drawing pass, while captured_index stays as it was.
void fyr__control_particle_image_frame_warmup(fyr_control_context *c) {
    fyr_particle_soa *p = c->particles;
    const fyr_f32x4 advance = _mm_mul_ps(_mm_set1_ps(c->emitter->image_frame_rate), c->step_seconds);
    const fyr_i32x4 jumped = _mm_set1_epi32((i32)FYR_PARTICLE_JUMPED);
    for (u32 lane = c->block_begin; lane < c->block_end; lane += 4) {
        const u32 slot = fyr__control_group_slot(c, lane);
        advance_frame(c, slot, advance);
        fyr__store_lanes_u32(p->flags, slot, _mm_andnot_si128(jumped, fyr__load_lanes_u32(p->flags, slot)));
    }
}

// ---------------------------------------------------------------------------
// Particle ids while recording
//
// A particle that has just restarted a loop (age exactly 0 with a loop count
// above 0) gets a new id. New ids come from the stage's uid counter: a lane
// takes counter + 4 x its sprite index + its layer, which no other lane of
// the tick can take, and the age jobs then advance the counter past every id
// the tick may have used. The ids do not depend on how the jobs were spread
// over the workers.

namespace {

// New ids where the particle restarted, for the lanes that have a sprite.
inline fyr_i32x4 renew_ids(const fyr_control_context *c, u32 lane, u32 slot, fyr_i32x4 *renewed) {
    const fyr_particle_soa *p = c->particles;
    const fyr_i32x4 uid = fyr__load_lanes_u32(p->uid, slot);
    const fyr_i32x4 own = sprite_indices(c, lane);
    const fyr_i32x4 none = _mm_set1_epi32(-1);
    const fyr_i32x4 has_sprite = _mm_xor_si128(_mm_cmpeq_epi32(own, none), none);
    // The low eight flag bits are the loop count. A first spawn also has age 0, but its count is
    // 0, so it keeps the id it has.
    const fyr_i32x4 restarted = _mm_andnot_si128(
        _mm_cmpeq_epi32(_mm_and_si128(fyr__load_lanes_u32(p->flags, slot), _mm_set1_epi32(0xFF)), _mm_setzero_si128()),
        _mm_castps_si128(_mm_cmpeq_ps(fyr__load_lanes(p->age, slot), _mm_setzero_ps())));
    *renewed = _mm_and_si128(has_sprite, restarted);
    // With base 1000 and layer 2, sprite 5 gets 1000 + 2 + 20 = 1022 and sprite 6 gets 1026; the
    // gaps of four leave room for layers 0 to 3. Lanes without a sprite compute a value from -1,
    // but the mask keeps it from being selected.
    const fyr_i32x4 fresh = _mm_add_epi32(_mm_set1_epi32((i32)(c->new_uid_base + c->job->layer)), _mm_slli_epi32(own, 2));
    return fyr__select_i32x4(*renewed, fresh, uid);
}

}  // namespace

void fyr__control_particle_uid(fyr_control_context *c) {
    // Particles that draw no sprite this tick get no uid record either.
    if (!c->sprites) return;
    fyr_particle_soa *p = c->particles;
    const bool wrapped = (c->emitter->runtime_flags & FYR_RUNTIME_WRAP_SINGLE) != 0;
    fyr_vector *records = &c->stage->sprite_uid_lists[c->sprite_buffer_bit][c->job->layer];
    fyr_sprite_uid *out = (fyr_sprite_uid *)records->data;
    const u32 settings = c->emitter->settings_index;
    const fyr_f32x4 step = c->step_ms;
    for (u32 lane = c->block_begin; lane < c->block_end; lane += 4) {
        const u32 slot = fyr__control_group_slot(c, lane);
        fyr_i32x4 uid;
        // Under this flag ids survive a restart, so they are read and not renewed.
        if (wrapped) {
            uid = fyr__load_lanes_u32(p->uid, slot);
        } else {
            fyr_i32x4 renewed;
            uid = renew_ids(c, lane, slot, &renewed);
            fyr__store_lanes_u32(p->uid, slot, uid);
        }
        alignas(16) u32 ids[4], ticks[4];
        _mm_store_si128((__m128i *)ids, uid);
        // Age in whole steps. The 0.1 covers rounding: age 33.33 at step 16.667 divides to 1.9998
        // and would truncate to 1, while 33.43 gives 2.
        _mm_store_si128((__m128i *)ticks,
                        _mm_cvttps_epi32(_mm_div_ps(_mm_add_ps(fyr__load_lanes(p->age, slot), _mm_set1_ps(0.1f)), step)));
        const u32 *index = c->sprite_index + (lane - c->block_begin);
        for (u32 k = 0; k < 4; ++k) {
            // A record sits at its sprite's own index, so the two line up without a search.
            // Nothing is written for a missing list or an index past its capacity; the list is not
            // grown here.
            if (index[k] == FYR_INVALID_INDEX || !out || index[k] >= records->capacity) continue;
            out[index[k]] = fyr_sprite_uid{ids[k], ticks[k], settings};
        }
    }
}

// Applies the same renewal rule as the drawing pass but writes no records. Wrapped single emitters
// return at once because their ids stay fixed.
void fyr__control_particle_uid_warmup(fyr_control_context *c) {
    if (c->emitter->runtime_flags & FYR_RUNTIME_WRAP_SINGLE) return;
    fyr_particle_soa *p = c->particles;
    for (u32 lane = c->block_begin; lane < c->block_end; lane += 4) {
        const u32 slot = fyr__control_group_slot(c, lane);
        fyr_i32x4 renewed;
        fyr__store_lanes_u32(p->uid, slot, renew_ids(c, lane, slot, &renewed));
    }
}
