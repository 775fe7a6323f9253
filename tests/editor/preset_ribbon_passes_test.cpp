// The preset preview's ribbon chain run in real frame graphs on lavapipe with
// validation on, declared as the main frame graph declares it (transfer,
// compute, draw into "Preset Target"), over the preset stage updated inline
// (no threads): without live ribbons nothing is dispatched or drawn; with a
// static ribbon effect one dispatch and one draw per ribbon emitter with the
// push block's renderer fields written; the transfer copies the live byte
// counts, never more than the destination holds, and skips a buffer the
// pass does not have; and drawn over the transparent target, a ribbon lights
// it at full intensity whatever its blend factor, which only decides
// whether it covers what is behind.
#include <gtest/gtest.h>

#include <vorn_vulkan/backend/platform_table.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "../sparkweave/effect_tree.h"
#include "../vorn/support/read_back_pass.h"
#include "editor/preview/preview_uploads.h"
#include "render/preview/preset_ribbon_passes.h"
#include "support/preview_library.h"
#include "support/render_set_test.h"

namespace {

using fyr_editor::PresetRibbonPassContext;
using fyr_editor::RibbonRendererFields;
using fyr_editor_test::BytesOf;

constexpr u32 kRgba8 = 37;
constexpr u32 kPresetSide = 256;

// What the chain recorded, counted on its way to the back end.
struct Recorded {
    std::vector<u32> dispatch_groups;  // x of each dispatch
    std::vector<u32> draw_index_counts;
    std::vector<u32> draw_first_indices;
    std::vector<u64> copy_sizes;
};
Recorded recorded;
vorn_platform saved_table;

void CountDispatch(vorn_command_list *list, u32 x, u32 y, u32 z) {
    recorded.dispatch_groups.push_back(x);
    saved_table.dispatch_compute(list, x, y, z);
}
void CountDrawIndexed(vorn_command_list *list, u32 index_count, u32 instance_count, u32 first_index,
                      i32 vertex_offset, u32 first_instance) {
    recorded.draw_index_counts.push_back(index_count);
    recorded.draw_first_indices.push_back(first_index);
    saved_table.draw_indexed(list, index_count, instance_count, first_index, vertex_offset, first_instance);
}
void CountCopy(vorn_command_list *list, vorn_buffer *source, vorn_buffer *destination, u64 size) {
    recorded.copy_sizes.push_back(size);
    saved_table.copy_buffer(list, source, destination, size);
}

RibbonRendererFields RendererFields(const fyr_ribbon_bucket *bucket) {
    RibbonRendererFields fields;
    memcpy(&fields, bucket->header.renderer, sizeof fields);
    return fields;
}

class PresetRibbonPassesTest : public fyr_editor_test::RenderSetTest {
protected:
    void SetUp() override {
        RenderSetTest::SetUp();
        if (HasFatalFailure()) return;
        fyr_stage_info info;
        fyr_CreateStageInfo(&info, 0);
        info.max_effects = 16;
        info.max_ribbon_segments = 4096;
        info.max_ribbons = 64;
        stage = editor->preset_stage = fyr_CreateStage(&info);
        ASSERT_NE(stage, nullptr);
        fyr_SetStageCamera(stage, {0, 0, 0}, {0.0f, 2.0f, -8.0f});
        set = &editor->preset_render;
        MakeSet(set);
        fyr_editor::CreateRibbonStagingBuffers(editor->context, &editor->preset_ribbon_staging);
        fyr_editor::CreateGraphLookupBuffers(editor->context, &editor->lookup_buffers);
        fyr_editor::InitPresetRibbonPassContext(&editor->preset_ribbon_pass, stage, &editor->preset_ribbon_staging,
                                                set, &editor->lookup_buffers);
        timeline = vorn_CreateExecutionTimeline(device);
        ASSERT_NE(timeline, nullptr);
        saved_table = *device->platform;
        device->platform->dispatch_compute = CountDispatch;
        device->platform->draw_indexed = CountDrawIndexed;
        device->platform->copy_buffer = CountCopy;
        recorded = Recorded{};
    }
    void TearDown() override {
        if (device && saved_table.dispatch_compute) *device->platform = saved_table;
        saved_table = vorn_platform{};
        vorn__cleanup_frame_graph_builder();
        if (device) vorn_WaitForIdleDevice(device);
        if (timeline) vorn_FreeExecutionTimeline(timeline);
        for (vorn_buffer *buffer : imported) vorn_FreeBufferNow(buffer);
        if (read_back.value) vorn_FreeImageNow(read_back);
        fyr_editor::FreeRibbonStagingBuffers(&editor->preset_ribbon_staging);
        fyr_editor::FreeGraphLookupBuffers(device, &editor->lookup_buffers);
        if (stage) fyr_FreeStage(stage);
        RenderSetTest::TearDown();
    }

    // An effect with a static ribbon emitter that starts two ribbons, shown
    // on the preset stage for a few inline updates.
    void ShowRibbonEffect() {
        fyr_effect_library *library = MakeLibrary();
        ASSERT_NE(library, nullptr);
        fyr_effect_descriptor *effect = fyr__add_effect(library, "Ribbons");
        fyr_effect_descriptor *ribbon = fyr__add_emitter(effect, "Ribbon");
        ASSERT_NE(ribbon, nullptr);
        ribbon->option_flags |= FYR_OPTION_ENABLED | FYR_OPTION_SINGLE;
        fyr_emitter_properties *properties = fyr__get_emitter_properties(ribbon);
        properties->spawn_amount = 2;
        properties->spawn_amount_variation = 0;
        fyr_test::set_nodes(fyr_test::graph_of(ribbon, FYR_GRAPH_BASE_LIFE), {{0.0f, 5000.0f}});
        ASSERT_GE(fyr_AddEffectToStage(stage, effect), 0);
        for (u32 tick = 0; tick < 3; ++tick) fyr_UpdateStage(stage, 1000.0 / 60.0);
        ASSERT_EQ(stage->thread_started, 0u) << "without workers the updates run inline";
        ASSERT_TRUE(fyr_StageHasRibbons(stage));
    }

    // The stage's ribbon data copied into this frame in flight's staging
    // buffers, as the main frame graph does before the chain runs.
    void StageRibbonData() {
        const u32 f = vorn_CurrentFIF(editor->context);
        fyr_editor::RibbonStagingBuffers *staging = &editor->preset_ribbon_staging;
        ASSERT_NE(staging->segments[f], nullptr);
        fyr_CopyRibbonData(stage, vorn_BufferData(staging->segments[f]), vorn_BufferSize(staging->segments[f]),
                           vorn_BufferData(staging->instances[f]), vorn_BufferSize(staging->instances[f]),
                           vorn_BufferData(staging->emitters[f]), vorn_BufferSize(staging->emitters[f]));
    }

    vorn_resource_node *Transient(const char *name, u32 flags, u64 size) {
        vorn_buffer_resource_info info = {flags, size};
        return vorn_AddTransientBufferResource(name, &info);
    }

    // The whole chain as the main frame graph declares it, executed once;
    // with an image to copy to, "Preset Target" is copied into it at the end.
    void RunChain(vorn_handle copy_to = {}) {
        PresetRibbonPassContext *pass = &editor->preset_ribbon_pass;
        ASSERT_EQ(vorn_BeginImmediateFrameGraph(editor->context, "Preset ribbons", nullptr), 1);
        pass->segment_buffer = Transient(fyr_editor::kPresetRibbonSegmentBufferName, 0,
                                         fyr_GetTotalRibbonSegmentBufferSize());
        pass->instance_buffer = Transient(fyr_editor::kPresetRibbonInstanceBufferName, 0,
                                          fyr_GetTotalRibbonInstanceBufferSize());
        pass->emitter_buffer = Transient(fyr_editor::kPresetEmitterBufferName, 0,
                                         fyr_GetTotalRibbonEmitterBufferSize());
        pass->vertex_buffer = Transient(fyr_editor::kPresetRibbonVertexBufferName, VORN_BUFFER_RESOURCE_VERTEX,
                                        fyr_GetTotalRibbonVertexBufferSize(0));
        pass->index_buffer = Transient(fyr_editor::kPresetRibbonIndexBufferName, VORN_BUFFER_RESOURCE_INDEX,
                                       fyr_GetTotalRibbonIndexBufferSize());
        vorn_image_resource_info target_info = {kRgba8, 0, kPresetSide, kPresetSide, 1, 1};
        vorn_resource_node *target = vorn_AddTransientImageResource("Preset Target", &target_info);
        vorn_FlagResourceAsEssential(target);

        vorn_BeginTransferPass("Transfer Ribbon Data");
        vorn_ConnectOutput(pass->segment_buffer);
        vorn_ConnectOutput(pass->instance_buffer);
        vorn_ConnectOutput(pass->emitter_buffer);
        vorn_SetPassTask(fyr_editor::TransferPresetRibbonDataTask, pass);
        vorn_EndPass();
        vorn_BeginComputePass("Compute Ribbons");
        vorn_ConnectInput(pass->segment_buffer);
        vorn_ConnectInput(pass->instance_buffer);
        vorn_ConnectInput(pass->emitter_buffer);
        vorn_ConnectOutput(pass->vertex_buffer);
        vorn_ConnectOutput(pass->index_buffer);
        vorn_SetPassTask(fyr_editor::ComputePresetRibbonsTask, pass);
        vorn_EndPass();
        vorn_BeginRenderPass("Draw Ribbons Pass");
        vorn_ConnectInput(pass->vertex_buffer);
        vorn_ConnectInput(pass->index_buffer);
        vorn_ConnectOutput(target);
        vorn_SetPassTask(fyr_editor::DrawPresetRibbonsTask, pass);
        vorn_EndPass();
        if (copy_to.value) vorn_test::add_read_back_pass("Read Back", target, "Read back", copy_to);
        Flush();
    }

    void Flush() {
        vorn_SignalTimeline(timeline);
        vorn_frame_graph *graph = vorn_EndFrameGraph();
        ASSERT_NE(graph, nullptr);
        ASSERT_EQ(graph->status, 0u);
        ASSERT_EQ(vorn_FlushFrameGraph(graph), 0);
    }

    // A host-visible buffer of `size` bytes of 0xCD, freed when the test ends.
    vorn_buffer *FilledHostBuffer(u64 size) {
        vorn_buffer *buffer = vorn_CreateStagingBuffer(device, size, nullptr);
        if (buffer) {
            memset(vorn_BufferData(buffer), 0xCD, size);
            imported.push_back(buffer);
        }
        return buffer;
    }

    fyr_stage *stage = nullptr;
    fyr_editor::ParticleRenderResources *set = nullptr;
    vorn_execution_timeline *timeline = nullptr;
    std::vector<vorn_buffer *> imported;
    vorn_handle read_back = {};  // an image the host reads "Preset Target" back from
};

TEST_F(PresetRibbonPassesTest, WithoutLiveRibbonsNothingIsDispatchedDrawnOrCopied) {
    ASSERT_FALSE(fyr_StageHasRibbons(stage));
    StageRibbonData();
    RunChain();
    EXPECT_TRUE(recorded.dispatch_groups.empty());
    EXPECT_TRUE(recorded.draw_index_counts.empty());
    EXPECT_TRUE(recorded.copy_sizes.empty());
}

TEST_F(PresetRibbonPassesTest, ARibbonEmitterGetsOneDispatchAndOneDrawWithItsPushBlockFilled) {
    ShowRibbonEffect();
    StageRibbonData();
    // The iterator's view of the stage, taken before the chain walks it.
    std::vector<fyr_ribbon_dispatch> dispatches;
    fyr_ribbon_dispatch d;
    fyr_InitRibbonDispatch(&d);
    while (fyr_NextRibbonDispatch(stage, &d)) dispatches.push_back(d);
    ASSERT_EQ(dispatches.size(), 1u);
    fyr_ribbon_data_sizes sizes = {};
    fyr_GetRibbonDataSizes(&sizes);
    ASSERT_GT(sizes.segment_bytes, 0u);

    RunChain();
    EXPECT_EQ(recorded.copy_sizes,
              std::vector<u64>({sizes.segment_bytes, sizes.ribbon_bytes, sizes.ribbon_record_bytes}));
    EXPECT_EQ(recorded.dispatch_groups, std::vector<u32>({dispatches[0].segment_count / 1024 + 1}));
    EXPECT_EQ(recorded.draw_index_counts, std::vector<u32>({dispatches[0].index_count}));
    EXPECT_EQ(recorded.draw_first_indices, std::vector<u32>({dispatches[0].index_offset}));

    const RibbonRendererFields fields = RendererFields(dispatches[0].bucket);
    const u32 f = vorn_CurrentFIF(editor->context);
    EXPECT_EQ(fields.uniform_index, vorn_GetUniformBufferDescriptorIndex(vorn_GetUniformBuffer(set->uniform_buffer)));
    EXPECT_EQ(fields.lookup_buffer, editor->lookup_buffers.indices[f]);
    const u32 transients[5] = {fields.emitter_buffer, fields.instance_buffer, fields.segment_buffer,
                               fields.vertex_buffer, fields.index_buffer};
    for (u32 i = 0; i < 5; ++i) {
        EXPECT_NE(transients[i], VORN_NO_BINDLESS_INDEX) << i;
        for (u32 j = 0; j < i; ++j) EXPECT_NE(transients[i], transients[j]) << i << " " << j;
    }
    EXPECT_EQ(fields.image_data_index, set->image_data_index);
    EXPECT_EQ(fields.sampler_index, set->sampler_index);
    EXPECT_EQ(fields.atlas_index, set->shape_atlas_texture_index);
    EXPECT_EQ(fields.ramp_index, set->ramp_texture_index);
    EXPECT_EQ(fields.lerp, (f32)vorn_TimerLerp(&set->timer));
    EXPECT_EQ(fields.elapsed_ms, (f32)set->timer.total_milliseconds);
}

TEST_F(PresetRibbonPassesTest, TheTransferCopiesTheLiveBytesClampedToEachDestination) {
    ShowRibbonEffect();
    StageRibbonData();
    fyr_ribbon_data_sizes sizes = {};
    fyr_GetRibbonDataSizes(&sizes);
    ASSERT_GE(sizes.segment_bytes, 64u);
    ASSERT_GT(sizes.ribbon_bytes, 0u);
    const u32 f = vorn_CurrentFIF(editor->context);
    const fyr_editor::RibbonStagingBuffers *staging = &editor->preset_ribbon_staging;

    // Segments into a buffer that holds half of them, instances into one
    // with room to spare, and no emitter buffer at all.
    const u64 segment_room = sizes.segment_bytes / 2 / 16 * 16;
    const u64 instance_room = sizes.ribbon_bytes + 256;
    vorn_buffer *segments = FilledHostBuffer(segment_room);
    vorn_buffer *instances = FilledHostBuffer(instance_room);
    ASSERT_NE(segments, nullptr);
    ASSERT_NE(instances, nullptr);
    const u64 segment_size = vorn_BufferSize(segments);  // the buffer may hold more than was asked
    ASSERT_LT(segment_size, sizes.segment_bytes);
    memset(vorn_BufferData(segments), 0xCD, segment_size);

    ASSERT_EQ(vorn_BeginImmediateFrameGraph(editor->context, "Preset ribbon transfer", nullptr), 1);
    vorn_resource_node *nodes[2] = {
        vorn_ImportBufferResource(fyr_editor::kPresetRibbonSegmentBufferName, segments, nullptr),
        vorn_ImportBufferResource(fyr_editor::kPresetRibbonInstanceBufferName, instances, nullptr)};
    vorn_BeginTransferPass("Transfer Ribbon Data");
    for (vorn_resource_node *node : nodes) {
        vorn_FlagResourceAsEssential(node);
        vorn_ConnectOutput(node);
    }
    vorn_SetPassTask(fyr_editor::TransferPresetRibbonDataTask, &editor->preset_ribbon_pass);
    vorn_EndPass();
    Flush();

    EXPECT_EQ(recorded.copy_sizes, std::vector<u64>({segment_size, sizes.ribbon_bytes}));
    EXPECT_EQ(BytesOf(vorn_BufferData(segments), segment_size),
              BytesOf(vorn_BufferData(staging->segments[f]), segment_size));
    const std::vector<u8> copied = BytesOf(vorn_BufferData(instances), instance_room);
    EXPECT_EQ(std::vector<u8>(copied.begin(), copied.begin() + sizes.ribbon_bytes),
              BytesOf(vorn_BufferData(staging->instances[f]), sizes.ribbon_bytes));
    for (u64 i = sizes.ribbon_bytes; i < instance_room; ++i) ASSERT_EQ(copied[i], 0xCD) << i;
}

// The ribbon's shading, drawn over the transparent preset target with the
// premultiplied blend: the colour ramp's alpha is the blend factor, so a
// ribbon of factor 0 adds its light (the target's alpha stays 0) and one of
// factor 1 covers what is behind it; neither is dimmed by the factor.
TEST_F(PresetRibbonPassesTest, TheBlendFactorDecidesWhetherARibbonCoversNotHowBrightItIs) {
    vorn_SetLayerViewport(vorn_GetLayer(set->layer), 0, 0, kPresetSide, kPresetSide, (f32)kPresetSide,
                          (f32)kPresetSide);
    // Six units in front of the arc, looking along +z.
    vorn_camera camera;
    vorn_CreateCamera(&camera);
    camera.position = {0.0f, 0.75f, -6.0f};
    camera.yaw = 1.5707964f;
    vorn_CameraUpdateFront(&camera);
    fyr_editor::WriteFyrUniform(set->uniform_buffer, &camera, (f32)kPresetSide, (f32)kPresetSide, &set->timer);
    fyr_SetStageCamera(stage, {0.0f, 0.75f, -6.0f}, {0.0f, 0.75f, -6.0f});
    read_back = vorn_test::create_read_back_image(device, kPresetSide, kPresetSide, kRgba8);
    ASSERT_NE(read_back.value, 0u);

    const struct {
        f32 blend;
        bool covers;
    } cases[] = {{0.0f, false}, {1.0f, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "blend factor " << c.blend);
        fyr_ClearParticles(stage, true);
        fyr_effect_library *library =
            fyr_editor_test::LoadPreviewLibrary(editor.get(), set, fyr_editor_test::PreviewRibbonText(c.blend));
        libraries.push_back(library);
        ASSERT_NE(library, nullptr);
        ASSERT_EQ(fyr_GetLibraryLoadStatus(library), 0u);
        editor->lookup_data_dirty[vorn_CurrentFIF(editor->context)] = 1;
        fyr_editor::UploadLookupData(editor.get());
        ASSERT_GE(fyr_AddEffectToStage(stage, fyr_GetLibraryEffect(library, 0)), 0);
        for (u32 tick = 0; tick < 20; ++tick) fyr_UpdateStage(stage, 1000.0 / 60.0);
        ASSERT_TRUE(fyr_StageHasRibbons(stage));
        StageRibbonData();
        RunChain(read_back);
        if (HasFatalFailure()) break;

        std::vector<u8> texels(kPresetSide * kPresetSide * 4, 0);
        ASSERT_EQ(vorn_CopyImageToMemory(device, read_back, texels.data(), texels.size()), 1);
        u32 lit = 0, covered = 0, brightest = 0;
        for (u64 i = 0; i < texels.size(); i += 4) {
            const u32 light = std::max({texels[i], texels[i + 1], texels[i + 2]});
            lit += light > 16;
            covered += texels[i + 3] > 16;
            brightest = std::max(brightest, light);
        }
        EXPECT_GT(lit, 50u) << "the ribbon lights the target";
        EXPECT_GT(brightest, 200u) << "a white ribbon at full intensity";
        if (c.covers) {
            EXPECT_GT(covered, lit / 2);
        } else {
            EXPECT_EQ(covered, 0u);
        }
    }
}

}  // namespace
