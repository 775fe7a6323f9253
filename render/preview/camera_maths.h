// The one place the previews' camera maths lives: the view and projection of
// each view mode, the 148 bytes of "fyr uniform" the particle, ribbon, grid
// and widget shaders read, and the rays and screen points derived from them.
// The render-resource sets (a plain renderer camera, perspective), the
// editor's preview and preset cameras (with their view modes) and the
// post-processing passes (the blur centre on the effect) all go through it,
// so that what is drawn, what is picked and where the blur centres agree.
//
// Degenerate input (a camera at the origin in isometric view, a front vector
// along the up vector, a field of view or zoom of 0, a screen without area)
// gives finite matrices: the view falls back to another direction or up
// vector, the projection to the nearest usable value.
#pragma once

#include <sparkweave/sparkweave.h>
#include <vorn_vulkan/vorn.h>

#include "render/preview/render_sets.h"

namespace fyr_editor {

// A camera's view mode. 0 (a new settings record's) draws like Perspective.
enum CameraViewMode : i32 {
    kViewModePerspective = 1,
    kViewModeIsometric = 2,
    kViewModeFlat = 4,
};

// The fixed eye of the 2D Flat view.
constexpr vorn_vec3 kFlatEye = {0.0f, 0.0f, 10.0f};
// Near and far planes of the perspective view.
constexpr f32 kFyrNearPlane = 0.1f;
constexpr f32 kFyrFarPlane = 10000.0f;
// Near and far planes of the orthographic views.
constexpr f32 kOrthoNear = -1000.0f;
constexpr f32 kOrthoFar = 10000.0f;
// The smallest field of view (radians) and orthographic half height the
// projections use.
constexpr f32 kMinimumFov = 0.01f;
constexpr f32 kMinimumOrthoScale = 0.01f;

// Isometric and 2D Flat project orthographically.
bool OrthographicViewMode(i32 view_mode);

// The eye the view of `view_mode` looks from: the fixed eye in 2D Flat, else
// the camera's position.
vorn_vec3 PreviewEye(const vorn_camera *camera, i32 view_mode);
// Perspective (and 0): from the camera position along its front; Isometric:
// from the camera position towards the origin (along the front when the
// camera is at the origin); 2D Flat: from (0, 0, 10) at the origin, up +y.
vorn_mat4 PreviewViewMatrix(const vorn_camera *camera, i32 view_mode);
// The projection as the renderer's maths gives it: perspective with the
// camera's field of view (near 0.1, far 10000) in Perspective (and 0),
// orthographic of half height `ortho_scale` otherwise; aspect = width /
// height, each taken as at least 1.
vorn_mat4 CameraProjectionMatrix(const vorn_camera *camera, i32 view_mode, f32 width, f32 height);
// The same as the shaders take it: row 1, column 1 negated (Vulkan's y axis
// points down).
vorn_mat4 PreviewProjectionMatrix(const vorn_camera *camera, i32 view_mode, f32 width, f32 height);

// What besides the camera goes into "fyr uniform".
struct PreviewUniformInputs {
    i32 view_mode;
    fyr_vec2 display_size;  // the image's size on screen: the projection's aspect
    fyr_vec2 render_size;   // the render target's size: the screen size the shaders get
    u32 time_word;          // milliseconds modulo 1000
    f32 lerp;               // interpolation factor between the last two updates
    f32 step;               // the stage's update step
};
FyrUniform MakePreviewUniform(const vorn_camera *camera, const PreviewUniformInputs &inputs);

// The perspective forms the render-resource sets use for a plain camera: the
// view and (unflipped) projection of Perspective for a screen of that size,
// and the uniform of it with the timer's interpolation factor and step (the
// time word 0).
vorn_mat4 FyrViewMatrix(const vorn_camera *camera);
vorn_mat4 FyrProjectionMatrix(const vorn_camera *camera, f32 screen_width, f32 screen_height);
FyrUniform MakeFyrUniform(const vorn_camera *camera, f32 screen_width, f32 screen_height, const vorn_timer *timer);
// Writes MakeFyrUniform's bytes into the uniform buffer's copy of the current
// frame in flight; nothing for an empty or stale handle.
void WriteFyrUniform(vorn_handle uniform_buffer, const vorn_camera *camera, f32 screen_width, f32 screen_height,
                     const vorn_timer *timer);

// The view and projection a uniform holds.
void UniformMatrices(const FyrUniform &uniform, vorn_mat4 *view, vorn_mat4 *projection);
// Whether the uniform's projection is orthographic (its last element 1).
bool UniformIsOrthographic(const FyrUniform &uniform);
// The screen point (pixels from the top-left) of a world point under the
// uniform on a width x height screen (each at least 1); an orthographic
// projection projects without the perspective division.
vorn_vec2 WorldToScreenPoint(vorn_vec3 point, f32 width, f32 height, const FyrUniform &uniform);
// The ray from `eye` through the screen point of `point`: the point
// projected to the screen and unprojected again, minus the eye.
vorn_vec3 RayThroughWorldPoint(vorn_vec3 point, f32 width, f32 height, const FyrUniform &uniform, vorn_vec3 eye);
// The ray from the eye through screen pixel (x, y) of a width x height view.
vorn_vec3 ScreenPointRay(f32 x, f32 y, f32 width, f32 height, const FyrUniform &uniform, vorn_vec3 eye);

}  // namespace fyr_editor
