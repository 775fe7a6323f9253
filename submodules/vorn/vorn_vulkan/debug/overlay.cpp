// The debug overlay: its set-up and clean-up with the context, the quads that
// text and rectangles add during a frame, and their draw over the pass that
// writes the swapchain.
#include "overlay.h"

#include "../backend/platform_table.h"
#include "../device/device.h"
#include "../device/swapchain.h"
#include "../graph/commands.h"
#include "../graph/records.h"
#include "../resources/buffer.h"
#include "../resources/pipeline.h"
#include "../resources/shader.h"
#include "log.h"
#include "profiler.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// Vulkan formats of the vertex attributes.
static constexpr u32 FORMAT_R8G8B8A8_UNORM = 37, FORMAT_R32_UINT = 98, FORMAT_R32G32_SFLOAT = 103;
static constexpr u32 BUFFER_VERTEX = 1, BUFFER_INDEX = 2, MEMORY_HOST_COHERENT = 1;
static constexpr f32 GLYPH_PIXELS = 8.0f;

// What the vertex shader reads from the push constants (24 bytes).
struct overlay_push_constants {
    f32 transform[4];  // 2 / width, 2 / height, -1, -1: window pixels to clip space
    u32 font_index;     // the font's texture-array index
    u32 sampler_index;  // the font sampler's index
};
static_assert(sizeof(overlay_push_constants) == 24, "the overlay shaders' push-constant block");

static vorn_debug_overlay *overlay_of(vorn_context *context) {
    if (!context || !(context->flags & VORN_CONTEXT_OVERLAY)) return nullptr;
    return context->overlay;
}

// --- Set-up and clean-up ---

static i32 create_buffers(vorn_context *context, vorn_debug_overlay *overlay) {
    vorn_buffer_info vertex_info, index_info;
    vorn_CreateBufferInfo(&vertex_info, BUFFER_VERTEX, MEMORY_HOST_COHERENT);
    vorn_CreateBufferInfo(&index_info, BUFFER_INDEX, MEMORY_HOST_COHERENT);
    for (u32 f = 0; f < VORN_FRAMES_IN_FLIGHT; ++f) {
        overlay->vertex_buffers[f] = vorn_CreateBuffer(context->device, VORN_OVERLAY_VERTEX_BYTES, &vertex_info);
        overlay->index_buffers[f] = vorn_CreateBuffer(context->device, VORN_OVERLAY_INDEX_BYTES, &index_info);
        if (!vorn_BufferData(overlay->vertex_buffers[f]) || !vorn_BufferData(overlay->index_buffers[f])) return 0;
    }
    return 1;
}

static vorn_handle make_shader(vorn_device *device, vorn_handle (*entry)(vorn_device *)) {
    return entry ? entry(device) : vorn_handle{};
}

// Vertex input of vorn_overlay_vertex, no culling or depth, and blending
// with the source alpha; the device's default pipeline layout.
static vorn_pipeline_template *create_template(vorn_device *device, vorn_debug_overlay *overlay) {
    vorn_pipeline_template *t = vorn_CreatePipelineTemplate(device, "Debug Overlay Pipeline");
    if (!t) return nullptr;
    vorn_AddVertexInputBindingDescription(t, 0, sizeof(vorn_overlay_vertex), 0);
    vorn_AddVertexAttribute(t, 0, 0, FORMAT_R32G32_SFLOAT, offsetof(vorn_overlay_vertex, x));
    vorn_AddVertexAttribute(t, 0, 1, FORMAT_R32G32_SFLOAT, offsetof(vorn_overlay_vertex, u));
    vorn_AddVertexAttribute(t, 0, 2, FORMAT_R8G8B8A8_UNORM, offsetof(vorn_overlay_vertex, colour));
    vorn_AddVertexAttribute(t, 0, 3, FORMAT_R32_UINT, offsetof(vorn_overlay_vertex, glyph));
    vorn_SetPipelineShaders(t, overlay->vertex_shader, overlay->fragment_shader);
    vorn_SetPipelineCullMode(t, 0);
    vorn_SetPipelineDepthTest(t, 0, 0);
    vorn_blend_state blend;
    vorn_SetPipelineBlendState(t, *vorn_ImGuiBlendState(&blend));
    return t;
}

i32 vorn__create_debug_overlay(vorn_context *context) {
    if (!(context->create_info.flags & VORN_CONTEXT_CREATE_OVERLAY)) return 1;
    vorn_device *device = context->device;
    auto *overlay = (vorn_debug_overlay *)vorn__allocate_zeroed(context->allocator, sizeof(vorn_debug_overlay));
    if (!overlay) return 0;
    context->overlay = overlay;
    if (!create_buffers(context, overlay)) return 0;
    context->flags |= VORN_CONTEXT_OVERLAY;
    overlay->vertex_shader = make_shader(device, device->platform->create_overlay_vertex_shader);
    overlay->fragment_shader = make_shader(device, device->platform->create_overlay_fragment_shader);
    // Without its shaders the overlay still collects quads; it has nothing
    // to draw them with, so each draw drops them.
    if (!vorn_GetByHandle(&overlay->vertex_shader) || !vorn_GetByHandle(&overlay->fragment_shader)) {
        vorn__console_warning("The debug overlay's shaders could not be made: the overlay will not be drawn.\n");
        return 1;
    }
    overlay->pipeline_template = create_template(device, overlay);
    return 1;
}

// The callers waited for the device: the buffers go at once.
void vorn__destroy_debug_overlay(vorn_context *context) {
    vorn_debug_overlay *overlay = context->overlay;
    if (!overlay) return;
    vorn_FreePipelineTemplate(overlay->pipeline_template);
    vorn_FreeShader(overlay->vertex_shader);
    vorn_FreeShader(overlay->fragment_shader);
    for (u32 f = 0; f < VORN_FRAMES_IN_FLIGHT; ++f) {
        vorn_FreeBufferNow(overlay->vertex_buffers[f]);
        vorn_FreeBufferNow(overlay->index_buffers[f]);
    }
    vorn__vector_release(context->allocator, &overlay->vertices);
    vorn__vector_release(context->allocator, &overlay->indices);
    vorn__allocator_free(context->allocator, overlay);
    context->overlay = nullptr;
    context->flags &= ~VORN_CONTEXT_OVERLAY;
}

// --- Quads ---

// Room for `more` elements: the array grows by half again (at least to 64).
template <class T> static i32 make_room(vorn_allocator *allocator, vorn_vector<T> *array, u32 more) {
    u32 count = vorn__vector_count(*array), capacity = vorn__vector_capacity(*array);
    if (count + more <= capacity) return 1;
    u32 wanted = capacity + capacity / 2;
    if (wanted < 64) wanted = 64;
    if (wanted < count + more) wanted = count + more;
    return vorn__vector_reserve_for(allocator, array, wanted);
}

// Adds the quad whose corners are given from the top left clockwise. A frame
// takes as many quads as a frame in flight's vertex buffer holds; the quads
// beyond are counted and dropped. Once there is room, the quad is written in
// place: text adds one per character.
static void add_quad(vorn_context *context, vorn_debug_overlay *overlay, const vorn_overlay_vertex (&corners)[4]) {
    vorn_allocator *allocator = context->allocator;
    if (overlay->vertex_count / 4 >= VORN_OVERLAY_MAX_QUADS || !make_room(allocator, &overlay->vertices, 4) ||
        !make_room(allocator, &overlay->indices, 6)) {
        overlay->dropped_quads += 1;
        return;
    }
    u32 first = overlay->vertex_count;
    memcpy(overlay->vertices + first, corners, sizeof corners);
    u32 *index = overlay->indices + overlay->index_count;
    for (u32 offset : {0u, 1u, 2u, 2u, 3u, 0u}) *index++ = first + offset;
    overlay->vertex_count += 4;
    overlay->index_count += 6;
    vorn__vector_header(overlay->vertices)->count = overlay->vertex_count;
    vorn__vector_header(overlay->indices)->count = overlay->index_count;
}

void vorn__overlay_rect(vorn_context *context, f32 x, f32 y, f32 width, f32 height, u32 colour) {
    vorn_debug_overlay *overlay = overlay_of(context);
    if (!overlay) return;
    const u32 glyph = VORN_OVERLAY_GLYPH_BLOCK;
    add_quad(context, overlay,
             {{x, y, 0, 0, colour, glyph},
              {x + width, y, 1, 0, colour, glyph},
              {x + width, y + height, 1, 1, colour, glyph},
              {x, y + height, 0, 1, colour, glyph}});
}

// The font layer of a character; bytes above 127 are negative as signed chars.
static u32 glyph_of(char c) {
    i32 code = (i32)(signed char)c;
    return code < 32 ? VORN_OVERLAY_GLYPH_UNKNOWN : (u32)(code - 32);
}

vorn_vec2 vorn__overlay_text(vorn_context *context, const char *text, f32 x, f32 y, u32 colour) {
    vorn_vec2 pen = {x, y};
    vorn_debug_overlay *overlay = context ? context->overlay : nullptr;
    if (!overlay || !text) return pen;
    for (const char *c = text; *c; ++c) {
        if (*c == '\n') {
            pen = {x, pen.y + GLYPH_PIXELS};
            continue;
        }
        // The font's layers are mirrored: u = 1 on the left edge shows them
        // the right way round.
        const f32 left = pen.x, top = pen.y, right = pen.x + GLYPH_PIXELS, bottom = pen.y + GLYPH_PIXELS;
        const u32 glyph = glyph_of(*c);
        add_quad(context, overlay,
                 {{left, top, 1, 0, colour, glyph},
                  {right, top, 0, 0, colour, glyph},
                  {right, bottom, 0, 1, colour, glyph},
                  {left, bottom, 1, 1, colour, glyph}});
        pen.x = right;
    }
    return pen;
}

void vorn_DebugOverlayPrintf(vorn_context *context, f32 x, f32 y, u32 colour, const char *format, ...) {
    if (!overlay_of(context) || !format) return;
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    vorn__overlay_text(context, text, x, y, colour);
}

// --- Drawing ---

static void empty_quads(vorn_debug_overlay *overlay) {
    vorn__vector_clear(overlay->vertices);
    vorn__vector_clear(overlay->indices);
    overlay->vertex_count = 0;
    overlay->index_count = 0;
}

// Copies the quads into the frame in flight's buffers and records their draw;
// false when there is nothing to draw them with.
static bool record_draw(vorn_command_list *list, vorn_debug_overlay *overlay) {
    vorn_context *context = list->context;
    vorn_device *device = context->device;
    const u32 *extent = context->swapchain ? context->swapchain->extent : context->extent;
    u32 f = context->current_fif & 1;
    void *vertices = vorn_BufferData(overlay->vertex_buffers[f]);
    void *indices = vorn_BufferData(overlay->index_buffers[f]);
    if (!vertices || !indices || !extent[0] || !extent[1]) return false;
    vorn_pipeline *pipeline = vorn_GetPipeline(overlay->pipeline_template, list);
    if (!pipeline) return false;
    memcpy(vertices, overlay->vertices, (u64)overlay->vertex_count * sizeof(vorn_overlay_vertex));
    memcpy(indices, overlay->indices, (u64)overlay->index_count * sizeof(u32));
    overlay_push_constants constants = {
        {2.0f / (f32)extent[0], 2.0f / (f32)extent[1], -1.0f, -1.0f}, device->font_image_index,
        device->font_sampler_index};
    vorn_cmd_BindPipeline(list, pipeline);
    vorn_cmd_BindVertexBuffer(list, 0, 1, overlay->vertex_buffers[f]);
    vorn_cmd_BindIndexBuffer(list, overlay->index_buffers[f]);
    vorn_cmd_SendPushConstants(list, &constants, sizeof constants);
    vorn_cmd_SetScreenSizedViewport(list, 0.0f, 1.0f);
    vorn_cmd_DrawIndexed(list, overlay->index_count, 1, 0, 0, 0);
    return true;
}

void vorn__draw_debug_overlay(vorn_command_list *list) {
    vorn_debug_overlay *overlay = list ? overlay_of(list->context) : nullptr;
    if (!overlay) return;
    if (overlay->index_count) record_draw(list, overlay);
    empty_quads(overlay);
}

void vorn__draw_overlays_for_group(vorn_command_list *list, vorn_pass_group *group, u32 rendering) {
    if (!rendering || !(group->flags & VORN_GROUP_SWAPCHAIN) || !overlay_of(list->context)) return;
    vorn__draw_gpu_profile_overlay(list->context);
    vorn__draw_cpu_profile_overlay(list->context);
    vorn__draw_debug_overlay(list);
}
