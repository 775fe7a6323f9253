// The preview camera's editing, as plain functions over plain records: a
// camera-settings record applied to a renderer camera, the names of the view
// modes, placing the effect along a ray, mouse look and the camera
// clipboard. The view and projection of each view mode, "fyr uniform" and
// the rays through screen points are render/'s (camera_maths.h).
#pragma once

#include <sparkweave/sparkweave.h>
#include <vorn_vulkan/vorn.h>

#include "editor/preview/preview_camera_state.h"
#include "render/preview/camera_maths.h"
#include "render/preview/render_sets.h"

namespace fyr_editor {

// The display names of the view modes in key order; null past the end.
struct ViewModeEntry {
    i32 mode;
    const char *name;
};
const ViewModeEntry *ViewModeNames(u32 *count);
// The name of a mode, or "" for one without a name (0 among them).
const char *ViewModeName(i32 mode);

// The right button turns the camera by this many degrees per pixel, the
// default of "camera_mouse_sensitivity".
constexpr f32 kDefaultMouseSensitivity = 0.05f;

// Copies position, pitch, yaw, field of view and zoom into the camera, the
// projection kind from the isometric flag, and recomputes its front vector.
void ApplyCameraSettings(const CameraSettings *settings, vorn_camera *camera);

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

// An angle row of the camera popups ("Field of View", "Pitch", "Yaw"):
// kept in radians, edited in degrees ("%.0f") with the dial of `dial`
// (fyr_widgets::AngleDialStyle) at the right end of its frame; `tick_seconds`
// is the editor's tick length. True when the value changed.
bool DragCameraAngle(const char *label, f32 *radians, f32 speed, f32 min_degrees, f32 max_degrees, int dial,
                     f32 tick_seconds);

// The camera clipboard: the first nine fields of a settings record (36
// bytes, the layout the Animation tab's camera shares).
void CopyCameraToClipboard(const CameraSettings *settings, u8 *clipboard);
void PasteCameraFromClipboard(const u8 *clipboard, CameraSettings *settings);
// "Reset Defaults" of the camera popup; the view mode stays.
void ResetCameraDefaults(CameraSettings *settings);

// The ranges the camera popups keep their rows to (either sign where a
// "most" stands alone).
constexpr f32 kMostCameraPosition = 10000.0f;
constexpr f32 kMostFloorHeight = 100.0f;
constexpr f32 kMinFieldOfView = 10.0f, kMaxFieldOfView = 160.0f;  // degrees
constexpr f32 kMostPitch = 90.0f, kMostYaw = 9999.0f;               // degrees
constexpr f32 kMinCameraZoom = 1.0f, kMaxCameraZoom = 200.0f;
constexpr f32 kMostCameraSpeed = 100.0f;
constexpr f32 kMostEffectZOffset = 100.0f;
// A record as read from a library file brought into those ranges.
void KeepCameraSettingsInRange(CameraSettings *settings);

}  // namespace fyr_editor
