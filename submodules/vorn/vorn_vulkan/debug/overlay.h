// The debug overlay of a context created with VORN_CONTEXT_CREATE_OVERLAY:
// text in an 8 x 8 bitmap font and filled rectangles in window pixels, drawn
// over the pass that writes the swapchain. During a frame the calls below
// collect quads; the frame-graph executor copies them into the frame in
// flight's mapped buffers and draws them with one indexed draw.
//
// Threads: the frame thread (device/context.h), as the context it draws into.
#pragma once

#include "../core/maths.h"
#include "../core/objects.h"
#include "../core/resource_store.h"
#include "../device/context.h"

struct vorn_buffer;
struct vorn_pipeline_template;
struct vorn_command_list;
struct vorn_frame_graph;
struct vorn_pass_group;

// One overlay vertex as the vertex shader reads it (24 bytes).
struct vorn_overlay_vertex {
    f32 x, y;     // window pixels
    f32 u, v;
    u32 colour;   // red in the lowest byte, then green, blue, alpha
    u32 glyph;    // font layer, 0..95
};
static_assert(sizeof(vorn_overlay_vertex) == 24, "the overlay pipeline's vertex stride");

// The overlay's buffers: 4 MiB of vertices and 2 MiB of indices per frame in
// flight. A frame holds as many quads as the vertex buffer takes.
#define VORN_OVERLAY_VERTEX_BYTES (4ull << 20)
#define VORN_OVERLAY_INDEX_BYTES (2ull << 20)
#define VORN_OVERLAY_MAX_QUADS ((u32)(VORN_OVERLAY_VERTEX_BYTES / (4 * sizeof(vorn_overlay_vertex))))  // 43,690
#define VORN_OVERLAY_GLYPH_BLOCK 95u     // code 127: every pixel set
#define VORN_OVERLAY_GLYPH_UNKNOWN 31u   // '?'

// The overlay state of a context (context allocator).
struct vorn_debug_overlay {
    vorn_buffer *vertex_buffers[VORN_FRAMES_IN_FLIGHT];  // host visible, coherent, mapped
    vorn_buffer *index_buffers[VORN_FRAMES_IN_FLIGHT];
    vorn_pipeline_template *pipeline_template;  // "Debug Overlay Pipeline"
    vorn_handle vertex_shader;
    vorn_handle fragment_shader;
    vorn_vector<vorn_overlay_vertex> vertices;  // this frame's quads (context allocator)
    vorn_vector<u32> indices;
    u32 vertex_count;  // equal to the arrays' counts
    u32 index_count;
    // Quads refused because the frame already held VORN_OVERLAY_MAX_QUADS (or
    // memory ran out); counts up for the context's life.
    u64 dropped_quads;
};

// Makes the overlay of a context created with VORN_CONTEXT_CREATE_OVERLAY and
// sets VORN_CONTEXT_OVERLAY; 1 when made or not asked for, 0 on failure.
i32 vorn__create_debug_overlay(vorn_context *context);
// Frees the overlay's buffers, template, shaders and arrays, and the record.
void vorn__destroy_debug_overlay(vorn_context *context);

// Adds a filled rectangle (nothing when the overlay is off).
void vorn__overlay_rect(vorn_context *context, f32 x, f32 y, f32 width, f32 height, u32 colour);
// Adds one 8 x 8 quad per character from (x, y); a newline goes back to x, 8
// pixels lower; characters outside 32..127 show as '?'. Returns the pen
// position after the last character. Callers check that the overlay is on.
vorn_vec2 vorn__overlay_text(vorn_context *context, const char *text, f32 x, f32 y, u32 colour);
// printf-style text of up to 1023 characters (nothing when the overlay is off).
void vorn_DebugOverlayPrintf(vorn_context *context, f32 x, f32 y, u32 colour, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 5, 6)))
#endif
    ;
// Records the draw of this frame's quads into the current rendering scope,
// then empties them, drawn or not.
void vorn__draw_debug_overlay(vorn_command_list *list);
// The executor's hook after a group's passes, inside its rendering scope:
// when the overlay is on and the group writes the swapchain, the profiler
// panels and then the overlay are drawn.
void vorn__draw_overlays_for_group(vorn_command_list *list, vorn_pass_group *group, u32 rendering);
