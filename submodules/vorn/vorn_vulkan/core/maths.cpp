/*
 * Computes vector, matrix and screen-projection values from the arguments alone, keeping no state
 * between calls. The view matrix turns world points into a space where the camera looks down -z,
 * and the projections carry that space to clip space with w = -z for perspective and w = 1 for
 * orthographic. The frustum and world-to-screen code reads matrix elements directly instead of
 * doing a general transform, so it relies on the m[column * 4 + row] layout and on these signs; a
 * change to either convention has to be made in all of them together.
 */
#include "maths.h"

#include <cmath>

// ---------------------------------------------------------------------------
// Vectors and colours

vorn_vec3 vorn_Vec3Set(f32 x, f32 y, f32 z) { return {x, y, z}; }

vorn_vec4 vorn_Vec4Set(f32 x, f32 y, f32 z, f32 w) { return {x, y, z, w}; }

vorn_vec3 vorn_AddVec3(vorn_vec3 a, vorn_vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

vorn_vec3 vorn_SubVec3(vorn_vec3 a, vorn_vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

vorn_vec3 vorn_ScaleVec3(vorn_vec3 a, f32 s) { return {a.x * s, a.y * s, a.z * s}; }

vorn_vec3 vorn_FlipVec3(vorn_vec3 a) { return {-a.x, -a.y, -a.z}; }

f32 vorn_DotProduct(vorn_vec3 a, vorn_vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Right-handed: (1, 0, 0) x (0, 1, 0) gives (0, 0, 1). Swapping the arguments flips the sign, and
// parallel vectors give zero.
vorn_vec3 vorn_CrossProduct(vorn_vec3 a, vorn_vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

f32 vorn_LengthVec3(vorn_vec3 a) { return sqrtf(vorn_DotProduct(a, a)); }

vorn_vec3 vorn_NormalizeVec3(vorn_vec3 a) {
    f32 length = vorn_LengthVec3(a);
    return {a.x / length, a.y / length, a.z / length};
}

// Each byte is widened to u32 before its shift, because a u8 would otherwise be promoted to a
// signed int and an alpha of 128 or more would be shifted into the sign bit. (255, 128, 0, 255)
// packs to 0xFF0080FF.
u32 vorn_ColorSet(u8 r, u8 g, u8 b, u8 a) { return (u32)r | (u32)g << 8 | (u32)b << 16 | (u32)a << 24; }

vorn_viewport vorn_CreateViewport(f32 x, f32 y, f32 width, f32 height, f32 min_depth, f32 max_depth) {
    return {x, y, width, height, min_depth, max_depth};
}

// ---------------------------------------------------------------------------
// Matrices

vorn_mat4 vorn_IdentityMatrix(void) {
    vorn_mat4 r = {};
    r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0f;
    return r;
}

// Writes row i of a matrix.
static void set_row(vorn_mat4 *m, int row, f32 a, f32 b, f32 c, f32 d) {
    // Elements of one row lie four floats apart in the column-major array.
    m->m[row] = a;
    m->m[4 + row] = b;
    m->m[8 + row] = c;
    m->m[12 + row] = d;
}

static vorn_vec4 get_row(const vorn_mat4 *m, int row) {
    return {m->m[row], m->m[4 + row], m->m[8 + row], m->m[12 + row]};
}

vorn_mat4 vorn_LookAt(vorn_vec3 eye, vorn_vec3 centre, vorn_vec3 up) {
    // The direction is undefined when eye and centre coincide: the zero length gives non-finite
    // values that reach the whole rotation part.
    vorn_vec3 f = vorn_NormalizeVec3(vorn_SubVec3(centre, eye));
    // The cross product has to be normalised because up need not be perpendicular to f. An up
    // vector parallel to f gives a zero vector here, and so non-finite values.
    vorn_vec3 s = vorn_NormalizeVec3(vorn_CrossProduct(f, up));
    // s and f are perpendicular unit vectors, so u has length 1 without normalising.
    vorn_vec3 u = vorn_CrossProduct(s, f);
    vorn_mat4 r = {};
    // The fourth column is minus the rotated eye, which puts the eye at the origin. Row 2 holds
    // -f, so points ahead get a negative z: with eye (0, 0, 5) looking at the origin, f is (0, 0,
    // -1), the row is (0, 0, 1, -5), and the origin lands at z = -5.
    set_row(&r, 0, s.x, s.y, s.z, -vorn_DotProduct(s, eye));
    set_row(&r, 1, u.x, u.y, u.z, -vorn_DotProduct(u, eye));
    set_row(&r, 2, -f.x, -f.y, -f.z, vorn_DotProduct(f, eye));
    set_row(&r, 3, 0.0f, 0.0f, 0.0f, 1.0f);
    return r;
}

vorn_mat4 vorn_Perspective(f32 fov, f32 aspect, f32 near_plane, f32 far_plane) {
    f32 t = tanf(fov / 2.0f);
    vorn_mat4 r = {};
    r.m[0] = 1.0f / (aspect * t);
    r.m[5] = 1.0f / t;
    // Together with m[14] this maps view z to depth 0 at near and 1 at far after the division by
    // w. With near 1 and far 2 both elements are -2: z = -1 gives 2 - 2 = 0, and z = -2 gives (4 -
    // 2) / 2 = 1.
    r.m[10] = far_plane / (near_plane - far_plane);
    // Copies -z into the clip w, so the later division shrinks distant points; m[15] must stay 0
    // for that.
    r.m[11] = -1.0f;
    r.m[14] = -(far_plane * near_plane) / (far_plane - near_plane);
    return r;
}

vorn_mat4 vorn_Ortho(f32 left, f32 right, f32 bottom, f32 top, f32 near_plane, f32 far_plane) {
    vorn_mat4 r = {};
    r.m[0] = 2.0f / (right - left);
    r.m[5] = 2.0f / (top - bottom);
    r.m[10] = -1.0f / (far_plane - near_plane);
    // The offsets centre the box on 0. With left 0 and right 800, m[0] is 0.0025 and this is -1,
    // so x = 800 maps to 1.
    r.m[12] = -(right + left) / (right - left);
    r.m[13] = -(top + bottom) / (top - bottom);
    r.m[14] = -near_plane / (far_plane - near_plane);
    r.m[15] = 1.0f;
    return r;
}

// The product applies b first and then a, which is why callers pass the projection as a and the
// view as b.
vorn_mat4 vorn_MatrixTransform(vorn_mat4 a, vorn_mat4 b) {
    vorn_mat4 r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            f32 sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += a.m[k * 4 + row] * b.m[c * 4 + k];
            r.m[c * 4 + row] = sum;
        }
    return r;
}

vorn_vec4 vorn_TransformVec4(vorn_mat4 m, vorn_vec4 v) {
    // The translation column is weighted by v.w, so w = 1 transforms a point and w = 0 a
    // direction.
    const f32 *a = m.m;
    return {a[0] * v.x + a[4] * v.y + a[8] * v.z + a[12] * v.w, a[1] * v.x + a[5] * v.y + a[9] * v.z + a[13] * v.w,
            a[2] * v.x + a[6] * v.y + a[10] * v.z + a[14] * v.w, a[3] * v.x + a[7] * v.y + a[11] * v.z + a[15] * v.w};
}

// The adjugate's elements are the cofactors of the transposed matrix; the
// expansion below is the classic one over the 2 x 2 minors of the flat array.
vorn_mat4 vorn_Inverse(vorn_mat4 in) {
    const f32 *m = in.m;
    f32 inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];

    // Row 0 of the adjugate times column 0 of the input is the determinant, so the cofactors
    // already computed are reused.
    f32 det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    f32 scale = 1.0f / det;
    vorn_mat4 r;
    for (int i = 0; i < 16; ++i) r.m[i] = inv[i] * scale;
    return r;
}

// The fourth component is divided as well, which keeps the plane in place and makes x * px + y *
// py + z * pz + w a signed distance in world units.
static vorn_vec4 normalised_plane(vorn_vec4 p) {
    f32 length = sqrtf(p.x * p.x + p.y * p.y + p.z * p.z);
    return {p.x / length, p.y / length, p.z / length, p.w / length};
}

void vorn_CalculateFrustumPlanes(vorn_mat4 view, vorn_mat4 projection, vorn_vec4 planes[6]) {
    // Row i of this product, applied to a world point, gives its clip coordinate i. The planes are
    // therefore sums and differences of rows: x >= -w becomes r[3] + r[0] >= 0 for the left plane,
    // and x <= w becomes r[3] - r[0] >= 0 for the right, with visible points on the positive side.
    vorn_mat4 m = vorn_MatrixTransform(projection, view);
    vorn_vec4 r[4];
    for (int i = 0; i < 4; ++i) r[i] = get_row(&m, i);
    auto add = [](vorn_vec4 a, vorn_vec4 b) { return vorn_vec4{a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; };
    auto sub = [](vorn_vec4 a, vorn_vec4 b) { return vorn_vec4{a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; };
    planes[0] = normalised_plane(add(r[3], r[0]));
    planes[1] = normalised_plane(sub(r[3], r[0]));
    planes[2] = normalised_plane(sub(r[3], r[1]));
    planes[3] = normalised_plane(add(r[3], r[1]));
    planes[4] = normalised_plane(add(r[3], r[2]));
    planes[5] = normalised_plane(sub(r[3], r[2]));
}

// ---------------------------------------------------------------------------
// Screen projection

// The view-space point: rows 0 to 2 of the view applied to (position, 1).
static vorn_vec3 view_point(vorn_vec3 p, const vorn_mat4 &v) {
    vorn_vec4 q = vorn_TransformVec4(v, {p.x, p.y, p.z, 1.0f});
    return {q.x, q.y, q.z};
}

vorn_vec2 vorn_WorldToScreen(vorn_vec3 position, f32 width, f32 height, vorn_mat4 projection, vorn_mat4 view) {
    vorn_vec3 v = view_point(position, view);
    // On the camera's plane the division below has no finite answer: that
    // point is treated like one behind the camera.
    if (v.z >= 0.0f) return {-1.0f, -1.0f};
    // Clip w is -v.z, so the normalised x is -(v.x * p[0] / v.z + p[8]); mapping -1..1 to 0..width
    // gives the minus sign below. With p[0] = 1, p[8] = 0, v.x = 1, v.z = -2 and width 800 the
    // result is (0.5 + 0.25) * 800 = 600. Only these four elements are read, so the projection
    // must have no other terms in its x and y rows.
    const f32 *p = projection.m;
    return {(0.5f - 0.5f * (v.x * p[0] / v.z + p[8])) * width, (0.5f - 0.5f * (v.y * p[5] / v.z + p[9])) * height};
}

vorn_vec2 vorn_WorldToScreenOrtho(vorn_vec3 position, f32 width, f32 height, vorn_mat4 projection, vorn_mat4 view) {
    vorn_vec3 v = view_point(position, view);
    // Clip w is 1 here, so nothing is divided and points behind the camera are projected like the
    // others.
    const f32 *p = projection.m;
    return {((v.x * p[0] + p[12]) * 0.5f + 0.5f) * width, ((v.y * p[5] + p[13]) * 0.5f + 0.5f) * height};
}

vorn_vec3 vorn_ScreenRay(f32 x, f32 y, f32 width, f32 height, vorn_mat4 projection, vorn_mat4 view) {
    // Undoes the pixel mapping of vorn_WorldToScreen: x = 600 at width 800 gives 0.5.
    f32 nx = 2.0f * x / width - 1.0f;
    f32 ny = 2.0f * y / height - 1.0f;
    // For a matrix from vorn_Perspective, clip w = 1 means view z = -1, so e.x and e.y are already
    // the coordinates at that depth and need no division by e.w.
    vorn_vec4 e = vorn_TransformVec4(vorn_Inverse(projection), {nx, ny, -1.0f, 1.0f});
    // w = 1 brings in the camera's position, so the result is a point and not a direction.
    vorn_vec4 w = vorn_TransformVec4(vorn_Inverse(view), {e.x, e.y, -1.0f, 1.0f});
    return {w.x, w.y, w.z};
}

i32 vorn_RayPlaneIntersection(vorn_vec3 origin, vorn_vec3 direction, vorn_vec3 plane_point, vorn_vec3 plane_normal,
                              f32 *distance, vorn_vec3 *point) {
    // Negative only when the ray runs against the normal. The negated test also turns away
    // parallel rays and NaN.
    f32 d = vorn_DotProduct(direction, plane_normal);
    if (!(d < 0.0f)) return 0;
    // Solves normal . (origin + t * direction) = normal . plane_point. From (0, 5, 0) along (0,
    // -1, 0) to the plane y = 0 this is (0 - 5) / -1 = 5. t counts lengths of direction, so it is
    // a true distance only for a unit direction.
    f32 t = (vorn_DotProduct(plane_normal, plane_point) - vorn_DotProduct(plane_normal, origin)) / d;
    // A plane behind the origin is no hit for a ray that only runs forwards.
    if (!(t >= 0.0f)) return 0;
    if (distance) *distance = t;
    if (point) *point = vorn_AddVec3(origin, vorn_ScaleVec3(direction, t));
    return 1;
}
