// What the Animation window's files share: popup names, the bits of the
// animation settings' flags, the camera kept in the settings as a camera
// record, the placement of the effect in the frame, and the option rules
// (plain functions, tested without a window).
#pragma once

#include <sparkweave/sparkweave.h>

#include "editor/preview/preview_camera.h"

namespace fyr_editor {

class Editor;

// The Animation tab's window: titled "Export"; "Animation" in arrangements
// saved before it had that title (the editor renames it when it starts).
constexpr const char *kAnimationWindow = "Export###Animation";
constexpr const char *kAnimationWindowOldName = "Animation";

constexpr const char *kMainOptionsPopup = "mainoptions";
constexpr const char *kZoomPopup = "animationzoom";
constexpr const char *kRecordOptionsPopup = "animationrecordoptions";
constexpr const char *kAnimationCameraPopup = "animation_camera_controls";

// Bits of `animation_flags`.
constexpr u32 kAnimationLoop = 0x1;
constexpr u32 kAnimationSeamless = 0x2;
constexpr u32 kAnimationRerecord = 0x4;
constexpr u32 kAnimationTransparency = 0x8;
constexpr u32 kAnimationAutoSetFrames = 0x10;

// One frame of the animation: a sixtieth of a second.
constexpr f32 kAnimationFrameMs = 16.666667f;
// The most pixels one exported texture may hold (4096 x 4096).
constexpr u64 kMaxExportPixels = 16777216;

// "-" and "+" of the frame size: above 128 by 128, else halved or doubled;
// never below 16 nor above 1024.
f32 HalveFrameSide(f32 side);
f32 DoubleFrameSide(f32 side);
// The zoom popup's snap: strictly between 0.98 and 1.02 becomes 1.
f32 SnapAnimationZoom(f32 zoom);
// Whether the export of these settings would make one texture too large:
// more than kMaxExportPixels, unless the frames are saved separately.
bool AnimationTextureTooLarge(const fyr_animation_settings *a);
// The largest "Length": the frames of this size that fit into the largest
// image the device allows (`max_side` squared), at least 1.
i32 MaxAnimationLength(u32 max_side, f32 frame_width, f32 frame_height);

// A record as read from a library file brought into the ranges its
// controls keep to: frame sides 16 to 1024, scale 0.001 to 25, offset into
// the camera 0 to 100, frame offset and extra frames 0 to 1000, at least one
// frame and, with the device's largest image side `max_side` known (not 0),
// no more frames than fit into that image; at most as many frames to record
// as frames; its camera within the camera popups' ranges.
void KeepAnimationSettingsInRange(fyr_animation_settings *a, u32 max_side);

// The settings' camera as a camera record (the first 36 bytes are shared),
// its view mode and effect offset; and back.
CameraSettings AnimationCameraSettings(const fyr_animation_settings *a);
void StoreAnimationCameraSettings(fyr_animation_settings *a, const CameraSettings &camera);

// The ray through the settings' effect position with the animation camera.
void PointAnimationPickRay(Editor *editor, const fyr_animation_settings *a);
// Places the effect under frame pixel (x, y).
void PlaceAnimationEffect(Editor *editor, fyr_animation_settings *a, f32 x, f32 y);
// The animation layer's scissor and viewport: the frame.
void SetAnimationLayerViewport(Editor *editor, const fyr_animation_settings *a);
// The toolbar's fit button: the camera fitted, the preview refreshed, the
// library marked modified.
void FitAndRefresh(Editor *editor);
void DrawZoomPopup(Editor *editor);

}  // namespace fyr_editor
