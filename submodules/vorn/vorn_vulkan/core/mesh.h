// Meshes: vertex and index arrays in host memory, ready to be copied to the
// device as they are, with normal generation and a UV-sphere generator.
#pragma once

#include "maths.h"
#include "objects.h"

struct vorn_context;

// One mesh vertex, 56 bytes, uploaded as is.
struct vorn_mesh_vertex {
    vorn_vec3 position;  // offset 0
    u32 colour;          // offset 12, packed by vorn_ColorSet
    vorn_vec3 normal;    // offset 16
    u8 extra[28];        // offset 28, for the mesh's users; left zero here
};
static_assert(sizeof(vorn_mesh_vertex) == 56, "mesh vertices are 56 bytes");

#define VORN_MESH_VERTEX_SIZE 56u

struct vorn_mesh {
    vorn_object_tag tag;      // vorn__make_tag(VORN_KIND_MESH)
    vorn_context *context;    // the context the mesh was made for (may be null)
    u64 vertex_size;          // bytes per vertex, 56
    u8 *vertex_data;          // vertex_capacity x vertex_size bytes from `allocator`
    u32 vertex_count;
    u32 vertex_capacity;
    vorn_vector<u32> indices;
    vorn_allocator *allocator;  // holds the record, the vertex data and the indices
};

// A zeroed mesh record from the allocator (one growth retry) with its tag,
// context and vertex size 56; null when memory cannot be had.
vorn_mesh *vorn__new_mesh(vorn_allocator *allocator, vorn_context *context);
// A UV sphere of `rings` x `sectors` quads (rings + 1 rows of sectors + 1
// vertices; the poles lie on the z axis and the seam is duplicated) with
// normals. Null when rings or sectors is 0, the counts do not fit 32 bits, or
// memory cannot be had.
vorn_mesh *vorn__create_sphere(vorn_allocator *allocator, vorn_context *context, u32 rings, u32 sectors, f32 radius,
                               u32 colour);
// The same for a context, from its device's host allocator (the meshes the
// application keeps for drawing); null for a null context.
vorn_mesh *vorn_NewMesh(vorn_context *context);
vorn_mesh *vorn_CreateSphere(vorn_context *context, u32 rings, u32 sectors, f32 radius, u32 colour);
// Appends one vertex of vertex_size bytes, doubling the capacity (8 at first)
// when full. 1 on success, 0 on failure (the mesh is unchanged).
i32 vorn__push_mesh_vertex(vorn_mesh *mesh, const void *vertex);

// Grows the vertex data to `capacity` vertices when it is smaller. 1 on
// success (or nothing to do), 0 when memory cannot be had (unchanged).
i32 vorn_ReserveMeshVertices(vorn_mesh *mesh, u32 capacity);
// Appends an index. 1 on success, 0 on failure (unchanged).
i32 vorn_PushIndex(vorn_mesh *mesh, u32 index);
u32 vorn_MeshIndexCount(const vorn_mesh *mesh);
// count x 4 bytes.
u64 vorn_MeshIndexDataSize(const vorn_mesh *mesh);
// vertex count x vertex size bytes.
u64 vorn_MeshVertexDataSize(const vorn_mesh *mesh);
// The vertex at `index` (no range check).
vorn_mesh_vertex *vorn_MeshVertex(vorn_mesh *mesh, u32 index);
// Smooth normals: each vertex gets the normalised sum of the unit normals of
// the triangles (index triples) that use it. Triangles with an index beyond
// the vertex count, and degenerate ones, add nothing; a vertex that no
// triangle adds to keeps a zero normal.
void vorn_CalculateNormals(vorn_mesh *mesh);
// Frees the vertex data, the index array and the record (null is ignored).
void vorn_FreeMesh(vorn_mesh *mesh);
