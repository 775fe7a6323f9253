// The shaders of the editor's pipeline templates, by package entry.
#include "render/pipelines/pipeline_shaders.h"

#include "render/resources/shader_loading.h"

namespace fyr_editor {
namespace {

// Loads and frees the shaders through one table that pairs a package entry with the record member
// that holds its handle, so both loops cover the same set.
struct ShaderSlot {
    const char *entry;
    // A pointer to member, not an address: the constant table is tied to no record and serves
    // whichever one the caller passes.
    vorn_handle PipelineShaders::*member;
};

// A handle added to PipelineShaders needs a row here, or it is neither loaded nor freed.
const ShaderSlot kShaderSlots[] = {
    {"fyr_static_sprite_frag.spv", &PipelineShaders::static_sprite_fragment},
    {"fyr_solid_sprite.spv", &PipelineShaders::solid_sprite_fragment},
    {"fyr_alpha_sprite.spv", &PipelineShaders::alpha_sprite_fragment},
    {"fyr_anim_billboard_vert.spv", &PipelineShaders::anim_billboard_vertex},
    {"fyr_imgui_frag.spv", &PipelineShaders::shape_preview_fragment},
    {"ground_grid.spv", &PipelineShaders::ground_grid_fragment},
    {"ground_grid_vert.spv", &PipelineShaders::ground_grid_vertex},
    {"fullscreen.spv", &PipelineShaders::fullscreen_vertex},
    {"tonemap.spv", &PipelineShaders::tonemap_fragment},
    {"composite_bloom_frag.spv", &PipelineShaders::composite_bloom_fragment},
    {"composite_soft_particles_frag.spv", &PipelineShaders::composite_soft_particles_fragment},
    {"widget_vert.spv", &PipelineShaders::widget_vertex},
    {"widget_frag.spv", &PipelineShaders::widget_fragment},
    {"widget_mesh_vert.spv", &PipelineShaders::widget_mesh_vertex},
    {"widget_line_vert.spv", &PipelineShaders::widget_line_vertex},
    {"widget_line_frag.spv", &PipelineShaders::widget_line_fragment},
};

}  // namespace

// Overwrites the handles without freeing what they held, so a filled record must go through
// FreePipelineShaders before it is loaded again.
void LoadPipelineShaders(vorn_device *device, PipelineShaders *shaders) {
    // The first row, for example, stores the handle of "fyr_static_sprite_frag.spv" in
    // shaders->static_sprite_fragment.
    for (const ShaderSlot &slot : kShaderSlots) shaders->*slot.member = LoadResourceShader(device, slot.entry);
}

void FreePipelineShaders(PipelineShaders *shaders) {
    for (const ShaderSlot &slot : kShaderSlots) {
        vorn_FreeShader(shaders->*slot.member);
        // Emptied so that the record keeps no handle to a freed shader.
        shaders->*slot.member = vorn_handle{};
    }
}

}  // namespace fyr_editor
