// The bloom chain and tone mapping (post_process_passes.h). The bloom works
// on half-resolution mips from its first step on: mip 0 of "Downsampler" is
// never written, and the threshold and knee apply once, at the first
// downsample.
#include "render/preview/post_process_passes.h"

#include "render/preview/graph_declaration.h"
#include "render/resources/shader_loading.h"

namespace fyr_editor {

namespace {

// Stage mask of the compute reader after the copy into "Upsampler".
constexpr u32 kComputeShaderStage = 0x800;
// The full-screen draws bind no vertex buffer, so the vertex shader has only the vertex number to
// place these three corners by.
constexpr u32 kFullScreenVertices = 3;
constexpr u32 kLineVertices = 6;  // a quad per segment

// Tasks test the result for null before use, since the graph hands back whatever pointer the pass
// was declared with.
const PostProcessPassData *DataOf(void *user_data) { return static_cast<const PostProcessPassData *>(user_data); }

// The handle is taken by value because the lookup wants an address; the tasks treat a null result
// as a missing compute and record nothing.
vorn_compute *ComputeOf(vorn_handle handle) { return (vorn_compute *)vorn_GetByHandle(&handle); }

// A null list or a mip past its end gives VORN_NO_BINDLESS_INDEX instead of a read out of bounds.
// CompositeBloomPassTask tests for that value before it uses the index.
u32 MipIndex(vorn_vector<u32> indices, u32 mip) {
    return indices && mip < vorn__vector_count(indices) ? indices[mip] : VORN_NO_BINDLESS_INDEX;
}

// Every mip of a bloom image made readable and writable by the pass's
// dispatches. The bloom shaders index bindless arrays that hold descriptors
// of every mip of both bloom images (and of the images the other frame in
// flight still describes), sampled and storage, and the device's
// synchronisation rules count each dispatch as touching all of them: so
// every mip is made ready for both at the start of a pass (and after the
// copy), and two steps are separated by a barrier over all memory rather
// than one on the mip just written.
void ShareMips(vorn_command_list *list, vorn_resource_node *node) {
    const u32 mips = vorn_GetResourceMipLevels(node);
    for (u32 mip = 0; mip < mips; ++mip) vorn_cmd_ImageWriteBarrier(list, node, mip);
}

// The memory barrier comes first, so that earlier compute writes are covered before the mips are
// made ready one by one. Either image may be null and is then left out: DownsamplePassTask passes
// on "Upsampler" without checking it.
void ShareBloomImages(vorn_command_list *list, vorn_resource_node *down, vorn_resource_node *up) {
    vorn_cmd_ComputeMemoryBarrier(list);
    if (down) ShareMips(list, down);
    if (up) ShareMips(list, up);
}

// Rounds down like the sizes of a mip chain but stops at 1, so a side of 5 goes 2, 1, 1 and a
// narrow image still gets a dispatch for its smallest mips.
u32 HalfSide(u32 side) { return side > 1 ? side / 2 : 1; }

// Covers the whole of the target at its current size, with depth 0 to 1. The size is read when the
// pass runs because the graph's size callback may change it between executions.
void FullTargetClip(vorn_command_list *list, vorn_resource_node *target) {
    vorn_cmd_Clip(list, 0.0f, 0.0f, (f32)vorn_GetResourceWidth(target), (f32)vorn_GetResourceHeight(target), 0.0f,
                  1.0f);
}

// --- Widgets over the tone-mapped image ---

// The widget slot: the uniform buffer's index of this frame.
u32 WidgetSlot(const PostProcessPassData *data) {
    // The index is looked up on each draw and also stored in the shared widget record, so this
    // call writes through `data` although the pointer itself is const.
    const u32 index = vorn_GetUniformBufferDescriptorIndex(vorn_GetUniformBuffer(data->uniform_buffer));
    if (data->widgets) data->widgets->uniform_index = index;
    return index;
}

// Null means that nothing was recorded, and the caller must then skip its draw, or it would run
// with the pipeline bound before. The push constants follow the bind because they are the slot
// alone, laid out for this pipeline and not for the tone mapping one.
vorn_pipeline *BindWidgetPipeline(vorn_command_list *list, vorn_pipeline_template *pipeline_template,
                                  vorn_layer *layer, u32 slot) {
    vorn_pipeline *pipeline = pipeline_template ? vorn_GetPipeline(pipeline_template, list) : nullptr;
    if (!pipeline) return nullptr;
    vorn_cmd_BindPipeline(list, pipeline);
    // Without a layer the full-target clip set by TonemapPassTask stays in force.
    if (layer) vorn_cmd_LayerViewport(list, layer);
    vorn_cmd_SendPushConstants(list, &slot, sizeof slot);
    return pipeline;
}

// Each segment is one instance and its six vertices carry no data of their own: 10 segments are
// one draw of 6 vertices and 10 instances, reading 10 records from the buffer.
void DrawWidgetLines(vorn_command_list *list, const PostProcessPassData *data, vorn_layer *layer, u32 f, u32 slot) {
    const WidgetGeometryBuffers *w = data->widgets;
    if (!w->segment_count || !w->segments[f]) return;
    if (!BindWidgetPipeline(list, data->pipelines->templates.widget_line, layer, slot)) return;
    vorn_cmd_BindVertexBuffer(list, 0, 1, w->segments[f]);
    vorn_cmd_Draw(list, kLineVertices, w->segment_count, 0, 0);
}

void DrawWidgetTriangles(vorn_command_list *list, const PostProcessPassData *data, vorn_layer *layer, u32 f,
                         u32 slot) {
    const WidgetGeometryBuffers *w = data->widgets;
    // The count alone is not enough: this frame's copy of either buffer may not exist yet.
    if (!w->index_count || !w->vertices[f] || !w->indices[f]) return;
    if (!BindWidgetPipeline(list, data->pipelines->templates.widget, layer, slot)) return;
    vorn_cmd_BindVertexBuffer(list, 0, 1, w->vertices[f]);
    vorn_cmd_BindIndexBuffer(list, w->indices[f]);
    vorn_cmd_DrawIndexed(list, w->index_count, 1, 0, 0, 0);
}

// Draws one mesh many times, with the shape from the mesh layer's shared buffers and a record per
// instance from this frame's widget buffer.
void DrawWidgetMeshes(vorn_command_list *list, const PostProcessPassData *data, vorn_layer *layer, u32 f,
                      u32 slot) {
    const WidgetGeometryBuffers *w = data->widgets;
    const WidgetMesh *mesh = data->widget_mesh;
    vorn_layer *mesh_layer = mesh ? vorn_GetLayer(mesh->layer) : nullptr;
    if (!w->instance_count || !w->instances[f] || !mesh_layer || !mesh->index_count) return;
    if (!BindWidgetPipeline(list, data->pipelines->templates.widget_mesh, layer, slot)) return;
    vorn_cmd_BindMeshVertexBuffer(list, mesh_layer);
    vorn_cmd_BindMeshIndexBuffer(list, mesh_layer);
    // Binding 1, so that the instance records sit beside the mesh vertices instead of replacing
    // them.
    vorn_cmd_BindVertexBuffer(list, 1, 1, w->instances[f]);
    // The layer's buffers can hold several meshes, and the entry tells where this one starts: its
    // first index, and the offset added to each index to reach its vertices. A mesh index past the
    // list draws nothing.
    const vorn_mesh_entry *entry =
        mesh->mesh_index < vorn__vector_count(mesh_layer->meshes) ? &mesh_layer->meshes[mesh->mesh_index] : nullptr;
    if (!entry) return;
    vorn_cmd_DrawIndexed(list, mesh->index_count, w->instance_count, entry->first_index, (i32)entry->first_vertex, 0);
}

// Runs inside the tone mapping pass. The counts are shared by the frames in flight while the
// buffers are per frame, so `f` must pick the copy belonging to the frame being recorded.
void DrawWidgets(vorn_command_list *list, const PostProcessPassData *data) {
    if (!data->widgets || !data->pipelines) return;
    const WidgetGeometryBuffers *w = data->widgets;
    if (!w->segment_count && !w->index_count && !w->instance_count) return;
    const u32 f = vorn_CurrentFIF(vorn_GetContext(list)) % kFramesInFlight;
    const u32 slot = WidgetSlot(data);
    vorn_layer *layer = vorn_GetLayer(data->widget_layer);
    DrawWidgetLines(list, data, layer, f, slot);
    DrawWidgetTriangles(list, data, layer, f, slot);
    DrawWidgetMeshes(list, data, layer, f, slot);
}

}  // namespace

// --- Computes ---

void CreateBloomComputes(vorn_device *device, BloomComputes *computes) {
    *computes = BloomComputes{};
    // The record has been emptied by now, so after a null device or a failed load the handles left
    // unset are empty ones, which FreeBloomComputes can tell from real ones.
    if (!device) return;
    computes->downsample_shader = LoadResourceShader(device, "downsample_comp.spv");
    computes->upsample_shader = LoadResourceShader(device, "upsample_comp.spv");
    // A compute needs its shader, so a shader that failed to load leaves only its own half of the
    // bloom without a compute; the other half is still made.
    if (computes->downsample_shader.value)
        computes->downsampler = vorn_CreateCompute(device, kDownsamplerComputeName, computes->downsample_shader);
    if (computes->upsample_shader.value)
        computes->upsampler = vorn_CreateCompute(device, kUpsamplerComputeName, computes->upsample_shader);
}

// Gives back what CreateBloomComputes made and empties the record, so that no stale handle is left
// for a later pass or a second call.
void FreeBloomComputes(BloomComputes *computes) {
    // The computes first: each takes itself off its shader's list.
    vorn__cleanup_compute(ComputeOf(computes->downsampler));
    vorn__cleanup_compute(ComputeOf(computes->upsampler));
    if (computes->downsample_shader.value) vorn_FreeShader(computes->downsample_shader);
    if (computes->upsample_shader.value) vorn_FreeShader(computes->upsample_shader);
    *computes = BloomComputes{};
}

// --- Push blocks ---

PostProcessSettings PostProcessDefaults() { return DefaultPostProcessSettings(); }

// The zeros stand for the second source, which only the upsample has, and for threshold and knee.
// With the default settings step 1 gets threshold 1 and knee 0.5, and step 2 gets 0 and 0; passing
// them at every step would cut the light again from mips that were already filtered.
BloomPushConstants DownsampleConstants(const PostProcessSettings &settings, u32 step, u32 target, u32 source,
                                       u32 sampler) {
    BloomPushConstants c = {target, source, 0, sampler, 0.0f, 0.0f};
    if (step == 1) {
        c.threshold = settings.bloom_threshold;
        c.knee = settings.bloom_knee;
    }
    return c;
}

// Starts from an all-zero block, so a member that is not set below reaches the shader as 0 and not
// as stack contents.
TonemapPushConstants MakeTonemapConstants(const PostProcessSettings &s, u32 image_index, u32 background_index,
                                          bool has_background, u32 sampler_index, u32 output_width,
                                          u32 output_height, u32 magenta_mask) {
    TonemapPushConstants c = {};
    c.image_index = image_index;
    c.background_index = background_index;
    c.sampler_index = sampler_index;
    c.exposure = s.exposure;
    c.white_point = s.white_point;
    c.contrast = s.contrast;
    c.saturation = s.saturation;
    c.vignette_strength = s.vignette_strength;
    c.vignette_radius = s.vignette_radius;
    c.chromatic_aberration = s.chromatic_aberration;
    for (u32 i = 0; i < 3; ++i) {
        c.lift[i] = s.lift[i];
        c.gamma[i] = s.gamma[i];
        c.gain[i] = s.gain[i];
    }
    c.radial_blur = s.radial_blur;
    c.blur_center[0] = s.blur_center[0];
    c.blur_center[1] = s.blur_center[1];
    c.blur_falloff = s.blur_falloff;
    c.blur_radius = s.blur_radius;
    c.blur_radius_falloff = s.blur_radius_falloff;
    c.sharpen = s.sharpen;
    // The size of one output texel in 0 to 1 coordinates: 1920 by 1080 gives about 0.00052 and
    // 0.00093. A zero side gives 0 instead of a division by zero.
    c.inverse_width = output_width ? 1.0f / (f32)output_width : 0.0f;
    c.inverse_height = output_height ? 1.0f / (f32)output_height : 0.0f;
    c.magenta_mask = magenta_mask;
    c.has_background = has_background ? 1u : 0u;
    return c;
}

// Rounds up so that the last, partly filled group is dispatched too: if the group side were 8, a
// side of 17 would take (17 + 7) / 8 = 3 groups. A side of 0 counts as 1, so there is at least one
// group.
u32 BloomGroups(u32 side) { return ((side ? side : 1) + kBloomGroupSide - 1) / kBloomGroupSide; }

// Counts blocks of two texels a side instead of single texels, rounding up for odd sides: a side
// of 5 makes 3 blocks, and those are then divided into groups.
u32 BloomBlockGroups(u32 side) { return BloomGroups((side + 1) / 2); }

// --- Declaration ---

vorn_resource_node *AddBloomPasses(vorn_resource_node *rendered, const vorn_image_resource_info *bloom_info,
                                   const vorn_image_resource_info *composite_info,
                                   vorn_resource_image_callback size_callback, void *callback_data,
                                   PostProcessPassData *data) {
    // Both bloom images are made from the same info and size callback and must stay alike: the
    // upsample copies a mip from one to the other and uses one mip number for both.
    vorn_resource_node *down = AddGraphImage(kDownsamplerName, bloom_info, size_callback, callback_data);
    vorn_resource_node *up = AddGraphImage(kUpsamplerName, bloom_info, size_callback, callback_data);
    vorn_resource_node *composite = AddGraphImage(kCompositeTargetName, composite_info, size_callback, callback_data);
    vorn_SetResourceClearColor(composite, 0.0f, 0.0f, 0.0f, 0.0f);
    // The downsample writes "Upsampler" too, as far as the device can tell
    // (see ShareMips): it is made ready for it here.
    AddGraphPass(vorn_BeginComputePass, "Downsampler Pass", {rendered}, {down, up}, DownsamplePassTask, data);
    // The upsample reads the rendered image only through the bindless array
    // it shares with the downsample; reading it here too keeps it in the
    // compute pass's layout until the composite takes it.
    AddGraphPass(vorn_BeginComputePass, "Upsampler Pass", {down, rendered}, {up}, UpsamplePassTask, data);
    // The composite adds "Upsampler" mip 0; "Downsampler" stays an input so
    // that both bloom images are in the layout the bindless arrays describe.
    AddGraphPass(vorn_BeginRenderPass, "Final Render", {rendered, up, down}, {composite}, CompositeBloomPassTask, data);
    return composite;
}

// The rendered image goes by different names in different graphs. The first name in the list that
// is an input of the running pass wins, and null means the pass has none of them.
vorn_resource_node *FindRenderedImage(vorn_command_list *list) {
    for (const char *name : kRenderedTargetNames)
        if (vorn_resource_node *node = vorn_GetPassInputResource(list, name)) return node;
    return nullptr;
}

// --- Tasks ---

void DownsamplePassTask(vorn_command_list *list, void *user_data) {
    const PostProcessPassData *data = DataOf(user_data);
    vorn_resource_node *rendered = FindRenderedImage(list);
    vorn_resource_node *down = vorn_GetPassOutputResource(list, kDownsamplerName);
    vorn_compute *compute = data && data->computes ? ComputeOf(data->computes->downsampler) : nullptr;
    if (!rendered || !down || !compute) return;
    const u32 source = vorn_GetTransientImageBindlessIndex(list, rendered, VORN_GLOBAL_TEXTURES);
    // Each mip has one index for being sampled and another for being written as a storage image; a
    // step reads through the first kind and writes through the second.
    vorn_vector<u32> sampled = vorn_GetTransientMipBindlessIndexes(list, down, VORN_GLOBAL_TEXTURES);
    vorn_vector<u32> storage = vorn_GetTransientMipBindlessIndexes(list, down, VORN_GLOBAL_STORAGE_IMAGES);
    const u32 mips = vorn_GetResourceMipLevels(down);
    u32 width = vorn_GetResourceWidth(down), height = vorn_GetResourceHeight(down);
    vorn_cmd_BindComputePipeline(list, compute);
    vorn_resource_node *up = vorn_GetPassOutputResource(list, kUpsamplerName);
    ShareBloomImages(list, down, up);
    // On a 1920 by 1080 target step 1 writes mip 1 at 960 by 540 and step 2 writes mip 2 at 480 by
    // 270; with 7 mips the last step writes mip 6 at 30 by 16. The size is halved before the
    // dispatch because it is that of the mip being written.
    for (u32 i = 1; i < mips; ++i) {
        vorn_BeginGPUProfileZone(list, "Downsampler Mip %u", i);
        width = HalfSide(width);
        height = HalfSide(height);
        // Step 1 must read the rendered image itself, since mip 0 of "Downsampler" holds nothing.
        const u32 from = i == 1 ? source : MipIndex(sampled, i - 1);
        const BloomPushConstants c =
            DownsampleConstants(data->bloom, i, MipIndex(storage, i), from, data->sampler_index);
        vorn_cmd_SendPushConstants(list, &c, sizeof c);
        vorn_cmd_DispatchCompute(list, BloomGroups(width), BloomGroups(height), 1);
        // The next step samples the mip just written, so its writes have to be finished and
        // visible first. No dispatch of this pass follows the last step.
        if (i + 1 < mips) vorn_cmd_ComputeMemoryBarrier(list);
        vorn_EndGPUProfileZone(list);
    }
}

// Walks back up from the smallest mip. With 7 mips, mip 6 is copied over as the start, then step 5
// writes mip 5 from mip 6 of both images, and so on until step 0 writes mip 0 from mip 1 of both.
void UpsamplePassTask(vorn_command_list *list, void *user_data) {
    const PostProcessPassData *data = DataOf(user_data);
    vorn_resource_node *up = vorn_GetPassOutputResource(list, kUpsamplerName);
    vorn_resource_node *down = vorn_GetPassInputResource(list, kDownsamplerName);
    vorn_compute *compute = data && data->computes ? ComputeOf(data->computes->upsampler) : nullptr;
    if (!up || !down || !compute) return;
    vorn_vector<u32> up_sampled = vorn_GetTransientMipBindlessIndexes(list, up, VORN_GLOBAL_TEXTURES);
    vorn_vector<u32> up_storage = vorn_GetTransientMipBindlessIndexes(list, up, VORN_GLOBAL_STORAGE_IMAGES);
    vorn_vector<u32> down_sampled = vorn_GetTransientMipBindlessIndexes(list, down, VORN_GLOBAL_TEXTURES);
    const u32 mips = vorn_GetResourceMipLevels(up);
    const u32 width = vorn_GetResourceWidth(up), height = vorn_GetResourceHeight(up);
    // With a single mip the copy below would take mip 0 of "Downsampler", which was never written.
    // CompositeBloomPassTask makes the same test and leaves the bloom out.
    if (mips < 2) return;
    vorn_cmd_CopyImage(list, down, up, mips - 1, kComputeShaderStage);
    ShareBloomImages(list, down, up);
    vorn_cmd_BindComputePipeline(list, compute);
    // The counter is signed so that the loop can end below 0; an unsigned one would wrap round and
    // never stop.
    for (i32 i = (i32)mips - 2; i >= 0; --i) {
        vorn_BeginGPUProfileZone(list, "Upsampler Mip %i", i);
        const BloomPushConstants c = {MipIndex(up_storage, (u32)i), MipIndex(up_sampled, (u32)i + 1),
                                      MipIndex(down_sampled, (u32)i + 1), data->sampler_index, 0.0f, 0.0f};
        vorn_cmd_SendPushConstants(list, &c, sizeof c);
        // Shifting gives the same sizes as the repeated halving of the downsample: 1080 >> 3 is
        // 135. A side shifted away to 0 counts as 1.
        const u32 w = width >> i ? width >> i : 1, h = height >> i ? height >> i : 1;
        vorn_cmd_DispatchCompute(list, BloomBlockGroups(w), BloomBlockGroups(h), 1);
        vorn_cmd_ComputeMemoryBarrier(list);  // after the last step too: the composite reads the same arrays
        vorn_EndGPUProfileZone(list);
    }
}

void CompositeBloomPassTask(vorn_command_list *list, void *user_data) {
    const PostProcessPassData *data = DataOf(user_data);
    vorn_resource_node *rendered = FindRenderedImage(list);
    vorn_resource_node *up = vorn_GetPassInputResource(list, kUpsamplerName);
    vorn_resource_node *down = vorn_GetPassInputResource(list, kDownsamplerName);
    vorn_resource_node *composite = vorn_GetPassOutputResource(list, kCompositeTargetName);
    if (!data || !data->pipelines || !rendered || !up || !down || !composite) return;
    vorn_pipeline *pipeline = vorn_GetPipeline(data->pipelines->templates.pass_through, list);
    if (!pipeline) return;
    vorn_cmd_BindPipeline(list, pipeline);
    vorn_vector<u32> up_sampled = vorn_GetTransientMipBindlessIndexes(list, up, VORN_GLOBAL_TEXTURES);
    CompositePushConstants c = {vorn_GetTransientImageBindlessIndex(list, rendered, VORN_GLOBAL_TEXTURES),
                                MipIndex(up_sampled, 0),
                                data->sampler_index,
                                data->bloom.bloom_alpha,
                                0,
                                vorn_GetResourceWidth(up),
                                vorn_GetResourceHeight(up)};
    // A target too small for a second mip has no bloom: the image alone.
    if (c.bloom_index == VORN_NO_BINDLESS_INDEX || vorn_GetResourceMipLevels(up) < 2) {
        // The missing-index value must not reach the shader as an array index, so slot 0 is sent
        // in its place, with an alpha of 0 to give it no weight.
        c.bloom_index = 0;
        c.bloom_alpha = 0.0f;
    }
    vorn_cmd_SendPushConstants(list, &c, sizeof c);
    FullTargetClip(list, composite);
    vorn_cmd_Draw(list, kFullScreenVertices, 1, 0, 0);
}

// Serves graphs with and without bloom, and two names for the output. Unlike the bloom passes it
// asks for the indices in the texture-array table, so indices from those passes cannot be reused
// here.
void TonemapPassTask(vorn_command_list *list, void *user_data) {
    const PostProcessPassData *data = DataOf(user_data);
    if (!data || !data->pipelines) return;
    vorn_resource_node *image = vorn_GetPassInputResource(list, kCompositeTargetName);
    // A graph declared without the bloom chain has no composite, and the rendered image is then
    // tone mapped directly.
    if (!image) image = FindRenderedImage(list);
    vorn_resource_node *background = vorn_GetPassInputResource(list, "Background Target");
    vorn_resource_node *output = vorn_GetPassOutputResource(list, kTonemappedTargetName);
    if (!output) output = vorn_GetPassOutputResource(list, kPostProcessOutputName);
    const u32 image_index = image ? vorn_GetTransientImageBindlessIndex(list, image, VORN_GLOBAL_TEXTURE_ARRAYS) : 0;
    u32 background_index =
        background ? vorn_GetTransientImageBindlessIndex(list, background, VORN_GLOBAL_TEXTURE_ARRAYS) : 0;
    const bool has_background = background && background_index != VORN_NO_BINDLESS_INDEX;
    // Slot 0 is only a filler here; the shader learns from has_background whether there is a
    // background at all.
    if (!has_background) background_index = 0;
    // Grading comes from `tonemap`, while the bloom passes read `bloom`: they are separate
    // settings records, and a change to one does not reach the other.
    const TonemapPushConstants c =
        MakeTonemapConstants(data->tonemap, image_index, background_index, has_background, data->sampler_index,
                             vorn_GetResourceWidth(output), vorn_GetResourceHeight(output), data->magenta_mask);
    if (output) FullTargetClip(list, output);
    vorn_pipeline *pipeline = vorn_GetPipeline(data->pipelines->templates.tonemap, list);
    // Leaving here skips the widgets too, so they are not drawn without an image beneath them.
    if (!pipeline || !image) return;
    vorn_cmd_BindPipeline(list, pipeline);
    vorn_cmd_SendPushConstants(list, &c, sizeof c);
    vorn_cmd_Draw(list, kFullScreenVertices, 1, 0, 0);
    // Has to come last: the widgets bind pipelines and push constants of their own, and being
    // drawn after the image they lie over it with colours that are not tone mapped.
    DrawWidgets(list, data);
}

}  // namespace fyr_editor
