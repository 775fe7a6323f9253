// Layers on lavapipe with validation: creation and its refusals, draws and
// the walk over them, growth of the instance buffers (and of a GPU instance
// layer's device buffer with its bindless descriptor), buffer switching across
// frames in flight, meshes in a mesh layer, and instances carried to the
// device by the upload task and summed by a compute pass.
#include <gtest/gtest.h>

#include <vorn_vulkan/backend/platform_table.h>
#include <vorn_vulkan/vorn.h>

#include <sys/mman.h>

#include <cstring>
#include <vector>

#include "support/shared_context_test.h"
#include "support/test_device.h"

namespace {

// Instances of the tests: four words, the first counting from `first`.
struct instance {
    // Four u32 without padding, 16 bytes, the same layout as one uvec4 in the shader below.
    // Comparing by memcmp and copying whole blocks to the device both rest on this.
    u32 x, y, z, w;
};
// For example, instances(2, 5) gives {5, 10, 22, 1} and {6, 12, 25, 1}. A value depends only on
// first + i, so instances(1, 3) equals the last element of instances(4), and blocks written one by
// one can be compared with one long run.
std::vector<instance> instances(u32 count, u32 first = 0) {
    std::vector<instance> out(count);
    for (u32 i = 0; i < count; ++i) out[i] = {first + i, 2 * (first + i), 3 * (first + i) + 7, 1};
    return out;
}

// Sums the instances of one storage buffer into the first element of
// another: x, y and z summed, w the sum of x weighted by position + 1 (which
// tells a reordered or shifted buffer from the right one).
const char *kSumInstances = R"(
#version 450
#extension GL_EXT_nonuniform_qualifier : require
layout(local_size_x = 1) in;
layout(set = 0, binding = 5) buffer Items { uvec4 items[]; } buffers[];
layout(push_constant) uniform Push { uint source; uint target; uint count; } push;
void main() {
    uvec4 sum = uvec4(0u);
    for (uint i = 0u; i < push.count; ++i) {
        uvec4 v = buffers[nonuniformEXT(push.source)].items[i];
        sum += uvec4(v.xyz, v.x * (i + 1u));
    }
    buffers[nonuniformEXT(push.target)].items[0] = sum;
}
)";

// The host's copy of the shader's arithmetic, and it must change together with it; both wrap at 32
// bits. For x values 5 and 6, w is 5 * 1 + 6 * 2 = 17, while the swapped order gives 6 * 1 + 5 * 2
// = 16, although the plain sums are equal.
instance expected_sum(const std::vector<instance> &items) {
    instance sum = {};
    for (u32 i = 0; i < items.size(); ++i) {
        sum.x += items[i].x;
        sum.y += items[i].y;
        sum.z += items[i].z;
        sum.w += items[i].x * (i + 1);
    }
    return sum;
}

// A byte comparison is enough because the struct has no padding. It also serves the vector
// comparisons below.
bool operator==(const instance &a, const instance &b) { return memcmp(&a, &b, sizeof a) == 0; }

// Layers made through `keep` are recorded by handle and destroyed before the shared context is
// torn down, so a test that stops at a failed assertion leaves none behind.
class Layers : public vorn_test::SharedContextTest {
  protected:
    // The handles are looked up again here instead of keeping pointers: a layer the test has
    // destroyed itself resolves to null rather than to a dangling pointer.
    void TearDown() override {
        for (vorn_handle handle : made) vorn__destroy_layer(vorn_GetLayer(handle));
        SharedContextTest::TearDown();
    }

    // Returns null when the creation was refused, so callers assert on the result before using it.
    vorn_layer *keep(vorn_handle handle) {
        made.push_back(handle);
        return vorn_GetLayer(handle);
    }
    vorn_layer *instance_layer(u32 capacity) {
        return keep(vorn_CreateInstanceLayer(context, "test layer", sizeof(instance), capacity));
    }
    // A layer has two buffers, and the low bit of its index picks the one being written. The
    // pointer goes on naming the same slot after a switch, so call this again instead of keeping
    // the result.
    vorn_layer_buffer *current(vorn_layer *layer) { return &layer->buffers[layer->buffer_index & 1]; }
    // Taken from the real buffer size, which may be larger than the capacity asked for. Tests that
    // must hit the exact end of the buffer start from this number.
    u32 capacity_of(vorn_layer *layer) { return (u32)(vorn_BufferSize(current(layer)->instances) / sizeof(instance)); }
    // The tests below expect 0 when the block was written as it stood, 1 when the buffer grew
    // first and the block was then written, and 2 when nothing was copied.
    i32 draw(vorn_layer *layer, const std::vector<instance> &items) {
        return vorn_DrawInstanceBlock(layer, items.data(), (u32)items.size());
    }
    // The first `count` instances of the current buffer.
    std::vector<instance> written(vorn_layer *layer, u32 count) {
        // Reads the host side of the layer and returns a copy, so the result stays valid when the
        // buffer grows or is switched later.
        auto *data = (const instance *)vorn_BufferData(current(layer)->instances);
        return std::vector<instance>(data, data + count);
    }

    std::vector<vorn_handle> made;
};

// --- Creation ---

TEST_F(Layers, CreationRefusesBadInputAndSetsTheDefaults) {
    EXPECT_EQ(vorn_CreateInstanceLayer(context, "no size", 0, 16).value, 0u);
    EXPECT_EQ(vorn_CreateInstanceLayer(context, "no capacity", 16, 0).value, 0u);
    // 2^20 bytes times 4096 instances is exactly 2^32, a product that would wrap to 0 in 32 bits
    // and look like an empty buffer.
    EXPECT_EQ(vorn_CreateInstanceLayer(context, "4 GiB", 1u << 20, 4096).value, 0u);
    EXPECT_EQ(vorn_CreateInstanceLayer(nullptr, "no context", 16, 16).value, 0u);
    EXPECT_EQ(vorn_CreateMeshLayer(context, "no vertices", 16, 0, 64).value, 0u);

    vorn_layer *layer = instance_layer(16);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->color, 0xFFFFFFFFu);
    EXPECT_EQ(layer->intensity, 1.0f);
    EXPECT_EQ(layer->scissor_width, 1u) << "a headless context has no swapchain";
    EXPECT_EQ(layer->viewport.max_depth, 1.0f);
    for (vorn_layer_buffer &buffer : layer->buffers) {
        ASSERT_NE(buffer.instances, nullptr);
        EXPECT_GE(vorn_BufferSize(buffer.instances), 16 * sizeof(instance));
        // Nothing is written yet, so the write position is the start of the mapped bytes.
        EXPECT_EQ(buffer.write_pointer, vorn_BufferData(buffer.instances));
        EXPECT_EQ(buffer.device_buffer, nullptr);
        EXPECT_EQ(buffer.bindless_index, VORN_NO_BINDLESS_INDEX);
    }
    EXPECT_EQ(vorn_GetLayerVertexBuffer(layer), nullptr);

    vorn_layer *gpu = keep(vorn_CreateGPUInstanceLayer(context, "gpu", sizeof(instance), 16));
    ASSERT_NE(gpu, nullptr);
    EXPECT_EQ(gpu->flags, VORN_LAYER_GPU_INSTANCES);
    ASSERT_TRUE(gpu->buffers[0].device_buffer && gpu->buffers[1].device_buffer);
    EXPECT_NE(gpu->buffers[0].device_buffer->memory_pool, gpu->buffers[1].device_buffer->memory_pool)
        << "each buffer index has an allocator of its own";

    // The handle is copied first, because the layer's own field must not be read once the layer is
    // destroyed.
    vorn_handle handle = layer->handle;
    vorn__destroy_layer(layer);
    EXPECT_EQ(vorn_GetLayer(handle), nullptr) << "a destroyed layer's handle is stale";
    // This handle is live but belongs to another type of resource, so the lookup has to compare
    // the type and not only whether the handle is stale.
    vorn_handle uniform = vorn_CreateUniformBuffer(context, "not a layer", 16);
    EXPECT_EQ(vorn_GetLayer(uniform), nullptr);
    vorn__destroy_uniform_buffer(vorn_GetUniformBuffer(uniform));
}

// --- Draws ---

TEST_F(Layers, StartingTwiceWithoutInstancesAddsNoEmptyDraw) {
    vorn_layer *layer = instance_layer(64);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(vorn_StartInstanceDrawing(layer, nullptr), 0u);
    // The draw opened by the first call is still empty, so the second call keeps it and returns
    // the same number 0.
    EXPECT_EQ(vorn_StartInstanceDrawing(layer, nullptr), 0u);
    EXPECT_EQ(draw(layer, instances(3)), 0);
    EXPECT_EQ(vorn_DrawInstanceBlock(layer, nullptr, 0), 0) << "nothing to write";
    EXPECT_EQ(vorn_DrawInstanceBlock(layer, nullptr, 2), 2) << "no data: nothing copied";
    // The open draw now holds three instances, so starting again closes it as draw 0 and opens
    // draw 1. The repeat finds draw 1 empty and keeps it.
    EXPECT_EQ(vorn_StartInstanceDrawing(layer, nullptr), 1u);
    EXPECT_EQ(vorn_StartInstanceDrawing(layer, nullptr), 1u);
    EXPECT_EQ(layer->draw_open, 1u);
    // Closing the empty draw 1 records nothing: one draw remains, with 3 * 16 = 48 bytes written.
    // The refused block of two left no trace in either number.
    vorn__close_layer_draw(layer);
    EXPECT_EQ(current(layer)->written_bytes, 3 * sizeof(instance));
    EXPECT_EQ(vorn__vector_count(layer->draws[layer->buffer_index & 1]), 1u);
}

TEST_F(Layers, TheWalkEndsWithOneNullAndStartsAgain) {
    vorn_layer *layer = instance_layer(64);
    ASSERT_NE(layer, nullptr);
    const u32 counts[] = {2, 5, 1};
    for (u32 count : counts) {
        // Each start closes the draw before it, so only the last of the three needs the explicit
        // close after the loop.
        vorn_StartInstanceDrawing(layer, nullptr);
        ASSERT_EQ(draw(layer, instances(count)), 0);
    }
    vorn__close_layer_draw(layer);
    EXPECT_EQ(layer->draw_open, 0u);
    for (u32 round = 0; round < 2; ++round) {
        u32 first = 0;
        for (u32 count : counts) {
            vorn_layer_instruction *next = vorn_NextInstance(layer);
            ASSERT_NE(next, nullptr) << "round " << round;
            // Draws lie one after another in the buffer: counts 2, 5 and 1 begin at instances 0, 2
            // and 7.
            EXPECT_EQ(next->first_instance, first);
            EXPECT_EQ(next->instance_count, count);
            EXPECT_EQ(next->draw_mode, 1u);
            first += count;
        }
        // The null also rewinds the walk, which is why the second round sees the same three draws
        // without a reset.
        EXPECT_EQ(vorn_NextInstance(layer), nullptr) << "the end, once";
    }
}

TEST_F(Layers, ABlockThatReachesTheEndGrowsTheBufferFirst) {
    vorn_layer *layer = instance_layer(4);
    ASSERT_NE(layer, nullptr);
    u32 capacity = capacity_of(layer);
    vorn_StartInstanceDrawing(layer, nullptr);
    // One instance more than fits, cut in three. With a capacity of 4, `head` holds instances 0 to
    // 2, `tail` holds instance 3, which fills the last place, and instance 4 is drawn at the end.
    std::vector<instance> all = instances(capacity + 1);
    std::vector<instance> head(all.begin(), all.end() - 2), tail(all.end() - 2, all.end() - 1);
    ASSERT_EQ(draw(layer, head), 0) << "room is left";
    // Growth is triggered by reaching the end, not by passing it, so a block that would just fit
    // already returns 1.
    EXPECT_EQ(draw(layer, tail), 1) << "exactly filling the buffer grows it";
    EXPECT_GT(capacity_of(layer), capacity);
    // The buffer grows by at least half its size, for instance from 4 to 6 or more, so the last
    // instance needs no second growth.
    EXPECT_GE(capacity_of(layer), capacity + capacity / 2);
    EXPECT_EQ(draw(layer, {all.back()}), 0);
    ASSERT_EQ(current(layer)->instance_count, capacity + 1);
    // The write pointer has to be moved into the grown buffer; one left in the old buffer would
    // put the last instance in the wrong memory.
    EXPECT_EQ(current(layer)->write_pointer,
              (u8 *)vorn_BufferData(current(layer)->instances) + (capacity + 1) * sizeof(instance));
    std::vector<instance> now = written(layer, capacity + 1);
    EXPECT_TRUE(now == all) << "the instances written before the growth moved with the buffer";
}

TEST_F(Layers, AFailedGrowthCopiesNothing) {
    vorn_layer *layer = instance_layer(16);
    ASSERT_NE(layer, nullptr);
    vorn_StartInstanceDrawing(layer, nullptr);
    ASSERT_EQ(draw(layer, instances(3)), 0);
    // A block past the largest buffer: readable (untouched) pages, never read.
    const u32 count = (u32)((VORN_MAXIMUM_BUFFER_SIZE / sizeof(instance)) + 1);
    // Widened to 64 bits before multiplying, so that a large product cannot wrap.
    const u64 bytes = (u64)count * sizeof(instance);
    // The mapping reserves address space without committing memory for the whole block. It must
    // span all of `count`, so that the size alone is the reason for the refusal.
    void *block = mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(block, MAP_FAILED);
    vorn_buffer *before = current(layer)->instances;
    EXPECT_EQ(vorn_DrawInstanceBlock(layer, block, count), 2);
    munmap(block, bytes);
    // A failed growth must leave the old buffer, its count and the open draw as they were, because
    // the next block is appended to them.
    EXPECT_EQ(current(layer)->instances, before);
    EXPECT_EQ(current(layer)->instance_count, 3u);
    EXPECT_EQ(layer->pending_draw.instance_count, 3u);
    // This block lands at position 3, right behind the three earlier instances, so the four
    // together equal one run from 0.
    EXPECT_EQ(draw(layer, instances(1, 3)), 0) << "the layer goes on";
    EXPECT_TRUE(written(layer, 4) == instances(4));
}

// --- Buffers and frames in flight ---

// Frames on the headless context move the frame in flight: an instance layer
// writes into the buffer of each frame and leaves the previous frame's bytes
// where the device may still read them.
TEST_F(Layers, ConsecutiveFramesWriteIntoTheirOwnBuffers) {
    vorn_layer *layer = instance_layer(16);
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(vorn_BeginFrame(context), 1);
    vorn_StartInstanceDrawing(layer, nullptr);
    // The buffer is chosen by the frame in flight when the drawing starts, so the frame has to be
    // begun first.
    EXPECT_EQ(layer->buffer_index, context->current_fif & 1);
    ASSERT_EQ(draw(layer, instances(3, 100)), 0);
    vorn__close_layer_draw(layer);
    // Remembered because the next start switches the layer, after which `current` no longer names
    // this buffer.
    u32 first = layer->buffer_index;
    vorn_EndFrame(context, nullptr);

    ASSERT_EQ(vorn_BeginFrame(context), 1);
    vorn_StartInstanceDrawing(layer, nullptr);
    EXPECT_NE(layer->buffer_index, first);
    // Starting at 200 instead of 100 makes the two frames' bytes differ, so a write into the wrong
    // buffer shows up in the comparisons below.
    ASSERT_EQ(draw(layer, instances(2, 200)), 0);
    auto *previous = (const instance *)vorn_BufferData(layer->buffers[first].instances);
    EXPECT_TRUE(std::vector<instance>(previous, previous + 3) == instances(3, 100));
    EXPECT_TRUE(written(layer, 2) == instances(2, 200));
    // The count belongs to the buffer: it is 2 here, not 5, as the new frame starts from an empty
    // one.
    EXPECT_EQ(current(layer)->instance_count, 2u);
    vorn__close_layer_draw(layer);
    vorn_EndFrame(context, nullptr);
}

// Within one frame in flight, vorn_ResetLayer empties an instance layer too:
// the next draw comes back to the frame's buffer and finds it empty.
TEST_F(Layers, ResetEmptiesTheLayerWithinOneFrameInFlight) {
    vorn_layer *layer = instance_layer(16);
    ASSERT_NE(layer, nullptr);
    vorn_StartInstanceDrawing(layer, nullptr);
    ASSERT_EQ(draw(layer, instances(5)), 0);
    vorn__close_layer_draw(layer);
    u32 before = layer->buffer_index;
    // The reset itself moves to the other buffer and marks that one for upload.
    vorn_ResetLayer(layer);
    EXPECT_EQ(layer->previous_buffer_index, before);
    EXPECT_NE(layer->buffer_index, before);
    EXPECT_EQ(layer->upload_pending[layer->buffer_index], 1u);
    // No frame was begun in between, so the start returns to the buffer that held the five
    // instances. They must be gone, or the new draw would follow them instead of starting at 0.
    EXPECT_EQ(vorn_StartInstanceDrawing(layer, nullptr), 0u);
    EXPECT_EQ(layer->buffer_index, context->current_fif & 1);
    EXPECT_EQ(current(layer)->instance_count, 0u);
    EXPECT_EQ(vorn_NextInstance(layer), nullptr);
}

TEST_F(Layers, ViewportAndScissorAreStored) {
    vorn_layer *layer = instance_layer(4);
    ASSERT_NE(layer, nullptr);
    // Position 10, -4 is shared by scissor and viewport, while the sizes are separate: whole
    // pixels for the scissor, then fractions for the viewport. The depth range is not passed and
    // has to stay 0 to 1.
    vorn_SetLayerViewport(layer, 10, -4, 300, 200, 320.5f, 240.0f);
    EXPECT_EQ(layer->scissor_x, 10);
    EXPECT_EQ(layer->scissor_y, -4);
    EXPECT_EQ(layer->scissor_width, 300u);
    EXPECT_EQ(layer->scissor_height, 200u);
    vorn_viewport expected = {10.0f, -4.0f, 320.5f, 240.0f, 0.0f, 1.0f};
    EXPECT_EQ(memcmp(&layer->viewport, &expected, sizeof expected), 0);
}

// --- Meshes ---

class MeshLayers : public Layers {
  protected:
    // The meshes were made with the context's allocator, so they are freed before the base class
    // tears the context down.
    void TearDown() override {
        for (vorn_mesh *mesh : meshes) vorn_FreeMesh(mesh);
        Layers::TearDown();
    }
    // A mesh of `vertices` vertices (position x counting from `first`) and
    // `indices` indices counting from `first`.
    vorn_mesh *mesh(u32 vertices, u32 indices, u32 first) {
        // This `made` is the mesh and hides the fixture's list of layer handles; the mesh goes
        // into `meshes` instead. Index values count from `first` without regard to the vertex
        // count, so mesh(4, 6, 50) has indices 50 to 55: these tests compare bytes and draw
        // nothing.
        vorn_mesh *made = vorn__new_mesh(context->allocator, context);
        meshes.push_back(made);
        for (u32 i = 0; i < vertices; ++i) {
            vorn_mesh_vertex v = {};
            v.position = vorn_vec3{(f32)(first + i), 1.0f, 2.0f};
            EXPECT_EQ(vorn__push_mesh_vertex(made, &v), 1);
        }
        for (u32 i = 0; i < indices; ++i) EXPECT_EQ(vorn_PushIndex(made, first + i), 1);
        return made;
    }
    // `size` bytes of a device buffer from `offset`, through a host buffer.
    std::vector<u8> read(vorn_buffer *buffer, u64 offset, u64 size) {
        vorn_buffer *host = vorn_CreateStagingBuffer(device, size, nullptr);
        vorn_imm_recorder *recorder = vorn_imm_BeginCommandBuffer(device, 4);
        std::vector<u8> bytes;
        // The conditions are tried in order, and the host bytes are read only after the recording
        // has ended successfully. On a failure the vector stays empty, so a comparison with
        // non-empty expected bytes fails instead of passing by accident.
        if (host && recorder && device->platform->imm_copy_buffer(recorder, buffer, host, size, offset, 0) &&
            vorn_imm_EndCommandBuffer(recorder)) {
            const u8 *data = (const u8 *)vorn_BufferData(host);
            bytes.assign(data, data + size);
        }
        vorn_FreeBufferNow(host);
        return bytes;
    }
    std::vector<u8> vertex_bytes(vorn_mesh *m) {
        return std::vector<u8>(m->vertex_data, m->vertex_data + vorn_MeshVertexDataSize(m));
    }
    std::vector<u8> index_bytes(vorn_mesh *m) {
        const u8 *data = (const u8 *)m->indices;
        return std::vector<u8>(data, data + vorn_MeshIndexDataSize(m));
    }

    std::vector<vorn_mesh *> meshes;
};

TEST_F(MeshLayers, TheSecondMeshFollowsTheFirst) {
    // The vertex and index sizes are those of the two meshes together: 3 + 4 vertices of 56 bytes
    // and 3 + 6 indices of 4 bytes. The second mesh therefore has to fit when it exactly fills the
    // sizes asked for.
    vorn_layer *layer = keep(vorn_CreateMeshLayer(context, "meshes", 28, 7 * 56, 9 * 4));
    ASSERT_NE(layer, nullptr);
    EXPECT_GE(vorn_BufferSize(current(layer)->instances), 1000u * 28) << "room for 1000 instances";
    vorn_mesh *a = mesh(3, 3, 0), *b = mesh(4, 6, 50);
    EXPECT_EQ(vorn_AddMeshToLayer(layer, a, 11), 0);
    EXPECT_EQ(vorn_AddMeshToLayer(layer, b, 22), 1);
    ASSERT_EQ(vorn__vector_count(layer->meshes), 2u);
    vorn_mesh_entry second = layer->meshes[1];
    // Offsets in an entry count vertices and indices, not bytes; the layer's own totals below are
    // in bytes.
    EXPECT_EQ(second.first_vertex, 3u);
    EXPECT_EQ(second.first_index, 3u);
    EXPECT_EQ(second.vertex_count, 4u);
    EXPECT_EQ(second.index_count, 6u);
    EXPECT_EQ(second.user_value, 22u);
    EXPECT_EQ(layer->vertex_bytes, 7u * 56);
    EXPECT_EQ(layer->index_bytes, 9u * 4);
    // The second mesh starts at byte 3 * 56 = 168 of the vertex buffer. Its index values arrive
    // unchanged, not shifted by the first vertex.
    EXPECT_EQ(read(layer->vertex_buffer, 3 * 56, 4 * 56), vertex_bytes(b));
    EXPECT_EQ(read(layer->index_buffer, 3 * 4, 6 * 4), index_bytes(b));
    // Read after both additions, so it also shows that the second copy did not overwrite the
    // first.
    EXPECT_EQ(read(layer->vertex_buffer, 0, 3 * 56), vertex_bytes(a));
}

TEST_F(MeshLayers, AMeshThatDoesNotFitIsRefusedAndCopiesNothing) {
    vorn_layer *layer = keep(vorn_CreateMeshLayer(context, "small", 28, 4 * 56, 4 * 4));
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(vorn_AddMeshToLayer(layer, mesh(2, 3, 0), 0), 0);
    // Room is measured on the real buffers, which may be larger than asked for. At exactly the
    // sizes asked for, 224 - 112 = 112 bytes hold 2 more vertices, so the first refusal below
    // brings 3.
    u64 vertex_room = vorn_BufferSize(layer->vertex_buffer) - layer->vertex_bytes;
    u64 index_room = vorn_BufferSize(layer->index_buffer) - layer->index_bytes;
    // Whole buffers are kept, including the bytes behind the used part, since a copy made before
    // the refusal would land there.
    std::vector<u8> vertices_before = read(layer->vertex_buffer, 0, vorn_BufferSize(layer->vertex_buffer));
    std::vector<u8> indices_before = read(layer->index_buffer, 0, vorn_BufferSize(layer->index_buffer));
    struct refusal {
        const char *what;
        vorn_mesh *mesh;
    } refusals[] = {
        {"too many vertices", mesh((u32)(vertex_room / 56) + 1, 3, 100)},
        {"too many indices", mesh(1, (u32)(index_room / 4) + 1, 200)},
        {"no vertices", mesh(0, 3, 300)},
    };
    for (const refusal &r : refusals) {
        EXPECT_EQ(vorn_AddMeshToLayer(layer, r.mesh, 7), -1) << r.what;
        EXPECT_EQ(vorn__vector_count(layer->meshes), 1u) << r.what;
        EXPECT_EQ(layer->vertex_bytes, 2u * 56) << r.what;
        EXPECT_EQ(layer->index_bytes, 3u * 4) << r.what;
    }
    EXPECT_EQ(read(layer->vertex_buffer, 0, vorn_BufferSize(layer->vertex_buffer)), vertices_before);
    EXPECT_EQ(read(layer->index_buffer, 0, vorn_BufferSize(layer->index_buffer)), indices_before);
    // An ordinary instance layer has neither a vertex nor an index buffer for meshes, so there is
    // nowhere to copy to.
    EXPECT_EQ(vorn_AddMeshToLayer(instance_layer(4), mesh(1, 1, 0), 0), -1) << "no mesh buffers";
    EXPECT_EQ(vorn_AddMeshToLayer(layer, nullptr, 0), -1);
    // The result 1 is the next free position: the refused meshes took no entry. The single index
    // fills the 4 * 4 bytes asked for, after the three already stored.
    EXPECT_EQ(vorn_AddMeshToLayer(layer, mesh(1, 1, 400), 0), 1) << "a mesh that fits still goes in";
}

// --- Upload and device use ---

// The pass tasks of the sum graph.
struct sum_state {
    // Filled in by the test before the graph is built and read when the graph runs its tasks, so
    // it has to outlive the flush; it is a member of the fixture for that reason.
    vorn_compute *sum = nullptr;
    vorn_layer *layer = nullptr;
    u32 count = 0;
    u32 source_index = VORN_NO_BINDLESS_INDEX;  // the index the sum read through
};

void sum_instances(vorn_command_list *list, void *user_data) {
    auto *state = (sum_state *)user_data;
    vorn_resource_node *source = vorn_GetPassInputResource(list, "Layer instances");
    u32 target = vorn_GetTransientBufferBindlessIndex(list, vorn_GetPassOutputResource(list, "Sum"));
    // A GPU instance layer is read through its own index, a transient
    // through the one the pass takes for it.
    state->source_index = (state->layer->flags & VORN_LAYER_GPU_INSTANCES)
                              ? vorn_GetLayerVertexDescriptorIndex(state->layer, 0)
                              : vorn_GetTransientBufferBindlessIndex(list, source);
    // Without an index for both buffers the shader would address a descriptor that does not exist,
    // so no work is recorded.
    if (state->source_index == VORN_NO_BINDLESS_INDEX || target == VORN_NO_BINDLESS_INDEX) return;
    // The order must match the shader's push block: source, target, count, twelve bytes in all.
    const u32 push[3] = {state->source_index, target, state->count};
    vorn_cmd_BindComputePipeline(list, state->sum);
    vorn_cmd_SendPushConstants(list, push, sizeof push);
    // One group of local size 1 is one invocation, so the shader can add up in a loop without
    // atomics.
    vorn_cmd_DispatchCompute(list, 1, 1, 1);
}

void copy_sum(vorn_command_list *list, void *) {
    // Both names must match those the graph gives its resources; the pass finds its buffers by
    // name.
    vorn_buffer *source = vorn_GetPassInputBuffer(list, "Sum");
    vorn_buffer *destination = vorn_GetPassOutputBuffer(list, "Read back");
    if (source && destination) vorn_cmd_CopyBuffer(list, source, destination, sizeof(instance));
}

class LayerUpload : public Layers {
  protected:
    void SetUp() override {
        // The base class comes first because it provides the context and the device used below.
        Layers::SetUp();
        shader = vorn_CreateShader(device, kSumInstances, VORN_SHADER_COMPUTE, "sum instances", nullptr, 0, 1);
        ASSERT_NE(shader.value, 0u);
        vorn_handle compute = vorn_CreateCompute(device, "sum instances", shader);
        state.sum = (vorn_compute *)vorn_GetByHandle(&compute);
        ASSERT_NE(state.sum, nullptr);
        vorn_buffer_info info;
        read_back = vorn_CreateBuffer(device, sizeof(instance), vorn_CreateBufferInfo(&info, 4, 1));
        ASSERT_NE(read_back, nullptr);
        timeline = vorn_CreateExecutionTimeline(device);
        ASSERT_NE(timeline, nullptr);
    }
    void TearDown() override {
        // The guards matter because googletest still runs TearDown after a failed assertion in
        // SetUp, when later members are still null.
        if (timeline) vorn_FreeExecutionTimeline(timeline);
        vorn_FreeBufferNow(read_back);
        if (state.sum) vorn__cleanup_compute(state.sum);
        vorn_FreeShader(shader);
        Layers::TearDown();
    }

    // Uploads the layer's instances through a transfer pass running the
    // upload task, sums them in a compute pass and copies the sum to the
    // host. The sum read back, or zeros when the graph did not run.
    instance upload_and_sum(vorn_layer *layer, u32 count) {
        state.layer = layer;
        state.count = count;
        // Cleared on each call, so that a sum left by an earlier call cannot pass for a new one.
        memset(vorn_BufferData(read_back), 0, sizeof(instance));
        if (vorn_BeginImmediateFrameGraph(context, "Layer upload", nullptr) != 1) return {};
        vorn_resource_node *instances = vorn_AddTransientLayerResource("Layer instances", layer, 0);
        vorn_buffer_resource_info sum_info{0, sizeof(instance)};
        vorn_resource_node *sum = vorn_AddTransientBufferResource("Sum", &sum_info);
        vorn_resource_node *target = vorn_ImportBufferResource("Read back", read_back, nullptr);
        // No later pass reads this buffer; its use is on the host, after the graph. The mark tells
        // the graph that the result matters all the same.
        vorn_FlagResourceAsEssential(target);
        vorn_BeginTransferPass("Upload layer");
        vorn_ConnectOutput(instances);
        vorn_SetPassTask(vorn_UploadInstanceLayerData, layer);
        vorn_EndPass();
        vorn_BeginComputePass("Sum layer");
        // The same node is the upload's output and this pass's input, and that link puts the
        // upload before the sum. `sum` ties the compute pass to the copy in the same way.
        vorn_ConnectInput(instances);
        vorn_ConnectOutput(sum);
        vorn_SetPassTask(sum_instances, &state);
        vorn_EndPass();
        vorn_BeginTransferPass("Copy sum");
        vorn_ConnectInput(sum);
        vorn_ConnectOutput(target);
        vorn_SetPassTask(copy_sum, nullptr);
        vorn_EndPass();
        vorn_SignalTimeline(timeline);
        vorn_frame_graph *graph = vorn_EndFrameGraph();
        // Every step must succeed before the host buffer is read. Zeros are a clear failure,
        // because the tests' expected sums are not zero.
        if (!graph || graph->status || vorn_FlushFrameGraph(graph) != 0) return {};
        instance result;
        memcpy(&result, vorn_BufferData(read_back), sizeof result);
        return result;
    }

    vorn_handle shader = {};
    sum_state state;
    vorn_buffer *read_back = nullptr;
    vorn_execution_timeline *timeline = nullptr;
};

TEST_F(LayerUpload, AThousandInstancesReachTheDeviceThroughTheUploadPass) {
    vorn_layer *layer = instance_layer(64);
    ASSERT_NE(layer, nullptr);
    std::vector<instance> all = instances(1000, 5);
    vorn_StartInstanceDrawing(layer, nullptr);
    // Ten blocks of 100 go into a layer made for 64. Whether a block grows the buffer depends on
    // its real size, so 0 and 1 are both accepted and only 2, nothing copied, fails.
    for (u32 first = 0; first < all.size(); first += 100) {
        std::vector<instance> block(all.begin() + first, all.begin() + first + 100);
        ASSERT_NE(draw(layer, block), 2);
    }
    // The draw is deliberately left open here, so that closing it falls to the graph, as the last
    // check of this test expects.
    instance sum = upload_and_sum(layer, 1000);
    // For x from 5 to 1004 the plain sum is 504500 and the weighted one 335835500, both well
    // inside 32 bits.
    EXPECT_TRUE(sum == expected_sum(all)) << sum.x << " " << sum.y << " " << sum.z << " " << sum.w;
    EXPECT_EQ(layer->upload_pending[layer->buffer_index & 1], 0u) << "the task clears the mark";
    EXPECT_EQ(vorn__vector_count(layer->draws[layer->buffer_index & 1]), 1u) << "the graph closed the draw";
}

// Growth of a GPU instance layer moves its device buffer: the bindless index
// stays and its descriptor is written again, so the sum read through that
// index covers every instance.
TEST_F(LayerUpload, GrowingAGPULayerKeepsItsIndexAndRewritesTheDescriptor) {
    vorn_layer *layer = keep(vorn_CreateGPUInstanceLayer(context, "gpu layer", sizeof(instance), 8));
    ASSERT_NE(layer, nullptr);
    // The index is taken before the growth; otherwise there would be no descriptor to rewrite when
    // the device buffer moves.
    ASSERT_EQ(vorn_AcquireInstanceLayerBufferIndex(device, layer), 1);
    vorn_ResetLayer(layer);  // the application's per-frame switch: marks the buffer for upload
    // Points into the layer's own array, so it stays valid while the buffers inside it are
    // replaced. The later checks all use it and therefore expect the start below to stay on this
    // buffer.
    vorn_layer_buffer *buffer = current(layer);
    u32 index = buffer->bindless_index;
    vorn_buffer *before = buffer->device_buffer;
    // More than double the real capacity, so growth is certain. With a capacity of 8 this makes 19
    // instances, drawn as blocks of 10 and 9.
    u32 count = capacity_of(layer) * 2 + 3;
    std::vector<instance> all = instances(count, 1);
    vorn_StartInstanceDrawing(layer, nullptr);
    i32 grew = 0;
    for (u32 first = 0; first < count; first += 10) {
        u32 n = count - first < 10 ? count - first : 10;
        i32 result = draw(layer, std::vector<instance>(all.begin() + first, all.begin() + first + n));
        ASSERT_NE(result, 2);
        // Results are 0 or 1 here, as 2 has already failed, so the variable ends at 1 if at least
        // one block grew the buffer.
        grew |= result;
    }
    ASSERT_EQ(grew, 1);
    EXPECT_EQ(buffer->bindless_index, index);
    EXPECT_NE(buffer->device_buffer, before) << "device-local memory moves to a new range";
    // The upload copies from the host buffer to the device buffer, so the device side must have
    // grown at least as far.
    EXPECT_GE(vorn_BufferSize(buffer->device_buffer), vorn_BufferSize(buffer->instances));
    EXPECT_EQ(vorn_GetLayerVertexBuffer(layer), buffer->device_buffer);

    instance sum = upload_and_sum(layer, count);
    // Shows that the shader read through the index acquired before the growth; the right sum then
    // means that its descriptor names the new buffer.
    EXPECT_EQ(state.source_index, index);
    EXPECT_TRUE(sum == expected_sum(all)) << sum.x << " " << sum.y << " " << sum.z << " " << sum.w;
    u32 previous = layer->buffers[layer->previous_buffer_index].bindless_index;
    // Argument 1 asks for the buffer used before the current one, while the pass task above uses 0
    // for the current one.
    EXPECT_EQ(vorn_GetLayerVertexDescriptorIndex(layer, 1), previous);
}

}  // namespace
