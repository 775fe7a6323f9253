// The particle render-resource sets, their "fyr uniform", the graph lookup
// buffers and the ribbon staging buffers: made once at start-up, freed at
// shut-down.
#include "render/preview/render_resources.h"

#include <cstring>

#include "render/pipelines/set_pipelines.h"
#include "render/resources/shader_loading.h"

namespace fyr_editor {
namespace {

// Kinds of vorn_CreateBufferInfo.
constexpr u32 kUsageIndex = 2;
constexpr u32 kUsageStorage = 4;
constexpr u32 kMemoryDeviceLocal = 0;
// For buffers the CPU writes directly, such as the sprite indices; coherent memory needs no
// explicit flush after the write.
constexpr u32 kMemoryHostCoherent = 1;

// A device-local storage buffer with its storage-buffer index; no index
// without a buffer.
vorn_buffer *CreateStorageBuffer(vorn_device *device, u64 size, u32 *index) {
    // Without a device the result is a null buffer and VORN_NO_BINDLESS_INDEX, so callers can
    // store both outputs without checking first.
    vorn_buffer_info info;
    vorn_buffer *buffer =
        device ? vorn_CreateBuffer(device, size, vorn_CreateBufferInfo(&info, kUsageStorage, kMemoryDeviceLocal))
               : nullptr;
    *index = buffer ? vorn_AcquireStorageBufferIndex(device, buffer) : VORN_NO_BINDLESS_INDEX;
    return buffer;
}

// Only a buffer that exists holds an index of its own: a zero-filled record's
// index 0 may belong to someone else.
void FreeStorageBuffer(vorn_device *device, vorn_buffer **buffer, u32 *index) {
    if (*buffer) {
        // The index is given back while the buffer it refers to still exists. Both fields are
        // reset afterwards, so a second call finds a null buffer and releases nothing twice.
        vorn_ReleaseStorageBufferIndex(device, *index);
        vorn_FreeBufferNow(*buffer);
    }
    *buffer = nullptr;
    *index = VORN_NO_BINDLESS_INDEX;
}

// For buffers that hold no storage index, here the ribbon staging buffers. Clearing the caller's
// pointer keeps it from dangling.
void FreeBuffer(vorn_buffer **buffer) {
    vorn_FreeBufferNow(*buffer);
    *buffer = nullptr;
}

// The indices of the sprite quads of one draw: the two triangles of sprite
// s are 4 s + (0, 1, 2) and 4 s + (1, 3, 2), the corners of fyr_quad_corner's
// six vertices in the same order. Written once; no draw changes them.
vorn_buffer *CreateSpriteIndices(vorn_device *device) {
    vorn_buffer_info info;
    // The cast comes first so that the whole product is computed in 64 bits.
    const u64 size = (u64)kSpritesPerIndexedDraw * kSpriteQuadIndices * sizeof(u32);
    vorn_buffer *buffer =
        device ? vorn_CreateBuffer(device, size, vorn_CreateBufferInfo(&info, kUsageIndex, kMemoryHostCoherent))
               : nullptr;
    // Stays null when there is no device, no buffer or no CPU pointer to its memory. The branch
    // below frees a buffer that cannot be written, so the caller gets a fully written buffer or
    // null.
    u32 *indices = buffer ? (u32 *)vorn_BufferData(buffer) : nullptr;
    if (!indices) {
        if (buffer) vorn_FreeBufferNow(buffer);
        return nullptr;
    }
    // Corners 1 and 2 are shared by both triangles, so four vertices serve six indices. Sprite 2
    // fills entries 12 to 17 with 8, 9, 10, 9, 11, 10. Sprites follow each other from 0, so a draw
    // of fewer sprites can use just the front of the buffer.
    const u32 quad[kSpriteQuadIndices] = {0, 1, 2, 1, 3, 2};
    for (u32 s = 0; s < kSpritesPerIndexedDraw; ++s)
        for (u32 i = 0; i < kSpriteQuadIndices; ++i)
            indices[s * kSpriteQuadIndices + i] = s * kSpriteQuadVertices + quad[i];
    return buffer;
}

void CreateSetLayer(vorn_context *ctx, ParticleRenderResources *set) {
    set->layer = vorn_CreateGPUInstanceLayer(ctx, kParticleLayerName, kSpriteInstanceSize, kParticleLayerCapacity);
    // The set keeps a handle, so the layer is looked up again here to get the index for its
    // instance buffer.
    vorn_AcquireInstanceLayerBufferIndex(vorn_GetDevice(ctx), vorn_GetLayer(set->layer));
}

void CreateSetSampler(vorn_device *device, ParticleRenderResources *set) {
    const vorn_sampler_info info = vorn_CreateSamplerInfo();
    set->sampler = vorn_CreateSampler(device, &info);
    set->sampler_index = vorn_AcquireSamplerIndex(device, set->sampler);
}

}  // namespace

// --- Sets -----------------------------------------------------------------------

ParticleShaders LoadParticleShaders(vorn_device *device) {
    // The handles are only stored by CreateParticleRenderResources and are not freed with a set,
    // so one load can serve several sets. Whoever loads them must free them, after the sets that
    // use them.
    ParticleShaders shaders = {};
    shaders.sprite_fragment = LoadResourceShader(device, "fyr_frag.spv");
    shaders.sprite_vertex = LoadResourceShader(device, "fyr_vertex.spv");
    shaders.ribbon_fragment = LoadResourceShader(device, "fyr_ribbon_frag.spv");
    shaders.ribbon_vertex = LoadResourceShader(device, "fyr_ribbon_vert.spv");
    shaders.ribbon_compute = LoadResourceShader(device, "fyr_ribbon_comp.spv");
    return shaders;
}

// Builds the set in order of dependence: the uniform buffer, timer and camera come before the
// first uniform write that reads them. Nothing is returned; without a device the pipelines, the
// sprite indices and the two data buffers are null in the set, which users of the set have to
// expect.
void CreateParticleRenderResources(vorn_context *ctx, ParticleRenderResources *set, vorn_handle sprite_vertex,
                                   vorn_handle sprite_fragment, vorn_handle ribbon_vertex, vorn_handle ribbon_fragment,
                                   vorn_handle ribbon_compute) {
    if (!set) return;
    vorn_device *device = vorn_GetDevice(ctx);
    set->uniform_buffer = vorn_CreateUniformBuffer(ctx, kFyrUniformName, kFyrUniformSize);
    vorn_CreateTimer(&set->timer, kSetTimerRate);
    vorn_CreateCamera(&set->camera);
    vorn_CameraSetFOV(&set->camera, kSetCameraFov);
    // Has to follow the camera's set-up and precede the uniform write and the frustum planes,
    // which both take their view from this camera.
    vorn_CameraUpdateFront(&set->camera);
    const f32 width = vorn_ScreenWidthf(ctx), height = vorn_ScreenHeightf(ctx);
    // The uniform and the frustum planes below use the same camera, width and height. Keep them in
    // step, or culling would no longer match what is drawn.
    WriteFyrUniform(set->uniform_buffer, &set->camera, width, height, &set->timer);
    vorn_CalculateFrustumPlanes(FyrViewMatrix(&set->camera), FyrProjectionMatrix(&set->camera, width, height),
                                set->frustum_planes);
    set->sprite_vertex_shader = sprite_vertex;
    set->sprite_fragment_shader = sprite_fragment;
    set->ribbon_vertex_shader = ribbon_vertex;
    set->ribbon_fragment_shader = ribbon_fragment;
    set->ribbon_compute_shader = ribbon_compute;
    // Reads the set before writing it, so the record must be zero-filled or already carry a size.
    // A size chosen beforehand is kept only if both sides are set: 512 x 0 becomes the default
    // square.
    if (!set->target_width || !set->target_height) set->target_width = set->target_height = kDefaultTargetSize;
    set->sprite_pipeline = device ? CreateSpriteSetPipeline(device, sprite_vertex, sprite_fragment) : nullptr;
    set->sprite_indices = CreateSpriteIndices(device);
    CreateSetLayer(ctx, set);
    CreateSetSampler(device, set);
    set->image_data_buffer = CreateStorageBuffer(device, kImageDataBufferSize, &set->image_data_index);
    set->emitter_data_buffer = CreateStorageBuffer(device, kEmitterDataBufferSize, &set->emitter_data_index);
    set->timeline = vorn_CreateExecutionTimeline(device);
    set->ribbon_compute = vorn_CreateCompute(device, kRibbonComputeName, ribbon_compute);
    set->ribbon_pipeline = device ? CreateRibbonSetPipeline(device, ribbon_vertex, ribbon_fragment) : nullptr;
}

// Tears down what the set owns and leaves the shaders to their owner. `set` must not be null. The
// record ends up zero-filled, so its target size is lost too, and creating the set again gives the
// default size unless one is stored first.
void FreeParticleRenderResources(vorn_device *device, ParticleRenderResources *set) {
    // Templates and the compute object first: each takes itself off its
    // shaders' lists, and the shaders may go right after.
    vorn_FreePipelineTemplate(set->sprite_pipeline);
    vorn_FreePipelineTemplate(set->ribbon_pipeline);
    vorn__cleanup_compute((vorn_compute *)vorn_GetByHandle(&set->ribbon_compute));
    // The layer gives its buffers' indices back as it goes, the sampler its
    // sampler index, the images their sampled-image indices.
    vorn__destroy_layer(vorn_GetLayer(set->layer));
    vorn__destroy_uniform_buffer(vorn_GetUniformBuffer(set->uniform_buffer));
    vorn__cleanup_sampler((vorn_sampler *)vorn_GetByHandle(&set->sampler));
    // These two buffers hold storage indices and need FreeStorageBuffer to return them; the sprite
    // index buffer has none and is simply freed.
    FreeStorageBuffer(device, &set->image_data_buffer, &set->image_data_index);
    FreeStorageBuffer(device, &set->emitter_data_buffer, &set->emitter_data_index);
    if (set->sprite_indices) vorn_FreeBufferNow(set->sprite_indices);
    if (set->timeline) vorn__destroy_execution_timeline(set->timeline);
    // CreateParticleRenderResources does not make these images and collections, but the set owns
    // them once they are stored in it, so they are released here.
    vorn_FreeImageNow(set->shape_atlas_image);
    vorn_FreeImageNow(set->ramp_image);
    vorn_FreeImageCollection(&set->shape_collection);
    vorn_FreeImageCollection(&set->ramp_collection);
    *set = ParticleRenderResources{};
}

// --- Graph lookup buffers ---------------------------------------------------------

void CreateGraphLookupBuffers(vorn_context *ctx, GraphLookupBuffers *lookup) {
    vorn_device *device = vorn_GetDevice(ctx);
    // One buffer per frame in flight: ComputePresetRibbonsTask picks indices[f] by the current
    // frame. The arrays and this loop must cover VORN_FRAMES_IN_FLIGHT.
    for (u32 i = 0; i < 2; ++i) {
        // If the buffer cannot be made, the index is VORN_NO_BINDLESS_INDEX, the same value the
        // ribbon compute is given when there is no lookup record at all.
        lookup->buffers[i] = CreateStorageBuffer(device, kGraphLookupBufferSize, &lookup->indices[i]);
        lookup->flags[i] = 1;
    }
}

void FreeGraphLookupBuffers(vorn_device *device, GraphLookupBuffers *lookup) {
    for (u32 i = 0; i < 2; ++i) FreeStorageBuffer(device, &lookup->buffers[i], &lookup->indices[i]);
    *lookup = GraphLookupBuffers{};
}

// --- Ribbon staging buffers -------------------------------------------------------

void CreateRibbonStagingBuffers(vorn_context *ctx, RibbonStagingBuffers *staging) {
    // Done before the device check, so the counts are filled in even when no buffer can be made.
    fyr_GetRibbonGeometryCounts(&staging->counts, 1);
    vorn_device *device = vorn_GetDevice(ctx);
    if (!device) return;
    // The sizes are fixed here for the life of the buffers. The transfer task limits each copy to
    // the shorter of its two buffers, so data beyond these sizes would not reach the graph.
    const u64 segment_bytes = fyr_GetTotalRibbonSegmentBufferSize();
    const u64 instance_bytes = fyr_GetTotalRibbonInstanceBufferSize();
    const u64 emitter_bytes = fyr_GetTotalRibbonEmitterBufferSize();
    // A pair of each kind, one per frame in flight, so the main loop can stage new data while the
    // GPU may still be copying the previous frame's.
    for (u32 i = 0; i < 2; ++i) {
        staging->segments[i] = vorn_CreateStagingBuffer(device, segment_bytes, nullptr);
        staging->instances[i] = vorn_CreateStagingBuffer(device, instance_bytes, nullptr);
        staging->emitters[i] = vorn_CreateStagingBuffer(device, emitter_bytes, nullptr);
    }
}

// Needs no device, because staging buffers have no storage index to give back. Resetting the
// record also clears the geometry counts.
void FreeRibbonStagingBuffers(RibbonStagingBuffers *staging) {
    for (u32 i = 0; i < 2; ++i) {
        FreeBuffer(&staging->segments[i]);
        FreeBuffer(&staging->instances[i]);
        FreeBuffer(&staging->emitters[i]);
    }
    *staging = RibbonStagingBuffers{};
}

}  // namespace fyr_editor
