// The previews' long-lived GPU objects on lavapipe with validation on: the
// default shape image read back texel by texel, a render-resource set with
// every object of its record, the bytes of "fyr uniform", the particle layer
// draw in a real graph, what CreateLayers and the editor-wide buffers make,
// and the shut-down that frees all of it, twice.
#include <gtest/gtest.h>
#include <vulkan/vulkan.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "render/preview/render_resources.h"
#include "support/gpu_editor_test.h"

#include <vorn_vulkan/backend/platform_table.h>
#include <vorn_vulkan/graph/execute.h>
#include <vorn_vulkan/graph/records.h>
#include <vorn_vulkan/resources/device_memory.h>

namespace {

using fyr_editor::FyrUniform;
using fyr_editor::ParticleRenderResources;

// An editor record on the shared device and headless context, with the
// package this build made (gpu_editor_test.h).
class RenderResourcesTest : public fyr_editor_test::GpuEditorTest {
protected:
    // The editor's GPU objects go before the base class takes its turn. Tests that have already
    // freed them come through here again, so freeing has to work on an emptied record.
    void TearDown() override {
        editor->FreeRenderResources();
        GpuEditorTest::TearDown();
    }

    // The five shaders, once; every set of a test shares them. The editor
    // frees them with its own sets; a test that makes sets of its own frees
    // them with FreeShaders.
    const fyr_editor::ParticleShaders &Shaders() {
        // A zero sprite vertex handle stands for "not loaded yet"; the other four handles are not
        // looked at, since the five are loaded together.
        if (!shaders.sprite_vertex.value) shaders = fyr_editor::LoadParticleShaders(editor->device);
        return shaders;
    }
    // The unqualified name is found through the namespace of its argument's type, fyr_editor.
    void FreeShaders() { FreeParticleShaders(&shaders); }
    void MakeSet(ParticleRenderResources *set) { GpuEditorTest::MakeSet(set, Shaders()); }
    // Everything start-up makes: three sets, the lookup buffers, the ribbon
    // staging buffers and the layers.
    void MakeEverything() {
        // Drops the handles of an earlier round, whose shaders FreeRenderResources has freed, so
        // that the first MakeSet loads new ones. Calling this while the handles are still live
        // would lose track of those shaders.
        shaders = {};
        MakeSet(&editor->preview_render);
        MakeSet(&editor->animation_render);
        MakeSet(&editor->preset_render);
        fyr_editor::CreateGraphLookupBuffers(editor->context, &editor->lookup_buffers);
        editor->lookup_staging_buffer = vorn_CreateStagingBuffer(editor->device, 4096, nullptr);
        editor->CreateParticleBuffers();
        // Comes after the preview set, because the image regions made here carry that set's
        // sampler index.
        editor->CreateLayers();
    }

    fyr_editor::ParticleShaders shaders = {};
};

// Takes a byte offset, not a word index. Copying with memcpy avoids reading through a pointer of
// the wrong type or alignment.
u32 Word(const u8 *bytes, u32 offset) {
    u32 word;
    memcpy(&word, bytes + offset, 4);
    return word;
}

f32 Float(const u8 *bytes, u32 offset) {
    f32 value;
    memcpy(&value, bytes + offset, 4);
    return value;
}

// --- The default shape image ---

TEST_F(RenderResourcesTest, TheDefaultShapeImageIsTheSixteenBySixteenChecker) {
    editor->CreateLayers();
    ASSERT_NE(vorn_GetByHandle(&editor->default_shape_image), nullptr);
    // 1024 bytes, zeroed first: a texel the copy did not reach has alpha 0 and fails the
    // comparison with 255.
    std::vector<u8> texels(16 * 16 * 4, 0);
    ASSERT_EQ(vorn_CopyImageToMemory(editor->device, editor->default_shape_image, texels.data(), texels.size()), 1);
    u32 wrong = 0;
    for (u32 y = 0; y < 16; ++y)
        for (u32 x = 0; x < 16; ++x) {
            // Two opposite 8 by 8 quarters are white and the other two grey. Texel (12, 12) lies
            // in the bottom right quarter and must be 255; (3, 12) lies in neither white quarter
            // and must be 136.
            const bool top_left = x < 8 && y < 8, bottom_right = x >= 8 && y >= 8;
            const u8 grey = top_left || bottom_right ? 255 : 136;
            // Rows are tightly packed with four bytes per texel, so (3, 2) starts at byte (2 * 16
            // + 3) * 4 = 140.
            const u8 *texel = &texels[(y * 16 + x) * 4];
            if (texel[0] == grey && texel[1] == grey && texel[2] == grey && texel[3] == 255) continue;
            // Only the first four wrong texels are printed, to keep a wholly wrong image from
            // flooding the log; the count still covers all 256.
            if (++wrong <= 4)
                ADD_FAILURE() << "texel " << x << "," << y << " is " << (int)texel[0] << " " << (int)texel[1] << " "
                              << (int)texel[2] << " " << (int)texel[3] << ", expected grey level " << (int)grey;
        }
    EXPECT_EQ(wrong, 0u);
    const vorn_image *image = (const vorn_image *)vorn_GetByHandle(&editor->default_shape_image);
    // Masking before comparing demands each bit of the mask and leaves the image free to carry
    // other flags.
    EXPECT_EQ(image->info.flags & 0x1189u, 0x1189u);
    EXPECT_EQ(image->info.format, (u32)VK_FORMAT_R8G8B8A8_UNORM);
    EXPECT_NE(editor->default_shape_image_index, VORN_NO_BINDLESS_INDEX);
    EXPECT_EQ(image->bindless_indices[VORN_GLOBAL_TEXTURES], editor->default_shape_image_index);
    EXPECT_STREQ(editor->default_shape_image_name, "default_shape");
}

// --- A set ---

TEST_F(RenderResourcesTest, ASetWithoutATargetSizeGets1024AndEveryObjectOfItsRecord) {
    // One zero dimension is enough to replace both: 0 x 300 becomes 1024 x 1024, not 1024 x 300.
    // Only a size with both parts given is kept.
    const struct {
        u32 width, height, expected_width, expected_height;
    } cases[] = {{0, 0, 1024, 1024}, {0, 300, 1024, 1024}, {700, 0, 1024, 1024}, {640, 480, 640, 480}};
    const fyr_editor::ParticleShaders &s = Shaders();
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        ParticleRenderResources set = {};
        // The size goes in before MakeSet, since creation reads it to decide whether the default
        // applies.
        set.target_width = c.width;
        set.target_height = c.height;
        MakeSet(&set);
        EXPECT_EQ(set.target_width, c.expected_width);
        EXPECT_EQ(set.target_height, c.expected_height);

        vorn_layer *layer = vorn_GetLayer(set.layer);
        ASSERT_NE(layer, nullptr);
        EXPECT_STREQ(layer->name, "Sparkweave Layer");
        EXPECT_EQ(layer->instance_size, 48u);
        EXPECT_EQ(layer->flags & (VORN_LAYER_GPU_INSTANCES | VORN_LAYER_INDICES_ACQUIRED),
                  VORN_LAYER_GPU_INSTANCES | VORN_LAYER_INDICES_ACQUIRED);
        // The layer has one pair of buffers per frame parity, and both pairs need room for 50000
        // sprites of 48 bytes, 2,400,000 bytes each. Sizes are checked as minimums because an
        // allocation may be rounded up.
        for (const vorn_layer_buffer &buffer : layer->buffers) {
            EXPECT_GE(vorn_BufferSize(buffer.instances), 48u * 50000u);
            EXPECT_GE(vorn_BufferSize(buffer.device_buffer), 48u * 50000u);
            EXPECT_NE(buffer.bindless_index, VORN_NO_BINDLESS_INDEX);
        }
        vorn_uniform_buffer *uniform = vorn_GetUniformBuffer(set.uniform_buffer);
        ASSERT_NE(uniform, nullptr);
        EXPECT_STREQ(uniform->name, "fyr uniform");
        for (u32 f = 0; f < 2; ++f) {
            // 148 bytes is the end of the last field the uniform test reads: two 64-byte matrices,
            // then five 4-byte values, the last of them at offset 144.
            EXPECT_GE(vorn_BufferSize(uniform->buffers[f]), 148u);
            EXPECT_NE(uniform->bindless_indices[f], VORN_NO_BINDLESS_INDEX);
        }
        const vorn_sampler *sampler = (const vorn_sampler *)vorn_GetByHandle(&set.sampler);
        ASSERT_NE(sampler, nullptr);
        EXPECT_EQ(sampler->info.address_u, (u32)VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE);
        EXPECT_EQ(sampler->info.min_filter, (u32)VK_FILTER_LINEAR);
        EXPECT_EQ(sampler->info.mipmap_mode, (u32)VK_SAMPLER_MIPMAP_MODE_LINEAR);
        // The set keeps a copy of the sampler's index for the push block; a copy that differs from
        // the sampler's own would make the shaders sample with another descriptor.
        EXPECT_EQ(set.sampler_index, sampler->bindless_index);
        EXPECT_NE(set.sampler_index, VORN_NO_BINDLESS_INDEX);
        // Fatal checks, because the lines below read through both pointers.
        ASSERT_NE(set.image_data_buffer, nullptr);
        ASSERT_NE(set.emitter_data_buffer, nullptr);
        EXPECT_GE(vorn_BufferSize(set.image_data_buffer), 48000u);
        EXPECT_GE(vorn_BufferSize(set.emitter_data_buffer), 32000u);
        EXPECT_EQ(set.image_data_buffer->state & VK_BUFFER_USAGE_STORAGE_BUFFER_BIT,
                  (u32)VK_BUFFER_USAGE_STORAGE_BUFFER_BIT);
        // These four buffers are reached through storage-buffer indices. Two equal indices would
        // mean that two buffers claim one descriptor, so each of the six pairs is compared.
        const u32 storage[] = {set.image_data_index, set.emitter_data_index, layer->buffers[0].bindless_index,
                               layer->buffers[1].bindless_index};
        for (u32 i = 0; i < 4; ++i) {
            EXPECT_NE(storage[i], VORN_NO_BINDLESS_INDEX);
            for (u32 j = 0; j < i; ++j) EXPECT_NE(storage[i], storage[j]) << "storage indices " << i << ", " << j;
        }
        EXPECT_NE(set.timeline, nullptr);
        const vorn_compute *compute = (const vorn_compute *)vorn_GetByHandle(&set.ribbon_compute);
        ASSERT_NE(compute, nullptr);
        // Comparing handles shows that the set uses the shared shaders and has not loaded its own;
        // the pipelines are checked in the same way.
        EXPECT_EQ(compute->shader.value, s.ribbon_compute.value);
        ASSERT_NE(set.sprite_pipeline, nullptr);
        ASSERT_NE(set.ribbon_pipeline, nullptr);
        EXPECT_STREQ(set.sprite_pipeline->name, "Sparkweave pipeline");
        EXPECT_EQ(set.sprite_pipeline->vertex_shader.value, s.sprite_vertex.value);
        EXPECT_EQ(set.sprite_pipeline->fragment_shader.value, s.sprite_fragment.value);
        EXPECT_STREQ(set.ribbon_pipeline->name, "ribbon render pipeline");
        EXPECT_EQ(set.ribbon_pipeline->vertex_shader.value, s.ribbon_vertex.value);
        EXPECT_EQ(set.ribbon_pipeline->fragment_shader.value, s.ribbon_fragment.value);
        EXPECT_EQ(set.ribbon_compute_shader.value, s.ribbon_compute.value);
        EXPECT_FLOAT_EQ(set.camera.fov, 60.0f * VORN_DEGREES_TO_RADIANS);
        EXPECT_FLOAT_EQ(set.camera.front.x, 1.0f);
        EXPECT_DOUBLE_EQ(set.timer.update_rate, 60.0);
        // The headless context has no screen: the planes are still numbers.
        for (const vorn_vec4 &plane : set.frustum_planes)
            EXPECT_TRUE(std::isfinite(plane.x) && std::isfinite(plane.y) && std::isfinite(plane.z) &&
                        std::isfinite(plane.w));
        // Each case frees its set but not the shaders, which the next case uses again; they go
        // only after the loop.
        fyr_editor::FreeParticleRenderResources(editor->device, &set);
        EXPECT_EQ(set.layer.value, 0u);
    }
    FreeShaders();
}

// --- "fyr uniform" ---

// A camera at (1, 2, 3) looking along +x with a 90-degree field of view: the
// view's rows are (0 0 1 -3), (0 1 0 -2), (-1 0 0 1), (0 0 0 1); the
// projection has 1 / aspect and 1 on its diagonal (the second negated),
// far / (near - far), -1 and -far near / (far - near).
TEST_F(RenderResourcesTest, TheUniformBlockHoldsViewProjectionScreenAndTimer) {
    // 200 by 100 has aspect 2, so the x scale is 0.5. A 0 by 0 screen has no aspect of its own and
    // must be treated as 1, not divided.
    const struct {
        f32 width, height;
        f32 x_scale;  // 1 / aspect
    } cases[] = {{200.0f, 100.0f, 0.5f}, {0.0f, 0.0f, 1.0f}};
    ParticleRenderResources set = {};
    MakeSet(&set);
    vorn_camera camera;
    vorn_CreateCamera(&camera);
    camera.position = {1.0f, 2.0f, 3.0f};
    // With 90 degrees the tangent of the half angle is 1, so the field of view drops out of the
    // projection's diagonal and only the aspect and the y flip remain.
    vorn_CameraSetFOV(&camera, 90.0f);
    vorn_CameraUpdateFront(&camera);
    vorn_timer timer;
    vorn_CreateTimer(&timer, 60.0);
    // 0.25 has an exact float value, so the block can be compared with EXPECT_EQ even though the
    // timer's value is narrowed on the way.
    timer.interpolation = 0.25;
    // Stored by columns, four values each. The last column is the camera's position taken along
    // the view axes: -3 from z, -2 from y and +1 from x, because the view looks down its negative
    // z axis.
    const f32 view[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, -3, -2, 1, 1};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        fyr_editor::WriteFyrUniform(set.uniform_buffer, &camera, c.width, c.height, &timer);
        const u8 *bytes = (const u8 *)vorn_GetUniformBufferData(vorn_GetUniformBuffer(set.uniform_buffer));
        ASSERT_NE(bytes, nullptr);
        // Near is 0.1 and far 10000, so far times near is 1000. The two depth terms come to about
        // -1.00001 and -0.100001, which puts a point on the near plane at depth 0.
        const f32 projection[16] = {c.x_scale, 0, 0, 0, 0, -1, 0, 0, 0, 0, 10000.0f / (0.1f - 10000.0f), -1,
                                    0, 0, -1000.0f / (10000.0f - 0.1f), 0};
        for (u32 i = 0; i < 16; ++i) {
            // Both matrices are walked together: the view fills bytes 0 to 63 and the projection
            // bytes 64 to 127.
            EXPECT_NEAR(Float(bytes, i * 4), view[i], 1e-6f) << "view element " << i;
            EXPECT_NEAR(Float(bytes, 64 + i * 4), projection[i], 1e-5f) << "projection element " << i;
        }
        // The screen size is stored as given. In the second case the block holds 0 by 0 even
        // though the projection was built with aspect 1.
        EXPECT_EQ(Float(bytes, 128), c.width);
        EXPECT_EQ(Float(bytes, 132), c.height);
        EXPECT_EQ(Word(bytes, 136), 0u);
        EXPECT_EQ(Float(bytes, 140), 0.25f);
        // The last value is the length of one update, derived from the timer's 60 updates per
        // second.
        EXPECT_FLOAT_EQ(Float(bytes, 144), 1.0f / 60.0f);
    }
    fyr_editor::FreeParticleRenderResources(editor->device, &set);
    FreeShaders();
}

// --- The particle layer draw in a graph ---

// What the recording of a pass sent: the device's recording table is wrapped
// to note each call before the real one records it.
struct Recorded {
    // One byte vector per push. The bytes are copied, since the caller's block need not outlive
    // the call.
    std::vector<std::vector<u8>> pushes;
    struct Draw {
        u32 index_count, instance_count, first_index;
        i32 vertex_offset;
        u32 first_instance;
    };
    std::vector<Draw> draws;
    u32 pipeline_binds = 0;
    // The device's own functions, kept so that the wrappers can pass each call on and the table
    // can be restored.
    void (*send_push_constants)(vorn_command_list *, const void *, u32) = nullptr;
    void (*draw_indexed)(vorn_command_list *, u32, u32, u32, i32, u32) = nullptr;
    void (*bind_pipeline)(vorn_command_list *, vorn_pipeline *) = nullptr;
};
// Global because the table holds plain function pointers, which cannot carry an object along. It
// serves one RecordingTable at a time: a second one made while the first is active would save the
// wrappers as the real functions, and each wrapper would then call itself without end.
Recorded recorded;

void RecordPush(vorn_command_list *list, const void *data, u32 size) {
    recorded.pushes.emplace_back((const u8 *)data, (const u8 *)data + size);
    recorded.send_push_constants(list, data, size);
}
void RecordDraw(vorn_command_list *list, u32 index_count, u32 instance_count, u32 first_index, i32 vertex_offset,
                u32 first_instance) {
    recorded.draws.push_back({index_count, instance_count, first_index, vertex_offset, first_instance});
    recorded.draw_indexed(list, index_count, instance_count, first_index, vertex_offset, first_instance);
}
void RecordBind(vorn_command_list *list, vorn_pipeline *pipeline) {
    recorded.pipeline_binds += 1;
    recorded.bind_pipeline(list, pipeline);
}

// Wraps the device's recording table for its lifetime.
struct RecordingTable {
    vorn_platform *table;
    explicit RecordingTable(vorn_platform *t) : table(t) {
        // Clears the notes of an earlier recording. This has to come before the three saves, which
        // it would otherwise wipe out.
        recorded = Recorded{};
        recorded.send_push_constants = table->send_push_constants;
        recorded.draw_indexed = table->draw_indexed;
        recorded.bind_pipeline = table->bind_pipeline;
        // The wrappers go in only after the real functions are saved, since they forward through
        // those saved pointers.
        table->send_push_constants = RecordPush;
        table->draw_indexed = RecordDraw;
        table->bind_pipeline = RecordBind;
    }
    // The table belongs to the shared device, so wrappers left in it would go on recording in
    // later tests. The notes in recorded outlast this object and are read after it is gone.
    ~RecordingTable() {
        table->send_push_constants = recorded.send_push_constants;
        table->draw_indexed = recorded.draw_indexed;
        table->bind_pipeline = recorded.bind_pipeline;
    }
};

// Adapts the draw to the signature of a pass task. The pointer handed to the pass must be a
// ParticleRenderResources that lives until the graph has been flushed.
void DrawSet(vorn_command_list *list, void *user_data) {
    fyr_editor::DrawParticleLayer(list, (ParticleRenderResources *)user_data);
}

TEST_F(RenderResourcesTest, TheLayerDrawRecordsEachDrawWithTheSetIndicesInItsPushBlock) {
    ParticleRenderResources set = {};
    MakeSet(&set);
    vorn_layer *layer = vorn_GetLayer(set.layer);
    ASSERT_NE(layer, nullptr);
    // Texture-array indices nothing in this program holds: the device's
    // default image answers them.
    set.shape_atlas_texture_index = 1;
    set.ramp_texture_index = 2;
    // Three draws of this frame: more sprites than one indexed draw takes
    // and 2 sprites with the set's pipeline, and one without a pipeline,
    // which is skipped.
    const u32 big = fyr_editor::kSpritesPerIndexedDraw + 3;
    vorn_ResetLayer(layer);
    vorn_SetLayerViewport(layer, 0, 0, 64, 64, 64.0f, 64.0f);
    std::vector<u8> sprites(48 * big, 0);
    // Each start opens a new layer draw, even when it returns to a pipeline used before, so the
    // three blocks become three instructions.
    vorn_StartInstanceDrawing(layer, set.sprite_pipeline);
    vorn_DrawInstanceBlock(layer, sprites.data(), big);
    vorn_StartInstanceDrawing(layer, nullptr);
    vorn_DrawInstanceBlock(layer, sprites.data(), 1);
    vorn_StartInstanceDrawing(layer, set.sprite_pipeline);
    vorn_DrawInstanceBlock(layer, sprites.data(), 2);
    // Closes the last draw, which no further start would close, so that the list below holds all
    // three.
    vorn__close_layer_draw(layer);
    // The low bit of buffer_index picks the list of the current frame; the other list belongs to
    // the previous one.
    vorn_vector<vorn_layer_instruction> draws = layer->draws[layer->buffer_index & 1];
    ASSERT_EQ(vorn__vector_count(draws), 3u);
    // Fills the 32 push bytes of each draw with a pattern that none of the expected words has. If
    // the layer draw sent a draw's own bytes without writing all eight indices, the comparison
    // below would show it.
    for (u32 i = 0; i < 3; ++i) memset(draws[i].push_constants, 0xEE, 32);

    // The upload and the draw in one graph, as the preview passes have them:
    // the sprite shaders reach the storage-buffer binding, and this
    // platform's validation layer counts every descriptor written there (the
    // layer buffer's too) as read by the draw, so the copy must be visible to
    // the shaders, not only to the vertex input.
    std::optional<RecordingTable> recording(editor->device->platform);
    ASSERT_EQ(vorn_BeginImmediateFrameGraph(editor->context, "Particle layer draw", nullptr), 1);
    // This node ties the two passes together: the transfer pass has it as output and the render
    // pass as input, which orders the upload before the draw.
    vorn_resource_node *particles = vorn_AddTransientLayerResource("Write particle buffer", layer, 0);
    ASSERT_NE(particles, nullptr);
    vorn_BeginTransferPass("Upload particles");
    vorn_ConnectOutput(particles);
    vorn_SetPassTask(vorn_UploadInstanceLayerData, layer);
    vorn_EndPass();
    vorn_image_resource_info colour_info = {VK_FORMAT_R16G16B16A16_SFLOAT, 0, 64, 64, 1, 1};
    vorn_resource_node *colour = vorn_AddTransientImageResource("Colour", &colour_info);
    vorn_image_resource_info depth_info = {VORN_DEVICE_DEPTH_FORMAT, 0, 64, 64, 1, 1};
    vorn_resource_node *depth = vorn_AddTransientImageResource("Depth", &depth_info);
    // No later pass reads the two targets, so they are marked essential to keep the graph from
    // dropping the render pass as unused.
    vorn_FlagResourceAsEssential(colour);
    vorn_FlagResourceAsEssential(depth);
    vorn_BeginRenderPass("Particles");
    vorn_ConnectInput(particles);
    vorn_ConnectOutput(colour);
    vorn_ConnectOutput(depth);
    vorn_SetPassTask(DrawSet, &set);
    vorn_EndPass();
    vorn_SignalTimeline(set.timeline);
    vorn_frame_graph *graph = vorn_EndFrameGraph();
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->status, 0u);
    EXPECT_EQ(vorn_FlushFrameGraph(graph), 0);
    vorn__cleanup_frame_graph_builder();
    // Recording stops here; from now on the table is the device's own again and only the notes are
    // read.
    recording.reset();

    // Six quad indices per sprite of each draw in one instance, the vertex
    // offset four times the draw's first sprite: the first draw in two, the
    // second from sprite big + 1 (the skipped draw's sprite stays in the
    // buffer).
    ASSERT_EQ(recorded.draws.size(), 3u);
    // The third draw starts after the first draw's most + 3 sprites and the skipped one, at sprite
    // most + 4. With four vertices per sprite its vertex offset is 4 * most + 16.
    const u32 most = fyr_editor::kSpritesPerIndexedDraw;
    const Recorded::Draw expected_draws[3] = {
        {most * 6, 1, 0, 0, 0}, {3 * 6, 1, 0, (i32)most * 4, 0}, {2 * 6, 1, 0, (i32)(big + 1) * 4, 0}};
    for (u32 d = 0; d < 3; ++d) {
        const Recorded::Draw &got = recorded.draws[d];
        EXPECT_EQ(got.index_count, expected_draws[d].index_count) << "draw " << d;
        EXPECT_EQ(got.instance_count, expected_draws[d].instance_count) << "draw " << d;
        EXPECT_EQ(got.first_index, expected_draws[d].first_index) << "draw " << d;
        EXPECT_EQ(got.vertex_offset, expected_draws[d].vertex_offset) << "draw " << d;
        EXPECT_EQ(got.first_instance, expected_draws[d].first_instance) << "draw " << d;
    }
    EXPECT_EQ(recorded.pipeline_binds, 1u) << "the same pipeline is bound once";
    // Argument 1 asks for the previous frame's buffer. It must differ from the current one, or the
    // two words in the push block could be swapped unnoticed.
    const u32 previous = vorn_GetLayerVertexDescriptorIndex(layer, 1);
    EXPECT_NE(previous, layer->buffers[layer->buffer_index & 1].bindless_index);
    // The eight words in the order of the push block. The first two are the texture indices given
    // to the set above.
    const u32 expected[8] = {1,
                             2,
                             set.image_data_index,
                             set.emitter_data_index,
                             set.sampler_index,
                             previous,
                             layer->buffers[layer->buffer_index & 1].bindless_index,
                             vorn_GetUniformBufferDescriptorIndex(vorn_GetUniformBuffer(set.uniform_buffer))};
    // One push per layer draw, not per indexed draw: both halves of the split draw share a push,
    // and the skipped draw sends none.
    ASSERT_EQ(recorded.pushes.size(), 2u);
    for (const std::vector<u8> &push : recorded.pushes) {
        ASSERT_EQ(push.size(), 32u);
        for (u32 word = 0; word < 8; ++word) EXPECT_EQ(Word(push.data(), word * 4), expected[word]) << "word " << word;
    }
    // Read after the flush, so messages from recording and from submission both count.
    EXPECT_EQ(vorn_test::validation_messages(editor->device), "");
    fyr_editor::FreeParticleRenderResources(editor->device, &set);
    FreeShaders();
}

// --- CreateLayers and the editor-wide buffers ---

TEST_F(RenderResourcesTest, LayersRegionsExportContextAndWidgetAndStagingBuffers) {
    // A stage (never updated: no thread starts) gives the staging buffers a size.
    fyr_stage *stage = fyr_CreateStage(nullptr);
    ASSERT_NE(stage, nullptr);
    const u64 segment_bytes = fyr_GetRibbonSegmentBufferSize(stage);
    const u64 instance_bytes = fyr_GetRibbonInstanceBufferSize(stage);
    const u64 emitter_bytes = fyr_GetRibbonEmitterBufferSize(stage);
    // One check for three sizes: a single zero makes the product zero, and the size checks at the
    // end would then prove nothing.
    ASSERT_GT(segment_bytes * instance_bytes * emitter_bytes, 0u);
    MakeEverything();
    // The stage is needed only while the buffers are made; the sizes to compare with were read
    // before.
    fyr_FreeStage(stage);

    const vorn_layer *billboards = vorn_GetLayer(editor->anim_billboard_layer);
    ASSERT_NE(billboards, nullptr);
    EXPECT_STREQ(billboards->name, "Anim Billboard Layer");
    EXPECT_EQ(billboards->context, editor->context);
    EXPECT_GE(vorn_BufferSize(billboards->buffers[0].instances), 48u * 100000u);
    ASSERT_NE(editor->export_context, nullptr);
    EXPECT_EQ(editor->export_context->create_info.frame_graph_allocation_size, 0x400000u);
    EXPECT_TRUE(editor->export_context->flags & VORN_CONTEXT_NO_WINDOW);
    const vorn_layer *exported = vorn_GetLayer(editor->export_billboard_layer);
    ASSERT_NE(exported, nullptr);
    EXPECT_STREQ(exported->name, "Export Billboard Layer");
    // This layer lives on the export context, not on the editor's, so it does not appear in a
    // count of the editor context's layers.
    EXPECT_EQ(exported->context, editor->export_context);
    EXPECT_GE(vorn_BufferSize(exported->buffers[1].instances), 48u * 100000u);

    for (const vorn_atlas_region *region : {&editor->preview_image_region, &editor->preset_image_region,
                                            &editor->sprite_sheet_image_region, &editor->shape_image_region}) {
        EXPECT_EQ(region->layer_value, editor->preview_render.sampler_index);
        EXPECT_EQ(region->u_max, 1.0f);
        EXPECT_EQ(region->image_index, VORN_NO_BINDLESS_INDEX) << "nothing to show before a target is written";
    }
    EXPECT_EQ(editor->preset_image_region.width, 256u);
    EXPECT_EQ(editor->preset_image_region.height, 256u);

    const fyr_editor::WidgetGeometryBuffers &w = editor->widget_geometry;
    // One buffer of each kind per frame parity, so that the host can write one frame's geometry
    // while the GPU may still read the other's.
    for (u32 f = 0; f < 2; ++f) {
        const struct {
            vorn_buffer *buffer;
            u64 bytes;
            u32 usage;
        } buffers[] = {{w.vertices[f], 262144, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT},
                       {w.indices[f], 262144, VK_BUFFER_USAGE_INDEX_BUFFER_BIT},
                       {w.instances[f], 114688, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT},
                       {w.segments[f], 262144, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT}};
        for (const auto &b : buffers) {
            ASSERT_NE(b.buffer, nullptr);
            EXPECT_GE(vorn_BufferSize(b.buffer), b.bytes);
            EXPECT_NE(vorn_BufferData(b.buffer), nullptr) << "host visible";
            EXPECT_TRUE(b.buffer->state & b.usage);
        }
    }
    EXPECT_EQ(w.vertex_count + w.index_count + w.instance_count + w.segment_count, 0u);
    const vorn_layer *mesh_layer = vorn_GetLayer(editor->widget_mesh.layer);
    ASSERT_NE(mesh_layer, nullptr);
    EXPECT_STREQ(mesh_layer->name, "Widget Mesh Layer");
    EXPECT_EQ(mesh_layer->instance_size, 28u);
    // Fatal, because the first mesh is read below.
    ASSERT_EQ(vorn__vector_count(mesh_layer->meshes), 1u);
    EXPECT_EQ(editor->widget_mesh.mesh_index, 0u);
    // The rows at the poles have one triangle per sector.
    EXPECT_EQ(editor->widget_mesh.index_count, (8u * 8u - 8u) * 6u);
    // Eight steps in each direction need nine points, the seam and the pole rows included, so
    // there are 81 vertices.
    EXPECT_EQ(mesh_layer->meshes[0].vertex_count, 9u * 9u);

    EXPECT_EQ(editor->sprite_sheet_frame_size.x, 256.0f);
    EXPECT_EQ(editor->sprite_sheet_frame_size.y, 256.0f);
    EXPECT_EQ(editor->sprite_data_frame_count, 32u);
    EXPECT_EQ(editor->sprite_data_frame_limit, 32u);

    for (u32 i = 0; i < 2; ++i) {
        ASSERT_NE(editor->lookup_buffers.buffers[i], nullptr);
        EXPECT_GE(vorn_BufferSize(editor->lookup_buffers.buffers[i]), 48000u);
        EXPECT_NE(editor->lookup_buffers.indices[i], VORN_NO_BINDLESS_INDEX);
        EXPECT_EQ(editor->lookup_buffers.flags[i], 1u);
    }
    EXPECT_NE(editor->lookup_buffers.indices[0], editor->lookup_buffers.indices[1]);
    for (const fyr_editor::RibbonStagingBuffers *staging :
         {&editor->preview_ribbon_staging, &editor->preset_ribbon_staging}) {
        // The three counts belong together: four triangles of three corners each make the 12
        // indices per segment.
        EXPECT_EQ(staging->counts.vertices_per_segment, 4u);
        EXPECT_EQ(staging->counts.triangles_per_segment, 4u);
        EXPECT_EQ(staging->counts.indices_per_segment, 12u);
        for (u32 i = 0; i < 2; ++i) {
            // Compared with the sizes read from the stage before it was freed, as minimums.
            EXPECT_GE(vorn_BufferSize(staging->segments[i]), segment_bytes);
            EXPECT_GE(vorn_BufferSize(staging->instances[i]), instance_bytes);
            EXPECT_GE(vorn_BufferSize(staging->emitters[i]), emitter_bytes);
            EXPECT_NE(vorn_BufferData(staging->segments[i]), nullptr);
        }
    }
}

// --- Shut-down ---

// What lives on the device and the context, and what their allocators hold.
struct Census {
    u32 images, samplers, shaders, computes, layers, uniform_buffers, contexts;
    i32 timelines;
    // Blocks still in use in the two allocators. They catch host memory that was left behind
    // without a handle in one of the stores above.
    u32 device_blocks, context_blocks;
    // The default comparison covers each member, so a field added to the record is compared
    // without further work.
    bool operator==(const Census &) const = default;
};

// The values are matched to the fields by position. Most have the same type, so a swapped pair
// would compile and only mislabel the counts.
Census TakeCensus(vorn_device *device, vorn_context *context) {
    return {vorn__store_live_count(&device->image_store),
            vorn__store_live_count(&device->sampler_store),
            vorn__store_live_count(&device->shader_store),
            vorn__store_live_count(&device->compute_store),
            vorn__store_live_count(&context->layers),
            vorn__store_live_count(&context->uniform_buffers),
            vorn__vector_count(device->contexts),
            device->live_timelines.load(),
            vorn_test::own_used_blocks(device->allocator),
            vorn_test::own_used_blocks(context->allocator)};
}

// Lets a failed comparison print the counts by name. It has to sit in the same namespace as Census
// for the test library to find it.
std::ostream &operator<<(std::ostream &out, const Census &c) {
    return out << "images " << c.images << ", samplers " << c.samplers << ", shaders " << c.shaders << ", computes "
               << c.computes << ", layers " << c.layers << ", uniform buffers " << c.uniform_buffers << ", contexts "
               << c.contexts << ", timelines " << c.timelines << ", device blocks " << c.device_blocks
               << ", context blocks " << c.context_blocks;
}

// Every buffer the record holds.
std::vector<vorn_buffer *> RecordBuffers(const fyr_editor::Editor &e) {
    // The pointers are copied out of the record, so their buffers can still be asked about after
    // freeing has cleared it.
    std::vector<vorn_buffer *> out = {e.lookup_buffers.buffers[0], e.lookup_buffers.buffers[1],
                                      e.lookup_staging_buffer};
    for (const ParticleRenderResources *set : {&e.preview_render, &e.animation_render, &e.preset_render}) {
        out.push_back(set->image_data_buffer);
        out.push_back(set->emitter_data_buffer);
        // A set without a live layer adds only its two data buffers, since the loop below stops at
        // a null layer.
        const vorn_layer *layer = vorn_GetLayer(set->layer);
        for (u32 i = 0; layer && i < 2; ++i) {
            out.push_back(layer->buffers[i].instances);
            out.push_back(layer->buffers[i].device_buffer);
        }
    }
    for (const fyr_editor::RibbonStagingBuffers *s : {&e.preview_ribbon_staging, &e.preset_ribbon_staging})
        for (u32 i = 0; i < 2; ++i) out.insert(out.end(), {s->segments[i], s->instances[i], s->emitters[i]});
    const fyr_editor::WidgetGeometryBuffers &w = e.widget_geometry;
    for (u32 i = 0; i < 2; ++i) out.insert(out.end(), {w.vertices[i], w.indices[i], w.instances[i], w.segments[i]});
    if (const vorn_layer *mesh = vorn_GetLayer(e.widget_mesh.layer))
        out.insert(out.end(), {mesh->vertex_buffer, mesh->index_buffer});
    // With all layers in place the list has 43 entries: 3 for the lookups, 6 for each of the three
    // sets, 12 for ribbon staging, 8 for widget geometry and 2 for the widget mesh.
    return out;
}

TEST_F(RenderResourcesTest, FreeingTwiceLeavesNothingAliveOnTheDeviceOrTheContext) {
    vorn_device *device = editor->device;
    // Waits until the GPU has finished with the freed objects, then updates the device three
    // times, which passes through both frame parities so that releases queued for either one are
    // carried out.
    auto settle = [device] {
        vorn_WaitForIdleDevice(device);
        for (int update = 0; update < 3; ++update) vorn_UpdateDevice(device);
    };
    // Two rounds first (the renderer keeps a list per frame parity) let the
    // renderer's own lists and tables reach their size.
    for (int round = 0; round < 2; ++round) {
        MakeEverything();
        editor->FreeRenderResources();
        settle();
    }
    // The baseline is taken after the warm-up, so the allocator blocks that the renderer keeps for
    // itself are in both counts and cancel out.
    const Census before = TakeCensus(device, editor->context);

    MakeEverything();
    const Census made = TakeCensus(device, editor->context);
    // The one new image is the default shape that CreateLayers makes. The sets bring none, because
    // their render targets are not created here.
    EXPECT_EQ(made.images, before.images + 1) << made;
    EXPECT_EQ(made.samplers, before.samplers + 3);
    EXPECT_EQ(made.shaders, before.shaders + 7) << "the sets' five, the bloom's two";
    EXPECT_EQ(made.computes, before.computes + 5) << "a ribbon compute per set, the bloom's two";
    // Counts only the editor context. The export billboard layer belongs to the export context,
    // which the contexts check covers.
    EXPECT_EQ(made.layers, before.layers + 5) << "three sets, billboards, widget meshes";
    EXPECT_EQ(made.uniform_buffers, before.uniform_buffers + 3);
    EXPECT_EQ(made.contexts, before.contexts + 1);
    EXPECT_EQ(made.timelines, before.timelines + 3);
    std::vector<vorn_buffer *> buffers = RecordBuffers(*editor);
    // Each buffer has to be live now; otherwise finding none alive after the free would say
    // nothing about the freeing.
    for (vorn_buffer *buffer : buffers) ASSERT_TRUE(buffer && vorn__buffer_is_live(buffer));

    editor->FreeRenderResources();
    // The second call finds a record that the first has emptied. It must not release a handle
    // again, which the comparison of the counts would show.
    editor->FreeRenderResources();
    settle();
    EXPECT_EQ(TakeCensus(device, editor->context), before);
    u32 live = 0;
    // Asks about the pointers kept from before the free. Each live buffer adds one, so the total
    // tells how many were left.
    for (vorn_buffer *buffer : buffers) live += vorn__buffer_is_live(buffer);
    EXPECT_EQ(live, 0u) << "of " << buffers.size() << " buffers";
    EXPECT_EQ(editor->preview_render.layer.value, 0u);
    EXPECT_EQ(editor->export_context, nullptr);
    EXPECT_EQ(editor->lookup_staging_buffer, nullptr);
}

// Without a device nothing GPU can be made: the record keeps its host values
// and empty handles, its layer draws nothing, and freeing it touches nothing.
TEST_F(RenderResourcesTest, WithoutADeviceTheRecordHoldsNoObjectsDrawsNothingAndFreesCleanly) {
    // Taken from the real device while the record still points to it, for comparison at the end.
    const Census before = TakeCensus(editor->device, editor->context);
    // Kept in locals because TearDown needs the real device and context again. Only EXPECT checks
    // follow until they are put back, so a failure cannot return early with the record still
    // empty.
    vorn_device *device = editor->device;
    vorn_context *context = editor->context;
    editor->device = nullptr;
    editor->context = nullptr;
    fyr_editor::CreateParticleRenderResources(nullptr, &editor->preview_render, {}, {}, {}, {}, {});
    fyr_editor::CreateGraphLookupBuffers(nullptr, &editor->lookup_buffers);
    editor->CreateParticleBuffers();
    editor->CreateLayers();
    const ParticleRenderResources &set = editor->preview_render;
    EXPECT_EQ(set.target_width, 1024u);
    EXPECT_DOUBLE_EQ(set.timer.update_rate, 60.0);
    // A zero sum of unsigned handle values stands for four empty handles in one check.
    EXPECT_EQ(set.layer.value + set.uniform_buffer.value + set.sampler.value + set.ribbon_compute.value, 0u);
    EXPECT_TRUE(!set.sprite_pipeline && !set.ribbon_pipeline && !set.timeline && !set.image_data_buffer &&
                !set.sprite_indices);
    EXPECT_EQ(set.image_data_index, VORN_NO_BINDLESS_INDEX);
    EXPECT_EQ(editor->lookup_buffers.indices[0], VORN_NO_BINDLESS_INDEX);
    // The counts per segment are host values and are filled in even when no staging buffer can be
    // made.
    EXPECT_EQ(editor->preview_ribbon_staging.counts.indices_per_segment, 12u);
    EXPECT_EQ(editor->export_context, nullptr);
    EXPECT_EQ(editor->widget_mesh.index_count, 0u);
    // Without a sampler the region takes over the set's "no index" value, not 0, which could pass
    // for a real descriptor.
    EXPECT_EQ(editor->preview_image_region.layer_value, VORN_NO_BINDLESS_INDEX);
    vorn_command_list list = {};
    // The command list is zeroed and has nothing behind it to record into, so the draw has to
    // return before using it. The next call does the same with both arguments null.
    fyr_editor::DrawParticleLayer(&list, &editor->preview_render);
    fyr_editor::DrawParticleLayer(nullptr, nullptr);
    // Called while the device is still null, so this goes through freeing with nothing to free and
    // no device to free it on.
    editor->FreeRenderResources();
    editor->device = device;
    editor->context = context;
    // Equal counts show that none of the calls above made or released anything on the real device
    // or context.
    EXPECT_EQ(TakeCensus(device, context), before);
}

}  // namespace
