// The preview camera's maths, as plain functions over plain records: a
// camera-settings record applied to a renderer camera, the view and
// projection of each view mode, the 148 bytes of "fyr uniform", the ray
// through a world point, placing the effect along a ray, and mouse look.
//
// Degenerate settings (a camera at the origin in isometric view, a front
// vector along the up vector, a field of view or zoom of 0, a preview
// without area) give finite matrices: the view falls back to another
// direction or up vector, the projection to the nearest usable value.
#pragma once

#include <sparkweave/sparkweave.h>
#include <vorn_vulkan/vorn.h>

#include "editor/preview/preview_camera_state.h"
#include "render/preview/render_sets.h"

namespace fyr_editor {

// CameraSettings::view_mode. 0 (a new record's) draws like Perspective.
enum CameraViewMode : i32 {
    kViewModePerspective = 1,
    kViewModeIsometric = 2,
    kViewModeFlat = 4,
};

// The display names of the view modes in key order; null past the end.
struct ViewModeEntry {
    i32 mode;
    const char *name;
};
const ViewModeEntry *ViewModeNames(u32 *count);
// The name of a mode, or "" for one without a name (0 among them).
const char *ViewModeName(i32 mode);

// The fixed eye of the 2D Flat view.
constexpr vorn_vec3 kFlatEye = {0.0f, 0.0f, 10.0f};
// Near and far planes of the orthographic views.
constexpr f32 kOrthoNear = -1000.0f;
constexpr f32 kOrthoFar = 10000.0f;
// The smallest field of view (radians) and orthographic half height the
// projections use.
constexpr f32 kMinimumFov = 0.01f;
constexpr f32 kMinimumOrthoScale = 0.01f;
// The right button turns the camera by this many degrees per pixel, the
// default of "camera_mouse_sensitivity".
constexpr f32 kDefaultMouseSensitivity = 0.05f;

// Copies position, pitch, yaw, field of view and zoom into the camera, the
// projection kind from the isometric flag, and recomputes its front vector.
void ApplyCameraSettings(const CameraSettings *settings, vorn_camera *camera);

// The eye the view of `view_mode` looks from: the fixed eye in 2D Flat, else
// the camera's position.
vorn_vec3 PreviewEye(const vorn_camera *camera, i32 view_mode);
// Perspective (and 0): from the camera position along its front; Isometric:
// from the camera position towards the origin (along the front when the
// camera is at the origin); 2D Flat: from (0, 0, 10) at the origin, up +y.
vorn_mat4 PreviewViewMatrix(const vorn_camera *camera, i32 view_mode);
// The projection as the shaders take it (row 1, column 1 negated):
// perspective with the camera's field of view in Perspective (and 0),
// orthographic of half height `ortho_scale` otherwise; aspect = width /
// height, each taken as at least 1.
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

// The ray from `eye` through the screen point of `point` under the uniform's
// view and projection, on a screen of width x height: the point projected
// to the screen and unprojected again, minus the eye.
// An orthographic projection (its last element 1) projects without the
// perspective division.
vorn_vec3 RayThroughWorldPoint(vorn_vec3 point, f32 width, f32 height, const FyrUniform &uniform, vorn_vec3 eye);
// The ray from the eye through screen pixel (x, y) of a width x height view.
vorn_vec3 ScreenPointRay(f32 x, f32 y, f32 width, f32 height, const FyrUniform &uniform, vorn_vec3 eye);

// Where a click along `ray` from `origin` puts the effect: in 2D Flat the
// ray itself; otherwise the floor hit (plane y = floor height) when it is
// nearer than d ray lengths, else origin + ray x d, with d the effect z
// offset in Perspective and 1 in the other modes.
fyr_vec3 PlaceEffectAlongRay(vorn_vec3 origin, vorn_vec3 ray, const CameraSettings *settings);

// One frame of mouse look by a cursor delta (previous minus current
// position, pixels): in the path tools' plane view a move forward by delta
// y x 0.01, else a turn (yaw down by delta x x sensitivity degrees, pitch up
// by delta y x sensitivity, clamped to +-1.55334 radians).
void TurnPreviewCamera(vorn_camera *camera, f64 delta_x, f64 delta_y, f32 sensitivity, bool plane_view);

// The camera clipboard: the first nine fields of a settings record (36
// bytes, the layout the Animation tab's camera shares).
void CopyCameraToClipboard(const CameraSettings *settings, u8 *clipboard);
void PasteCameraFromClipboard(const u8 *clipboard, CameraSettings *settings);
// "Reset Defaults" of the camera popup; the view mode stays.
void ResetCameraDefaults(CameraSettings *settings);

}  // namespace fyr_editor
