// The colour gradient editor: the three over-time colour graphs of an
// emitter (red, green, blue) edited as one bar of colour stops, with its
// popup (add, delete, flip, reset, presets, palette, picker, copy and paste).
// Stop i is node i of each of the three graphs; every edit keeps the three in
// step.
#pragma once

#include <imgui.h>
#include <sparkweave/sparkweave.h>

namespace fyr_editor {

class Editor;

struct ColorGradient {
    fyr_graph red, green, blue;
};

// What one Editor::DrawColorGradient call reports, for its caller's history.
enum GradientEvent : i32 {
    kGradientNone = 0,
    kGradientColorAdjusted = 1,
    kGradientPaletteColorPicked = 2,
    kGradientStopAdded = 3,
    kGradientStopDeleted = 4,
    kGradientStopMoved = 5,
    kGradientPresetApplied = 6,
    kGradientFlipped = 7,
    kGradientReset = 8,
    kGradientRampPasted = 9,
};

// The history text of an event (null for None).
const char *GradientEventDescription(i32 event);

// The bar's state for one emitter and gradient. Stops are kept as indices,
// checked against the graphs every frame, so that an undo, a paste or a
// re-sort never leaves a stale reference.
struct GradientEditState {
    i32 selected_stop;   // -1 none
    i32 dragged_stop;    // -1 none
    u8 popup_open;
    u8 gradient_changed;
    u8 zero[2];
    f32 popup_position;  // 0.001 to 1
    u32 swatch_random_frame;  // the swatch's start frame, drawn at each new life
};

constexpr u32 kGradientPaletteSize = 48;
constexpr u32 kGradientPresetCount = 15;
// The palette, red in the low byte, alpha 255 in the high byte.
extern const u32 kGradientPalette[kGradientPaletteSize];

void InitColorGradient(ColorGradient *gradient);
void FreeColorGradient(ColorGradient *gradient);

// Hue shift (degrees), brightness, saturation, contrast applied to a colour.
void AdjustGradientColor(const f32 adjust[4], f32 *r, f32 *g, f32 *b);

// Moves stop `index` to `position` (clamped to 0.001..1) in all three graphs
// and sorts them alike; returns the stop's index after sorting. The first
// stop never moves.
i32 MoveGradientStop(fyr_graph *red, fyr_graph *green, fyr_graph *blue, i32 index, f32 position);

// Replaces the three graphs by a preset with each colour adjusted.
void ApplyGradientPreset(const ColorGradient &preset, const f32 adjust[4], fyr_graph *r, fyr_graph *g, fyr_graph *b);
// Frees the presets, the clipboard and the bar states.
void FreeGradientEditor(Editor *editor);
// A faint bar between two groups of buttons on the current line, as the
// Graphs window's header and the gradient bar draw them.
void ToolbarSeparator(Editor *editor);

// The image frame a particle of `frame_count` frames shows `time_ms` into
// its life: the start frame, animated forwards or backwards at the frame
// rate, or the random start frame when the emitter does not animate.
u32 GradientSwatchFrame(u32 frame_count, f32 start_frame, f32 frame_rate, f32 time_ms, u32 option_flags,
                        u32 random_frame);
// The animated particle beside the gradient bar: the emitter's image over a
// particle's life, coloured by the ramp as the preview colours it (30 x 30,
// at the cursor); a tooltip shows it at full size and scrubs its frames.
void DrawGradientSwatch(Editor *editor, GradientEditState *state, fyr_effect_descriptor *emitter);

// The colour of a picked palette entry, or all zero when nothing was picked.
void DrawColorSwatchPopup(f32 out_colour[4], f32 dpi_scale);

}  // namespace fyr_editor
