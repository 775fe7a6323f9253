// The graph editor's fields of the editor record: the plot context, the
// reusable curve sample lists, the graph clipboard, the snap toggle, the
// context popup's timing and the previews of easings and oscillators.
#pragma once

#include <sparkweave/sparkweave.h>

namespace fyr_plot {
struct Context;
}

namespace fyr_editor {

// Per slot: sample x and y values (f64), refilled every frame; they grow and
// are never shrunk, so steady drawing allocates nothing.
struct GraphCurveSamples {
    fyr_vector xs, ys;
};

struct GraphEditorState {
    fyr_plot::Context *plot_context;          // made by the first graph editor frame
    GraphCurveSamples curve_samples[3];
    GraphCurveSamples oscillated_curve_samples[3];
    fyr_vector segment_xs, segment_ys;        // one segment at a time
    f32 easing_preview_time;                  // ms, while an easing tooltip shows
    f32 oscillator_preview[2][100];           // x and y of the oscillator popup's preview
    fyr_graph graph_clipboard;
    i32 graph_clipboard_type;
    u8 graph_clipboard_full;
    u8 graph_snap;
    u8 graph_popup_open;
    u8 graph_popup_hovered;
    i64 graph_popup_open_time;                // ms (fyr__current_time_ms)
    f64 graph_popup_mouse[2];                 // plot position of the right-click
    // The colour gradient editor.
    fyr_vector gradient_presets;              // ColorGradient, built once
    fyr_graph gradient_clipboard[3];          // red, green, blue
    u8 gradient_clipboard_full;
    f32 gradient_preset_adjust[4];            // hue shift, brightness, saturation, contrast
    f32 gradient_swatch_time;
    fyr_vector gradient_states;               // GradientStateSlot, per emitter and gradient
};

}  // namespace fyr_editor
