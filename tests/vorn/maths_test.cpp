// Maths and camera of the renderer: projections, inverses, frustum planes,
// screen projection and screen rays, ray-plane hits and the fly camera.
#include <vorn_vulkan/vorn.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Absolute tolerance, meant for values of about unit size. Checks that chain several matrix steps
// or compare pixels pass a looser one.
constexpr f32 kEps = 1e-4f;

void ExpectVec3Near(vorn_vec3 a, vorn_vec3 b, f32 eps = kEps) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// Treats p as a point: w = 1 lets the matrix's translation act on it. The w of the result is
// dropped without a divide, so this suits affine matrices such as look-at and ortho; perspective
// depth goes through Depth instead.
vorn_vec3 Transform(vorn_mat4 m, vorn_vec3 p) {
    vorn_vec4 q = vorn_TransformVec4(m, {p.x, p.y, p.z, 1.0f});
    return {q.x, q.y, q.z};
}

// Clip-space depth divided by w.
f32 Depth(vorn_mat4 projection, f32 view_z) {
    // view_z is negative ahead of the camera. Under the perspective matrix w comes out as -view_z,
    // so a point at -0.1 is divided by 0.1.
    vorn_vec4 q = vorn_TransformVec4(projection, {0.0f, 0.0f, view_z, 1.0f});
    return q.z / q.w;
}

TEST(VornVectors, ColorPacksRedInTheLowestByte) {
    EXPECT_EQ(vorn_ColorSet(255, 128, 0, 255), 0xFF0080FFu);
    // Four different values, so swapping any two channels would change the result.
    EXPECT_EQ(vorn_ColorSet(1, 2, 3, 4), 0x04030201u);
}

TEST(VornVectors, CrossProductIsRightHanded) {
    ExpectVec3Near(vorn_CrossProduct({1, 0, 0}, {0, 1, 0}), {0, 0, 1});
    ExpectVec3Near(vorn_CrossProduct({0, 1, 0}, {1, 0, 0}), {0, 0, -1});
    // The input has length 5, hence 3/5 and 4/5.
    ExpectVec3Near(vorn_NormalizeVec3({3, 0, 4}), {0.6f, 0, 0.8f});
}

TEST(VornMatrices, LookAtMovesTheEyeToTheOriginLookingDownMinusZ) {
    // The target lies straight down -z, so the view holds no rotation and only subtracts the eye:
    // (2, 3, 3) becomes (1, 1, 0).
    vorn_mat4 view = vorn_LookAt({1, 2, 3}, {1, 2, -7}, {0, 1, 0});
    ExpectVec3Near(Transform(view, {1, 2, 3}), {0, 0, 0});
    ExpectVec3Near(Transform(view, {1, 2, -7}), {0, 0, -10});
    ExpectVec3Near(Transform(view, {2, 3, 3}), {1, 1, 0});

    // Looking down +x from the origin: world +z is to the right.
    vorn_mat4 side = vorn_LookAt({0, 0, 0}, {5, 0, 0}, {0, 1, 0});
    // Right is front cross up, here x cross y = z. Points ahead get a negative view z, so (4, 0,
    // 0) ends up at -4.
    ExpectVec3Near(Transform(side, {0, 0, 1}), {1, 0, 0});
    ExpectVec3Near(Transform(side, {4, 0, 0}), {0, 0, -4});
}

TEST(VornMatrices, ProjectionsMapNearToDepthZeroAndFarToOne) {
    vorn_mat4 p = vorn_Perspective(1.5707964f, 1.0f, 0.1f, 100.0f);
    EXPECT_NEAR(Depth(p, -0.1f), 0.0f, kEps);
    EXPECT_NEAR(Depth(p, -100.0f), 1.0f, kEps);
    // Storage is column-major, so element 11 is row 3 of column 2. The -1 there turns view z into
    // clip w, the distance ahead of the camera.
    EXPECT_FLOAT_EQ(p.m[11], -1.0f);

    // Near 1 and far 11 are distances ahead, so view z -1 gives depth 0 and -11 gives depth 1. The
    // bottom edge maps to -1 and the top to 1: y is not flipped.
    vorn_mat4 o = vorn_Ortho(-4, 4, -2, 2, 1, 11);
    ExpectVec3Near(Transform(o, {-4, -2, -1}), {-1, -1, 0});
    ExpectVec3Near(Transform(o, {4, 2, -11}), {1, 1, 1});
}

TEST(VornMatrices, MatrixTimesItsInverseIsIdentity) {
    std::vector<vorn_mat4> cases = {
        vorn_Perspective(1.0f, 1.6f, 0.1f, 10000.0f),
        vorn_Ortho(-8, 8, -5, 5, -1000, 10000),
        vorn_LookAt({3, -2, 7}, {0, 1, 0}, {0, 1, 0}),
        vorn_MatrixTransform(vorn_Perspective(0.8f, 2.0f, 0.5f, 50.0f), vorn_LookAt({1, 1, 1}, {0, 0, 0}, {0, 1, 0})),
    };
    // A fixed seed repeats the same matrices on each run, so a reported case number can be
    // reproduced.
    std::mt19937 rng(7);
    std::uniform_real_distribution<f32> value(-1.0f, 1.0f);
    for (int n = 0; n < 50; ++n) {
        vorn_mat4 m;
        for (f32 &e : m.m) e = value(rng);
        // Elements 0, 5, 10 and 15 are the diagonal. Each ends up at 4 or more, while the other
        // three in its row add up to at most 3 in size.
        for (int d = 0; d < 4; ++d) m.m[d * 5] += 5.0f;  // diagonally dominant: never singular
        cases.push_back(m);
    }
    for (size_t c = 0; c < cases.size(); ++c) {
        vorn_mat4 r = vorn_MatrixTransform(cases[c], vorn_Inverse(cases[c]));
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(r.m[i], i % 5 == 0 ? 1.0f : 0.0f, 1e-3f) << "case " << c << " element " << i;
    }
}

TEST(VornMatrices, ProductAppliesTheRightMatrixFirst) {
    vorn_mat4 translate = vorn_IdentityMatrix();
    translate.m[12] = 5.0f;
    vorn_mat4 scale = vorn_IdentityMatrix();
    scale.m[0] = 2.0f;
    // Scaling first gives 1 * 2 + 5 = 7; translating first gives (1 + 5) * 2 = 12. Swapping the
    // arguments therefore changes the result, which is why view-projection products put the
    // projection on the left.
    ExpectVec3Near(Transform(vorn_MatrixTransform(translate, scale), {1, 0, 0}), {7, 0, 0});
    ExpectVec3Near(Transform(vorn_MatrixTransform(scale, translate), {1, 0, 0}), {12, 0, 0});
}

TEST(VornMatrices, SingularMatrixGivesNonFiniteInverse) {
    vorn_mat4 zero = {};
    // A zero determinant is not reported through a return code or replaced by a fallback matrix. A
    // caller that may pass a singular matrix has to test the result itself.
    EXPECT_FALSE(std::isfinite(vorn_Inverse(zero).m[0]));
}

TEST(VornFrustum, IdentityPlanesAreTheUnitCube) {
    vorn_vec4 planes[6];
    vorn_CalculateFrustumPlanes(vorn_IdentityMatrix(), vorn_IdentityMatrix(), planes);
    // The order is part of the contract: left, right, top, bottom, near, far. Normals point
    // inwards, so x + 1 >= 0 is the left plane and 1 - x >= 0 the right one.
    const vorn_vec4 expected[6] = {{1, 0, 0, 1}, {-1, 0, 0, 1}, {0, -1, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {0, 0, -1, 1}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(planes[i].x, expected[i].x, kEps) << i;
        EXPECT_NEAR(planes[i].y, expected[i].y, kEps) << i;
        EXPECT_NEAR(planes[i].z, expected[i].z, kEps) << i;
        EXPECT_NEAR(planes[i].w, expected[i].w, kEps) << i;
    }
}

TEST(VornFrustum, PerspectivePlanesAreNormalisedAndTellInsideFromOutside) {
    vorn_mat4 view = vorn_LookAt({0, 0, 10}, {0, 0, 0}, {0, 1, 0});
    vorn_mat4 proj = vorn_Perspective(1.5707964f, 1.0f, 0.1f, 100.0f);
    vorn_vec4 planes[6];
    vorn_CalculateFrustumPlanes(view, proj, planes);
    // Signed distance from plane i, positive on the inner side. It is a true distance only because
    // the normals have unit length, which the loop below checks.
    auto side = [&](int i, vorn_vec3 p) { return planes[i].x * p.x + planes[i].y * p.y + planes[i].z * p.z + planes[i].w; };
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(vorn_LengthVec3({planes[i].x, planes[i].y, planes[i].z}), 1.0f, kEps);
        EXPECT_GT(side(i, {0, 0, 0}), 0.0f) << "plane " << i;
    }
    // Distance to the left plane of a 90-degree view: (x + depth) / sqrt 2.
    EXPECT_NEAR(side(0, {0, 0, 0}), 10.0f / sqrtf(2.0f), 1e-3f);
    // At the origin's depth of 10 a 90-degree view reaches 10 units to each side, so 20 is
    // outside. For the left plane, (-20 + 10) / sqrt 2 is about -7.07.
    EXPECT_LT(side(0, {-20, 0, 0}), 0.0f);
    EXPECT_LT(side(1, {20, 0, 0}), 0.0f);
    EXPECT_LT(side(2, {0, 20, 0}), 0.0f);
    EXPECT_LT(side(3, {0, -20, 0}), 0.0f);
    // This point is 210 units from the eye, past the far distance of 100.
    EXPECT_LT(side(5, {0, 0, -200}), 0.0f);
}

// A world point and the pixel it should land on; (-1, -1) stands for a point that has no place on
// screen.
struct ScreenCase {
    vorn_vec3 world;
    vorn_vec2 screen;
};

TEST(VornScreen, PerspectiveProjectionOfPointsAheadBesideAndBehind) {
    // Camera at the origin looking down -z, 90-degree field of view, 800 x 600.
    vorn_mat4 view = vorn_LookAt({0, 0, 0}, {0, 0, -1}, {0, 1, 0});
    // The angle is the vertical one. At depth 5 the half height is 5 and the half width 5 * 4/3,
    // about 6.67, which is where the edge cases below get their coordinates.
    vorn_mat4 proj = vorn_Perspective(1.5707964f, 800.0f / 600.0f, 0.1f, 100.0f);
    const ScreenCase cases[] = {
        {{0, 0, -5}, {400, 300}},          // straight ahead: the centre
        {{5 * 800.0f / 600.0f, 0, -5}, {800, 300}},  // on the right edge
        {{0, 5, -5}, {400, 600}},          // on the top edge (y grows with world y)
        {{0, 0, 5}, {-1, -1}},             // behind
        {{3, 1, 0}, {-1, -1}},             // on the camera's plane
    };
    for (const ScreenCase &c : cases) {
        vorn_vec2 s = vorn_WorldToScreen(c.world, 800, 600, proj, view);
        EXPECT_NEAR(s.x, c.screen.x, 1e-2f) << c.world.x << "," << c.world.y << "," << c.world.z;
        EXPECT_NEAR(s.y, c.screen.y, 1e-2f) << c.world.x << "," << c.world.y << "," << c.world.z;
    }
}

TEST(VornScreen, OrthographicProjectionMapsTheViewBoxToTheImage) {
    vorn_mat4 view = vorn_LookAt({0, 0, 10}, {0, 0, 0}, {0, 1, 0});
    // The negative near value stretches the box 1000 units behind the eye, so points there still
    // fall within its depth range.
    vorn_mat4 proj = vorn_Ortho(-4, 4, -3, 3, -1000, 10000);
    vorn_vec2 centre = vorn_WorldToScreenOrtho({0, 0, 0}, 800, 600, proj, view);
    EXPECT_NEAR(centre.x, 400, 1e-2f);
    EXPECT_NEAR(centre.y, 300, 1e-2f);
    // This point is 60 units from the eye, yet x and y ignore depth: 4 of 4 maps to pixel 800 and
    // 3 of 3 to pixel 600.
    vorn_vec2 corner = vorn_WorldToScreenOrtho({4, 3, -50}, 800, 600, proj, view);
    EXPECT_NEAR(corner.x, 800, 1e-2f);
    EXPECT_NEAR(corner.y, 600, 1e-2f);
}

TEST(VornScreen, ScreenRayThroughTheCentreRunsAlongTheFront) {
    vorn_vec3 eye = {1, 2, 3};
    vorn_mat4 view = vorn_LookAt(eye, {1, 2, -7}, {0, 1, 0});
    vorn_mat4 proj = vorn_Perspective(1.0f, 1.5f, 0.1f, 10000.0f);
    // The result is a point on the ray, not a direction: the eye plus one unit along the front,
    // (1, 2, 3) + (0, 0, -1).
    ExpectVec3Near(vorn_ScreenRay(300, 200, 600, 400, proj, view), {1, 2, 2});
}

TEST(VornScreen, ScreenRayUndoesWorldToScreen) {
    vorn_vec3 eye = {4, 3, 6};
    vorn_mat4 view = vorn_LookAt(eye, {0, 0, 0}, {0, 1, 0});
    vorn_mat4 proj = vorn_Perspective(1.2f, 1.25f, 0.1f, 10000.0f);
    const vorn_vec3 points[] = {{0, 0, 0}, {1, -1, 0.5f}, {-2, 1.5f, -1}, {0.5f, 2, 2}};
    for (vorn_vec3 p : points) {
        vorn_vec2 s = vorn_WorldToScreen(p, 640, 512, proj, view);
        vorn_vec3 on_ray = vorn_ScreenRay(s.x, s.y, 640, 512, proj, view);
        // A pixel keeps no depth, so the original point can't be recovered. Only the directions
        // from the eye are compared, after subtracting the eye from both points.
        vorn_vec3 want = vorn_NormalizeVec3(vorn_SubVec3(p, eye));
        vorn_vec3 got = vorn_NormalizeVec3(vorn_SubVec3(on_ray, eye));
        ExpectVec3Near(got, want, 1e-3f);
    }
}

TEST(VornScreen, RayPlaneIntersection) {
    struct Case {
        const char *name;
        vorn_vec3 origin, direction;
        i32 hit;
        f32 distance;
    };
    // A hit needs a direction that runs against the plane's normal and a distance that isn't
    // negative. The slanted ray drops 0.8 per unit from height 4, so it hits after 4 / 0.8 = 5.
    const Case cases[] = {
        {"down onto the floor", {1, 5, 2}, {0, -1, 0}, 1, 5.0f},
        {"slanted onto the floor", {0, 4, 0}, {0.6f, -0.8f, 0}, 1, 5.0f},
        {"parallel", {0, 5, 0}, {1, 0, 0}, 0, 0},
        {"from below, meeting the back side", {0, -5, 0}, {0, 1, 0}, 0, 0},
        {"plane behind the origin", {0, -5, 0}, {0, -1, 0}, 0, 0},
    };
    for (const Case &c : cases) {
        // Sentinel values: on a miss the distance must still be exactly -7, which shows that the
        // function leaves the output alone.
        f32 distance = -7.0f;
        vorn_vec3 point = {-7, -7, -7};
        EXPECT_EQ(vorn_RayPlaneIntersection(c.origin, c.direction, {0, 0, 0}, {0, 1, 0}, &distance, &point), c.hit)
            << c.name;
        if (c.hit) {
            EXPECT_NEAR(distance, c.distance, kEps) << c.name;
            EXPECT_NEAR(point.y, 0.0f, kEps) << c.name;
        } else {
            EXPECT_EQ(distance, -7.0f) << c.name;
        }
    }
}

TEST(VornCamera, DefaultsLookDownPlusX) {
    vorn_camera camera;
    // Fills the struct with junk first, so a checked field that creation forgot to set can't pass
    // by happening to be zero.
    memset(&camera, 0x5A, sizeof camera);
    EXPECT_EQ(vorn_CreateCamera(&camera), &camera);
    ExpectVec3Near(camera.position, {0, 0, 0});
    ExpectVec3Near(camera.up, {0, 1, 0});
    ExpectVec3Near(camera.right, {1, 0, 0});
    ExpectVec3Near(camera.front, {1, 0, 0});
    EXPECT_FLOAT_EQ(camera.fov, 1.5707964f);
    EXPECT_FLOAT_EQ(camera.ortho_scale, 5.0f);
    EXPECT_EQ(camera.projection_kind, 0);
}

TEST(VornCamera, TurningClampsThePitchJustUnderNinetyDegrees) {
    vorn_camera camera;
    vorn_CreateCamera(&camera);
    vorn_TurnCamera(&camera, 0, 1000, 1.0f);
    // The limit is 89 degrees in radians. Stopping short of 90 keeps the front from becoming
    // parallel to up, where the sideways directions vanish.
    EXPECT_FLOAT_EQ(camera.pitch, 1.55334f);
    EXPECT_GT(camera.front.y, 0.999f);
    vorn_TurnCamera(&camera, 0, -5000, 1.0f);
    EXPECT_FLOAT_EQ(camera.pitch, -1.55334f);

    vorn_CreateCamera(&camera);
    vorn_TurnCamera(&camera, 90, 0, 1.0f);  // a positive yaw delta turns towards -z
    ExpectVec3Near(camera.front, {0, 0, -1});
    // Deltas are degrees times the sensitivity and are subtracted from the yaw: 0 - 90 - 10 * 0.5
    // = -95. Unlike the setters, turning also refreshes the front.
    vorn_TurnCamera(&camera, 10, 0, 0.5f);
    EXPECT_NEAR(camera.yaw, -95.0f * 0.017453292f, 1e-5f);
}

TEST(VornCamera, SettersStoreRadiansWithoutRecomputingTheFront) {
    vorn_camera camera;
    vorn_CreateCamera(&camera);
    vorn_CameraSetYaw(&camera, -90);
    vorn_CameraSetPitch(&camera, 30);
    vorn_CameraSetFOV(&camera, 60);
    EXPECT_FLOAT_EQ(camera.fov, 60 * 0.017453292f);
    ExpectVec3Near(camera.front, {1, 0, 0});
    // Front is (cos yaw * cos pitch, sin pitch, sin yaw * cos pitch). Yaw -90 and pitch 30 give
    // (0, 0.5, -0.866).
    vorn_CameraUpdateFront(&camera);
    ExpectVec3Near(camera.front, {0, 0.5f, -0.8660254f});
}

TEST(VornCamera, MovesFollowTheViewDirections) {
    vorn_camera camera;
    vorn_CreateCamera(&camera);
    vorn_CameraSetYaw(&camera, -90);  // looking down -z: right is +x, up is +y
    vorn_CameraUpdateFront(&camera);
    vorn_CameraMoveForward(&camera, 2);
    ExpectVec3Near(camera.position, {0, 0, -2});
    vorn_CameraMoveBackward(&camera, 1);
    vorn_CameraStrafeRight(&camera, 3);
    ExpectVec3Near(camera.position, {3, 0, -1});
    vorn_CameraStrafeLeft(&camera, 1);
    vorn_CameraMoveUp(&camera, 4);
    ExpectVec3Near(camera.position, {2, 4, -1});
    vorn_CameraMoveDown(&camera, 1);
    ExpectVec3Near(camera.position, {2, 3, -1});

    // Up stays up whichever way the camera faces, including along the
    // second basis vector.
    for (f32 yaw : {0.0f, 90.0f, 180.0f, -45.0f}) {
        // Creating the camera again puts it back at the origin, so the position after the move is
        // the up direction itself.
        vorn_CreateCamera(&camera);
        vorn_CameraSetYaw(&camera, yaw);
        vorn_CameraSetPitch(&camera, 20);
        vorn_CameraUpdateFront(&camera);
        vorn_CameraMoveUp(&camera, 1);
        EXPECT_GT(camera.position.y, 0.9f) << yaw;
        // The move follows the camera's own up, at right angles to the front. Along world up this
        // product would be sin 20, about 0.34; the height gained is cos 20, about 0.94.
        EXPECT_NEAR(vorn_DotProduct(camera.position, camera.front), 0.0f, kEps) << yaw;
    }
}

TEST(VornCamera, StraightUpOrDownTheSidewaysMovesDoNothing) {
    vorn_camera camera;
    vorn_CreateCamera(&camera);
    vorn_CameraSetPitch(&camera, 90);
    vorn_CameraUpdateFront(&camera);
    // Sine and cosine of a rounded angle can leave a tiny sideways part, so the front is set by
    // hand to make its cross product with up exactly zero. Normalising that zero vector would give
    // NaN, which would fail the position check.
    camera.front = {0, 1, 0};  // exactly parallel to up
    vorn_CameraStrafeRight(&camera, 1);
    vorn_CameraStrafeLeft(&camera, 1);
    vorn_CameraMoveUp(&camera, 1);
    vorn_CameraMoveDown(&camera, 1);
    ExpectVec3Near(camera.position, {0, 0, 0});
    // Moving forward uses the front alone and needs no cross product, so it still works here.
    vorn_CameraMoveForward(&camera, 2);
    ExpectVec3Near(camera.position, {0, 2, 0});
}

}  // namespace
