// Meshes: the UV sphere's counts, positions, indices and normals, vertex
// growth, normals of hand-made meshes and bad index input.
#include <gtest/gtest.h>

#include <cmath>

#include "host_memory_checker.h"
#include "support/test_device.h"

namespace {

class VornMesh : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_NE(allocator, nullptr); }
    void TearDown() override { EXPECT_EQ(allocator->used_blocks, 0u) << "a mesh left memory behind"; }

    vorn_mesh *Mesh(std::initializer_list<vorn_vec3> positions, std::initializer_list<u32> indices) {
        vorn_mesh *mesh = vorn__new_mesh(allocator, nullptr);
        for (vorn_vec3 p : positions) {
            vorn_mesh_vertex v = {};
            v.position = p;
            EXPECT_EQ(vorn__push_mesh_vertex(mesh, &v), 1);
        }
        for (u32 i : indices) EXPECT_EQ(vorn_PushIndex(mesh, i), 1);
        return mesh;
    }

    StandaloneAllocator memory{1 << 20, 0};
    vorn_allocator *allocator = memory.allocator;
};

TEST_F(VornMesh, NewMeshIsTaggedAndEmpty) {
    vorn_mesh *mesh = vorn__new_mesh(allocator, nullptr);
    ASSERT_NE(mesh, nullptr);
    EXPECT_TRUE(vorn__has_tag(mesh, VORN_KIND_MESH));
    EXPECT_EQ(mesh->vertex_size, 56u);
    EXPECT_EQ(vorn_MeshVertexDataSize(mesh), 0u);
    EXPECT_EQ(vorn_MeshIndexCount(mesh), 0u);
    vorn_FreeMesh(mesh);
    vorn_FreeMesh(nullptr);
}

TEST_F(VornMesh, SphereCounts) {
    struct Case {
        u32 rings, sectors, vertices;
    };
    const Case cases[] = {{8, 8, 81}, {2, 3, 12}, {1, 4, 10}, {16, 32, 561}};
    for (const Case &c : cases) {
        vorn_mesh *s = vorn__create_sphere(allocator, nullptr, c.rings, c.sectors, 1.0f, 0xFFFFFFFFu);
        ASSERT_NE(s, nullptr);
        u32 expected_indices = c.sectors * (2 * c.rings - 2) * 3;  // no triangles at the poles
        EXPECT_EQ(s->vertex_count, c.vertices) << c.rings << "x" << c.sectors;
        EXPECT_EQ(vorn_MeshIndexCount(s), expected_indices) << c.rings << "x" << c.sectors;
        EXPECT_EQ(vorn_MeshIndexDataSize(s), 4u * expected_indices);
        EXPECT_EQ(vorn_MeshVertexDataSize(s), 56u * c.vertices);
        vorn_FreeMesh(s);
    }
}

TEST_F(VornMesh, EightByEightSphereOfRadiusTwo) {
    u32 colour = vorn_ColorSet(255, 128, 0, 255);
    vorn_mesh *s = vorn__create_sphere(allocator, nullptr, 8, 8, 2.0f, colour);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(vorn_MeshIndexCount(s), 336u);
    EXPECT_EQ(s->vertex_capacity, 128u);  // 8 doubled until 81 fit
    for (u32 i = 0; i < s->vertex_count; ++i) {
        vorn_mesh_vertex *v = vorn_MeshVertex(s, i);
        EXPECT_NEAR(vorn_LengthVec3(v->position), 2.0f, 1e-5f) << i;
        EXPECT_EQ(v->colour, colour);
        for (u8 b : v->extra) ASSERT_EQ(b, 0);
    }
    // Poles on the z axis: the first ring at +z, the last at -z.
    EXPECT_NEAR(vorn_MeshVertex(s, 0)->position.z, 2.0f, 1e-5f);
    EXPECT_NEAR(vorn_MeshVertex(s, 80)->position.z, -2.0f, 1e-5f);
    // The seam is duplicated: the last vertex of a ring sits on its first.
    vorn_vec3 first = vorn_MeshVertex(s, 9 * 4)->position, last = vorn_MeshVertex(s, 9 * 4 + 8)->position;
    EXPECT_NEAR(vorn_LengthVec3(vorn_SubVec3(first, last)), 0.0f, 1e-5f);
    // The first triangles: a cap triangle of ring 0, then ring 1's pair.
    const u32 head[] = {1, 9, 10, 2, 10, 11};
    for (u32 i = 0; i < 6; ++i) EXPECT_EQ(s->indices[i], head[i]);
    EXPECT_EQ(s->indices[24], 9u);
    EXPECT_EQ(s->indices[25], 18u);
    EXPECT_EQ(s->indices[26], 10u);
    for (u32 i = 0; i < vorn_MeshIndexCount(s); ++i) ASSERT_LT(s->indices[i], 81u);
    vorn_FreeMesh(s);
}

TEST_F(VornMesh, SphereNormalsPointOutwards) {
    vorn_mesh *s = vorn__create_sphere(allocator, nullptr, 8, 8, 3.0f, 0);
    ASSERT_NE(s, nullptr);
    for (u32 i = 0; i < s->vertex_count; ++i) {
        vorn_mesh_vertex *v = vorn_MeshVertex(s, i);
        if (i == 0 || i == 80) {
            // Used by no triangle: the normal stays zero rather than NaN.
            EXPECT_EQ(vorn_LengthVec3(v->normal), 0.0f) << i;
            continue;
        }
        EXPECT_NEAR(vorn_LengthVec3(v->normal), 1.0f, 1e-5f) << i;
        EXPECT_GT(vorn_DotProduct(v->normal, vorn_NormalizeVec3(v->position)), 0.9f) << i;
    }
    vorn_FreeMesh(s);
}

TEST_F(VornMesh, BadSphereSizesAreRefused) {
    EXPECT_EQ(vorn__create_sphere(allocator, nullptr, 0, 8, 1.0f, 0), nullptr);
    EXPECT_EQ(vorn__create_sphere(allocator, nullptr, 8, 0, 1.0f, 0), nullptr);
    EXPECT_EQ(vorn__create_sphere(allocator, nullptr, 70000, 70000, 1.0f, 0), nullptr);
    EXPECT_EQ(vorn__create_sphere(nullptr, nullptr, 8, 8, 1.0f, 0), nullptr);
}

TEST_F(VornMesh, NormalsAverageTheAdjacentFaces) {
    // Two triangles folded at a right angle along the edge 0-1.
    vorn_mesh *m = Mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 1, 2, 0, 3, 1});
    vorn_CalculateNormals(m);
    f32 h = 1.0f / sqrtf(2.0f);
    const vorn_vec3 expected[] = {{0, h, h}, {0, h, h}, {0, 0, 1}, {0, 1, 0}};
    for (u32 i = 0; i < 4; ++i) {
        vorn_vec3 n = vorn_MeshVertex(m, i)->normal;
        EXPECT_NEAR(n.x, expected[i].x, 1e-5f) << i;
        EXPECT_NEAR(n.y, expected[i].y, 1e-5f) << i;
        EXPECT_NEAR(n.z, expected[i].z, 1e-5f) << i;
    }
    vorn_FreeMesh(m);
}

TEST_F(VornMesh, BadTrianglesAddNothing) {
    // A degenerate triangle (0, 1, 4 on one line), one with an index beyond
    // the vertices and a dangling pair; only the last full triangle counts.
    vorn_mesh *m = Mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}, {2, 0, 0}}, {0, 1, 4, 0, 1, 99, 0, 1, 2, 3, 3});
    vorn_CalculateNormals(m);
    for (u32 i : {0u, 1u, 2u}) {
        vorn_vec3 n = vorn_MeshVertex(m, i)->normal;
        EXPECT_NEAR(n.z, 1.0f, 1e-6f) << i;
    }
    vorn_vec3 unused = vorn_MeshVertex(m, 3)->normal, on_line = vorn_MeshVertex(m, 4)->normal;
    EXPECT_EQ(vorn_LengthVec3(unused), 0.0f);
    EXPECT_EQ(vorn_LengthVec3(on_line), 0.0f);
    vorn_FreeMesh(m);
}

TEST_F(VornMesh, ReservingKeepsTheVertices) {
    vorn_mesh *m = Mesh({{1, 2, 3}, {4, 5, 6}}, {});
    EXPECT_EQ(m->vertex_capacity, 8u);
    EXPECT_EQ(vorn_ReserveMeshVertices(m, 4), 1);  // already enough: nothing happens
    EXPECT_EQ(m->vertex_capacity, 8u);
    u8 *before = m->vertex_data;
    EXPECT_EQ(vorn_ReserveMeshVertices(m, 100), 1);
    EXPECT_EQ(m->vertex_capacity, 100u);
    EXPECT_NE(m->vertex_data, before);
    EXPECT_EQ(vorn_MeshVertex(m, 1)->position.y, 5.0f);
    EXPECT_EQ(m->vertex_count, 2u);

    // A reservation the allocator cannot satisfy leaves the mesh as it was.
    vorn_pool_list *growth = allocator->pools;
    allocator->pools = nullptr;
    EXPECT_EQ(vorn_ReserveMeshVertices(m, 1u << 20), 0);
    allocator->pools = growth;
    EXPECT_EQ(m->vertex_capacity, 100u);
    EXPECT_EQ(vorn_MeshVertex(m, 0)->position.z, 3.0f);
    vorn_FreeMesh(m);
}

// A context's meshes come from its device's host memory and give all of it
// back; without a context, or with a sphere of no rings, there is no mesh.
TEST(VornContextMesh, ComesFromTheDevicesHostMemoryAndGivesItBack) {
    vorn_context *context = vorn_test::context();
    ASSERT_NE(context, nullptr);
    vorn_allocator *allocator = context->device->allocator;
    u32 used = allocator->used_blocks;

    vorn_mesh *sphere = vorn_CreateSphere(context, 8, 8, 1.0f, vorn_ColorSet(255, 255, 255, 255));
    ASSERT_NE(sphere, nullptr);
    EXPECT_EQ(sphere->allocator, allocator);
    EXPECT_EQ(sphere->context, context);
    EXPECT_EQ(sphere->vertex_count, 81u);
    EXPECT_EQ(vorn_MeshIndexCount(sphere), 336u);
    EXPECT_EQ(vorn_MeshVertex(sphere, 40)->colour, 0xFFFFFFFFu);
    vorn_mesh *empty = vorn_NewMesh(context);
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(vorn__has_tag(empty, VORN_KIND_MESH));
    EXPECT_EQ(empty->allocator, allocator);
    EXPECT_EQ(vorn_PushIndex(empty, 7), 1);
    vorn_FreeMesh(sphere);
    vorn_FreeMesh(empty);
    EXPECT_EQ(allocator->used_blocks, used);

    EXPECT_EQ(vorn_CreateSphere(nullptr, 8, 8, 1.0f, 0), nullptr);
    EXPECT_EQ(vorn_NewMesh(nullptr), nullptr);
    EXPECT_EQ(vorn_CreateSphere(context, 0, 8, 1.0f, 0), nullptr);
    EXPECT_EQ(allocator->used_blocks, used);
}

}  // namespace
