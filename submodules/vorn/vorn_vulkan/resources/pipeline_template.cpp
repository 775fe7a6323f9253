// Pipeline templates: their defaults, copies, setters, vertex input
// descriptions and blend presets, and their registration with the shaders
// they name. A template lives in its device's host memory.
#include "pipeline.h"

#include "../device/context.h"
#include "../device/device.h"
#include "shader.h"

#include <cstring>

// Vulkan values of the defaults.
static constexpr u32 TOPOLOGY_TRIANGLE_LIST = 3;
static constexpr u32 FRONT_FACE_CLOCKWISE = 1;
static constexpr u32 COMPARE_LESS_OR_EQUAL = 3;
static constexpr u32 BLEND_ZERO = 0, BLEND_ONE = 1, BLEND_SRC_ALPHA = 6, BLEND_ONE_MINUS_SRC_ALPHA = 7;
static constexpr u32 BLEND_OP_ADD = 0;
static constexpr u32 WRITE_RGBA = 0xF;

// Hands the caller's own pointer back so that a preset can be used inside an expression; null is
// passed through unwritten.
static vorn_blend_state *fill_blend(vorn_blend_state *state, vorn_blend_state value) {
    if (state) *state = value;
    return state;
}

// Adds source to destination unscaled: 0.5 over 0.25 gives 0.75. Source alpha does not weaken the
// colour, so any fading must already be in it.
vorn_blend_state *vorn_AdditiveBlendState(vorn_blend_state *state) {
    return fill_blend(state, {1, BLEND_ONE, BLEND_ONE, BLEND_OP_ADD, BLEND_ONE, BLEND_ONE, BLEND_OP_ADD, WRITE_RGBA});
}

// For colours not yet multiplied by alpha: 0.8 at alpha 0.5 over 0.4 gives 0.4 + 0.2 = 0.6. The
// alpha written ignores the destination: 0.5 x (1 - 0.5) = 0.25.
vorn_blend_state *vorn_ImGuiBlendState(vorn_blend_state *state) {
    return fill_blend(state, {1, BLEND_SRC_ALPHA, BLEND_ONE_MINUS_SRC_ALPHA, BLEND_OP_ADD, BLEND_ONE_MINUS_SRC_ALPHA,
                              BLEND_ZERO, BLEND_OP_ADD, WRITE_RGBA});
}

// For colours already multiplied by alpha: 0.4 at alpha 0.5 over 0.4 gives 0.4 + 0.2 = 0.6. Alpha
// follows the same rule, so 0.5 over an opaque 1.0 stays 1.0.
vorn_blend_state *vorn_PreMultiplyBlendState(vorn_blend_state *state) {
    return fill_blend(state, {1, BLEND_ONE, BLEND_ONE_MINUS_SRC_ALPHA, BLEND_OP_ADD, BLEND_ONE,
                              BLEND_ONE_MINUS_SRC_ALPHA, BLEND_OP_ADD, WRITE_RGBA});
}

// --- Creation, copies and freeing ---

vorn_pipeline_template *vorn_CreatePipelineTemplate(vorn_device *device, const char *name) {
    if (!vorn__has_tag(device, VORN_KIND_DEVICE)) return nullptr;
    // Zeroed memory supplies the other defaults: filled polygons, no culling, depth tests off, no
    // shaders and empty vertex input vectors. Only values that differ from zero are set below.
    vorn_pipeline_template *t =
        (vorn_pipeline_template *)vorn__allocate_zeroed(device->allocator, sizeof(vorn_pipeline_template));
    if (!t) return nullptr;
    t->tag = vorn__make_tag(VORN_KIND_PIPELINE_TEMPLATE);
    t->device = device;
    // The pointer is kept, not the text, so the string must outlive the template; the warnings of
    // vorn_GetPipeline print it.
    t->name = name;
    t->topology = TOPOLOGY_TRIANGLE_LIST;
    t->front_face = FRONT_FACE_CLOCKWISE;
    t->line_width = 1.0f;
    t->depth_compare_op = COMPARE_LESS_OR_EQUAL;
    t->vertex_entry = "main";
    t->fragment_entry = "main";
    // Read once here: a later change of the device's default layout does not reach this template.
    t->layout = device->default_pipeline_layout;
    vorn_PreMultiplyBlendState(&t->blend);
    return t;
}

// The source's elements in an array of capacity count (8 for one element);
// an empty source leaves the copy without an array. 0 when memory cannot be had.
template <class T> static i32 copy_array(vorn_allocator *allocator, vorn_vector<T> *to, vorn_vector<T> from) {
    u32 count = vorn__vector_count(from);
    if (!count) return 1;
    if (!vorn__vector_set_capacity(allocator, (void **)to, sizeof(T), count == 1 ? 8 : count)) return 0;
    memcpy((void *)*to, (const void *)from, sizeof(T) * count);
    // memcpy fills the elements only; the count lives in the vector's header and has to be written
    // separately.
    vorn__vector_header(*to)->count = count;
    return 1;
}

// Copies plain values and shader handles. The two vertex input vectors are left to copy_array,
// because a shared array would be released twice. The flags stay behind too, so the copy of a
// template that failed to build starts with no failure recorded.
static void copy_settings(vorn_pipeline_template *to, const vorn_pipeline_template *from) {
    to->topology = from->topology;
    to->polygon_mode = from->polygon_mode;
    to->cull_mode = from->cull_mode;
    to->front_face = from->front_face;
    to->line_width = from->line_width;
    to->depth_clamp_enable = from->depth_clamp_enable;
    to->rasterizer_discard_enable = from->rasterizer_discard_enable;
    to->depth_bias_enable = from->depth_bias_enable;
    to->depth_bias_constant_factor = from->depth_bias_constant_factor;
    to->depth_bias_clamp = from->depth_bias_clamp;
    to->depth_bias_slope_factor = from->depth_bias_slope_factor;
    to->depth_test_enable = from->depth_test_enable;
    to->depth_write_enable = from->depth_write_enable;
    to->depth_bounds_test_enable = from->depth_bounds_test_enable;
    to->stencil_test_enable = from->stencil_test_enable;
    to->depth_compare_op = from->depth_compare_op;
    to->vertex_input_disabled = from->vertex_input_disabled;
    to->layout = from->layout;
    to->blend = from->blend;
    to->vertex_shader = from->vertex_shader;
    to->fragment_shader = from->fragment_shader;
}

vorn_pipeline_template *vorn_CopyPipelineTemplate(const char *name, vorn_pipeline_template *source) {
    if (!vorn__has_tag(source, VORN_KIND_PIPELINE_TEMPLATE)) return nullptr;
    vorn_pipeline_template *copy = vorn_CreatePipelineTemplate(source->device, name);
    if (!copy) return nullptr;
    copy_settings(copy, source);
    vorn_allocator *allocator = source->device->allocator;
    if (!copy_array(allocator, &copy->attributes, source->attributes) ||
        !copy_array(allocator, &copy->bindings, source->bindings)) {
        // The copy is not registered with its shaders yet: forget them first.
        copy->vertex_shader = copy->fragment_shader = vorn_handle{};
        vorn_FreePipelineTemplate(copy);
        return nullptr;
    }
    return copy;
}

// Pipelines built from a template can only live in contexts of its device,
// and the device lists its contexts: eviction walks that list.
void vorn_FreePipelineTemplate(vorn_pipeline_template *t) {
    if (!vorn__has_tag(t, VORN_KIND_PIPELINE_TEMPLATE)) return;
    vorn_device *device = t->device;
    // The shaders must drop the template before its memory goes, or they would go on naming a
    // freed dependent.
    vorn__remove_shader_dependent(t->vertex_shader, t);
    vorn__remove_shader_dependent(t->fragment_shader, t);
    // The lock keeps the context list steady during the walk. Eviction must come before the free:
    // the template's address seeds the cache keys, so a new template allocated at the same address
    // could otherwise be handed pipelines built from this one.
    vorn__mutex_lock(&device->contexts_lock);
    for (u32 i = 0; i < vorn__vector_count(device->contexts); ++i)
        vorn__evict_template_pipelines(device->contexts[i], t);
    vorn__mutex_unlock(&device->contexts_lock);
    vorn__vector_release(device->allocator, &t->attributes);
    vorn__vector_release(device->allocator, &t->bindings);
    t->tag = 0;
    vorn__allocator_free(device->allocator, t);
}

// --- Shaders ---

// A new shader may build where the last one failed: the template may try again.
static void register_with(vorn_pipeline_template *t, vorn_shader *shader) {
    // A handle that names no shader registers nothing, yet the failure flag is still cleared.
    if (shader) vorn__add_shader_dependent(shader, t);
    t->flags &= ~VORN_TEMPLATE_BUILD_FAILED;
}

void vorn_SetPipelineShaders(vorn_pipeline_template *t, vorn_handle vertex, vorn_handle fragment) {
    if (!vorn__has_tag(t, VORN_KIND_PIPELINE_TEMPLATE)) return;
    vorn_shader *new_vertex = vorn__shader_of(vertex), *new_fragment = vorn__shader_of(fragment);
    // Old registrations go before the new ones are made; in the other order, setting the same
    // shader again would remove the registration just added.
    vorn__remove_shader_dependent(t->vertex_shader, t);
    vorn__remove_shader_dependent(t->fragment_shader, t);
    t->vertex_shader = vertex;
    t->fragment_shader = fragment;
    register_with(t, new_vertex);
    register_with(t, new_fragment);
}

// The slot must be one of this template's own two handles. Its old value is needed to unregister,
// so it is overwritten only after that.
static void set_shader(vorn_pipeline_template *t, vorn_handle *slot, vorn_handle shader) {
    if (!vorn__has_tag(t, VORN_KIND_PIPELINE_TEMPLATE)) return;
    vorn_shader *new_shader = vorn__shader_of(shader);
    vorn__remove_shader_dependent(*slot, t);
    *slot = shader;
    register_with(t, new_shader);
}

void vorn_SetPipelineVertexShader(vorn_pipeline_template *t, vorn_handle shader) {
    // The null test has to come here, before a member's address is taken; the tag is checked in
    // set_shader.
    if (t) set_shader(t, &t->vertex_shader, shader);
}

void vorn_SetPipelineFragmentShader(vorn_pipeline_template *t, vorn_handle shader) {
    if (t) set_shader(t, &t->fragment_shader, shader);
}

// --- Plain settings ---

void vorn_SetPipelineTopology(vorn_pipeline_template *t, u32 topology) {
    // Like the other plain setters, this checks for null but not the tag. The cache key covers the
    // template's address and the rendering state, not these settings, so a pipeline already cached
    // is still returned as it was built: settings belong before first use.
    if (t) t->topology = topology;
}

void vorn_SetPipelineCullMode(vorn_pipeline_template *t, u32 cull_mode) {
    if (t) t->cull_mode = cull_mode;
}

void vorn_SetPipelineFrontFace(vorn_pipeline_template *t, u32 front_face) {
    if (t) t->front_face = front_face;
}

void vorn_SetPipelineDepthTest(vorn_pipeline_template *t, u32 test, u32 write) {
    if (!t) return;
    t->depth_test_enable = test;
    t->depth_write_enable = write;
    t->depth_bounds_test_enable = 0;
    t->stencil_test_enable = 0;
}

// Does not clear a recorded build failure; only setting a shader does that, through register_with.
void vorn_SetPipelineBlendState(vorn_pipeline_template *t, vorn_blend_state blend) {
    if (t) t->blend = blend;
}

// No setter here turns vertex input on again; bindings and attributes already added stay in their
// vectors.
void vorn_SetPipelineDisableVertexInput(vorn_pipeline_template *t) {
    if (t) t->vertex_input_disabled = 1;
}

// The template borrows the layout and does not free it. vorn_GetPipeline refuses a template whose
// layout lacks the pipeline layout tag.
void vorn_SetPipelineLayout(vorn_pipeline_template *t, vorn_pipeline_layout *layout) {
    if (t) t->layout = layout;
}

// --- Vertex input ---

vorn_vertex_binding vorn_AddVertexInputBindingDescription(vorn_pipeline_template *t, u32 binding, u32 stride,
                                                          u32 input_rate) {
    vorn_vertex_binding description{binding, stride, input_rate};
    // The description is returned even when the template is invalid or the push fails, so the
    // return value is no sign of success.
    if (vorn__has_tag(t, VORN_KIND_PIPELINE_TEMPLATE))
        vorn__vector_push_value(t->device->allocator, &t->bindings, description);
    return description;
}

// The parameters put binding before location while the record stores location first: binding 0,
// location 2 becomes {2, 0, format, offset}. A failed push is not reported.
void vorn_AddVertexAttribute(vorn_pipeline_template *t, u32 binding, u32 location, u32 format, u32 offset) {
    if (vorn__has_tag(t, VORN_KIND_PIPELINE_TEMPLATE))
        vorn__vector_push_value(t->device->allocator, &t->attributes,
                                vorn_vertex_attribute{location, binding, format, offset});
}
