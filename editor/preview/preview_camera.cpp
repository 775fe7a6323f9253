// The preview camera's maths (preview_camera.h).
#include "editor/preview/preview_camera.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "render/preview/render_resources.h"

namespace fyr_editor {

namespace {

constexpr ViewModeEntry kViewModeNames[] = {
    {kViewModePerspective, "Perspective"},
    {kViewModeIsometric, "Isometric"},
    {kViewModeFlat, "2D Flat"},
};

constexpr f32 kPi = 3.14159265f;
// Vectors shorter than this have no usable direction.
constexpr f32 kTinyLength = 1e-6f;
// Mouse look in the plane view moves forward by this per pixel.
constexpr f32 kPlaneViewMoveFactor = 0.01f;

static_assert(offsetof(CameraSettings, view_mode) == kCameraClipboardSize,
              "the clipboard holds the fields before the view mode");

bool Usable(vorn_vec3 v) { return vorn_LengthVec3(v) > kTinyLength; }

// A value of at least `minimum`; NaN gives the minimum too.
f32 AtLeast(f32 value, f32 minimum) { return value >= minimum ? value : minimum; }

// The look-at along `direction`, with the first of the candidate up vectors
// that is not parallel to it. A direction without length looks along -z.
vorn_mat4 LookAlong(vorn_vec3 eye, vorn_vec3 direction, vorn_vec3 up) {
    vorn_vec3 forward = Usable(direction) ? vorn_NormalizeVec3(direction) : vorn_vec3{0.0f, 0.0f, -1.0f};
    const vorn_vec3 candidates[3] = {up, {0.0f, 0.0f, -1.0f}, {1.0f, 0.0f, 0.0f}};
    for (const vorn_vec3 &candidate : candidates)
        if (Usable(vorn_CrossProduct(forward, candidate)))
            return vorn_LookAt(eye, vorn_AddVec3(eye, forward), candidate);
    return vorn_LookAt(eye, vorn_AddVec3(eye, forward), candidates[2]);
}

bool Orthographic(i32 view_mode) { return view_mode == kViewModeIsometric || view_mode == kViewModeFlat; }

}  // namespace

const ViewModeEntry *ViewModeNames(u32 *count) {
    *count = sizeof kViewModeNames / sizeof kViewModeNames[0];
    return kViewModeNames;
}

const char *ViewModeName(i32 mode) {
    for (const ViewModeEntry &entry : kViewModeNames)
        if (entry.mode == mode) return entry.name;
    return "";
}

void ApplyCameraSettings(const CameraSettings *settings, vorn_camera *camera) {
    if (!settings || !camera) return;
    camera->position = {settings->position_x, settings->position_y, settings->position_z};
    camera->pitch = settings->pitch;
    camera->yaw = settings->yaw;
    camera->fov = settings->fov;
    camera->ortho_scale = settings->isometric_scale;
    camera->projection_kind = settings->isometric ? VORN_CAMERA_ORTHOGRAPHIC : VORN_CAMERA_PERSPECTIVE;
    vorn_CameraUpdateFront(camera);
}

vorn_vec3 PreviewEye(const vorn_camera *camera, i32 view_mode) {
    return view_mode == kViewModeFlat ? kFlatEye : camera->position;
}

vorn_mat4 PreviewViewMatrix(const vorn_camera *camera, i32 view_mode) {
    if (view_mode == kViewModeFlat) return vorn_LookAt(kFlatEye, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
    vorn_vec3 direction = camera->front;
    if (view_mode == kViewModeIsometric && Usable(camera->position))
        direction = vorn_FlipVec3(vorn_NormalizeVec3(camera->position));
    return LookAlong(camera->position, direction, camera->up);
}

vorn_mat4 PreviewProjectionMatrix(const vorn_camera *camera, i32 view_mode, f32 width, f32 height) {
    const f32 aspect = AtLeast(width, 1.0f) / AtLeast(height, 1.0f);
    vorn_mat4 projection;
    if (Orthographic(view_mode)) {
        const f32 s = AtLeast(camera->ortho_scale, kMinimumOrthoScale);
        projection = vorn_Ortho(-s * aspect, s * aspect, -s, s, kOrthoNear, kOrthoFar);
    } else {
        const f32 fov = camera->fov < kPi - kMinimumFov ? AtLeast(camera->fov, kMinimumFov) : kPi - kMinimumFov;
        projection = vorn_Perspective(fov, aspect, kFyrNearPlane, kFyrFarPlane);
    }
    projection.m[1 * 4 + 1] *= -1.0f;
    return projection;
}

FyrUniform MakePreviewUniform(const vorn_camera *camera, const PreviewUniformInputs &inputs) {
    FyrUniform uniform = {};
    const vorn_mat4 view = PreviewViewMatrix(camera, inputs.view_mode);
    const vorn_mat4 projection =
        PreviewProjectionMatrix(camera, inputs.view_mode, inputs.display_size.x, inputs.display_size.y);
    memcpy(uniform.view, view.m, sizeof uniform.view);
    memcpy(uniform.projection, projection.m, sizeof uniform.projection);
    uniform.screen_width = inputs.render_size.x;
    uniform.screen_height = inputs.render_size.y;
    uniform.zero = inputs.time_word;
    uniform.lerp = inputs.lerp;
    uniform.step_seconds = inputs.step;
    return uniform;
}

namespace {

void UniformMatrices(const FyrUniform &uniform, vorn_mat4 *view, vorn_mat4 *projection) {
    memcpy(view->m, uniform.view, sizeof view->m);
    memcpy(projection->m, uniform.projection, sizeof projection->m);
}

}  // namespace

vorn_vec3 ScreenPointRay(f32 x, f32 y, f32 width, f32 height, const FyrUniform &uniform, vorn_vec3 eye) {
    vorn_mat4 view, projection;
    UniformMatrices(uniform, &view, &projection);
    const vorn_vec3 point = vorn_ScreenRay(x, y, AtLeast(width, 1.0f), AtLeast(height, 1.0f), projection, view);
    return vorn_SubVec3(point, eye);
}

vorn_vec3 RayThroughWorldPoint(vorn_vec3 point, f32 width, f32 height, const FyrUniform &uniform, vorn_vec3 eye) {
    vorn_mat4 view, projection;
    UniformMatrices(uniform, &view, &projection);
    width = AtLeast(width, 1.0f);
    height = AtLeast(height, 1.0f);
    // The perspective formula divides by the depth, which an orthographic
    // projection does not: its own formula keeps the point on the ray.
    const bool orthographic = projection.m[15] != 0.0f;
    const vorn_vec2 screen = orthographic ? vorn_WorldToScreenOrtho(point, width, height, projection, view)
                                          : vorn_WorldToScreen(point, width, height, projection, view);
    return ScreenPointRay(screen.x, screen.y, width, height, uniform, eye);
}

fyr_vec3 PlaceEffectAlongRay(vorn_vec3 origin, vorn_vec3 ray, const CameraSettings *settings) {
    if (settings->view_mode == kViewModeFlat) return {ray.x, ray.y, ray.z};
    const f32 d = settings->view_mode == kViewModePerspective ? settings->effect_z_offset : 1.0f;
    f32 t = 0.0f;
    vorn_vec3 hit = {};
    const bool floor = vorn_RayPlaneIntersection(origin, ray, {0.0f, settings->floor_height, 0.0f},
                                                 {0.0f, 1.0f, 0.0f}, &t, &hit) != 0;
    const vorn_vec3 placed = floor && d > t ? hit : vorn_AddVec3(origin, vorn_ScaleVec3(ray, d));
    return {placed.x, placed.y, placed.z};
}

void TurnPreviewCamera(vorn_camera *camera, f64 delta_x, f64 delta_y, f32 sensitivity, bool plane_view) {
    if (plane_view) vorn_CameraMoveForward(camera, (f32)delta_y * kPlaneViewMoveFactor);
    else vorn_TurnCamera(camera, (f32)delta_x, (f32)delta_y, sensitivity);
}

void CopyCameraToClipboard(const CameraSettings *settings, u8 *clipboard) {
    memcpy(clipboard, settings, kCameraClipboardSize);
}

void PasteCameraFromClipboard(const u8 *clipboard, CameraSettings *settings) {
    memcpy(settings, clipboard, kCameraClipboardSize);
}

void ResetCameraDefaults(CameraSettings *settings) {
    settings->floor_height = -10.0f;
    settings->fov = 60.0f * VORN_DEGREES_TO_RADIANS;
    settings->pitch = -30.0f * VORN_DEGREES_TO_RADIANS;
    settings->yaw = -90.0f * VORN_DEGREES_TO_RADIANS;
    settings->position_x = 0.0f;
    settings->position_y = 3.5f;
    settings->position_z = 7.5f;
    settings->isometric = 0;
    settings->hide_floor = 0;
    settings->isometric_scale = 5.0f;
    settings->attach_effect_to_camera = 0;
    settings->camera_speed = 5.0f;
    settings->effect_z_offset = 6.0f;
}

}  // namespace fyr_editor
