// The editor's pipeline templates on lavapipe with validation on: every
// template builds a pipeline for the kind of pass that draws with it, the
// copies differ from their source only where they should, the blend, depth
// and vertex input of the templates, the repeat sampler, the per-set
// templates, a package without shaders, and releasing it all.
#include <gtest/gtest.h>
#include <vulkan/vulkan.h>

#include <cstring>
#include <string>
#include <vector>

#include "render/pipelines/editor_pipelines.h"
#include "render/pipelines/set_pipelines.h"
#include "render/resources/resource_entries.h"
#include "render/resources/resource_package.h"
#include "render/resources/shader_loading.h"
#include "support/gpu_editor_test.h"

#include <vorn_vulkan/graph/records.h>

namespace {

using fyr_editor::EditorPipelines;
using fyr_editor::PipelineTemplates;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// The user-interface renderer's template as it makes it: 20-byte vertices,
// its own pipeline layout, straight alpha, counter-clockwise, no depth.
const char *const kImGuiVertex = R"(#version 450 core
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 uv;
layout(location = 2) in vec4 colour;
layout(push_constant) uniform Block { vec4 transform; uint texture_index; uint sampler_index; uint layer; } block;
layout(location = 0) out vec4 out_colour;
layout(location = 1) out vec3 out_uv;
void main() {
    out_colour = colour;
    out_uv = vec3(uv, float(block.layer));
    gl_Position = vec4(position * block.transform.xy + block.transform.zw, 0.0, 1.0);
}
)";
// Its two inputs match the vertex shader's outputs by location and type. The third uv component,
// which carries the layer, arrives here but does not affect the colour.
const char *const kImGuiFragment = R"(#version 450 core
layout(location = 0) in vec4 colour;
layout(location = 1) in vec3 uv;
layout(location = 0) out vec4 out_colour;
void main() { out_colour = colour * vec4(uv.xy, 1.0, 1.0); }
)";

// Owns the two shaders, the layout and the template, and frees them in its destructor. The
// editor's sprite blend copy is made from t and shares its layout and shaders, so this object has
// to outlive the editor's pipelines.
struct ImGuiTemplate {
    vorn_handle vertex{}, fragment{};
    vorn_pipeline_layout *layout = nullptr;
    vorn_pipeline_template *t = nullptr;

    // The device has to be ready by now, so the fixture builds this object in SetUp and not as a
    // plain member.
    explicit ImGuiTemplate(vorn_device *device) {
        vertex = vorn_CreateShader(device, kImGuiVertex, VORN_SHADER_VERTEX, "imgui_vert", nullptr, 0, 1);
        fragment = vorn_CreateShader(device, kImGuiFragment, VORN_SHADER_FRAGMENT, "imgui_frag", nullptr, 0, 1);
        vorn_pipeline_layout_builder builder;
        layout = vorn_CreatePipelineLayout(vorn_NewPipelineLayoutBuilder(&builder, device));
        t = vorn_CreatePipelineTemplate(device, "pipeline_imgui");
        // The stride follows from the attributes below: two floats in bytes 0 to 7, two more in 8
        // to 15 and four colour bytes in 16 to 19 give 20. The last argument, 0, is the per-vertex
        // input rate.
        vorn_AddVertexInputBindingDescription(t, 0, 20, 0);
        vorn_AddVertexAttribute(t, 0, 0, VK_FORMAT_R32G32_SFLOAT, 0);
        vorn_AddVertexAttribute(t, 0, 1, VK_FORMAT_R32G32_SFLOAT, 8);
        // UNORM turns each colour byte from 0..255 into 0..1, which is why the shader can read
        // four bytes as a vec4.
        vorn_AddVertexAttribute(t, 0, 2, VK_FORMAT_R8G8B8A8_UNORM, 16);
        vorn_SetPipelineLayout(t, layout);
        vorn_SetPipelineShaders(t, vertex, fragment);
        // The editor's own templates wind clockwise. The sprite blend copy keeps this setting, and
        // with culling off the winding does not decide which triangles are drawn.
        vorn_SetPipelineFrontFace(t, VK_FRONT_FACE_COUNTER_CLOCKWISE);
        vorn_SetPipelineCullMode(t, VK_CULL_MODE_NONE);
        // The preset fills the caller's struct and returns a pointer to it, which is dereferenced
        // in the same call.
        vorn_blend_state blend;
        vorn_SetPipelineBlendState(t, *vorn_ImGuiBlendState(&blend));
        vorn_SetPipelineDepthTest(t, 0, 0);
    }
    // The template goes first because it refers to the layout and to both shaders. The reverse
    // order would leave it pointing at freed objects for a while.
    ~ImGuiTemplate() {
        vorn_FreePipelineTemplate(t);
        vorn__destroy_pipeline_layout(layout);
        vorn_FreeShader(vertex);
        vorn_FreeShader(fragment);
    }
};

// A command list in the rendering state of a pass: one colour attachment and
// optionally the device's depth format. No command buffer is needed to build.
vorn_command_list PassList(u32 colour_format, bool depth) {
    // Zero-initialised, so whatever is not set below stays zero. The render target is the part
    // that describes the pass to vorn_GetPipeline.
    vorn_command_list list = {};
    list.context = vorn_test::context();
    list.device = vorn_test::device();
    list.render_target.color_count = 1;
    list.render_target.color_formats[0] = colour_format;
    // Zero is VK_FORMAT_UNDEFINED, which in Vulkan means that the pass has no depth attachment.
    list.render_target.depth_format = depth ? list.device->depth_format : 0;
    list.render_target.samples = 1;
    return list;
}

// The names of the fields in which two templates differ.
std::vector<std::string> Differences(const vorn_pipeline_template *a, const vorn_pipeline_template *b) {
    // Names are collected in the order of the checks below, and the tests compare against exact
    // lists. Moving a check changes the expected order: the billboard copies expect "name" before
    // "fragment_shader" because the name is checked first.
    std::vector<std::string> out;
    auto check = [&](bool same, const char *field) {
        if (!same) out.push_back(field);
    };
// The macro turns the member's own name into the reported text, so the two cannot drift apart.
// Members that need more than == are checked by hand and pass their name as a string.
#define SAME(field) check(a->field == b->field, #field)
    SAME(device);
    // Compared by content, since == on C strings would compare addresses.
    check(strcmp(a->name, b->name) == 0, "name");
    SAME(topology);
    SAME(polygon_mode);
    SAME(cull_mode);
    SAME(front_face);
    SAME(line_width);
    SAME(depth_clamp_enable);
    SAME(rasterizer_discard_enable);
    SAME(depth_bias_enable);
    SAME(depth_bias_constant_factor);
    SAME(depth_bias_clamp);
    SAME(depth_bias_slope_factor);
    SAME(depth_test_enable);
    SAME(depth_write_enable);
    SAME(depth_bounds_test_enable);
    SAME(stencil_test_enable);
    SAME(depth_compare_op);
    SAME(flags);
    SAME(view_mask);
    // The counts are compared first so that memcmp stays within both arrays. The test for an empty
    // list keeps memcmp from being handed a null pointer, which is not allowed even for zero
    // bytes.
    const u32 attributes = vorn__vector_count(a->attributes), bindings = vorn__vector_count(a->bindings);
    check(attributes == vorn__vector_count(b->attributes) &&
              (!attributes || memcmp(a->attributes, b->attributes, attributes * sizeof(vorn_vertex_attribute)) == 0),
          "attributes");
    check(bindings == vorn__vector_count(b->bindings) &&
              (!bindings || memcmp(a->bindings, b->bindings, bindings * sizeof(vorn_vertex_binding)) == 0),
          "bindings");
    SAME(vertex_input_disabled);
    check(strcmp(a->vertex_entry, b->vertex_entry) == 0, "vertex_entry");
    check(strcmp(a->fragment_entry, b->fragment_entry) == 0, "fragment_entry");
    // Shaders are compared by handle: equal values mean the very same shader object, not just the
    // same source.
    check(a->vertex_shader.value == b->vertex_shader.value, "vertex_shader");
    check(a->fragment_shader.value == b->fragment_shader.value, "fragment_shader");
    SAME(layout);
    // A bytewise comparison of the whole struct, so every attachment and any padding counts. It
    // works for states filled by the same preset.
    check(memcmp(&a->blend, &b->blend, sizeof a->blend) == 0, "blend");
#undef SAME
    return out;
}

// Returns a blend preset by value. The preset writes into the local struct and the copy is taken
// before that struct goes out of scope.
vorn_blend_state Blend(vorn_blend_state *(*preset)(vorn_blend_state *)) {
    vorn_blend_state blend;
    return *preset(&blend);
}

// Flattens the attributes to {binding, location, format, offset} in the order they were added, so
// that a test can compare them with a literal table and gtest can print the difference.
std::vector<std::vector<u32>> Attributes(const vorn_pipeline_template *t) {
    std::vector<std::vector<u32>> out;
    for (u32 i = 0; i < vorn__vector_count(t->attributes); ++i) {
        const vorn_vertex_attribute &a = t->attributes[i];
        out.push_back({a.binding, a.location, a.format, a.offset});
    }
    return out;
}

// The same for the bindings as {binding, stride, input rate}. Rate 0 advances per vertex and rate
// 1 per instance: {0, 48, 1} is 48 bytes per instance at binding 0.
std::vector<std::vector<u32>> Bindings(const vorn_pipeline_template *t) {
    std::vector<std::vector<u32>> out;
    for (u32 i = 0; i < vorn__vector_count(t->bindings); ++i)
        out.push_back({t->bindings[i].binding, t->bindings[i].stride, t->bindings[i].input_rate});
    return out;
}

// An editor record with its pipelines made on the shared lavapipe device from
// the package this build made. The record has no context: CreatePipelines
// then makes no graph lookup buffers (render_resources_test.cpp has them).
class PipelinesTest : public fyr_editor_test::GpuEditorTest {
protected:
    // A fatal assertion in the base SetUp leaves only that function, so the failure has to be
    // asked for before the editor is used. The context is cleared before CreatePipelines, which
    // depends on it.
    void SetUp() override {
        GpuEditorTest::SetUp();
        if (HasFatalFailure()) return;
        editor->context = nullptr;
        imgui = std::make_unique<ImGuiTemplate>(editor->device);
        editor->CreatePipelines(imgui->t);
    }
    // The order matters: the editor's pipelines include a copy that uses the user-interface
    // template's layout and shaders, so they are released before imgui is. The base class comes
    // last, after everything made on the device here.
    void TearDown() override {
        fyr_editor::ReleaseEditorPipelines(&editor->pipelines);
        imgui.reset();
        GpuEditorTest::TearDown();
    }
    // Reads through the editor each time, so tests that release and recreate the pipelines see the
    // current templates.
    const PipelineTemplates &templates() const { return editor->pipelines.templates; }

    // A pointer because the object can be made only once the base SetUp has supplied the device,
    // and has to go at a fixed point in TearDown.
    std::unique_ptr<ImGuiTemplate> imgui;
};

using TemplateMember = vorn_pipeline_template *PipelineTemplates::*;

// One template with its expected name and the pass it is asked to build for. The member pointer
// lets a loop reach it through templates().*row.member.
struct TemplateRow {
    TemplateMember member;
    const char *name;
    u32 colour_format;  // of the pass that draws with it
    // True when the pass has a depth attachment in the device's depth format.
    bool depth;
};

// Two tests walk this table: one builds each template, the other checks that each exists without a
// package. The eight scene templates draw with depth, the last five without. The formats matter
// because a pipeline must match the attachments of its pass, so the shape preview and the sprite
// blend have rows with 8-bit formats.
const TemplateRow kTemplateRows[] = {
    {&PipelineTemplates::particle, "fyr pipeline", VK_FORMAT_R16G16B16A16_SFLOAT, true},
    {&PipelineTemplates::solid_billboard, "solid billboard template", VK_FORMAT_R16G16B16A16_SFLOAT, true},
    {&PipelineTemplates::alpha_billboard, "alpha billboard template", VK_FORMAT_R16G16B16A16_SFLOAT, true},
    {&PipelineTemplates::compute_billboard, "compute billboard template", VK_FORMAT_R16G16B16A16_SFLOAT, true},
    {&PipelineTemplates::ground_plane, "Ground Plane", VK_FORMAT_R16G16B16A16_SFLOAT, true},
    {&PipelineTemplates::widget, "Widget Pipeline", VK_FORMAT_R16G16B16A16_SFLOAT, true},
    {&PipelineTemplates::widget_mesh, "Widget Mesh Pipeline", VK_FORMAT_R16G16B16A16_SFLOAT, true},
    {&PipelineTemplates::widget_line, "Widget Line Pipeline", VK_FORMAT_R16G16B16A16_SFLOAT, true},
    {&PipelineTemplates::shape_preview, "Shape Preview", VK_FORMAT_R8G8B8A8_UNORM, false},
    {&PipelineTemplates::tonemap, "Tonemap", VK_FORMAT_R16G16B16A16_SFLOAT, false},
    {&PipelineTemplates::imgui_sprite_blend, "ImGui Sprite Blend", VK_FORMAT_B8G8R8A8_UNORM, false},
    {&PipelineTemplates::pass_through, "pipeline_pass_through", VK_FORMAT_R16G16B16A16_SFLOAT, false},
    {&PipelineTemplates::composite_soft_particles, "composite_soft_particles", VK_FORMAT_R16G16B16A16_SFLOAT,
     false},
};

// --- Building ---

TEST_F(PipelinesTest, EveryTemplateBuildsAPipelineInItsPass) {
    // The null check is an ASSERT because the lines after it dereference the template. The trace
    // names the row in any failure message.
    for (const TemplateRow &row : kTemplateRows) {
        SCOPED_TRACE(row.name);
        vorn_pipeline_template *t = templates().*row.member;
        ASSERT_NE(t, nullptr);
        EXPECT_STREQ(t->name, row.name);
        EXPECT_NE(t->vertex_shader.value, 0u);
        EXPECT_NE(t->fragment_shader.value, 0u);
        // The pipeline is not made with the template but on request, from the formats in this
        // command list.
        vorn_command_list list = PassList(row.colour_format, row.depth);
        vorn_pipeline *pipeline = vorn_GetPipeline(t, &list);
        ASSERT_NE(pipeline, nullptr);
        EXPECT_EQ(pipeline->pipeline_template, t);
        // The flag is the mark a failed build leaves on the template, as the test without a
        // package shows from the other side.
        EXPECT_EQ(t->flags & VORN_TEMPLATE_BUILD_FAILED, 0u);
        // Asked inside the loop so that a validation message is reported under the row that first
        // caused it.
        EXPECT_EQ(vorn_test::validation_messages(editor->device), "");
    }
}

// Ties each shader handle to its package entry through the name and stage of the shader object,
// then checks which handles the templates picked up. Two swapped handles of the same stage would
// still build, so the build test alone would not notice them.
TEST_F(PipelinesTest, TheShadersComeFromThePackageEntries) {
    const fyr_editor::PipelineShaders &s = editor->pipelines.shaders;
    const struct {
        vorn_handle handle;
        const char *entry;
    } shaders[] = {
        {s.static_sprite_fragment, "fyr_static_sprite_frag.spv"},
        {s.solid_sprite_fragment, "fyr_solid_sprite.spv"},
        {s.alpha_sprite_fragment, "fyr_alpha_sprite.spv"},
        {s.anim_billboard_vertex, "fyr_anim_billboard_vert.spv"},
        {s.shape_preview_fragment, "fyr_imgui_frag.spv"},
        {s.ground_grid_fragment, "ground_grid.spv"},
        {s.ground_grid_vertex, "ground_grid_vert.spv"},
        {s.fullscreen_vertex, "fullscreen.spv"},
        {s.tonemap_fragment, "tonemap.spv"},
        {s.composite_bloom_fragment, "composite_bloom_frag.spv"},
        {s.composite_soft_particles_fragment, "composite_soft_particles_frag.spv"},
        {s.widget_vertex, "widget_vert.spv"},
        {s.widget_fragment, "widget_frag.spv"},
        {s.widget_mesh_vertex, "widget_mesh_vert.spv"},
        {s.widget_line_vertex, "widget_line_vert.spv"},
        {s.widget_line_fragment, "widget_line_frag.spv"},
    };
    for (const auto &shader : shaders) {
        SCOPED_TRACE(shader.entry);
        // A handle without a live shader resolves to null, so this has to be asserted before the
        // name is read.
        vorn_shader *made = vorn__shader_of(shader.handle);
        ASSERT_NE(made, nullptr);
        // The name has to contain the entry name, not equal it, which leaves room for a prefix or
        // suffix.
        EXPECT_NE(std::string(made->name).find(shader.entry), std::string::npos);
        // The expected stage comes from the resource entry table, so it is not repeated in the
        // list above.
        EXPECT_EQ(made->kind, fyr_editor::FindResourceShaderEntry(shader.entry)->stage);
    }
    // Pairs of the table: billboards, ground, widgets, full-screen passes.
    const PipelineTemplates &t = templates();
    // Equal handle values show that the template uses the shader kept in PipelineShaders and not a
    // second load of the same entry.
    EXPECT_EQ(t.particle->vertex_shader.value, s.anim_billboard_vertex.value);
    EXPECT_EQ(t.particle->fragment_shader.value, s.static_sprite_fragment.value);
    EXPECT_EQ(t.solid_billboard->fragment_shader.value, s.solid_sprite_fragment.value);
    EXPECT_EQ(t.alpha_billboard->fragment_shader.value, s.alpha_sprite_fragment.value);
    EXPECT_EQ(t.ground_plane->vertex_shader.value, s.ground_grid_vertex.value);
    EXPECT_EQ(t.ground_plane->fragment_shader.value, s.ground_grid_fragment.value);
    EXPECT_EQ(t.widget_mesh->vertex_shader.value, s.widget_mesh_vertex.value);
    // The mesh widgets have a vertex shader of their own but share the fragment shader of the
    // plain widgets.
    EXPECT_EQ(t.widget_mesh->fragment_shader.value, s.widget_fragment.value);
    EXPECT_EQ(t.widget_line->fragment_shader.value, s.widget_line_fragment.value);
    // These four cover the screen without vertex input and share one vertex shader; they differ in
    // what their fragment shader does.
    for (vorn_pipeline_template *full_screen : {t.shape_preview, t.tonemap, t.pass_through, t.composite_soft_particles})
        EXPECT_EQ(full_screen->vertex_shader.value, s.fullscreen_vertex.value) << full_screen->name;
    EXPECT_EQ(t.shape_preview->fragment_shader.value, s.shape_preview_fragment.value);
    // The names do not match here: the pass-through template draws with the bloom composite's
    // fragment shader.
    EXPECT_EQ(t.pass_through->fragment_shader.value, s.composite_bloom_fragment.value);
}

// --- Copies ---

TEST_F(PipelinesTest, BillboardCopiesDifferFromTheParticleTemplateOnlyInTheFragmentShader) {
    const PipelineTemplates &t = templates();
    const std::vector<std::string> name_and_fragment = {"name", "fragment_shader"};
    EXPECT_EQ(Differences(t.particle, t.solid_billboard), name_and_fragment);
    EXPECT_EQ(Differences(t.particle, t.alpha_billboard), name_and_fragment);
    // The compute variant keeps the particle template's fragment shader too, so nothing but the
    // name may differ.
    EXPECT_EQ(Differences(t.particle, t.compute_billboard), std::vector<std::string>{"name"});
}

TEST_F(PipelinesTest, ImGuiSpriteBlendDiffersFromTheUserInterfaceTemplateOnlyInBlending) {
    const vorn_pipeline_template *blend = templates().imgui_sprite_blend;
    // Since only the name and the blending differ, the copy also keeps the 20-byte vertices, the
    // counter-clockwise winding and the shaders of its source.
    EXPECT_EQ(Differences(imgui->t, blend), (std::vector<std::string>{"name", "blend"}));
    const vorn_blend_state additive = Blend(vorn_AdditiveBlendState), straight = Blend(vorn_ImGuiBlendState);
    EXPECT_EQ(memcmp(&blend->blend, &additive, sizeof additive), 0);
    // The same layout object, not an equal one. It still belongs to ImGuiTemplate, whose
    // destructor frees it, so the copy has to be released first.
    EXPECT_EQ(blend->layout, imgui->layout);
    // The source is the user-interface renderer's: untouched.
    EXPECT_EQ(memcmp(&imgui->t->blend, &straight, sizeof straight), 0);
}

// --- Blend, depth, vertex input ---

TEST_F(PipelinesTest, BlendDepthAndVertexInputFollowTheTable) {
    // Four templates have no row here: the three billboard copies, which the comparison with the
    // particle template covers, and the sprite blend, which keeps the user-interface layout and
    // winding and would fail the common checks below.
    enum Blending { kPremultiplied, kAdditive };
    const struct {
        TemplateMember member;
        Blending blend;
        // The particles test depth without writing it: nearer geometry hides them, but one blended
        // sprite does not cut out another behind it. The ground and the widgets do both, and the
        // full-screen passes do neither.
        u32 depth_test, depth_write;
        bool vertex_input;  // false: drawn from the vertex index
    } rows[] = {
        {&PipelineTemplates::particle, kPremultiplied, 1, 0, true},
        {&PipelineTemplates::ground_plane, kPremultiplied, 1, 1, false},
        {&PipelineTemplates::widget, kPremultiplied, 1, 1, true},
        {&PipelineTemplates::widget_mesh, kPremultiplied, 1, 1, true},
        {&PipelineTemplates::widget_line, kPremultiplied, 1, 1, true},
        {&PipelineTemplates::shape_preview, kPremultiplied, 0, 0, false},
        {&PipelineTemplates::tonemap, kPremultiplied, 0, 0, false},
        {&PipelineTemplates::pass_through, kAdditive, 0, 0, false},
        {&PipelineTemplates::composite_soft_particles, kPremultiplied, 0, 0, false},
    };
    for (const auto &row : rows) {
        const vorn_pipeline_template *t = templates().*row.member;
        SCOPED_TRACE(t->name);
        // The expected state is taken from the renderer's preset instead of being spelled out, so
        // the test asks which preset was used, not what it contains.
        const vorn_blend_state expected =
            Blend(row.blend == kAdditive ? vorn_AdditiveBlendState : vorn_PreMultiplyBlendState);
        EXPECT_EQ(memcmp(&t->blend, &expected, sizeof expected), 0);
        EXPECT_EQ(t->depth_test_enable, row.depth_test);
        EXPECT_EQ(t->depth_write_enable, row.depth_write);
        // Holds for the full-screen rows as well, where depth testing is off and Vulkan ignores
        // the comparison.
        EXPECT_EQ(t->depth_compare_op, (u32)VK_COMPARE_OP_LESS_OR_EQUAL);
        // The flag and the bindings have to agree: a template drawn from the vertex index has the
        // flag set and no bindings, the others have at least one binding.
        EXPECT_EQ(t->vertex_input_disabled, row.vertex_input ? 0u : 1u);
        EXPECT_EQ(vorn__vector_count(t->bindings) > 0, row.vertex_input);
        EXPECT_EQ(t->cull_mode, (u32)VK_CULL_MODE_NONE);
        EXPECT_EQ(t->front_face, (u32)VK_FRONT_FACE_CLOCKWISE);
        EXPECT_EQ(t->topology, (u32)VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST);
        // One layout owned by the device and shared by these templates, in contrast to the
        // user-interface template, which brings its own.
        EXPECT_EQ(t->layout, editor->device->default_pipeline_layout);
    }
}

// The strides and offsets are the byte layout of the data the editor uploads, so a change here has
// to go together with the structs that fill the buffers and the shader inputs at the same
// locations.
TEST_F(PipelinesTest, VertexLayoutsOfTheSpritesAndWidgets) {
    const PipelineTemplates &t = templates();
    using Rows = std::vector<std::vector<u32>>;
    // One 48-byte record per instance: the last attribute starts at byte 44 and takes 4.
    EXPECT_EQ(Bindings(t.particle), (Rows{{0, 48, 1}}));
    // Four floats fill bytes 0 to 15, four 16-bit values 16 to 23 and two more 24 to 27. The
    // three-byte formats at 28 and 36 each leave one byte unused before the next attribute at 32
    // and 40.
    EXPECT_EQ(Attributes(t.particle), (Rows{{0, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 0},
                                            {0, 1, VK_FORMAT_R16G16B16A16_SNORM, 16},
                                            {0, 2, VK_FORMAT_R16G16_SSCALED, 24},
                                            {0, 3, VK_FORMAT_R8G8B8_SNORM, 28},
                                            {0, 4, VK_FORMAT_R16G16_SSCALED, 32},
                                            {0, 5, VK_FORMAT_R8G8B8_UNORM, 36},
                                            {0, 6, VK_FORMAT_R32_UINT, 40},
                                            {0, 7, VK_FORMAT_R32_UINT, 44}}));
    // Three floats and four colour bytes: 12 + 4 = 16 bytes per vertex.
    EXPECT_EQ(Bindings(t.widget), (Rows{{0, 16, 0}}));
    EXPECT_EQ(Attributes(t.widget),
              (Rows{{0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0}, {0, 1, VK_FORMAT_R8G8B8A8_UNORM, 12}}));
    // Two buffers at once: binding 0 advances per vertex and binding 1 per instance, so one mesh
    // can be drawn many times with different instance data.
    EXPECT_EQ(Bindings(t.widget_mesh), (Rows{{0, 56, 0}, {1, 28, 1}}));
    // Locations run on across the bindings, so the instance attributes start at 6 while their
    // offsets start again at 0. In the vertex, bytes 36 to 39 and 52 to 55 are not read by any
    // attribute. The instance is packed: 12 + 4 + 12 = 28.
    EXPECT_EQ(Attributes(t.widget_mesh), (Rows{{0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0},
                                               {0, 1, VK_FORMAT_R8G8B8A8_UNORM, 12},
                                               {0, 2, VK_FORMAT_R32G32B32_SFLOAT, 16},
                                               {0, 3, VK_FORMAT_R32G32_SFLOAT, 28},
                                               {0, 4, VK_FORMAT_R16G16B16A16_UNORM, 40},
                                               {0, 5, VK_FORMAT_R32_UINT, 48},
                                               {1, 6, VK_FORMAT_R32G32B32_SFLOAT, 0},
                                               {1, 7, VK_FORMAT_R8G8B8A8_UNORM, 12},
                                               {1, 8, VK_FORMAT_R32G32B32_SFLOAT, 16}}));
    // A line is one instance of 32 bytes, 12 + 12 + 4 + 4, so its corners have to be worked out in
    // the vertex shader.
    EXPECT_EQ(Bindings(t.widget_line), (Rows{{0, 32, 1}}));
    EXPECT_EQ(Attributes(t.widget_line), (Rows{{0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0},
                                               {0, 1, VK_FORMAT_R32G32B32_SFLOAT, 12},
                                               {0, 2, VK_FORMAT_R8G8B8A8_UNORM, 24},
                                               {0, 3, VK_FORMAT_R32_SFLOAT, 28}}));
}

// --- The repeat sampler ---

TEST_F(PipelinesTest, TheRepeatSamplerRepeatsAndHoldsItsBindlessIndex) {
    const EditorPipelines &p = editor->pipelines;
    // The handle is resolved to the sampler object so that its creation settings can be read; null
    // means the handle is not live.
    const vorn_sampler *sampler = (const vorn_sampler *)vorn_GetByHandle(&p.repeat_sampler);
    ASSERT_NE(sampler, nullptr);
    EXPECT_EQ(sampler->info.address_u, (u32)VK_SAMPLER_ADDRESS_MODE_REPEAT);
    EXPECT_EQ(sampler->info.address_v, (u32)VK_SAMPLER_ADDRESS_MODE_REPEAT);
    EXPECT_EQ(sampler->info.address_w, (u32)VK_SAMPLER_ADDRESS_MODE_REPEAT);
    EXPECT_EQ(sampler->info.min_filter, (u32)VK_FILTER_LINEAR);
    EXPECT_EQ(sampler->info.mipmap_mode, (u32)VK_SAMPLER_MIPMAP_MODE_LINEAR);
    // The sentinel would mean that shaders have no slot through which to reach the sampler.
    EXPECT_NE(p.repeat_sampler_index, VORN_NO_BINDLESS_INDEX);
    // The editor keeps its own copy of the index, which has to agree with the one stored in the
    // sampler.
    EXPECT_EQ(sampler->bindless_index, p.repeat_sampler_index);
}

// --- The per-set templates ---

TEST_F(PipelinesTest, TheSetTemplatesBuildWithTheSetShaders) {
    // The shaders and templates made here belong to the test, not to editor->pipelines. The
    // fixture's release does not reach them, so they are freed at the end.
    vorn_device *device = editor->device;
    auto load = [device](const char *entry) { return fyr_editor::LoadResourceShader(device, entry); };
    vorn_handle sprite_vertex = load("fyr_vertex.spv"), sprite_fragment = load("fyr_frag.spv");
    vorn_handle ribbon_vertex = load("fyr_ribbon_vert.spv"), ribbon_fragment = load("fyr_ribbon_frag.spv");
    vorn_pipeline_template *sprite = fyr_editor::CreateSpriteSetPipeline(device, sprite_vertex, sprite_fragment);
    vorn_pipeline_template *ribbon = fyr_editor::CreateRibbonSetPipeline(device, ribbon_vertex, ribbon_fragment);
    ASSERT_NE(sprite, nullptr);
    ASSERT_NE(ribbon, nullptr);
    EXPECT_STREQ(sprite->name, "Sparkweave pipeline");
    EXPECT_STREQ(ribbon->name, "ribbon render pipeline");
    // The sprite template is "fyr pipeline" with the set's own shaders,
    // whose vertex shader reads the sprites from their storage buffer
    // instead of the instance layout.
    EXPECT_EQ(Differences(templates().particle, sprite),
              (std::vector<std::string>{"name", "attributes", "bindings", "vertex_input_disabled", "vertex_shader",
                                        "fragment_shader"}));
    // Both counts are unsigned, so the sum is zero only when both are.
    EXPECT_EQ(vorn__vector_count(sprite->attributes) + vorn__vector_count(sprite->bindings), 0u);
    using Rows = std::vector<std::vector<u32>>;
    // Per vertex this time, unlike the particle's instances: 12 + 4 + 8 + 4 + 4 = 32 bytes.
    EXPECT_EQ(Bindings(ribbon), (Rows{{0, 32, 0}}));
    EXPECT_EQ(Attributes(ribbon), (Rows{{0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0},
                                        {0, 1, VK_FORMAT_R32_UINT, 12},
                                        {0, 2, VK_FORMAT_R32G32_SFLOAT, 16},
                                        {0, 3, VK_FORMAT_R32_UINT, 24},
                                        {0, 4, VK_FORMAT_R32_UINT, 28}}));
    // The sum is 1 when exactly one of the two is on.
    EXPECT_EQ(ribbon->depth_test_enable + ribbon->depth_write_enable, 1u);
    for (vorn_pipeline_template *t : {sprite, ribbon}) {
        // The same kind of pass as the particle template's row: a 16-bit float colour attachment
        // with depth.
        vorn_command_list list = PassList(VK_FORMAT_R16G16B16A16_SFLOAT, true);
        EXPECT_NE(vorn_GetPipeline(t, &list), nullptr) << t->name;
        vorn_FreePipelineTemplate(t);
    }
    // After the loop, because both templates refer to these shaders until they are freed.
    for (vorn_handle shader : {sprite_vertex, sprite_fragment, ribbon_vertex, ribbon_fragment}) vorn_FreeShader(shader);
}

// --- Missing shaders and releasing ---

TEST_F(PipelinesTest, WithoutThePackageTheTemplatesStillExistAndFailWhenAPassAsks) {
    // The fixture has already made pipelines, and creating again would overwrite their handles, so
    // they are released first. The open package is closed as well, so that the next load has to
    // open the new name.
    fyr_editor::ReleaseEditorPipelines(&editor->pipelines);
    fyr_editor::CloseResourcePackage();
    fyr_editor::SetResourcePackageName("/nonexistent/resources.pkg");
    CaptureStdout();
    editor->CreatePipelines(imgui->t);
    EXPECT_NE(GetCapturedStdout().find("Could not open /nonexistent/resources.pkg"), std::string::npos);
    // The name is set for the whole program, not for this editor, so it is put back as soon as the
    // call is over; later tests load their shaders through it.
    fyr_editor::SetResourcePackageName(FYR_RESOURCES_PKG);
    const EditorPipelines &p = editor->pipelines;
    // A shader that could not be loaded is a handle of value 0, and creation carries on with it.
    EXPECT_EQ(p.shaders.tonemap_fragment.value, 0u);
    EXPECT_EQ(p.shaders.fullscreen_vertex.value, 0u);
    for (const TemplateRow &row : kTemplateRows) EXPECT_NE(templates().*row.member, nullptr) << row.name;
    // The sampler needs nothing from the package, so it has to work here as well.
    EXPECT_NE(p.repeat_sampler_index, VORN_NO_BINDLESS_INDEX);
    // The renderer reports the template when a pass first asks for it.
    vorn_command_list list = PassList(VK_FORMAT_R16G16B16A16_SFLOAT, false);
    CaptureStdout();
    EXPECT_EQ(vorn_GetPipeline(templates().tonemap, &list), nullptr);
    EXPECT_NE(GetCapturedStdout().find("[Tonemap]"), std::string::npos);
    // The mark stays on the template after the failed request; a template that builds does not
    // have it.
    EXPECT_TRUE(templates().tonemap->flags & VORN_TEMPLATE_BUILD_FAILED);
}

TEST_F(PipelinesTest, ReleasingFreesTheShadersAndTheSamplerOnce) {
    // Releasing clears the editor's struct, so a copy keeps the old handles for the lookups below.
    EditorPipelines made = editor->pipelines;
    vorn_command_list list = PassList(VK_FORMAT_R16G16B16A16_SFLOAT, true);
    // Builds a pipeline first, so that the release also deals with a template that has been used.
    ASSERT_NE(vorn_GetPipeline(made.templates.particle, &list), nullptr);
    fyr_editor::ReleaseEditorPipelines(&editor->pipelines);
    // The old handle values resolve to null once their objects are freed, which shows that they
    // were released and not merely forgotten.
    EXPECT_EQ(vorn__shader_of(made.shaders.anim_billboard_vertex), nullptr);
    EXPECT_EQ(vorn__shader_of(made.shaders.widget_line_fragment), nullptr);
    EXPECT_EQ(vorn_GetByHandle(&made.repeat_sampler), nullptr);
    // The cleared fields are what allows a repeated release to find nothing.
    EXPECT_EQ(editor->pipelines.templates.particle, nullptr);
    EXPECT_EQ(editor->pipelines.repeat_sampler.value, 0u);
    // The user-interface template stays its renderer's.
    EXPECT_TRUE(vorn__has_tag(imgui->t, VORN_KIND_PIPELINE_TEMPLATE));
    // A second release (the fixture's) finds nothing to free.
    fyr_editor::ReleaseEditorPipelines(&editor->pipelines);
}

// A null template leaves out just the copy that needs a source. The fixture's pipelines are
// released first so that the second creation does not overwrite live handles.
TEST_F(PipelinesTest, WithoutTheUserInterfaceTemplateThereIsNoSpriteBlendCopy) {
    fyr_editor::ReleaseEditorPipelines(&editor->pipelines);
    editor->CreatePipelines(nullptr);
    EXPECT_EQ(templates().imgui_sprite_blend, nullptr);
    EXPECT_NE(templates().composite_soft_particles, nullptr);
}

}  // namespace
