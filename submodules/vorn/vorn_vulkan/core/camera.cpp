#include "camera.h"

#include <cmath>

vorn_camera *vorn_CreateCamera(vorn_camera *camera) {
    *camera = {};
    camera->up = {0.0f, 1.0f, 0.0f};
    camera->right = {1.0f, 0.0f, 0.0f};
    camera->fov = 1.5707964f;
    camera->ortho_scale = 5.0f;
    camera->projection_kind = VORN_CAMERA_PERSPECTIVE;
    vorn_CameraUpdateFront(camera);
    return camera;
}

void vorn_CameraUpdateFront(vorn_camera *camera) {
    f32 cp = cosf(camera->pitch);
    vorn_vec3 f = {cosf(camera->yaw) * cp, sinf(camera->pitch), sinf(camera->yaw) * cp};
    camera->front = vorn_NormalizeVec3(f);
}

void vorn_CameraSetYaw(vorn_camera *camera, f32 degrees) { camera->yaw = degrees * VORN_DEGREES_TO_RADIANS; }

void vorn_CameraSetPitch(vorn_camera *camera, f32 degrees) { camera->pitch = degrees * VORN_DEGREES_TO_RADIANS; }

void vorn_CameraSetFOV(vorn_camera *camera, f32 degrees) { camera->fov = degrees * VORN_DEGREES_TO_RADIANS; }

void vorn_TurnCamera(vorn_camera *camera, f32 yaw_delta, f32 pitch_delta, f32 sensitivity) {
    camera->yaw -= yaw_delta * sensitivity * VORN_DEGREES_TO_RADIANS;
    f32 pitch = camera->pitch + pitch_delta * sensitivity * VORN_DEGREES_TO_RADIANS;
    if (pitch > VORN_CAMERA_PITCH_LIMIT) pitch = VORN_CAMERA_PITCH_LIMIT;
    if (pitch < -VORN_CAMERA_PITCH_LIMIT) pitch = -VORN_CAMERA_PITCH_LIMIT;
    camera->pitch = pitch;
    vorn_CameraUpdateFront(camera);
}

static void move_by(vorn_camera *camera, vorn_vec3 direction, f32 distance) {
    camera->position = vorn_AddVec3(camera->position, vorn_ScaleVec3(direction, distance));
}

void vorn_CameraMoveForward(vorn_camera *camera, f32 distance) { move_by(camera, camera->front, distance); }

void vorn_CameraMoveBackward(vorn_camera *camera, f32 distance) { move_by(camera, camera->front, -distance); }

// `v` scaled to unit length; 0 when it is (nearly) zero, since moving along a
// zero direction would turn the position into NaN for good.
static i32 unit_direction(vorn_vec3 v, vorn_vec3 *out) {
    f32 length = vorn_LengthVec3(v);
    if (!(length > 1e-12f)) return 0;
    *out = vorn_ScaleVec3(v, 1.0f / length);
    return 1;
}

// The strafe direction, normalize(front x up); none when front and up are
// parallel.
static i32 strafe_direction(const vorn_camera *camera, vorn_vec3 *out) {
    return unit_direction(vorn_CrossProduct(camera->front, camera->up), out);
}

// The camera's own up direction: strafe direction x front, normalised.
static i32 lift_direction(const vorn_camera *camera, vorn_vec3 *out) {
    vorn_vec3 s;
    return strafe_direction(camera, &s) && unit_direction(vorn_CrossProduct(s, camera->front), out);
}

// Moves along a direction the camera may not have; no move then.
static void move_along(vorn_camera *camera, i32 (*direction)(const vorn_camera *, vorn_vec3 *), f32 distance) {
    vorn_vec3 d;
    if (direction(camera, &d)) move_by(camera, d, distance);
}

void vorn_CameraStrafeRight(vorn_camera *camera, f32 distance) { move_along(camera, strafe_direction, distance); }

void vorn_CameraStrafeLeft(vorn_camera *camera, f32 distance) { move_along(camera, strafe_direction, -distance); }

void vorn_CameraMoveUp(vorn_camera *camera, f32 distance) { move_along(camera, lift_direction, distance); }

void vorn_CameraMoveDown(vorn_camera *camera, f32 distance) { move_along(camera, lift_direction, -distance); }
