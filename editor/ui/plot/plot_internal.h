// The plot layer's own records: per-plot state kept across frames under the
// plot's toolkit id, and the state of the plot being drawn.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include "editor/ui/plot/plot.h"

namespace fyr_plot {

struct AxisState {
    Range limits;
    Range constraint{-1e300, 1e300};
    bool has_limits = false;  // set once the first limits were applied
};

// What a plot keeps from one frame to the next.
struct PlotState {
    ImGuiID id = 0;
    AxisState axes[2];
    // Interaction: at most one tool is pressed at a time; a delayed tool is
    // held only after the mouse moved past the drag threshold.
    int pressed_tool = 0;
    bool tool_pressed = false;
    bool tool_held = false;
    bool press_reported = false;  // the tool has seen its press
    ImVec2 grab_offset;       // pointer minus the tool's pixel position at the press
    int hovered_tool = 0;     // the tool nearest the mouse in the last frame
    bool any_tool_hovered = false;
    bool panning = false;
};

// The plot of the current frame, from BeginPlot to EndPlot.
struct CurrentPlot {
    PlotState *state = nullptr;
    PlotFlags flags = 0;
    ImRect frame;   // the whole item
    ImRect area;    // inside the axes
    const char *labels[2] = {nullptr, nullptr};
    AxisFlags axis_flags[2] = {0, 0};
    bool setup_locked = false;
    bool hovered = false;   // the mouse is over the plot area and may act on it
    bool fitting = false;
    bool fit_has[2] = {false, false};
    Range fit[2];
    // Next hover candidate among this frame's tools.
    int best_tool = 0;
    float best_distance = 0;
    ImVec2 best_pixel;
    bool best_found = false;
    ImVec4 line_colour;
    float line_weight = 1;
    bool line_style_set = false;
    ImGuiLastItemData item;  // the plot item, restored at EndPlot
};

struct Context {
    ImGuiStorage index;             // plot id -> position in `plots` + 1
    ImVector<PlotState *> plots;
    CurrentPlot current;
    bool in_plot = false;
    bool fit_next = false;
    ImVector<ImVec2> scratch;       // pixel points of one line, reused
    Transform last_transform;       // of the plot ended last
};

Context &Ctx();
CurrentPlot &Cur();
void LockSetup();
Transform CurrentTransform();
void ExtendFit(double x, double y);
void DrawAxes(const Transform &transform);
void ApplyWheelZoom(CurrentPlot &plot);
void ApplyPan(CurrentPlot &plot);

}  // namespace fyr_plot
