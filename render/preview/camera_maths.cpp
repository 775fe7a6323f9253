// The previews' camera maths (camera_maths.h).
#include "render/preview/camera_maths.h"

#include <cstring>

namespace fyr_editor {

namespace {

constexpr f32 kPi = 3.14159265f;
// Vectors shorter than this have no usable direction.
constexpr f32 kTinyLength = 1e-6f;

// The comparison is false for a NaN length, so such a vector also counts as unusable.
bool Usable(vorn_vec3 v) { return vorn_LengthVec3(v) > kTinyLength; }

// A value of at least `minimum`; NaN gives the minimum too.
f32 AtLeast(f32 value, f32 minimum) { return value >= minimum ? value : minimum; }

// The look-at along `direction`, with the first of the candidate up vectors
// that is not parallel to it. A direction without length looks along -z.
vorn_mat4 LookAlong(vorn_vec3 eye, vorn_vec3 direction, vorn_vec3 up) {
    vorn_vec3 forward = Usable(direction) ? vorn_NormalizeVec3(direction) : vorn_vec3{0.0f, 0.0f, -1.0f};
    // A unit forward cannot be parallel to both -z and +x, so one of the fallbacks fits whatever
    // `up` is. Looking along (0, -1, 0) with up (0, 1, 0) gives a zero cross product, and -z is
    // taken instead.
    const vorn_vec3 candidates[3] = {up, {0.0f, 0.0f, -1.0f}, {1.0f, 0.0f, 0.0f}};
    for (const vorn_vec3 &candidate : candidates)
        if (Usable(vorn_CrossProduct(forward, candidate)))
            return vorn_LookAt(eye, vorn_AddVec3(eye, forward), candidate);
    return vorn_LookAt(eye, vorn_AddVec3(eye, forward), candidates[2]);
}

}  // namespace

// Any other value, 0 included, counts as perspective.
bool OrthographicViewMode(i32 view_mode) { return view_mode == kViewModeIsometric || view_mode == kViewModeFlat; }

// Has to name the same eye as PreviewViewMatrix, since the ray functions subtract it from points
// unprojected with that view.
vorn_vec3 PreviewEye(const vorn_camera *camera, i32 view_mode) {
    return view_mode == kViewModeFlat ? kFlatEye : camera->position;
}

vorn_mat4 PreviewViewMatrix(const vorn_camera *camera, i32 view_mode) {
    // The flat view ignores the camera's position, front and up; only its ortho_scale still
    // counts, in the projection.
    if (view_mode == kViewModeFlat) return vorn_LookAt(kFlatEye, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
    vorn_vec3 direction = camera->front;
    if (view_mode == kViewModeIsometric && Usable(camera->position))
        direction = vorn_FlipVec3(vorn_NormalizeVec3(camera->position));
    return LookAlong(camera->position, direction, camera->up);
}

vorn_mat4 CameraProjectionMatrix(const vorn_camera *camera, i32 view_mode, f32 width, f32 height) {
    // A 1920 x 0 screen gives 1920 / 1 rather than a division by zero.
    const f32 aspect = AtLeast(width, 1.0f) / AtLeast(height, 1.0f);
    if (OrthographicViewMode(view_mode)) {
        // With a scale of 5 on a 1600 x 800 screen the aspect is 2, so the view spans -10 to 10
        // across and -5 to 5 up.
        const f32 s = AtLeast(camera->ortho_scale, kMinimumOrthoScale);
        return vorn_Ortho(-s * aspect, s * aspect, -s, s, kOrthoNear, kOrthoFar);
    }
    // Keeps the angle strictly between 0 and pi, where the tangent of its half is finite and not
    // zero. 0 becomes 0.01; 4 fails the first test and becomes about 3.13, as does NaN.
    const f32 fov = camera->fov < kPi - kMinimumFov ? AtLeast(camera->fov, kMinimumFov) : kPi - kMinimumFov;
    return vorn_Perspective(fov, aspect, kFyrNearPlane, kFyrFarPlane);
}

vorn_mat4 PreviewProjectionMatrix(const vorn_camera *camera, i32 view_mode, f32 width, f32 height) {
    vorn_mat4 projection = CameraProjectionMatrix(camera, view_mode, width, height);
    // Negating the y scale alone is enough because the orthographic bounds are symmetric, leaving
    // no y offset to flip as well.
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
    // The shaders get the render target's size, while the aspect above came from the displayed
    // size, so the two may differ without distorting the image.
    uniform.screen_width = inputs.render_size.x;
    uniform.screen_height = inputs.render_size.y;
    uniform.zero = inputs.time_word;
    uniform.lerp = inputs.lerp;
    uniform.step_seconds = inputs.step;
    return uniform;
}

vorn_mat4 FyrViewMatrix(const vorn_camera *camera) { return PreviewViewMatrix(camera, kViewModePerspective); }

// Not flipped, unlike the projection inside MakeFyrUniform's result, so the two are not
// interchangeable.
vorn_mat4 FyrProjectionMatrix(const vorn_camera *camera, f32 screen_width, f32 screen_height) {
    return CameraProjectionMatrix(camera, kViewModePerspective, screen_width, screen_height);
}

FyrUniform MakeFyrUniform(const vorn_camera *camera, f32 screen_width, f32 screen_height, const vorn_timer *timer) {
    PreviewUniformInputs inputs = {};
    inputs.view_mode = kViewModePerspective;
    // One size serves as both display and render size; time_word keeps the 0 of the initialiser.
    inputs.display_size = inputs.render_size = {screen_width, screen_height};
    inputs.lerp = (f32)vorn_TimerLerp(timer);
    inputs.step = (f32)vorn_TimerUpdateTime(timer);
    return MakePreviewUniform(camera, inputs);
}

void WriteFyrUniform(vorn_handle uniform_buffer, const vorn_camera *camera, f32 screen_width, f32 screen_height,
                     const vorn_timer *timer) {
    // Looked up at every call because the pointer belongs to the current frame's copy; the other
    // frames' copies keep their older contents.
    void *data = vorn_GetUniformBufferData(vorn_GetUniformBuffer(uniform_buffer));
    if (!data) return;
    const FyrUniform uniform = MakeFyrUniform(camera, screen_width, screen_height, timer);
    memcpy(data, &uniform, sizeof uniform);
}

void UniformMatrices(const FyrUniform &uniform, vorn_mat4 *view, vorn_mat4 *projection) {
    memcpy(view->m, uniform.view, sizeof view->m);
    memcpy(projection->m, uniform.projection, sizeof projection->m);
}

// A perspective matrix has 0 in this element. The y flip changes only element 5, so the test holds
// for flipped and unflipped projections.
bool UniformIsOrthographic(const FyrUniform &uniform) { return uniform.projection[15] != 0.0f; }

vorn_vec2 WorldToScreenPoint(vorn_vec3 point, f32 width, f32 height, const FyrUniform &uniform) {
    vorn_mat4 view, projection;
    UniformMatrices(uniform, &view, &projection);
    width = AtLeast(width, 1.0f);
    height = AtLeast(height, 1.0f);
    // The perspective formula divides by the depth, which an orthographic
    // projection does not: its own formula keeps the point where it is.
    return UniformIsOrthographic(uniform) ? vorn_WorldToScreenOrtho(point, width, height, projection, view)
                                          : vorn_WorldToScreen(point, width, height, projection, view);
}

// The uniform does not store the eye, so the caller passes the one its view was built from, as
// PreviewEye gives it. The result is not normalised.
vorn_vec3 ScreenPointRay(f32 x, f32 y, f32 width, f32 height, const FyrUniform &uniform, vorn_vec3 eye) {
    vorn_mat4 view, projection;
    UniformMatrices(uniform, &view, &projection);
    const vorn_vec3 point = vorn_ScreenRay(x, y, AtLeast(width, 1.0f), AtLeast(height, 1.0f), projection, view);
    return vorn_SubVec3(point, eye);
}

// Both steps need the same size and uniform to cancel out. The depth is lost on the way through
// the screen, so the ray's length does not tell how far away `point` is.
vorn_vec3 RayThroughWorldPoint(vorn_vec3 point, f32 width, f32 height, const FyrUniform &uniform, vorn_vec3 eye) {
    const vorn_vec2 screen = WorldToScreenPoint(point, width, height, uniform);
    return ScreenPointRay(screen.x, screen.y, width, height, uniform, eye);
}

}  // namespace fyr_editor
