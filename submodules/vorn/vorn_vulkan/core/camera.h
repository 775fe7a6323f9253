// A yaw/pitch fly camera. Angles are kept in radians; the setters take
// degrees. The front vector is derived from yaw and pitch by
// vorn_CameraUpdateFront.
#pragma once

#include "maths.h"

// Projection kinds of vorn_camera::projection_kind.
#define VORN_CAMERA_PERSPECTIVE 0
#define VORN_CAMERA_ORTHOGRAPHIC 2

// Largest pitch vorn_TurnCamera allows, just under 89 degrees.
#define VORN_CAMERA_PITCH_LIMIT 1.55334f

struct vorn_camera {
    vorn_vec3 position;      // (0, 0, 0)
    vorn_vec3 up;            // (0, 1, 0)
    vorn_vec3 right;         // second basis vector, (1, 0, 0)
    vorn_vec3 front;         // computed from yaw and pitch
    f32 yaw;                 // radians, 0
    f32 pitch;               // radians, 0
    f32 fov;                 // vertical field of view in radians, pi / 2
    f32 ortho_scale;         // half height of an orthographic view, 5.0
    i32 projection_kind;     // VORN_CAMERA_PERSPECTIVE or VORN_CAMERA_ORTHOGRAPHIC, 0
};

// Sets the defaults above and computes the front vector; returns the camera.
vorn_camera *vorn_CreateCamera(vorn_camera *camera);
// front = normalize(cos yaw cos pitch, sin pitch, sin yaw cos pitch).
void vorn_CameraUpdateFront(vorn_camera *camera);
// Store degrees as radians; the front vector is not recomputed.
void vorn_CameraSetYaw(vorn_camera *camera, f32 degrees);
void vorn_CameraSetPitch(vorn_camera *camera, f32 degrees);
void vorn_CameraSetFOV(vorn_camera *camera, f32 degrees);
// Turns by deltas in degrees times the sensitivity (yaw decreases with a
// positive yaw delta), clamps the pitch to +-VORN_CAMERA_PITCH_LIMIT and
// recomputes the front vector.
void vorn_TurnCamera(vorn_camera *camera, f32 yaw_delta, f32 pitch_delta, f32 sensitivity);
// Moves along the front vector.
void vorn_CameraMoveForward(vorn_camera *camera, f32 distance);
void vorn_CameraMoveBackward(vorn_camera *camera, f32 distance);
// Moves along normalize(front x up). No move when front and up are parallel.
void vorn_CameraStrafeRight(vorn_camera *camera, f32 distance);
void vorn_CameraStrafeLeft(vorn_camera *camera, f32 distance);
// Moves along the camera's own up direction (perpendicular to the front, in
// the plane of front and up). No move when front and up are parallel.
void vorn_CameraMoveUp(vorn_camera *camera, f32 distance);
void vorn_CameraMoveDown(vorn_camera *camera, f32 distance);
