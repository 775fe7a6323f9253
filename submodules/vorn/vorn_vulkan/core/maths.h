// The renderer's small linear-algebra kit: 2-, 3- and 4-float vectors,
// column-major 4 x 4 matrices (look-at, perspective and orthographic
// projections with a 0-to-1 depth range, product, inverse), frustum planes,
// projection of world points to the screen and of screen points back into the
// world, and ray-plane intersection. Every function is a plain value
// computation.
//
// Matrices are 16 f32 in column-major order: m[c * 4 + r] is column c, row r;
// vectors are columns, so a point is transformed as M x p.
#pragma once

#include "platform.h"

struct vorn_vec2 {
    f32 x, y;
};

struct vorn_vec3 {
    f32 x, y, z;
};

struct vorn_vec4 {
    f32 x, y, z, w;
};

struct vorn_mat4 {
    f32 m[16];
};

struct vorn_viewport {
    f32 x, y, width, height, min_depth, max_depth;
};

// A scissor rectangle in framebuffer pixels.
struct vorn_scissor {
    i32 x, y;
    u32 width, height;
};

// Degrees to radians, as the camera and its users convert.
#define VORN_DEGREES_TO_RADIANS 0.017453292f

// ---------------------------------------------------------------------------
// Vectors and colours

vorn_vec3 vorn_Vec3Set(f32 x, f32 y, f32 z);
vorn_vec4 vorn_Vec4Set(f32 x, f32 y, f32 z, f32 w);
vorn_vec3 vorn_AddVec3(vorn_vec3 a, vorn_vec3 b);
vorn_vec3 vorn_SubVec3(vorn_vec3 a, vorn_vec3 b);
vorn_vec3 vorn_ScaleVec3(vorn_vec3 a, f32 s);
vorn_vec3 vorn_FlipVec3(vorn_vec3 a);
f32 vorn_DotProduct(vorn_vec3 a, vorn_vec3 b);
vorn_vec3 vorn_CrossProduct(vorn_vec3 a, vorn_vec3 b);
f32 vorn_LengthVec3(vorn_vec3 a);
// a divided by its length; a zero vector gives non-finite values.
vorn_vec3 vorn_NormalizeVec3(vorn_vec3 a);
// r | g << 8 | b << 16 | a << 24.
u32 vorn_ColorSet(u8 r, u8 g, u8 b, u8 a);
vorn_viewport vorn_CreateViewport(f32 x, f32 y, f32 width, f32 height, f32 min_depth, f32 max_depth);

// ---------------------------------------------------------------------------
// Matrices

vorn_mat4 vorn_IdentityMatrix(void);
// Right-handed view matrix looking from eye towards centre.
vorn_mat4 vorn_LookAt(vorn_vec3 eye, vorn_vec3 centre, vorn_vec3 up);
// Vertical field of view in radians; depth 0 at near, 1 at far.
vorn_mat4 vorn_Perspective(f32 fov, f32 aspect, f32 near_plane, f32 far_plane);
vorn_mat4 vorn_Ortho(f32 left, f32 right, f32 bottom, f32 top, f32 near_plane, f32 far_plane);
// The product a x b.
vorn_mat4 vorn_MatrixTransform(vorn_mat4 a, vorn_mat4 b);
// M x v.
vorn_vec4 vorn_TransformVec4(vorn_mat4 m, vorn_vec4 v);
// The inverse by cofactors; a singular matrix gives non-finite values.
vorn_mat4 vorn_Inverse(vorn_mat4 m);
// Six planes (a, b, c, d) of M = projection x view, each divided by the
// length of (a, b, c), in the order left, right, top, bottom, near, far.
void vorn_CalculateFrustumPlanes(vorn_mat4 view, vorn_mat4 projection, vorn_vec4 planes[6]);

// ---------------------------------------------------------------------------
// Screen projection (width and height in pixels)

// Screen coordinates of a world point; (-1, -1) when the point is behind the
// camera or on its plane.
vorn_vec2 vorn_WorldToScreen(vorn_vec3 position, f32 width, f32 height, vorn_mat4 projection, vorn_mat4 view);
vorn_vec2 vorn_WorldToScreenOrtho(vorn_vec3 position, f32 width, f32 height, vorn_mat4 projection, vorn_mat4 view);
// A world-space point on the line through the screen point (x, y). The
// projection and view are the ones the scene is drawn with; they are inverted
// here. For a perspective projection the point lies one unit in front of the
// eye along the ray, so the ray's direction is the point minus the eye.
vorn_vec3 vorn_ScreenRay(f32 x, f32 y, f32 width, f32 height, vorn_mat4 projection, vorn_mat4 view);
// 1 with the distance and the point when the ray meets the plane's front side
// at or ahead of its origin; else 0 and the outputs are left alone.
i32 vorn_RayPlaneIntersection(vorn_vec3 origin, vorn_vec3 direction, vorn_vec3 plane_point, vorn_vec3 plane_normal,
                              f32 *distance, vorn_vec3 *point);
