// The animated particle beside the gradient bar: the emitter's image frame
// at a moment of a particle's life, rendered by the preview's shape pass
// with the ramp colour, intensity and alpha of that moment.
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "editor/frame/main_frame.h"
#include "editor/graph/color_gradient.h"
#include "editor/history/history.h"
#include "editor/shell/editor.h"
#include "render/ui/image_widgets.h"

namespace fyr_editor {

namespace {

// DrawColorGradient keeps 40 pixels free beside the bar, so a larger swatch needs that number
// raised too.
constexpr f32 kSwatchSize = 30;

// The "Draw Shape Preview" push block as the shader reads it.
struct ShapePreviewBlock {
    // The block is copied byte for byte, so the order and size of the fields are part of the
    // contract with the shader. The fourteen fields of four bytes make 56 bytes without padding.
    u32 frame_layer;
    f32 uv_min_x, uv_min_y, uv_max_x, uv_max_y;
    u32 shape_array_index;
    u32 ramp_array_index;
    u32 reserved;
    f32 curved_alpha;
    f32 alpha_sharpness;
    f32 intensity;
    f32 gradient;
    u32 ramp_row;
    u32 ramp_layer;
};
static_assert(sizeof(ShapePreviewBlock) == sizeof(PreviewRenderState::shape_preview_constants),
              "the swatch fills the whole shape preview block");

// A missing image or a count below 1 gives 1, so callers may take a remainder by the result.
u32 FrameCountOf(const fyr_image_record *image) {
    return image && image->frame_count >= 1 ? (u32)image->frame_count : 1;
}

// Advances the swatch clock by one tick; a new life may draw a new random
// start frame. Returns t, the fraction of the life.
f32 AdvanceSwatchTime(Editor *editor, GradientEditState *state, const fyr_effect_descriptor *emitter, u32 frames) {
    const f32 life = emitter->max_life;
    // The clock is kept on the editor and not per gradient. With a life of 1000, a clock at 990
    // and a tick of 16 it passes the end and restarts at 0; the 6 left over are dropped.
    editor->gradient_swatch_time += editor->tick_ms;
    if (editor->gradient_swatch_time > life) {
        editor->gradient_swatch_time = 0;
        if ((emitter->option_flags & FYR_OPTION_IMAGE_RANDOM_START_FRAME) && frames > 1)
            state->swatch_random_frame = (u32)std::rand() % frames;
    }
    // A life of 0 would divide by zero, so the swatch then stays at the start of the ramp.
    return life > 0 ? editor->gradient_swatch_time / life : 0;
}

// Lets an emitter without the graph still be drawn: the caller names the value that stands in for
// it.
f32 GraphValueAt(Editor *editor, fyr_effect_descriptor *emitter, i32 graph_type, f32 t, f32 otherwise) {
    const fyr_graph *graph = ItemGraphAt(emitter, graph_type, ItemGraphIndex(editor, emitter, graph_type));
    return graph ? fyr__evaluate_easing_graph(graph, t) : otherwise;
}

void FillShapeBlock(Editor *editor, fyr_effect_descriptor *emitter, const fyr_image_record *image, u32 frame, f32 t) {
    ShapePreviewBlock block = {};
    const fyr_gpu_shapes *shapes = editor->library ? editor->library->gpu_shapes : nullptr;
    const u32 record = image->first_shape_index + frame;
    // An index past the uploaded shapes leaves the layer and texture coordinates at the zeros the
    // block started with, instead of reading beyond the array.
    if (shapes && record < fyr_GetGpuShapeCount(shapes)) {
        const fyr_shape_frame &shape = fyr_GetGpuShapeData(shapes)[record];
        block.frame_layer = shape.layer;
        block.uv_min_x = shape.uv[0], block.uv_min_y = shape.uv[1];
        block.uv_max_x = shape.uv[2], block.uv_max_y = shape.uv[3];
    }
    block.shape_array_index = editor->preview_render.shape_atlas_texture_index;
    block.ramp_array_index = editor->preview_render.ramp_texture_index;
    const fyr_graph_set *set = editor->library ? fyr__get_graph_set(editor->library, emitter->graph_set_index) : nullptr;
    if (set && set->color_ramp_position >= 0) {
        // Layer and row share one integer: 0x00020005 means layer 2, row 5. The test above rules
        // out negative values, so the sign bit is clear and 15 bits remain for the layer.
        block.ramp_layer = ((u32)set->color_ramp_position >> 16) & 0x7FFF;
        block.ramp_row = (u32)set->color_ramp_position & 0xFFFF;
    }
    block.curved_alpha = GraphValueAt(editor, emitter, FYR_GRAPH_OVERTIME_CURVED_ALPHA, t, 1);
    block.alpha_sharpness = GraphValueAt(editor, emitter, FYR_GRAPH_OVERTIME_ALPHA_SHARPNESS, t, 1);
    block.intensity = GraphValueAt(editor, emitter, FYR_GRAPH_OVERTIME_INTENSITY, t, 1);
    // The fallback is t itself, so without a mapper graph the ramp is read straight along the
    // particle's life.
    block.gradient = GraphValueAt(editor, emitter, FYR_GRAPH_OVERTIME_GRADIENT_MAPPER, t, t);
    memcpy(editor->shape_preview_constants, &block, sizeof block);
}

// While hovered: the frame at full size; with the left button down the
// mouse chooses the frame across the swatch.
u32 SwatchTooltip(Editor *editor, const fyr_image_record *image, u32 frames, u32 frame) {
    // The hover test concerns the last item drawn, so this must run before anything else is drawn
    // after the swatch's Dummy.
    if (!ImGui::IsItemHovered()) return frame;
    if (ImGui::IsMouseDown(ImGuiMouseButton_Left) && frames > 1) {
        const f32 width = ImGui::GetItemRectSize().x;
        const f32 u = width > 0 ? (ImGui::GetIO().MousePos.x - ImGui::GetItemRectMin().x) / width : 0;
        // The fraction is clamped and the result rounded down: with 8 frames, the middle of the
        // swatch gives 7 * 0.5 = 3.5, so frame 3.
        frame = (u32)((frames - 1) * std::fmin(std::fmax(u, 0.0f), 1.0f));
    }
    ImGui::BeginTooltip();
    const ImVec2 at = ImGui::GetCursorPos();
    DrawImageAspectFit(&editor->shape_image_region, image->width, image->height, ShapeImageCallback, editor);
    ImGui::SetCursorPos(at);
    // The cursor went back to the image's corner, so this reserves its full size and the tooltip
    // grows to fit it.
    ImGui::Dummy(ImVec2(image->width, image->height));
    ImGui::EndTooltip();
    return frame;
}

}  // namespace

u32 GradientSwatchFrame(u32 frame_count, f32 start_frame, f32 frame_rate, f32 time_ms, u32 option_flags,
                        u32 random_frame) {
    const u32 n = frame_count;
    if (n == 0) return 0;
    // The remainder of a negative number is negative in C++, so n is added back. With 8 frames, a
    // start of 10 becomes 2 and a start of -1 becomes 7.
    const i64 first = (i64)start_frame % (i64)n;
    const u32 start = (u32)(first < 0 ? first + n : first);
    if (n == 1) return start;
    const i64 steps = (i64)(frame_rate * time_ms / 1000.0f) % (i64)n;
    const u32 k = (u32)(steps < 0 ? steps + n : steps);
    const bool animate = option_flags & FYR_OPTION_IMAGE_ANIMATE;
    const bool reverse = option_flags & FYR_OPTION_IMAGE_REVERSE_ANIMATION;
    // Animation takes precedence over the random start frame. At 12 frames per second, 500 ms are
    // 6 steps; from frame 2 of 8 that is frame 0 forwards and frame 4 in reverse. Adding n first
    // keeps the unsigned subtraction from wrapping, as k is below n.
    if (animate) return reverse ? (n + start - k) % n : (start + k) % n;
    if (option_flags & FYR_OPTION_IMAGE_RANDOM_START_FRAME) return random_frame % n;
    return start;
}

void DrawGradientSwatch(Editor *editor, GradientEditState *state, fyr_effect_descriptor *emitter) {
    const fyr_image_record *image = static_cast<const fyr_image_record *>(emitter->image);
    const fyr_emitter_properties *properties = fyr__get_emitter_properties(emitter);
    const ImVec2 at = ImGui::GetCursorPos();
    // The space is taken even when there is no image, so the layout beside the bar does not jump.
    ImGui::Dummy(ImVec2(kSwatchSize, kSwatchSize));
    if (!image || !properties) return;
    const u32 frames = FrameCountOf(image);
    // The clock has to advance before the frame is chosen, since this call may reset the time and
    // draw the random frame that the next one reads.
    const f32 t = AdvanceSwatchTime(editor, state, emitter, frames);
    u32 frame = GradientSwatchFrame(frames, properties->image_start_frame, properties->image_frame_rate,
                                    editor->gradient_swatch_time, emitter->option_flags,
                                    state->swatch_random_frame);
    frame = SwatchTooltip(editor, image, frames, frame);
    editor->shape_image_region.width = (u32)image->width;
    editor->shape_image_region.height = (u32)image->height;
    // The image is drawn over the space already reserved, and the cursor is then put back so that
    // following items are laid out as if the Dummy were all there is.
    const ImVec2 after = ImGui::GetCursorPos();
    ImGui::SetCursorPos(at);
    DrawImageAspectFit(&editor->shape_image_region, kSwatchSize, kSwatchSize, ShapeImageCallback, editor);
    ImGui::SetCursorPos(after);
    FillShapeBlock(editor, emitter, image, frame, t);
}

}  // namespace fyr_editor
