// The preview camera's editing (preview_camera.h).
#include "editor/preview/preview_camera.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace fyr_editor {

namespace {

constexpr ViewModeEntry kViewModeNames[] = {
    {kViewModePerspective, "Perspective"},
    {kViewModeIsometric, "Isometric"},
    {kViewModeFlat, "2D Flat"},
};

// Mouse look in the plane view moves forward by this per pixel.
constexpr f32 kPlaneViewMoveFactor = 0.01f;

// Both clipboard functions copy raw bytes from the start of the record, so a field added or
// resized before view_mode must stop the build here. Otherwise a paste would silently cut a field
// off or overwrite the view mode.
static_assert(offsetof(CameraSettings, view_mode) == kCameraClipboardSize,
              "the clipboard holds the fields before the view mode");

}  // namespace

// Writes count unconditionally, so it must not be null. The table is static, so the returned
// pointer stays valid.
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
    // The projection kind follows the isometric flag alone. Changing view_mode without that flag
    // leaves the kind as it was.
    camera->projection_kind = settings->isometric ? VORN_CAMERA_ORTHOGRAPHIC : VORN_CAMERA_PERSPECTIVE;
    // Has to follow the pitch and yaw assignments, because callers such as ChangeViewMode read the
    // front vector right after this returns.
    vorn_CameraUpdateFront(camera);
}

fyr_vec3 PlaceEffectAlongRay(vorn_vec3 origin, vorn_vec3 ray, const CameraSettings *settings) {
    // The ray is already the answer in this mode, so origin, floor height and effect offset play
    // no part.
    if (settings->view_mode == kViewModeFlat) return {ray.x, ray.y, ray.z};
    const f32 d = settings->view_mode == kViewModePerspective ? settings->effect_z_offset : 1.0f;
    f32 t = 0.0f;
    vorn_vec3 hit = {};
    const bool floor = vorn_RayPlaneIntersection(origin, ray, {0.0f, settings->floor_height, 0.0f},
                                                 {0.0f, 1.0f, 0.0f}, &t, &hit) != 0;
    // With the origin at y 3.5, the floor at -10 and a ray of (0, -1, 0), the floor is 13.5 ray
    // lengths away. An offset of 6 is shorter, so the effect lands at y -2.5; an offset of 20
    // would pass through the floor, so the hit at y -10 is used.
    const vorn_vec3 placed = floor && d > t ? hit : vorn_AddVec3(origin, vorn_ScaleVec3(ray, d));
    return {placed.x, placed.y, placed.z};
}

void TurnPreviewCamera(vorn_camera *camera, f64 delta_x, f64 delta_y, f32 sensitivity, bool plane_view) {
    // Only vertical motion counts here and sensitivity is ignored: moving the cursor up 50 pixels
    // gives a delta of 50 and a step of 0.5.
    if (plane_view) vorn_CameraMoveForward(camera, (f32)delta_y * kPlaneViewMoveFactor);
    else vorn_TurnCamera(camera, (f32)delta_x, (f32)delta_y, sensitivity);
}

void CopyCameraToClipboard(const CameraSettings *settings, u8 *clipboard) {
    memcpy(clipboard, settings, kCameraClipboardSize);
}

void PasteCameraFromClipboard(const u8 *clipboard, CameraSettings *settings) {
    // Overwrites just the leading fields, so the view mode, camera speed and effect offset of the
    // target survive. The renderer camera changes only at the next ApplyCameraSettings.
    memcpy(settings, clipboard, kCameraClipboardSize);
}

void KeepCameraSettingsInRange(CameraSettings *settings) {
    const auto keep = [](f32 *value, f32 low, f32 high) { *value = std::clamp(*value, low, high); };
    for (f32 *coordinate : {&settings->position_x, &settings->position_y, &settings->position_z})
        keep(coordinate, -kMostCameraPosition, kMostCameraPosition);
    // The limits are declared in degrees while the record holds radians, so the angle bounds are
    // converted: 90 degrees becomes about 1.5708.
    keep(&settings->pitch, -kMostPitch * VORN_DEGREES_TO_RADIANS, kMostPitch * VORN_DEGREES_TO_RADIANS);
    keep(&settings->yaw, -kMostYaw * VORN_DEGREES_TO_RADIANS, kMostYaw * VORN_DEGREES_TO_RADIANS);
    keep(&settings->fov, kMinFieldOfView * VORN_DEGREES_TO_RADIANS, kMaxFieldOfView * VORN_DEGREES_TO_RADIANS);
    keep(&settings->floor_height, -kMostFloorHeight, kMostFloorHeight);
    keep(&settings->isometric_scale, kMinCameraZoom, kMaxCameraZoom);
    keep(&settings->camera_speed, 0.0f, kMostCameraSpeed);
    keep(&settings->effect_z_offset, -kMostEffectZOffset, kMostEffectZOffset);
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
