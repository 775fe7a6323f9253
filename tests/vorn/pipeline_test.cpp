// Pipeline templates and the pipelines built from them: defaults and blend
// presets, copies, registration with shaders, the context's pipeline cache
// (one pipeline per template and rendering state, evicted when the template
// goes), build failures, and the legacy render passes of a device that draws
// without dynamic rendering. Runs on lavapipe with validation on; every
// device fails the program when it kept a validation message.
#include "image_test_support.h"
#include "support/test_device.h"

#include <vorn_vulkan/backend/vk_pipelines.h>
#include <vorn_vulkan/graph/records.h>
#include <vorn_vulkan/resources/pipeline.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Formats are kept as u32 because that is how the rendering state stores them in color_formats.
// The two differ, so a pipeline built for one can't be reused for the other.
constexpr u32 kRgba8 = VK_FORMAT_R8G8B8A8_UNORM;
constexpr u32 kRgba16f = VK_FORMAT_R16G16B16A16_SFLOAT;

// A triangle that covers the whole target, and a plain green fragment.
const char *const kFullScreenVertex = R"(#version 450
void main() {
    vec2 corner = vec2((gl_VertexIndex << 1) & 2, gl_VertexIndex & 2);
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";
// Writes opaque green to location 0 only. In an 8-bit UNORM target 1.0 is stored as 255, which
// gives the texel {0, 255, 0, 255} that the mip test compares with.
const char *const kGreenFragment = R"(#version 450
layout(location = 0) out vec4 colour;
void main() { colour = vec4(0.0, 1.0, 0.0, 1.0); }
)";
// A vertex shader that reads a position and a colour per vertex.
const char *const kInputVertex = R"(#version 450
layout(location = 0) in vec2 position;
layout(location = 1) in vec4 colour;
void main() { gl_Position = vec4(position * colour.a, 0.0, 1.0); }
)";

// Resolves a handle to the shader object itself, not to a copy, so a write through the result
// changes the shader for other users too. The cast is unchecked: pass shader handles only.
vorn_shader *shader_of(vorn_handle handle) { return (vorn_shader *)vorn_GetByHandle(&handle); }

// Takes a snapshot of the templates registered with a shader, in list order. The tests compare it
// with exact lists, so a template left registered by an earlier test would make a later one fail.
std::vector<vorn_pipeline_template *> dependents(vorn_handle handle) {
    vorn_shader *shader = shader_of(handle);
    // A handle that resolves to nothing gives an empty list, the same answer as a shader without
    // templates.
    if (!shader) return {};
    return std::vector<vorn_pipeline_template *>(shader->templates,
                                                 shader->templates + vorn__vector_count(shader->templates));
}

// A command list as a pass callback sees it, for a rendering state of colour
// formats, a depth format and a sample count; no command buffer is needed
// to build pipelines.
vorn_command_list list_for(vorn_context *context, std::vector<u32> colours, u32 depth = 0, u32 samples = 1) {
    // Zeroing the list leaves render_target.key at 0 and the recorder null. The legacy tests must
    // set the key afterwards, because there it selects the render pass to build against.
    vorn_command_list list = {};
    list.context = context;
    list.device = context->device;
    list.render_target.color_count = (u32)colours.size();
    // The count isn't checked against the size of color_formats, so callers have to stay within
    // it. The longest list used here has three formats.
    for (size_t i = 0; i < colours.size(); ++i) list.render_target.color_formats[i] = colours[i];
    list.render_target.depth_format = depth;
    list.render_target.samples = samples;
    return list;
}

// Shaders shared by the tests of the shared device, compiled once.
struct Shaders {
    // The handles belong to the shared device and are not freed by the tests, which free only
    // their templates. Freeing one of them in a test would break the tests that run after it.
    vorn_handle vertex, fragment, input_vertex;
};
const Shaders &shaders() {
    // The lambda runs on the first call only, so the shared device must be usable by then. Later
    // calls return the same handles, whichever test happened to come first.
    static Shaders s = [] {
        vorn_device *device = vorn_test::device();
        Shaders made;
        made.vertex = vorn_CreateShader(device, kFullScreenVertex, VORN_SHADER_VERTEX, "full screen", nullptr, 0, 1);
        made.fragment = vorn_CreateShader(device, kGreenFragment, VORN_SHADER_FRAGMENT, "green", nullptr, 0, 1);
        made.input_vertex = vorn_CreateShader(device, kInputVertex, VORN_SHADER_VERTEX, "input", nullptr, 0, 1);
        return made;
    }();
    return s;
}

// Compares addresses and never reads through the pointer, so it may be asked about a pipeline
// whose template has already been freed.
bool cached(vorn_context *context, vorn_pipeline *pipeline) {
    for (u32 i = 0; i < vorn__vector_count(context->pipelines); ++i)
        if (context->pipelines[i] == pipeline) return true;
    return false;
}

// --- Templates ---

TEST(PipelineTemplates, StartWithTheDefaults) {
    // A fresh template must be usable once it has shaders: other tests here build pipelines from
    // one without setting topology, blend or layout, so they depend on the values checked here.
    vorn_device *device = vorn_test::device();
    ASSERT_NE(device, nullptr);
    vorn_pipeline_template *t = vorn_CreatePipelineTemplate(device, "defaults");
    ASSERT_TRUE(vorn__has_tag(t, VORN_KIND_PIPELINE_TEMPLATE));
    EXPECT_EQ(t->device, device);
    EXPECT_STREQ(t->name, "defaults");
    EXPECT_EQ(t->topology, (u32)VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST);
    EXPECT_EQ(t->polygon_mode, (u32)VK_POLYGON_MODE_FILL);
    EXPECT_EQ(t->cull_mode, (u32)VK_CULL_MODE_NONE);
    EXPECT_EQ(t->front_face, (u32)VK_FRONT_FACE_CLOCKWISE);
    EXPECT_EQ(t->line_width, 1.0f);
    EXPECT_EQ(t->depth_compare_op, (u32)VK_COMPARE_OP_LESS_OR_EQUAL);
    // One sum checks five unsigned fields: a single field left at 1 makes the total nonzero.
    EXPECT_EQ(t->depth_test_enable + t->depth_write_enable + t->depth_bias_enable + t->flags + t->view_mask, 0u);
    EXPECT_STREQ(t->vertex_entry, "main");
    EXPECT_STREQ(t->fragment_entry, "main");
    EXPECT_EQ(t->vertex_shader.value, 0u);
    // A template starts with the device's default layout rather than none, so
    // vorn_SetPipelineLayout is needed only to replace it.
    EXPECT_EQ(t->layout, device->default_pipeline_layout);
    vorn_blend_state premultiplied;
    vorn_PreMultiplyBlendState(&premultiplied);
    // The default blend state is compared bytewise with the premultiplied preset, so changing
    // either the preset or the default alone makes this fail.
    EXPECT_EQ(memcmp(&t->blend, &premultiplied, sizeof premultiplied), 0);
    vorn_FreePipelineTemplate(t);
}

TEST(PipelineTemplates, BlendPresetsFillAllEightWords) {
    struct Case {
        // A preset fills the state it is given and returns the same pointer. This lets a caller
        // write *vorn_AdditiveBlendState(&additive) as an argument, as the copy test does.
        vorn_blend_state *(*preset)(vorn_blend_state *);
        vorn_blend_state expected;
    } cases[] = {
        {vorn_AdditiveBlendState,
         {1, VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ONE, VK_BLEND_OP_ADD, VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ONE,
          VK_BLEND_OP_ADD, 0xF}},
        {vorn_ImGuiBlendState,
         {1, VK_BLEND_FACTOR_SRC_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA, VK_BLEND_OP_ADD,
          VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA, VK_BLEND_FACTOR_ZERO, VK_BLEND_OP_ADD, 0xF}},
        {vorn_PreMultiplyBlendState,
         {1, VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA, VK_BLEND_OP_ADD, VK_BLEND_FACTOR_ONE,
          VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA, VK_BLEND_OP_ADD, 0xF}},
    };
    for (const Case &c : cases) {
        vorn_blend_state state;
        // The fill pattern makes untouched words visible: a word the preset skipped would keep
        // 0xABABABAB, which is no expected value. With zeroed memory, a skipped
        // VK_BLEND_FACTOR_ZERO or VK_BLEND_OP_ADD would go unnoticed, since both are 0.
        memset(&state, 0xAB, sizeof state);
        EXPECT_EQ(c.preset(&state), &state);
        EXPECT_EQ(memcmp(&state, &c.expected, sizeof state), 0);
    }
}

// A copy takes the settings, including the shader handles, but the shaders don't list it yet. Only
// a shader setter called on the copy registers it, so the test follows the lists of both shaders
// from the copy to the last free.
TEST(PipelineTemplates, ACopyKeepsTheSettingsAndRegistersOnlyThroughASetter) {
    vorn_device *device = vorn_test::device();
    const Shaders &s = shaders();
    vorn_pipeline_template *source = vorn_CreatePipelineTemplate(device, "source");
    vorn_SetPipelineShaders(source, s.input_vertex, s.fragment);
    vorn_SetPipelineTopology(source, VK_PRIMITIVE_TOPOLOGY_LINE_LIST);
    vorn_SetPipelineCullMode(source, VK_CULL_MODE_BACK_BIT);
    vorn_SetPipelineDepthTest(source, 1, 1);
    vorn_blend_state additive;
    vorn_SetPipelineBlendState(source, *vorn_AdditiveBlendState(&additive));
    // The stride of 24 is the sum of the two attributes below: two floats for the position (8
    // bytes) and four for the colour (16 bytes), hence the colour's offset of 8. The last argument
    // ends up in input_rate.
    vorn_vertex_binding binding = vorn_AddVertexInputBindingDescription(source, 0, 24, 1);
    EXPECT_EQ(binding.stride, 24u);
    vorn_AddVertexAttribute(source, 0, 0, VK_FORMAT_R32G32_SFLOAT, 0);
    vorn_AddVertexAttribute(source, 0, 1, VK_FORMAT_R32G32B32A32_SFLOAT, 8);
    // Set by hand to show that a failed build of the source isn't inherited; otherwise a copy
    // would start out marked as failed without ever having been tried.
    source->flags = VORN_TEMPLATE_BUILD_FAILED;

    vorn_pipeline_template *copy = vorn_CopyPipelineTemplate("copy", source);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->name, "copy");
    EXPECT_EQ(copy->topology, (u32)VK_PRIMITIVE_TOPOLOGY_LINE_LIST);
    EXPECT_EQ(copy->cull_mode, (u32)VK_CULL_MODE_BACK_BIT);
    // The sum is 2 only because both depth fields were copied as 1.
    EXPECT_EQ(copy->depth_test_enable + copy->depth_write_enable, 2u);
    EXPECT_EQ(memcmp(&copy->blend, &additive, sizeof additive), 0);
    EXPECT_EQ(copy->flags, 0u);  // the flags are the new template's own
    ASSERT_EQ(vorn__vector_count(copy->bindings), 1u);
    // The two arrays are sized differently in the copy: room for 8 bindings although one is used,
    // but room for exactly the 2 attributes present.
    EXPECT_EQ(vorn__vector_capacity(copy->bindings), 8u);
    EXPECT_EQ(copy->bindings[0].input_rate, 1u);
    ASSERT_EQ(vorn__vector_count(copy->attributes), 2u);
    EXPECT_EQ(vorn__vector_capacity(copy->attributes), 2u);
    EXPECT_EQ(copy->attributes[1].offset, 8u);
    EXPECT_EQ(copy->vertex_shader.value, s.input_vertex.value);
    // The copy holds the vertex shader's handle at this point, yet the shader lists the source
    // alone.
    EXPECT_EQ(dependents(s.input_vertex), std::vector<vorn_pipeline_template *>{source});

    // Setting the handle the copy already holds is enough to register it. Only the vertex shader
    // is set, so the fragment shader's list still holds the source alone.
    vorn_SetPipelineVertexShader(copy, s.input_vertex);
    EXPECT_EQ(dependents(s.input_vertex), (std::vector<vorn_pipeline_template *>{source, copy}));
    EXPECT_EQ(dependents(s.fragment), std::vector<vorn_pipeline_template *>{source});
    // Freeing a template removes it from the lists of its shaders and leaves other templates in
    // place. Without that, the shader would keep a pointer to freed memory.
    vorn_FreePipelineTemplate(source);
    EXPECT_EQ(dependents(s.input_vertex), std::vector<vorn_pipeline_template *>{copy});
    EXPECT_TRUE(dependents(s.fragment).empty());
    vorn_FreePipelineTemplate(copy);
    EXPECT_TRUE(dependents(s.input_vertex).empty());
}

// Registration follows the handle: setting the same shader twice keeps one entry, and setting
// another one removes the template from the old shader's list before or as it joins the new one.
TEST(PipelineTemplates, ShaderSettersMoveTheRegistrationAndListATemplateOnce) {
    vorn_device *device = vorn_test::device();
    const Shaders &s = shaders();
    vorn_pipeline_template *t = vorn_CreatePipelineTemplate(device, "twice");
    vorn_SetPipelineVertexShader(t, s.vertex);
    vorn_SetPipelineVertexShader(t, s.vertex);
    EXPECT_EQ(dependents(s.vertex), std::vector<vorn_pipeline_template *>{t});
    vorn_SetPipelineShaders(t, s.input_vertex, s.fragment);
    EXPECT_TRUE(dependents(s.vertex).empty());
    EXPECT_EQ(dependents(s.input_vertex), std::vector<vorn_pipeline_template *>{t});
    EXPECT_EQ(dependents(s.fragment), std::vector<vorn_pipeline_template *>{t});
    // An empty handle unregisters without registering anywhere.
    vorn_SetPipelineFragmentShader(t, vorn_handle{});
    EXPECT_TRUE(dependents(s.fragment).empty());
    vorn_FreePipelineTemplate(t);
    EXPECT_TRUE(dependents(s.input_vertex).empty());
}

TEST(PipelineTemplates, DepthTestTurnsOffStencilAndDepthBounds) {
    vorn_pipeline_template *t = vorn_CreatePipelineTemplate(vorn_test::device(), "depth");
    // Both fields are switched on directly so that the setter has something to clear. Its
    // arguments are test and write, and 1, 0 asks for a depth test that leaves the depth buffer
    // unchanged.
    t->stencil_test_enable = 1;
    t->depth_bounds_test_enable = 1;
    vorn_SetPipelineDepthTest(t, 1, 0);
    EXPECT_EQ(t->depth_test_enable, 1u);
    EXPECT_EQ(t->depth_write_enable, 0u);
    EXPECT_EQ(t->stencil_test_enable, 0u);
    EXPECT_EQ(t->depth_bounds_test_enable, 0u);
    vorn_FreePipelineTemplate(t);
}

// --- Create-info pieces ---

TEST(PipelinePieces, FollowTheTemplateAndTheRenderingState) {
    // The fields up to render_pass are inputs and the last three are expected results. A sample
    // count of 0 must come out as 1, since Vulkan has no sample count of zero, and leaving out the
    // fragment module must reduce the stages from 2 to 1.
    struct Case {
        const char *name;
        u32 depth_bias;
        u32 samples;
        u32 colours;
        bool fragment;
        bool render_pass;
        u32 dynamic_states;
        u32 rasterization_samples;
        u32 stages;
    } cases[] = {
        {"plain", 0, 1, 1, true, false, 2, 1, 2},
        {"depth bias", 1, 1, 1, true, false, 3, 1, 2},
        {"no sample count given", 0, 0, 1, true, false, 2, 1, 2},
        {"multisampled", 0, 4, 1, true, false, 2, 4, 2},
        {"three colours", 0, 1, 3, true, false, 2, 1, 2},
        {"depth only", 0, 1, 0, false, false, 2, 1, 1},
        {"legacy", 0, 1, 2, true, true, 2, 1, 2},
    };
    vorn_pipeline_template *t = vorn_CreatePipelineTemplate(vorn_test::device(), "pieces");
    vorn_context *context = vorn_test::context();
    // Made-up handle values: the test only inspects the filled structures and creates no pipeline
    // from them. The step through uintptr_t lets the cast work whether Vulkan defines these
    // handles as pointers or as 64-bit integers.
    VkShaderModule vertex = (VkShaderModule)(uintptr_t)0x10, fragment = (VkShaderModule)(uintptr_t)0x20;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The template is shared by the cases, so this is set each time; otherwise the depth bias
        // of the second case would carry over into the third and give it three dynamic states.
        t->depth_bias_enable = c.depth_bias;
        vorn_command_list list = list_for(context, std::vector<u32>(c.colours, kRgba8), 0, c.samples);
        VkRenderPass render_pass = c.render_pass ? (VkRenderPass)(uintptr_t)0x30 : VK_NULL_HANDLE;
        // The create infos point into this structure, as pNext does to pieces.rendering below. It
        // therefore has to stay where it was filled and live until the pipeline is created; a copy
        // would still point at the original.
        vorn_vk_pipeline_pieces pieces;
        vorn__vk_fill_pipeline_pieces(t, &list.render_target, vertex, c.fragment ? fragment : VK_NULL_HANDLE,
                                      VK_NULL_HANDLE, render_pass, &pieces);
        EXPECT_EQ(pieces.dynamic.dynamicStateCount, c.dynamic_states);
        // The third dynamic state exists only with depth bias on, so the entry is read only in
        // that case.
        if (c.depth_bias) {
            EXPECT_EQ(pieces.dynamic_states[2], VK_DYNAMIC_STATE_DEPTH_BIAS);
        }
        EXPECT_EQ((u32)pieces.multisample.rasterizationSamples, c.rasterization_samples);
        EXPECT_EQ(pieces.info.stageCount, c.stages);
        EXPECT_EQ(pieces.blend.attachmentCount, c.colours);
        // The template has a single blend state, which is repeated for each colour attachment.
        // With no colours the loop checks nothing.
        for (u32 i = 0; i < c.colours; ++i)
            EXPECT_EQ(memcmp(&pieces.blend_attachments[i], &pieces.blend_attachments[0],
                             sizeof pieces.blend_attachments[0]),
                      0);
        EXPECT_EQ(pieces.info.renderPass, render_pass);
        // A pipeline gets its attachment formats from one of two places: the chained rendering
        // info for dynamic rendering, or the render pass. With a render pass, the chain must be
        // empty.
        EXPECT_EQ(pieces.info.pNext, c.render_pass ? nullptr : (const void *)&pieces.rendering);
        EXPECT_EQ(pieces.rendering.colorAttachmentCount, c.colours);
    }
    vorn_FreePipelineTemplate(t);
}

// --- Pipelines on the shared device (dynamic rendering) ---

TEST(Pipelines, OnePerRenderingStateCachedAndEvictedWithTheirTemplate) {
    vorn_device *device = vorn_test::device();
    vorn_context *context = vorn_test::context();
    ASSERT_NE(context, nullptr);
    const Shaders &s = shaders();
    vorn_pipeline_template *t = vorn_CreatePipelineTemplate(device, "formats");
    vorn_SetPipelineShaders(t, s.vertex, s.fragment);
    vorn_command_list rgba8 = list_for(context, {kRgba8});
    vorn_command_list rgba16f = list_for(context, {kRgba16f});
    // The depth format comes from the device instead of a constant, so that the pipeline uses one
    // the device has chosen for itself.
    vorn_command_list three = list_for(context, {kRgba8, kRgba16f, kRgba8}, device->depth_format);
    vorn_command_list multisampled = list_for(context, {kRgba8}, 0, 4);

    // The lists leave the key at 0, so it is the formats and sample counts that have to separate
    // one pipeline from another here. Asking again with the same state must return the same
    // pointer instead of building a second time.
    vorn_pipeline *first = vorn_GetPipeline(t, &rgba8);
    vorn_pipeline *second = vorn_GetPipeline(t, &rgba16f);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_NE(first->backend->handle, 0u);
    EXPECT_EQ(first->pipeline_template, t);
    EXPECT_EQ(first->layout, device->default_pipeline_layout);
    EXPECT_EQ(vorn_GetPipeline(t, &rgba8), first);  // the next frame's pass
    EXPECT_NE(vorn_GetPipeline(t, &three), nullptr);
    EXPECT_NE(vorn_GetPipeline(t, &multisampled), nullptr);
    EXPECT_NE(vorn_test::read_log().find("Built pipeline formats\n"), std::string::npos);

    // Freeing the template must also evict its pipelines. A cached entry that outlived it could
    // otherwise be matched by a later template allocated at the same address, which is what the
    // second half tries.
    vorn_FreePipelineTemplate(t);
    EXPECT_FALSE(cached(context, first));
    EXPECT_FALSE(cached(context, second));
    // A new template, quite possibly at the freed one's address, gets its own.
    vorn_pipeline_template *next = vorn_CreatePipelineTemplate(device, "next");
    // An empty fragment handle is accepted: the pipeline then has a vertex stage alone. It must
    // build both for a colour target and for a target with depth only.
    vorn_SetPipelineShaders(next, s.vertex, vorn_handle{});
    vorn_command_list depth_only = list_for(context, {}, device->depth_format);
    vorn_pipeline *again = vorn_GetPipeline(next, &rgba8);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, first);
    EXPECT_EQ(again->pipeline_template, next);
    EXPECT_NE(vorn_GetPipeline(next, &depth_only), nullptr);
    vorn_FreePipelineTemplate(next);
}

// The attribute locations 0 and 1 match the inputs of kInputVertex. An input rate of 0 is
// VK_VERTEX_INPUT_RATE_VERTEX, so both attributes advance per vertex.
TEST(Pipelines, VertexInputFromTheTemplateBuilds) {
    vorn_pipeline_template *t = vorn_CreatePipelineTemplate(vorn_test::device(), "vertex input");
    vorn_SetPipelineShaders(t, shaders().input_vertex, shaders().fragment);
    vorn_AddVertexInputBindingDescription(t, 0, 24, 0);
    vorn_AddVertexAttribute(t, 0, 0, VK_FORMAT_R32G32_SFLOAT, 0);
    vorn_AddVertexAttribute(t, 0, 1, VK_FORMAT_R32G32B32A32_SFLOAT, 8);
    vorn_command_list list = list_for(vorn_test::context(), {kRgba8});
    EXPECT_NE(vorn_GetPipeline(t, &list), nullptr);
    vorn_FreePipelineTemplate(t);
}

TEST(Pipelines, MissingSpirvWarnsOnceAndAShaderSetterAllowsAnotherTry) {
    vorn_device *device = vorn_test::device();
    const Shaders &s = shaders();
    vorn_pipeline_template *t = vorn_CreatePipelineTemplate(device, "no spirv");
    vorn_SetPipelineShaders(t, s.vertex, s.fragment);
    vorn_shader *fragment = shader_of(s.fragment);
    // The shader is shared with other tests, so its size is saved here and put back below. The
    // checks in between are EXPECTs, which don't leave the function, so the restoring line is
    // reached even when one of them fails.
    u64 size = fragment->spirv_size;
    fragment->spirv_size = 0;
    vorn_command_list list = list_for(vorn_test::context(), {kRgba8});

    CaptureStdout();
    EXPECT_EQ(vorn_GetPipeline(t, &list), nullptr);
    std::string first = GetCapturedStdout();
    EXPECT_NE(first.find("ERROR: Unable to build and cache pipeline [no spirv]. Check the log and validation errors "
                         "for the most recent errors."),
              std::string::npos);
    // The flag is what keeps the second request silent: the failure is remembered in the template,
    // so a pass that asks again for each frame doesn't repeat the message.
    EXPECT_TRUE(t->flags & VORN_TEMPLATE_BUILD_FAILED);
    std::string log = vorn_test::read_log();
    EXPECT_NE(log.find(std::string("Fragment shader [") + fragment->name +
                       "] in pipeline [no spirv] did not have any spv data, make sure it's compiled.\n"),
              std::string::npos);
    // Checks that the vertex shader wasn't blamed. If the log has no "Vertex shader [" at all, the
    // inner find gives npos, and a search that starts at npos finds nothing either, so the check
    // passes.
    EXPECT_EQ(log.find("in pipeline [no spirv]", log.find("Vertex shader [")), std::string::npos);
    CaptureStdout();
    EXPECT_EQ(vorn_GetPipeline(t, &list), nullptr);
    EXPECT_EQ(GetCapturedStdout(), "");

    fragment->spirv_size = size;
    // Setting the same handle again clears the failed flag, so the next request tries to build.
    // The size must be restored first, or that attempt would fail like the first.
    vorn_SetPipelineFragmentShader(t, s.fragment);
    EXPECT_FALSE(t->flags & VORN_TEMPLATE_BUILD_FAILED);
    EXPECT_NE(vorn_GetPipeline(t, &list), nullptr);
    vorn_FreePipelineTemplate(t);
}

TEST(Pipelines, ATemplateWithoutALayoutWarnsAndGivesNone) {
    vorn_pipeline_template *t = vorn_CreatePipelineTemplate(vorn_test::device(), "no layout");
    vorn_SetPipelineShaders(t, shaders().vertex, shaders().fragment);
    // Null replaces the default layout that the template was created with. The request must then
    // return null with a message that names the template.
    vorn_SetPipelineLayout(t, nullptr);
    vorn_command_list list = list_for(vorn_test::context(), {kRgba8});
    CaptureStdout();
    EXPECT_EQ(vorn_GetPipeline(t, &list), nullptr);
    EXPECT_NE(GetCapturedStdout().find("ERROR: You're trying to build a pipeline (no layout) that has no pipeline "
                                       "layout configured. You can add descriptor layouts when building the "
                                       "pipeline with vorn_SetPipelineLayout."),
              std::string::npos);
    vorn_FreePipelineTemplate(t);
}

TEST(Pipelines, TheDynamicRenderingDeviceKeepsTheDynamicEntries) {
    const vorn_platform *table = vorn_test::device()->platform;
    EXPECT_EQ(table->build_pipeline, vorn__vk_build_pipeline);
    EXPECT_NE(table->begin_render_pass, vorn__vk_begin_legacy_render_pass);
    // This entry is null on a device with dynamic rendering, so code that calls through the table
    // has to test it first.
    EXPECT_EQ(table->cleanup_legacy_framebuffers, nullptr);
}

// --- Legacy render passes ---

// What a pass group with colour attachments (the second resolved when asked)
// and depth describes.
struct Description {
    // The attachments in info hold pointers to nodes and to resolve_view inside this same object.
    // It must not be copied or moved: the copy would point into the original, and both destructors
    // would release the same array.
    vorn_rendering_info info = {};
    // Room for two colours, which is the most the constructor may be asked for; it doesn't check
    // the count.
    vorn_resource_node nodes[2] = {};
    // Stays null. The attachment gets the address of this pointer, and that address alone marks it
    // as resolved when the layout is worked out.
    vorn_image_view *resolve_view = nullptr;
    vorn_allocator *allocator;

    Description(vorn_allocator *a, u64 hash, u32 colours, bool resolve_second, bool depth, u32 depth_format)
        : allocator(a) {
        for (u32 i = 0; i < colours; ++i) {
            vorn_color_attachment c = {};
            c.layout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
            c.load_op = VK_ATTACHMENT_LOAD_OP_CLEAR;
            c.store_op = VK_ATTACHMENT_STORE_OP_STORE;
            c.format = kRgba8;
            c.node = &nodes[i];
            // Gives each colour its own red value, 0.25 for the first and 0.5 for the second, so
            // that swapped clear values would show.
            nodes[i].clear_color[0] = 0.25f * (f32)(i + 1);
            if (resolve_second && i == 1) {
                c.resolve_view = &resolve_view;
                c.resolve_layout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
            }
            vorn__vector_push_value(allocator, &info.color_attachments, c);
        }
        // Resolving needs a multisampled source, so the whole pass has 4 samples when a resolve is
        // asked for and 1 otherwise.
        info.samples = resolve_second ? 4 : 1;
        if (depth) {
            info.depth.present = 1;
            info.depth.format = depth_format;
            info.depth.layout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
            info.depth.load_op = VK_ATTACHMENT_LOAD_OP_CLEAR;
            info.depth.store_op = VK_ATTACHMENT_STORE_OP_DONT_CARE;
            info.depth.clear_value[0] = 1.0f;
            info.depth_format = depth_format;
        }
        // The hash is what a render pass is kept under. A command list finds that pass again only
        // when its render_target.key has the same value.
        info.hash = hash;
    }
    ~Description() { vorn__vector_release(allocator, &info.color_attachments); }
};

// Two colours, the second one resolved, and depth give four attachments: 0 and 1 are the colours,
// 2 is the resolve target of colour 1 and 3 is depth.
TEST(LegacyPasses, ResolvedAttachmentsFollowTheColoursAndDepthComesLast) {
    vorn_context *context = vorn_test::context();
    Description d(context->allocator, 1, 2, true, true, VK_FORMAT_D32_SFLOAT);
    vorn_vk_legacy_pass_layout layout;
    ASSERT_EQ(vorn__vk_legacy_pass_layout(&d.info, &layout), 1);
    ASSERT_EQ(layout.attachment_count, 4u);
    EXPECT_EQ(layout.attachments[0].samples, VK_SAMPLE_COUNT_4_BIT);
    EXPECT_EQ(layout.attachments[2].samples, VK_SAMPLE_COUNT_1_BIT);  // the resolve of colour 1
    EXPECT_EQ(layout.attachments[2].loadOp, VK_ATTACHMENT_LOAD_OP_DONT_CARE);
    EXPECT_EQ(layout.attachments[3].format, VK_FORMAT_D32_SFLOAT);
    EXPECT_EQ(layout.resolved, 1u);
    // Vulkan matches resolve references to colour references by position, so colour 0 needs an
    // unused entry for the resolve of colour 1 to land at index 1.
    EXPECT_EQ(layout.resolves[0].attachment, VK_ATTACHMENT_UNUSED);
    EXPECT_EQ(layout.resolves[1].attachment, 2u);
    EXPECT_EQ(layout.depth.attachment, 3u);

    VkClearValue values[17];
    // Vulkan looks clear values up by attachment number. The resolve target therefore takes slot 2
    // although it isn't cleared; without that slot the depth value would move from index 3 to 2.
    ASSERT_EQ(vorn__vk_legacy_clear_values(&d.info, values, 17), 4u);
    EXPECT_EQ(values[0].color.float32[0], 0.25f);
    EXPECT_EQ(values[1].color.float32[0], 0.5f);
    EXPECT_EQ(values[2].color.float32[0], 0.0f);
    EXPECT_EQ(values[3].depthStencil.depth, 1.0f);
}

// A device of its own that never uses dynamic rendering, with a headless
// context.
class LegacyDevice : public ::testing::Test {
  protected:
    // A failed ASSERT here ends the setup and skips the test body, but TearDown still runs. That
    // is why the pointers start as null and are tested there.
    void SetUp() override {
        // The device logs into a folder of its own, so the log lines and cache sizes the tests
        // look for can't come from another device.
        std::string folder = vorn_test::make_temp_folder("legacy_passes");
        log_folder = folder;
        vorn_device_builder *builder = vorn_test::begin_device(vorn_test::kDeviceFlags | 0x100u);
        vorn_DeviceBuilderLogPath(builder, folder.c_str());
        device = vorn_EndDeviceBuilder(builder);
        ASSERT_NE(device, nullptr);
        vorn_context_create_info info = vorn_CreateContextInfo();
        context = vorn_CreateHeadlessContext(device, &info);
        ASSERT_NE(context, nullptr);
        vertex = vorn_CreateShader(device, kFullScreenVertex, VORN_SHADER_VERTEX, "full screen", nullptr, 0, 1);
        fragment = vorn_CreateShader(device, kGreenFragment, VORN_SHADER_FRAGMENT, "green", nullptr, 0, 1);
        t = vorn_CreatePipelineTemplate(device, "legacy");
        vorn_SetPipelineShaders(t, vertex, fragment);
    }
    void TearDown() override {
        // Objects go in the reverse order of their use: the template before its shaders, then the
        // context and the device last. The validation messages are read while the device still
        // exists, and the folder is removed after the device that logs into it.
        if (t) vorn_FreePipelineTemplate(t);
        vorn_FreeShader(vertex);
        vorn_FreeShader(fragment);
        if (context) vorn_DestroyContext(context);
        if (device) {
            EXPECT_EQ(vorn_test::validation_messages(device), "");
            vorn_DestroyDevice(device);
        }
        std::filesystem::remove_all(log_folder);
    }
    std::string log() { return vorn_test::read_file(log_folder + "/vorn_log.txt"); }

    std::string log_folder;
    vorn_device *device = nullptr;
    vorn_context *context = nullptr;
    vorn_handle vertex = {}, fragment = {};
    vorn_pipeline_template *t = nullptr;
};

TEST_F(LegacyDevice, TheTableTakesTheLegacyEntries) {
    const vorn_platform *table = device->platform;
    EXPECT_TRUE(device->flags & VORN_DEVICE_FLAG_LEGACY_RENDER_PASSES);
    EXPECT_EQ(table->build_pipeline, vorn__vk_build_legacy_pipeline);
    EXPECT_EQ(table->begin_render_pass, vorn__vk_begin_legacy_render_pass);
    EXPECT_EQ(table->end_render_pass, vorn__vk_end_legacy_render_pass);
    EXPECT_EQ(table->cleanup_legacy_framebuffers, vorn__vk_cleanup_legacy_framebuffers);
}

// The first two descriptions are separate objects with equal contents and the same hash, so the
// second request must find the first one's pass. The third has another hash and brings the cache
// to two.
TEST_F(LegacyDevice, EqualDescriptionsShareARenderPassThatPipelinesBuildAgainst) {
    Description a(context->allocator, 0x5151, 1, false, true, device->depth_format);
    Description b(context->allocator, 0x5151, 1, false, true, device->depth_format);
    Description other(context->allocator, 0x7272, 2, false, false, 0);
    VkRenderPass pass = vorn__vk_get_legacy_render_pass(device, &a.info);
    ASSERT_NE(pass, VK_NULL_HANDLE);
    EXPECT_EQ(vorn__vk_get_legacy_render_pass(device, &b.info), pass);
    EXPECT_NE(vorn__vk_get_legacy_render_pass(device, &other.info), VK_NULL_HANDLE);
    EXPECT_EQ(vorn__vector_count(device->backend->legacy_passes), 2u);
    EXPECT_NE(log().find("Created legacy VkRenderPass (cache size: 1)\n"), std::string::npos);
    EXPECT_NE(log().find("Created legacy VkRenderPass (cache size: 2)\n"), std::string::npos);

    vorn_command_list list = list_for(context, {kRgba8}, device->depth_format);
    // Links the list to the pass made from description a. The formats must agree too: one RGBA8
    // colour, the device's depth format and one sample.
    list.render_target.key = 0x5151;
    vorn_pipeline *pipeline = vorn_GetPipeline(t, &list);
    ASSERT_NE(pipeline, nullptr);
    EXPECT_NE(log().find("Built legacy pipeline legacy\n"), std::string::npos);

    // A rendering state whose pass was never begun has nothing to build against.
    vorn_command_list unknown = list_for(context, {kRgba8});
    // No pass is kept under this key, so the build fails and marks the template, even though the
    // same template has just given a pipeline for another key.
    unknown.render_target.key = 0x9999;
    CaptureStdout();
    EXPECT_EQ(vorn_GetPipeline(t, &unknown), nullptr);
    // Called only to end the capture; the error text itself is checked on the shared device.
    GetCapturedStdout();
    EXPECT_TRUE(t->flags & VORN_TEMPLATE_BUILD_FAILED);
}

TEST_F(LegacyDevice, ARenderPassFromARenderingStateIsKeptUnderKeyZeroOnce) {
    vorn_command_list list = list_for(context, {kRgba8, kRgba16f}, device->depth_format);
    // The list's key is still 0 from list_for, and the pass is stored under it. The second call
    // must find that entry, so the count stays at one and the handle doesn't change.
    device->platform->create_render_pass(device, &list.render_target);
    VkRenderPass made = vorn__vk_find_legacy_render_pass(device, 0);
    ASSERT_NE(made, VK_NULL_HANDLE);
    device->platform->create_render_pass(device, &list.render_target);
    EXPECT_EQ(vorn__vk_find_legacy_render_pass(device, 0), made);
    EXPECT_EQ(vorn__vector_count(device->backend->legacy_passes), 1u);
}

// A pass into mip 0 of a four-mip image: the framebuffer needs a view of
// that mip alone, made for the frame in flight and destroyed when it comes
// round again. The left half is drawn green over the red clear colour.
TEST_F(LegacyDevice, APassDrawsIntoMipZeroOfAMipmappedImage) {
    vorn_image_info image_info = image_test::info(8, 8, 4, kRgba8,
                                                  VORN_IMAGE_COLOR_ATTACHMENT | image_test::kTransferImage);
    vorn_handle handle = vorn_CreateImage(device, &image_info);
    vorn_image *image = (vorn_image *)vorn_GetByHandle(&handle);
    ASSERT_NE(image, nullptr);
    Description d(context->allocator, 0xABCD, 1, false, false, 0);
    // Replaces the 0.25 red from the constructor with full red and full alpha. Green and blue stay
    // 0, so the cleared texels read back as {255, 0, 0, 255}.
    d.nodes[0].clear_color[0] = 1.0f;
    d.nodes[0].clear_color[3] = 1.0f;
    // The description points at the image's own view and size, so the image must stay alive while
    // the pass is being recorded.
    d.info.color_attachments[0].view = &image->default_view;
    d.info.area_width = &image->info.width;
    d.info.area_height = &image->info.height;

    vorn_imm_recorder *recorder = vorn_imm_BeginCommandBuffer(device, VORN_QUEUE_GRAPHICS);
    ASSERT_NE(recorder, nullptr);
    // Moves the four mips of the one layer to the layout that the attachment names, before the
    // pass begins.
    ASSERT_EQ(vorn__vk_transition_image_layout(recorder, image, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, 0, 4, 0, 1),
              1);
    vorn_command_list list = list_for(context, {kRgba8});
    list.recorder = &recorder->buffer;
    list.render_target.key = d.info.hash;
    // Must come before the pipeline is requested: beginning the pass is what makes the render pass
    // available under the list's key, and without it the build has nothing to work against.
    ASSERT_EQ(device->platform->begin_render_pass(&list, &d.info), 1);
    vorn_pipeline *pipeline = vorn_GetPipeline(t, &list);
    ASSERT_NE(pipeline, nullptr);
    vkCmdBindPipeline(recorder->buffer, VK_PIPELINE_BIND_POINT_GRAPHICS, (VkPipeline)pipeline->backend->handle);
    // The viewport and scissor are dynamic, so they must be set before the draw. The viewport
    // covers the full 8 by 8 texels and the scissor cuts the triangle off after column 3, which
    // leaves columns 4 to 7 in the clear colour.
    VkViewport viewport = {0, 0, 8, 8, 0, 1};
    VkRect2D scissor = {{0, 0}, {4, 8}};
    vkCmdSetViewport(recorder->buffer, 0, 1, &viewport);
    vkCmdSetScissor(recorder->buffer, 0, 1, &scissor);
    vkCmdDraw(recorder->buffer, 3, 1, 0, 0);
    device->platform->end_render_pass(&list);
    ASSERT_EQ(vorn_imm_EndCommandBuffer(recorder), 1);

    // Per-frame lists come in two slots, and the lowest bit of the frame counter selects one.
    u32 fif = context->current_fif & 1;
    EXPECT_EQ(vorn__vector_count(context->backend->legacy_views[fif]), 1u);
    EXPECT_EQ(vorn__vector_count(context->backend->legacy_framebuffers[fif]), 1u);
    std::vector<u8> texels = image_test::read_back(device, image, 0);
    ASSERT_EQ(texels.size(), 8u * 8u * 4u);
    const std::vector<u8> green = {0, 255, 0, 255}, red = {255, 0, 0, 255};
    // Texels are four bytes each, row by row. Column 0 lies inside the scissor and is green;
    // column 7 starts at byte 28 and keeps the red clear.
    EXPECT_EQ(std::vector<u8>(texels.begin(), texels.begin() + 4), green);          // (0, 0)
    EXPECT_EQ(std::vector<u8>(texels.begin() + 7 * 4, texels.begin() + 8 * 4), red);  // (7, 0)

    // The frame counter hasn't moved, so this cleans the very slot that was just filled. It has to
    // follow the finished submission and come before the image is freed, because the view refers
    // to that image.
    vorn__frame_cleanup(context);
    EXPECT_EQ(vorn__vector_count(context->backend->legacy_views[fif]), 0u);
    EXPECT_EQ(vorn__vector_count(context->backend->legacy_framebuffers[fif]), 0u);
    vorn_FreeImageNow(handle);
}

}  // namespace
