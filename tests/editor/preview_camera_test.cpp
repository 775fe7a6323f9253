// The preview camera's maths without a device: where a click puts the
// effect, the view and projection of each view mode against hand-worked
// values, finite matrices for degenerate settings, the ray through a world
// point, mouse look, the clipboard and "Reset Defaults".
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "editor/preview/preview_camera.h"

namespace {

using namespace fyr_editor;

constexpr f32 kHalfPi = 1.5707964f;

// Gives the initial settings of a view mode; tests then overwrite just the fields they are about.
CameraSettings Settings(i32 view_mode) {
    CameraSettings settings;
    fyr__init_camera_settings(&settings, view_mode);
    return settings;
}

// The front vector is derived from yaw and pitch, so it is recomputed after they are set. Field of
// view and zoom play no part in it, which is why tests can assign them later without another
// update.
vorn_camera Camera(vorn_vec3 position, f32 yaw, f32 pitch) {
    vorn_camera camera;
    vorn_CreateCamera(&camera);
    camera.position = position;
    camera.yaw = yaw;
    camera.pitch = pitch;
    vorn_CameraUpdateFront(&camera);
    return camera;
}

// A w of 1 makes the matrix's translation count, as it must for a position rather than a
// direction.
vorn_vec4 Transform(const vorn_mat4 &m, vorn_vec3 p) { return vorn_TransformVec4(m, {p.x, p.y, p.z, 1.0f}); }

bool Finite(const vorn_mat4 &m) {
    for (f32 value : m.m)
        if (!std::isfinite(value)) return false;
    return true;
}

bool Finite(vorn_vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// --- Placing the effect ---

struct PlacementCase {
    const char *name;
    i32 view_mode;
    f32 floor_height;
    f32 z_offset;
    vorn_vec3 origin;
    // Need not have unit length. Placement measures in multiples of this vector, so its length
    // matters to the result.
    vorn_vec3 ray;
    fyr_vec3 expected;
};

// In perspective the effect goes to the nearer of the floor and the z offset. From height 3.5 a
// floor at -1 is 4.5 away, less than 6, so y is -1; a floor at -10 is 13.5 away, so the offset
// wins and y is 3.5 - 6 = -2.5. With a ray of length 2 the first floor is 2.25 ray lengths away.
// The isometric rows use one ray length as the limit instead of the offset, and the flat row
// returns the ray without adding the origin or testing the floor.
const PlacementCase kPlacements[] = {
    {"perspective: the floor nearer than the offset takes the effect", 1, -1.0f, 6.0f, {0, 3.5f, 0}, {0, -1, 0},
     {0, -1.0f, 0}},
    {"perspective: a floor further than the offset does not", 1, -10.0f, 6.0f, {0, 3.5f, 0}, {0, -1, 0},
     {0, -2.5f, 0}},
    {"perspective: distances count in ray lengths", 1, -1.0f, 6.0f, {0, 3.5f, 0}, {0, -2, 0}, {0, -1.0f, 0}},
    {"perspective: a ray that never meets the floor", 1, -1.0f, 6.0f, {1, 0, 0}, {0, 0.6f, -0.8f},
     {1, 3.6f, -4.8f}},
    {"perspective: a floor above the camera is not hit", 1, 5.0f, 6.0f, {0, 0, 0}, {0, -1, 0}, {0, -6, 0}},
    {"isometric: one ray length", 2, -10.0f, 6.0f, {3, 4, 5}, {-0.5f, -0.5f, 0}, {2.5f, 3.5f, 5}},
    {"isometric: the floor within one ray length", 2, 3.0f, 6.0f, {0, 3.5f, 0}, {0, -1, 0}, {0, 3.0f, 0}},
    {"view mode 0 places like isometric", 0, -10.0f, 6.0f, {0, 0, 0}, {0, 0, -2}, {0, 0, -2}},
    {"2D Flat: the ray itself", 4, 0.0f, 6.0f, {0, 0, 10}, {0.25f, -0.5f, -10}, {0.25f, -0.5f, -10}},
};

TEST(PreviewCamera, PlacesTheEffectOnTheFloorOrAtTheOffsetAlongTheRay) {
    for (const PlacementCase &c : kPlacements) {
        SCOPED_TRACE(c.name);
        CameraSettings settings = Settings(c.view_mode);
        settings.floor_height = c.floor_height;
        settings.effect_z_offset = c.z_offset;
        const fyr_vec3 placed = PlaceEffectAlongRay(c.origin, c.ray, &settings);
        EXPECT_NEAR(placed.x, c.expected.x, 1e-5f);
        EXPECT_NEAR(placed.y, c.expected.y, 1e-5f);
        EXPECT_NEAR(placed.z, c.expected.z, 1e-5f);
    }
}

// Looking down at 30 degrees from height 3.5, the floor at -10 is 13.5 / 0.5 = 27 units along the
// view, well beyond the offset of 6. The offset therefore decides, and the distance can be checked
// without the floor cutting it short.
TEST(PreviewCamera, AfterAViewChangeTheEffectSitsTheOffsetInFrontOfTheCamera) {
    CameraSettings settings = Settings(kViewModePerspective);  // camera (0, 3.5, 7.5), pitch -30, floor -10
    settings.effect_z_offset = 6.0f;
    vorn_camera camera;
    vorn_CreateCamera(&camera);
    ApplyCameraSettings(&settings, &camera);
    // Uses the front vector that ApplyCameraSettings derived from the settings' pitch and yaw. A
    // stale front would put the effect in the wrong direction.
    const fyr_vec3 placed = PlaceEffectAlongRay(camera.position, camera.front, &settings);
    const f32 distance = std::sqrt((placed.x - 0.0f) * (placed.x - 0.0f) + (placed.y - 3.5f) * (placed.y - 3.5f) +
                                   (placed.z - 7.5f) * (placed.z - 7.5f));
    EXPECT_NEAR(distance, 6.0f, 1e-4f);
    EXPECT_NEAR(placed.y, 3.5f - 3.0f, 1e-4f);  // sin 30 degrees x 6
}

// --- Matrices of the view modes ---

TEST(PreviewCamera, PerspectiveLooksAlongTheFrontWithTheYAxisFlipped) {
    // At (0, 0, 5) looking along -z (yaw -90), 90 degrees, a 200 x 100 image.
    vorn_camera camera = Camera({0, 0, 5}, -kHalfPi, 0.0f);
    // The field of view is the full vertical angle in radians, so the projection uses the tangent
    // of half of it: tan 45 = 1.
    camera.fov = kHalfPi;
    // Mode 0 gets the same matrices as perspective, although PlaceEffectAlongRay treats it like
    // isometric.
    for (i32 mode : {0, 1}) {
        SCOPED_TRACE(mode);
        const vorn_mat4 view = PreviewViewMatrix(&camera, mode);
        const vorn_vec4 origin = Transform(view, {0, 0, 0});
        EXPECT_NEAR(origin.x, 0.0f, 1e-5f);
        EXPECT_NEAR(origin.y, 0.0f, 1e-5f);
        // View space looks along its negative z, so a point 5 units ahead of the camera has z -5.
        EXPECT_NEAR(origin.z, -5.0f, 1e-5f);
        const vorn_vec4 above = Transform(view, {1, 2, 0});
        EXPECT_NEAR(above.x, 1.0f, 1e-5f);
        EXPECT_NEAR(above.y, 2.0f, 1e-5f);
        const vorn_mat4 p = PreviewProjectionMatrix(&camera, mode, 200.0f, 100.0f);
        EXPECT_NEAR(p.m[0], 0.5f, 1e-5f);   // 1 / (aspect 2 x tan 45)
        EXPECT_NEAR(p.m[5], -1.0f, 1e-5f);  // 1 / tan 45, negated
        // Together with m[14] this maps depth to 0 at the near distance of 0.1 and to 1 at the far
        // distance of 10000, not to the range -1 to 1.
        EXPECT_NEAR(p.m[10], 10000.0f / (0.1f - 10000.0f), 1e-6f);
        // Copies the negated view z into w, so the later division by w makes distant things
        // smaller. That is also why m[15] has to be 0.
        EXPECT_EQ(p.m[11], -1.0f);
        EXPECT_NEAR(p.m[14], -(10000.0f * 0.1f) / (10000.0f - 0.1f), 1e-6f);
        EXPECT_EQ(p.m[15], 0.0f);
    }
}

// The view direction comes from the camera's position alone, aimed at the origin. The yaw and
// pitch given here would point elsewhere, so the origin landing on the view axis proves they are
// ignored.
TEST(PreviewCamera, IsometricLooksAtTheOriginWithAnOrthographicProjection) {
    // From (5, 5, 5), whatever the front vector says; zoom 5, 200 x 100.
    vorn_camera camera = Camera({5, 5, 5}, 0.3f, 0.2f);
    camera.ortho_scale = 5.0f;
    const vorn_mat4 view = PreviewViewMatrix(&camera, kViewModeIsometric);
    const vorn_vec4 origin = Transform(view, {0, 0, 0});
    EXPECT_NEAR(origin.x, 0.0f, 1e-5f);
    EXPECT_NEAR(origin.y, 0.0f, 1e-5f);
    // The distance from (5, 5, 5) to the origin, about 8.66, along the negative view z.
    EXPECT_NEAR(origin.z, -std::sqrt(75.0f), 1e-4f);
    const vorn_mat4 p = PreviewProjectionMatrix(&camera, kViewModeIsometric, 200.0f, 100.0f);
    // The zoom is half the visible height. Half the width is zoom times aspect, 5 * 2 = 10, which
    // makes the full width 20 and the full height 10.
    EXPECT_NEAR(p.m[0], 2.0f / 20.0f, 1e-6f);   // left -10, right 10
    EXPECT_NEAR(p.m[5], -2.0f / 10.0f, 1e-6f);  // bottom -5, top 5, negated
    // The depth range runs from 1000 behind the eye to 10000 in front of it, 11000 in all.
    // Geometry behind the camera position is therefore still inside the range.
    EXPECT_NEAR(p.m[10], -1.0f / 11000.0f, 1e-9f);
    EXPECT_NEAR(p.m[14], 1000.0f / 11000.0f, 1e-6f);
    EXPECT_EQ(p.m[15], 1.0f);
}

// The camera's position and angles are deliberately far from the fixed eye at (0, 0, 10), so
// reading them by mistake would show in the matrix.
TEST(PreviewCamera, FlatLooksFromTheFixedEyeWhereverTheCameraIs) {
    vorn_camera camera = Camera({40, -3, 2}, 1.0f, 0.5f);
    camera.ortho_scale = 2.0f;
    const vorn_mat4 view = PreviewViewMatrix(&camera, kViewModeFlat);
    const vorn_mat4 expected = vorn_LookAt({0, 0, 10}, {0, 0, 0}, {0, 1, 0});
    // Compared byte for byte: the view must come from the same vorn_LookAt call, not merely be
    // close to it.
    EXPECT_EQ(memcmp(view.m, expected.m, sizeof view.m), 0);
    const vorn_vec4 point = Transform(view, {1, 2, 3});
    EXPECT_NEAR(point.x, 1.0f, 1e-5f);
    EXPECT_NEAR(point.y, 2.0f, 1e-5f);
    // The eye is at z 10, so a point at z 3 lies 7 in front of it. x and y pass through unchanged.
    EXPECT_NEAR(point.z, -7.0f, 1e-5f);
    const vorn_mat4 p = PreviewProjectionMatrix(&camera, kViewModeFlat, 100.0f, 100.0f);
    // A zoom of 2 on a square image shows 4 units each way, so the scale is 2 / 4.
    EXPECT_NEAR(p.m[0], 0.5f, 1e-6f);
    EXPECT_NEAR(p.m[5], -0.5f, 1e-6f);
    const vorn_vec3 eye = PreviewEye(&camera, kViewModeFlat);
    EXPECT_EQ(eye.z, 10.0f);
    // Outside the flat view the eye is the camera's own position, shown here for perspective. Rays
    // must start from this eye rather than from camera.position, or they would be wrong in the
    // flat view.
    EXPECT_EQ(PreviewEye(&camera, kViewModePerspective).x, 40.0f);
}

// Two sizes go in and serve different ends: the display size shapes the projection, while the
// render size is what the shader receives as screen width and height.
TEST(PreviewCamera, TheUniformCarriesTheMatricesSizesAndTiming) {
    vorn_camera camera = Camera({0, 1, 4}, -kHalfPi, -0.2f);
    PreviewUniformInputs inputs = {};
    inputs.view_mode = kViewModePerspective;
    inputs.display_size = {640.0f, 360.0f};
    inputs.render_size = {320.0f, 180.0f};
    inputs.time_word = 999;
    inputs.lerp = 1.0f;
    inputs.step = 0.0166f;
    const FyrUniform uniform = MakePreviewUniform(&camera, inputs);
    const vorn_mat4 view = PreviewViewMatrix(&camera, kViewModePerspective);
    const vorn_mat4 projection = PreviewProjectionMatrix(&camera, kViewModePerspective, 640.0f, 360.0f);
    EXPECT_EQ(memcmp(uniform.view, view.m, sizeof view.m), 0);
    EXPECT_EQ(memcmp(uniform.projection, projection.m, sizeof projection.m), 0);
    EXPECT_EQ(uniform.screen_width, 320.0f);
    EXPECT_EQ(uniform.screen_height, 180.0f);
    // Despite its name, this field carries the time word.
    EXPECT_EQ(uniform.zero, 999u);
    EXPECT_EQ(uniform.lerp, 1.0f);
    EXPECT_EQ(uniform.step_seconds, 0.0166f);
    // The aspect is the display's, not the render target's rounding of it.
    EXPECT_NEAR(uniform.projection[5] / uniform.projection[0], -640.0f / 360.0f, 1e-4f);
}

// --- Degenerate settings ---

struct DegenerateCase {
    const char *name;
    i32 view_mode;
    vorn_vec3 position;
    f32 yaw, pitch, fov, ortho_scale;
    f32 width, height;
};

// Each row breaks a different step. An isometric eye at the origin has no direction to its target;
// an eye straight above it, or a camera looking straight up or down, has a direction parallel to
// the up vector, so their cross product vanishes. A field of view of 0 or a zoom of 0 leads to a
// division by zero, and a height of 0 does the same to the aspect.
const DegenerateCase kDegenerate[] = {
    {"isometric at the origin", 2, {0, 0, 0}, 0.3f, 0.1f, 1.0f, 5.0f, 100, 100},
    {"isometric straight above the origin", 2, {0, 7, 0}, 0.0f, 0.0f, 1.0f, 5.0f, 100, 100},
    {"perspective looking straight down", 1, {0, 3, 0}, 0.0f, -kHalfPi, 1.0f, 5.0f, 100, 100},
    {"perspective looking straight up", 1, {0, 3, 0}, 0.0f, kHalfPi, 1.0f, 5.0f, 100, 100},
    {"a field of view of 0", 1, {0, 3, 7}, -kHalfPi, 0.0f, 0.0f, 5.0f, 100, 100},
    {"a field of view of 180 degrees", 1, {0, 3, 7}, -kHalfPi, 0.0f, 3.1415927f, 5.0f, 100, 100},
    {"a field of view that is not a number", 0, {0, 3, 7}, -kHalfPi, 0.0f, NAN, 5.0f, 100, 100},
    {"a zoom of 0", 2, {3, 3, 3}, 0.0f, 0.0f, 1.0f, 0.0f, 100, 100},
    {"a negative zoom", 4, {3, 3, 3}, 0.0f, 0.0f, 1.0f, -2.0f, 100, 100},
    {"a preview of zero height", 1, {0, 3, 7}, -kHalfPi, 0.0f, 1.0f, 5.0f, 640, 0},
    {"a preview without area", 2, {1, 1, 1}, 0.0f, 0.0f, 1.0f, 5.0f, 0, 0},
    {"a flat preview without area", 4, {0, 0, 0}, 0.0f, 0.0f, 1.0f, 0.0f, 0, 0},
};

TEST(PreviewCamera, DegenerateSettingsGiveFiniteMatricesAndRays) {
    for (const DegenerateCase &c : kDegenerate) {
        SCOPED_TRACE(c.name);
        vorn_camera camera = Camera(c.position, c.yaw, c.pitch);
        camera.fov = c.fov;
        camera.ortho_scale = c.ortho_scale;
        PreviewUniformInputs inputs = {};
        inputs.view_mode = c.view_mode;
        inputs.display_size = {c.width, c.height};
        inputs.render_size = {c.width, c.height};
        const FyrUniform uniform = MakePreviewUniform(&camera, inputs);
        // The uniform stores plain arrays, so they are copied into matrix objects that
        // vorn_Inverse accepts.
        vorn_mat4 view, projection;
        memcpy(view.m, uniform.view, sizeof view.m);
        memcpy(projection.m, uniform.projection, sizeof projection.m);
        EXPECT_TRUE(Finite(view));
        EXPECT_TRUE(Finite(projection));
        // Finite entries do not prove that a matrix can be inverted. A collapsed axis would pass
        // the two checks above and fail only here.
        EXPECT_TRUE(Finite(vorn_Inverse(view)));
        EXPECT_TRUE(Finite(vorn_Inverse(projection)));
        const vorn_vec3 eye = PreviewEye(&camera, c.view_mode);
        EXPECT_TRUE(Finite(ScreenPointRay(0.0f, 0.0f, c.width, c.height, uniform, eye)));
        // A point at the eye itself has no screen position of its own.
        EXPECT_TRUE(Finite(RayThroughWorldPoint(eye, c.width, c.height, uniform, eye)));
        // In the first row this point is the eye itself; in the others it is an ordinary target
        // seen through a degenerate view.
        EXPECT_TRUE(Finite(RayThroughWorldPoint({0, 0, 0}, c.width, c.height, uniform, eye)));
    }
}

// --- Rays ---

TEST(PreviewCamera, TheRayThroughAWorldPointPassesThroughIt) {
    vorn_camera camera = Camera({0.5f, 2, 6}, -1.4f, -0.25f);
    camera.fov = 1.0f;
    PreviewUniformInputs inputs = {};
    inputs.view_mode = kViewModePerspective;
    inputs.display_size = inputs.render_size = {320.0f, 200.0f};
    const FyrUniform uniform = MakePreviewUniform(&camera, inputs);
    const vorn_vec3 point = {1.0f, 0.5f, -3.0f};
    const vorn_vec3 ray = RayThroughWorldPoint(point, 320.0f, 200.0f, uniform, camera.position);
    const vorn_vec3 to_point = vorn_SubVec3(point, camera.position);
    // The cross product of two unit vectors has the sine of their angle as its length, so a value
    // near 0 means they are parallel. It is also near 0 for opposite vectors, which the dot
    // product below rules out.
    const vorn_vec3 cross = vorn_CrossProduct(vorn_NormalizeVec3(ray), vorn_NormalizeVec3(to_point));
    EXPECT_LT(vorn_LengthVec3(cross), 1e-4f);
    EXPECT_GT(vorn_DotProduct(ray, to_point), 0.0f);
}

// In an orthographic view the lines of sight are parallel, so the ray need not pass through the
// point as in perspective. What has to hold is that the camera position plus the ray projects to
// the same pixel as the point.
TEST(PreviewCamera, AnOrthographicRayLandsOnThePointsScreenPosition) {
    vorn_camera camera = Camera({4, 3, 5}, 0.0f, 0.0f);
    camera.ortho_scale = 3.0f;
    PreviewUniformInputs inputs = {};
    inputs.view_mode = kViewModeIsometric;
    inputs.display_size = inputs.render_size = {300.0f, 150.0f};
    const FyrUniform uniform = MakePreviewUniform(&camera, inputs);
    vorn_mat4 view, projection;
    memcpy(view.m, uniform.view, sizeof view.m);
    memcpy(projection.m, uniform.projection, sizeof projection.m);
    const vorn_vec3 point = {0.7f, -0.4f, 0.2f};
    const vorn_vec3 ray = RayThroughWorldPoint(point, 300.0f, 150.0f, uniform, camera.position);
    // Projects with the matrices taken from the uniform, so the expected pixel and the ray rest on
    // the same view and zoom. The comparison is in pixels, to a hundredth.
    const vorn_vec2 expected = vorn_WorldToScreenOrtho(point, 300.0f, 150.0f, projection, view);
    const vorn_vec2 landed =
        vorn_WorldToScreenOrtho(vorn_AddVec3(camera.position, ray), 300.0f, 150.0f, projection, view);
    EXPECT_NEAR(landed.x, expected.x, 1e-2f);
    EXPECT_NEAR(landed.y, expected.y, 1e-2f);
}

// --- Mouse look, settings, clipboard ---

TEST(PreviewCamera, MouseLookTurnsByTheSensitivityAndStopsThePitchAtItsLimit) {
    vorn_camera camera = Camera({0, 0, 0}, 0.0f, 0.0f);
    // The default sensitivity works out at 0.05 degrees per unit of motion: 20 gives 1 degree of
    // yaw and -10 gives half a degree of pitch. Yaw turns against the sign of the motion, while
    // pitch follows it.
    TurnPreviewCamera(&camera, 20.0, -10.0, kDefaultMouseSensitivity, false);
    EXPECT_NEAR(camera.yaw, -1.0f * VORN_DEGREES_TO_RADIANS, 1e-6f);
    EXPECT_NEAR(camera.pitch, -0.5f * VORN_DEGREES_TO_RADIANS, 1e-6f);
    // A single step of 5000 would turn the pitch by 250 degrees, so the limit has to hold within
    // one call and not only build up over frames. It lies at about 89 degrees, which keeps the
    // front vector from becoming parallel to the up axis.
    for (int frame = 0; frame < 100; ++frame) TurnPreviewCamera(&camera, 0.0, 5000.0, kDefaultMouseSensitivity, false);
    EXPECT_FLOAT_EQ(camera.pitch, 1.55334f);
    for (int frame = 0; frame < 100; ++frame) TurnPreviewCamera(&camera, 0.0, -5000.0, kDefaultMouseSensitivity, false);
    EXPECT_FLOAT_EQ(camera.pitch, -1.55334f);
    // In the path tools' plane view the vertical motion moves the camera
    // along its front instead.
    vorn_camera plane = Camera({0, 0, 0}, -kHalfPi, 0.0f);
    // A vertical motion of 100 moves the camera one unit along its front, which is -z here. The
    // horizontal motion of 30 must not turn it.
    TurnPreviewCamera(&plane, 30.0, 100.0, kDefaultMouseSensitivity, true);
    EXPECT_NEAR(plane.position.z, -1.0f, 1e-5f);
    EXPECT_EQ(plane.yaw, -kHalfPi);
}

TEST(PreviewCamera, SettingsApplyToTheCamera) {
    CameraSettings settings = Settings(kViewModeIsometric);
    // This flag selects the projection kind on the camera; the scale is a separate field that ends
    // up in ortho_scale.
    settings.isometric = 1;
    settings.isometric_scale = 12.0f;
    vorn_camera camera;
    vorn_CreateCamera(&camera);
    ApplyCameraSettings(&settings, &camera);
    EXPECT_EQ(camera.position.y, 3.5f);
    EXPECT_EQ(camera.pitch, settings.pitch);
    EXPECT_EQ(camera.yaw, settings.yaw);
    EXPECT_EQ(camera.fov, settings.fov);
    EXPECT_EQ(camera.ortho_scale, 12.0f);
    EXPECT_EQ(camera.projection_kind, VORN_CAMERA_ORTHOGRAPHIC);
    // The vertical part of the front vector is the sine of the pitch, so this shows that the front
    // was recomputed after the angles were copied.
    EXPECT_NEAR(camera.front.y, std::sin(settings.pitch), 1e-6f);
}

// The clipboard is a raw copy of the leading bytes of CameraSettings, so the order of the struct's
// fields decides what is carried. Moving a field across that boundary, or adding one before it,
// changes what a paste overwrites.
TEST(PreviewCamera, TheClipboardCarriesTheFirstNineFieldsOnly) {
    CameraSettings from = Settings(kViewModeIsometric), to = Settings(kViewModeFlat);
    from.position_x = 11.0f;
    from.fov = 0.9f;
    from.floor_height = -3.0f;
    from.hide_floor = 1;
    from.effect_z_offset = 42.0f;
    to.effect_z_offset = 7.0f;
    u8 clipboard[kCameraClipboardSize];
    CopyCameraToClipboard(&from, clipboard);
    PasteCameraFromClipboard(clipboard, &to);
    // Compares just the copied part. The two checks after it show that the target keeps its own
    // view mode and z offset.
    EXPECT_EQ(memcmp(&to, &from, kCameraClipboardSize), 0);
    EXPECT_EQ(to.view_mode, kViewModeFlat);
    EXPECT_EQ(to.effect_z_offset, 7.0f);
}

TEST(PreviewCamera, ResetDefaultsKeepsTheViewMode) {
    CameraSettings settings = Settings(kViewModeFlat);
    // Moves some fields away from their defaults first, so the reset has something to undo.
    settings.isometric = 1;
    settings.attach_effect_to_camera = 1;
    settings.position_x = 9.0f;
    ResetCameraDefaults(&settings);
    EXPECT_EQ(settings.view_mode, kViewModeFlat);
    EXPECT_EQ(settings.position_x, 0.0f);
    EXPECT_EQ(settings.position_y, 3.5f);
    EXPECT_EQ(settings.position_z, 7.5f);
    EXPECT_NEAR(settings.fov, 60.0f * VORN_DEGREES_TO_RADIANS, 1e-6f);
    EXPECT_NEAR(settings.pitch, -30.0f * VORN_DEGREES_TO_RADIANS, 1e-6f);
    EXPECT_NEAR(settings.yaw, -90.0f * VORN_DEGREES_TO_RADIANS, 1e-6f);
    EXPECT_EQ(settings.floor_height, -10.0f);
    EXPECT_EQ(settings.isometric, 0);
    EXPECT_EQ(settings.isometric_scale, 5.0f);
    EXPECT_EQ(settings.attach_effect_to_camera, 0);
    EXPECT_EQ(settings.camera_speed, 5.0f);
    EXPECT_EQ(settings.effect_z_offset, 6.0f);
}

// A record read from a library file: every field past the range its popup
// row keeps to is brought to that end; a record in range is left alone.
TEST(PreviewCamera, ARecordFromAFileIsBroughtIntoThePopupsRanges) {
    CameraSettings settings = Settings(kViewModePerspective);
    ResetCameraDefaults(&settings);
    const CameraSettings defaults = settings;
    KeepCameraSettingsInRange(&settings);
    // Compares whole records byte for byte, so a value already in range may not even be rewritten
    // with a different rounding.
    EXPECT_EQ(memcmp(&settings, &defaults, sizeof settings), 0) << "in range: unchanged";

    const f32 r = VORN_DEGREES_TO_RADIANS;
    struct Case {
        // A pointer to member lets each row name the field it spoils, so one loop serves them all.
        // It limits the table to the f32 fields.
        f32 CameraSettings::*field;
        f32 stored, kept;
    } cases[] = {
        {&CameraSettings::position_x, 1e9f, 10000.0f},   {&CameraSettings::position_z, -1e9f, -10000.0f},
        {&CameraSettings::pitch, 3.0f, 90.0f * r},        {&CameraSettings::yaw, -1e6f, -9999.0f * r},
        {&CameraSettings::fov, 0.0f, 10.0f * r},          {&CameraSettings::fov, 100.0f, 160.0f * r},
        {&CameraSettings::floor_height, -500.0f, -100.0f}, {&CameraSettings::isometric_scale, 0.5f, 1.0f},
        {&CameraSettings::isometric_scale, 1e5f, 200.0f},  {&CameraSettings::camera_speed, -1.0f, 0.0f},
        {&CameraSettings::effect_z_offset, 1e4f, 100.0f},
    };
    for (const Case &c : cases) {
        // Starts again from the defaults, so a value from the previous row cannot affect this one.
        settings = defaults;
        settings.*c.field = c.stored;
        KeepCameraSettingsInRange(&settings);
        // The tolerance grows with the limit, 0.01 for a limit of 10000. For the camera speed the
        // limit is 0, so the tolerance is 0 and the result must match exactly.
        EXPECT_NEAR(settings.*c.field, c.kept, std::fabs(c.kept) * 1e-6f) << c.stored;
    }
}

TEST(PreviewCamera, ViewModesHaveTheirNamesAndZeroHasNone) {
    EXPECT_STREQ(ViewModeName(kViewModePerspective), "Perspective");
    EXPECT_STREQ(ViewModeName(kViewModeIsometric), "Isometric");
    EXPECT_STREQ(ViewModeName(kViewModeFlat), "2D Flat");
    // A mode without a name gives an empty string rather than null, so the result can be used as
    // text directly.
    EXPECT_STREQ(ViewModeName(0), "");
    u32 count = 0;
    const ViewModeEntry *names = ViewModeNames(&count);
    // Stops the test on a wrong count, since the lines below index three entries. The order checks
    // require the modes to rise strictly, which also excludes duplicates.
    ASSERT_EQ(count, 3u);
    EXPECT_LT(names[0].mode, names[1].mode);
    EXPECT_LT(names[1].mode, names[2].mode);
}

}  // namespace
