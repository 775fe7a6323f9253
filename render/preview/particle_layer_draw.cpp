// The draw of a render-resource set's particle layer: one instanced draw of
// six vertices per sprite for each draw the layer recorded this frame; and
// the recording of those draws from blocks of a stage's sprites.
#include <cstring>

#include "render/preview/render_resources.h"

namespace fyr_editor {
namespace {

// Two triangles make a sprite's quad.
constexpr u32 kVerticesPerSprite = 6;

// The set's part of a draw's push block; the word at byte 24 stays the draw's.
void WriteParticlePush(vorn_layer_instruction *draw, const ParticleRenderResources *set, u32 previous_sprites,
                       u32 uniform_index) {
    ParticlePushConstants push;
    memcpy(&push, draw->push_constants, sizeof push);
    push.shape_atlas_index = set->shape_atlas_texture_index;
    push.ramp_index = set->ramp_texture_index;
    push.image_data_index = set->image_data_index;
    push.emitter_data_index = set->emitter_data_index;
    push.sampler_index = set->sampler_index;
    push.previous_sprites_index = previous_sprites;
    push.uniform_index = uniform_index;
    memcpy(draw->push_constants, &push, sizeof push);
}

// The buffers and samplers every sprite reads exist.
bool SetCanDraw(const ParticleRenderResources *set, u32 previous_sprites, u32 uniform_index) {
    return previous_sprites != VORN_NO_BINDLESS_INDEX && uniform_index != VORN_NO_BINDLESS_INDEX &&
           set->image_data_buffer && set->image_data_index != VORN_NO_BINDLESS_INDEX && set->emitter_data_buffer &&
           set->emitter_data_index != VORN_NO_BINDLESS_INDEX && set->sampler_index != VORN_NO_BINDLESS_INDEX;
}

}  // namespace

void DrawParticleLayer(vorn_command_list *list, ParticleRenderResources *set) {
    vorn_layer *layer = set ? vorn_GetLayer(set->layer) : nullptr;
    vorn_buffer *sprites = vorn_GetLayerVertexBuffer(layer);
    if (!list || !sprites) return;
    const u32 uniform_index = vorn_GetUniformBufferDescriptorIndex(vorn_GetUniformBuffer(set->uniform_buffer));
    const u32 previous_sprites = vorn_GetLayerVertexDescriptorIndex(layer, 1);
    if (!SetCanDraw(set, previous_sprites, uniform_index)) return;
    vorn_cmd_BindVertexBuffer(list, 0, 1, sprites);
    vorn_pipeline *bound = nullptr;
    while (vorn_layer_instruction *draw = vorn_NextInstance(layer)) {
        vorn_cmd_LayerViewport(list, layer);
        vorn_pipeline *pipeline = vorn_GetPipeline(draw->pipeline, list);
        if (!pipeline) continue;
        if (pipeline != bound) vorn_cmd_BindPipeline(list, bound = pipeline);
        WriteParticlePush(draw, set, previous_sprites, uniform_index);
        vorn_cmd_SendPushConstants(list, draw->push_constants, sizeof(ParticlePushConstants));
        vorn_cmd_DrawLayerInstructions(list, kVerticesPerSprite, draw);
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
