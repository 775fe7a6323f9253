/*
 * Builds meshes in host memory, with the record, vertices and indices all taken from the allocator
 * kept in the record. Vertices live in a plain block with its own count and capacity, while
 * indices use the shared growable array. The sphere generator pushes vertices, then indices, then
 * computes normals from both, and hands a half-built mesh to vorn_FreeMesh when a push fails.
 */
#include "mesh.h"

#include <cmath>
#include <cstring>

vorn_mesh *vorn__new_mesh(vorn_allocator *allocator, vorn_context *context) {
    if (!allocator) return nullptr;
    // Zeroed memory is already a valid empty mesh: null arrays and zero counts. The first push
    // allocates the vertex data.
    vorn_mesh *mesh = (vorn_mesh *)vorn__allocate_zeroed(allocator, sizeof(vorn_mesh));
    if (!mesh) return nullptr;
    mesh->tag = vorn__make_tag(VORN_KIND_MESH);
    mesh->context = context;
    mesh->vertex_size = VORN_MESH_VERTEX_SIZE;
    mesh->allocator = allocator;
    return mesh;
}

i32 vorn_ReserveMeshVertices(vorn_mesh *mesh, u32 capacity) {
    if (mesh->vertex_capacity >= capacity) return 1;
    // The new block is obtained before the old one is touched, so a failure leaves the mesh as it
    // was. Success moves the data, and pointers from vorn_MeshVertex taken earlier become stale.
    u8 *data = (u8 *)vorn__allocate_aligned_or_grow(mesh->allocator, (u64)capacity * mesh->vertex_size, 16);
    if (!data) return 0;
    if (mesh->vertex_data) {
        memcpy(data, mesh->vertex_data, (size_t)((u64)mesh->vertex_count * mesh->vertex_size));
        vorn__allocator_free(mesh->allocator, mesh->vertex_data);
    }
    mesh->vertex_data = data;
    mesh->vertex_capacity = capacity;
    return 1;
}

i32 vorn__push_mesh_vertex(vorn_mesh *mesh, const void *vertex) {
    // One more vertex would wrap the 32-bit count to 0.
    if (mesh->vertex_count == 0xFFFFFFFFu) return 0;
    if (mesh->vertex_count == mesh->vertex_capacity) {
        // Capacities run 8, 16, 32 and so on; from 0x80000000 doubling would overflow, so the
        // capacity goes to the 32-bit maximum instead.
        u32 capacity = mesh->vertex_capacity == 0            ? 8u
                       : mesh->vertex_capacity >= 0x80000000u ? 0xFFFFFFFFu
                                                               : mesh->vertex_capacity * 2u;
        if (!vorn_ReserveMeshVertices(mesh, capacity)) return 0;
    }
    memcpy(mesh->vertex_data + (u64)mesh->vertex_count * mesh->vertex_size, vertex, (size_t)mesh->vertex_size);
    mesh->vertex_count += 1;
    return 1;
}

i32 vorn_PushIndex(vorn_mesh *mesh, u32 index) {
    return vorn__vector_push_value(mesh->allocator, &mesh->indices, index) != nullptr;
}

u32 vorn_MeshIndexCount(const vorn_mesh *mesh) { return vorn__vector_count(mesh->indices); }

u64 vorn_MeshIndexDataSize(const vorn_mesh *mesh) { return (u64)vorn_MeshIndexCount(mesh) * 4u; }

u64 vorn_MeshVertexDataSize(const vorn_mesh *mesh) { return (u64)mesh->vertex_count * mesh->vertex_size; }

vorn_mesh_vertex *vorn_MeshVertex(vorn_mesh *mesh, u32 index) {
    return (vorn_mesh_vertex *)(mesh->vertex_data + (u64)index * mesh->vertex_size);
}

void vorn_CalculateNormals(vorn_mesh *mesh) {
    // The normals are used as accumulators below, so old values must be cleared first. Access
    // through vorn_mesh_vertex relies on the 56-byte vertex size.
    for (u32 i = 0; i < mesh->vertex_count; ++i) vorn_MeshVertex(mesh, i)->normal = {0.0f, 0.0f, 0.0f};
    u32 index_count = vorn_MeshIndexCount(mesh);
    // One or two indices left over after the last full triple are ignored.
    for (u32 i = 0; i + 2 < index_count; i += 3) {
        u32 ia = mesh->indices[i], ib = mesh->indices[i + 1], ic = mesh->indices[i + 2];
        if (ia >= mesh->vertex_count || ib >= mesh->vertex_count || ic >= mesh->vertex_count) continue;
        vorn_mesh_vertex *a = vorn_MeshVertex(mesh, ia), *b = vorn_MeshVertex(mesh, ib), *c = vorn_MeshVertex(mesh, ic);
        // The vector points to the side from which a, b, c run counter-clockwise. Its length is
        // twice the triangle's area, so it is scaled to 1 below to give large and small triangles
        // equal weight.
        vorn_vec3 n = vorn_CrossProduct(vorn_SubVec3(b->position, a->position), vorn_SubVec3(c->position, a->position));
        f32 length = vorn_LengthVec3(n);
        // A degenerate triangle has no direction; its NaN would spread to
        // every neighbour that shares a vertex with it.
        if (!(length > 0.0f) || !std::isfinite(length)) continue;
        n = vorn_ScaleVec3(n, 1.0f / length);
        a->normal = vorn_AddVec3(a->normal, n);
        b->normal = vorn_AddVec3(b->normal, n);
        c->normal = vorn_AddVec3(c->normal, n);
    }
    for (u32 i = 0; i < mesh->vertex_count; ++i) {
        vorn_mesh_vertex *v = vorn_MeshVertex(mesh, i);
        f32 length = vorn_LengthVec3(v->normal);
        // A zero sum, from an unused vertex or from normals that cancel, is left at zero instead
        // of being divided.
        if (length > 0.0f) v->normal = vorn_ScaleVec3(v->normal, 1.0f / length);
    }
}

// Stops at the first failure and may leave one or two indices behind; the sphere generator then
// frees the whole mesh.
static i32 push_triangle(vorn_mesh *mesh, u32 a, u32 b, u32 c) {
    return vorn_PushIndex(mesh, a) && vorn_PushIndex(mesh, b) && vorn_PushIndex(mesh, c);
}

static i32 build_sphere_vertices(vorn_mesh *mesh, u32 rings, u32 sectors, f32 radius, u32 colour) {
    f32 sector_step = 6.2831855f / (f32)sectors;
    f32 ring_step = 3.1415927f / (f32)rings;
    vorn_mesh_vertex vertex = {};
    vertex.colour = colour;
    for (u32 i = 0; i <= rings; ++i) {
        // Rows run from the +z pole down to the -z pole; with 2 rings the latitudes are 90, 0 and
        // -90 degrees.
        f32 latitude = 1.5707964f - (f32)i * ring_step;
        f32 rc = radius * cosf(latitude), rz = radius * sinf(latitude);
        // The inclusive bound repeats the first column at the full turn, giving the sectors + 1
        // vertices per row that the index builder's stride expects.
        for (u32 j = 0; j <= sectors; ++j) {
            f32 angle = (f32)j * sector_step;
            vertex.position = {rc * cosf(angle), rc * sinf(angle), rz};
            if (!vorn__push_mesh_vertex(mesh, &vertex)) return 0;
        }
    }
    return 1;
}

static i32 build_sphere_indices(vorn_mesh *mesh, u32 rings, u32 sectors) {
    for (u32 i = 0; i < rings; ++i) {
        u32 k1 = i * (sectors + 1);
        u32 k2 = k1 + sectors + 1;
        for (u32 j = 0; j < sectors; ++j, ++k1, ++k2) {
            // At the poles one row collapses to a point, so the first and last rings get one
            // triangle per quad and the others two. With 8 sectors, ring 1 starts with (9, 18, 10)
            // and (10, 18, 19). A single ring yields no triangles.
            if (i > 0 && !push_triangle(mesh, k1, k2, k1 + 1)) return 0;
            if (i < rings - 1 && !push_triangle(mesh, k1 + 1, k2, k2 + 1)) return 0;
        }
    }
    return 1;
}

vorn_mesh *vorn__create_sphere(vorn_allocator *allocator, vorn_context *context, u32 rings, u32 sectors, f32 radius,
                               u32 colour) {
    if (rings == 0 || sectors == 0) return nullptr;
    u64 vertices = ((u64)rings + 1) * ((u64)sectors + 1);
    // An upper bound, since the pole rings use half: 4 rings of 8 sectors give 192 here and 144
    // indices in the mesh. The products are 64-bit so that they can be compared with the 32-bit
    // limit.
    u64 indices = (u64)rings * sectors * 6;
    if (vertices > 0xFFFFFFFFull || indices > 0xFFFFFFFFull) return nullptr;
    vorn_mesh *mesh = vorn__new_mesh(allocator, context);
    if (!mesh) return nullptr;
    if (!build_sphere_vertices(mesh, rings, sectors, radius, colour) || !build_sphere_indices(mesh, rings, sectors)) {
        vorn_FreeMesh(mesh);
        return nullptr;
    }
    vorn_CalculateNormals(mesh);
    return mesh;
}

void vorn_FreeMesh(vorn_mesh *mesh) {
    if (!mesh) return;
    // Read out first because the record that holds it is itself freed last.
    vorn_allocator *allocator = mesh->allocator;
    if (mesh->vertex_data) vorn__allocator_free(allocator, mesh->vertex_data);
    vorn__vector_release(allocator, &mesh->indices);
    mesh->tag = 0;
    vorn__allocator_free(allocator, mesh);
}
