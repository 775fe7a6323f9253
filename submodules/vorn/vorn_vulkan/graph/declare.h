// What the declaration files share: the calling thread's declaration state
// (its builder, whether a graph is being declared, whether that graph's arena
// ran out) and the two ways a declaration call marks its graph invalid.
#pragma once

#include "frame_graph.h"

// The thread's builder while it declares a graph whose memory has not run
// out; null otherwise. Every declaration call starts here, so that after an
// exhausted arena the calls return null or do nothing.
vorn_frame_graph_builder *vorn__declaring_builder(void);
// The graph the thread is declaring (also when its arena ran out), or null.
vorn_frame_graph *vorn__graph_in_progress(void);
// 1 when the arena of the graph being declared ran out.
u32 vorn__graph_exhausted(void);
// The graph is no longer being declared; the builder stays current until its
// clean-up.
void vorn__end_declaration(void);
// Forgets the thread's builder (its arena is the caller's to free first).
void vorn__forget_builder(void);

// The builder's arena could not give what the graph needs: status 0x8, and
// one warning (console and log) for the graph.
void vorn__graph_out_of_memory(vorn_frame_graph_builder *builder);
// A declaration the graph cannot honour: the validation error `message` and
// status 0x8.
void vorn__graph_declaration_error(vorn_frame_graph_builder *builder, const char *message);

// The aspect of a format: DEPTH for D16, X8_D24 and D32; STENCIL for S8; both
// for the combined formats; COLOR for any other.
inline u32 vorn__format_aspect(u32 format) {
    if (format >= 124 && format <= 126) return 0x2u;
    if (format == 127) return 0x4u;
    if (format >= 128 && format <= 130) return 0x6u;
    return 0x1u;
}
