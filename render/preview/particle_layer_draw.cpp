// The draw of a render-resource set's particle layer: indexed draws of a
// four-vertex quad per sprite for each draw the layer recorded this frame,
// the vertex shader reading each vertex's sprite from the layer's buffer; and
// the recording of those draws from blocks of a stage's sprites.
#include <cstring>

#include "render/preview/render_resources.h"

namespace fyr_editor {
namespace {

// The layer's buffers of this frame and the last one.
struct SpriteBuffers {
    u32 current, previous;
};

// The set's part of a draw's push block.
void WriteParticlePush(vorn_layer_instruction *draw, const ParticleRenderResources *set, SpriteBuffers sprites,
                       u32 uniform_index) {
    ParticlePushConstants push;
    memcpy(&push, draw->push_constants, sizeof push);
    push.shape_atlas_index = set->shape_atlas_texture_index;
    push.ramp_index = set->ramp_texture_index;
    push.image_data_index = set->image_data_index;
    push.emitter_data_index = set->emitter_data_index;
    push.sampler_index = set->sampler_index;
    push.previous_sprites_index = sprites.previous;
    push.sprites_index = sprites.current;
    push.uniform_index = uniform_index;
    memcpy(draw->push_constants, &push, sizeof push);
}

// The buffers and samplers every sprite reads exist.
bool SetCanDraw(const ParticleRenderResources *set, SpriteBuffers sprites, u32 uniform_index) {
    return sprites.current != VORN_NO_BINDLESS_INDEX && sprites.previous != VORN_NO_BINDLESS_INDEX &&
           uniform_index != VORN_NO_BINDLESS_INDEX && set->sprite_indices &&
           set->image_data_buffer && set->image_data_index != VORN_NO_BINDLESS_INDEX && set->emitter_data_buffer &&
           set->emitter_data_index != VORN_NO_BINDLESS_INDEX && set->sampler_index != VORN_NO_BINDLESS_INDEX;
}

// Sprites first to first + count - 1, in order, as indexed draws of at most
// kSpritesPerIndexedDraw sprites: the vertex offset picks the first sprite.
void DrawSprites(vorn_command_list *list, u32 first, u32 count) {
    for (u32 done = 0; done < count; done += kSpritesPerIndexedDraw) {
        const u32 sprites = count - done < kSpritesPerIndexedDraw ? count - done : kSpritesPerIndexedDraw;
        vorn_cmd_DrawIndexed(list, sprites * kSpriteQuadIndices, 1, 0, (i32)((first + done) * kSpriteQuadVertices), 0);
    }
}

}  // namespace

void DrawParticleLayer(vorn_command_list *list, ParticleRenderResources *set) {
    vorn_layer *layer = set ? vorn_GetLayer(set->layer) : nullptr;
    vorn_buffer *sprites = vorn_GetLayerVertexBuffer(layer);
    if (!list || !sprites) return;
    const u32 uniform_index = vorn_GetUniformBufferDescriptorIndex(vorn_GetUniformBuffer(set->uniform_buffer));
    const SpriteBuffers buffers = {vorn_GetLayerVertexDescriptorIndex(layer, 0),
                                   vorn_GetLayerVertexDescriptorIndex(layer, 1)};
    if (!SetCanDraw(set, buffers, uniform_index)) return;
    vorn_cmd_BindVertexBuffer(list, 0, 1, sprites);
    vorn_cmd_BindIndexBuffer(list, set->sprite_indices);
    vorn_pipeline *bound = nullptr;
    while (vorn_layer_instruction *draw = vorn_NextInstance(layer)) {
        vorn_cmd_LayerViewport(list, layer);
        vorn_pipeline *pipeline = vorn_GetPipeline(draw->pipeline, list);
        if (!pipeline) continue;
        if (pipeline != bound) vorn_cmd_BindPipeline(list, bound = pipeline);
        WriteParticlePush(draw, set, buffers, uniform_index);
        vorn_cmd_SendPushConstants(list, draw->push_constants, sizeof(ParticlePushConstants));
        DrawSprites(list, draw->first_instance, draw->instance_count);
    }
}

void DrawSpriteBlocks(vorn_layer *layer, vorn_pipeline_template *pipeline, fyr_sprite_instance *const *sprites,
                      const u32 *counts, u32 block_count) {
    for (u32 b = 0; b < block_count; ++b) {
        vorn_StartInstanceDrawing(layer, pipeline);
        vorn_DrawInstanceBlock(layer, sprites[b], counts[b]);
    }
}

}  // namespace fyr_editor
