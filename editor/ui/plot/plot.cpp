// Plot contexts, BeginPlot/EndPlot, the set-up calls, the view's mouse
// handling (pan, zoom), fitting and the coordinate queries.
#include "editor/ui/plot/plot_internal.h"

#include <cmath>

namespace fyr_plot {

namespace {

Context *g_context = nullptr;

constexpr float kFramePadding = 6.0f;
constexpr double kFitPadding = 0.05;      // of the fitted span, on each side
constexpr double kZoomPerWheelStep = 0.15;

// The index stores the position plus one, because 0 is what the lookup returns for an id it has
// not seen. The states are allocated one by one, so a reference to one stays good when the list
// grows. They live until DestroyContext frees them.
PlotState &StateFor(Context &context, ImGuiID id) {
    int slot = context.index.GetInt(id, 0);
    if (slot == 0) {
        PlotState *state = IM_NEW(PlotState)();
        state->id = id;
        context.plots.push_back(state);
        slot = context.plots.Size;
        context.index.SetInt(id, slot);
    }
    return *context.plots[slot - 1];
}

// The smallest span a zoom may reach around `centre`, so that a view never
// collapses to nothing.
double MinimumSpan(double centre) { return 1e-9 * ImMax(1.0, std::fabs(centre)); }

void ClampAxis(AxisState &axis) {
    // Empty and reversed limits both open up to the smallest span above `min`, so that later
    // divisions by the span have something to divide by.
    if (!(axis.limits.max > axis.limits.min)) axis.limits.max = axis.limits.min + MinimumSpan(axis.limits.min);
    axis.limits = ClampRange(axis.limits, axis.constraint.min, axis.constraint.max);
}

// Room around the plot area for the tick labels and the axis labels.
void LayOutArea(CurrentPlot &plot) {
    const float line = ImGui::GetTextLineHeight();
    ImRect area = plot.frame;
    area.Expand(-kFramePadding);
    if (!(plot.axis_flags[Axis_X] & AxisFlags_NoTickLabels)) area.Max.y -= line + 2;
    if (!(plot.axis_flags[Axis_X] & AxisFlags_NoLabel) && plot.labels[Axis_X] && plot.labels[Axis_X][0] != '\0')
        area.Max.y -= line + 2;
    if (!(plot.axis_flags[Axis_Y] & AxisFlags_NoLabel) && plot.labels[Axis_Y] && plot.labels[Axis_Y][0] != '\0')
        area.Min.x += line + 2;
    // The room comes from a fixed sample text, not from the labels shown, so the plot area does
    // not shift sideways while the view moves.
    if (!(plot.axis_flags[Axis_Y] & AxisFlags_NoTickLabels)) area.Min.x += ImGui::CalcTextSize("-0000.00").x + 4;
    // Keeps at least one pixel in a tiny frame; ApplyPan divides by the width and height.
    if (area.Max.x < area.Min.x + 1) area.Max.x = area.Min.x + 1;
    if (area.Max.y < area.Min.y + 1) area.Max.y = area.Min.y + 1;
    plot.area = area;
}

void FinishFit(CurrentPlot &plot) {
    for (int a = 0; a < 2; ++a) {
        // An axis that saw no finite value keeps its limits.
        if (!plot.fit_has[a]) continue;
        Range fit = plot.fit[a];
        double pad = fit.Size() * kFitPadding;
        // A single value has no span to take a share of: 20 gets a pad of 2 and shows 18 to 22,
        // while 0 shows -0.5 to 0.5.
        if (pad <= 0) pad = ImMax(0.5, std::fabs(fit.min) * 0.1);
        AxisState &axis = plot.state->axes[a];
        axis.limits = {fit.min - pad, fit.max + pad};
        // A fit keeps inside the constraints by cutting, not by shifting.
        axis.limits.min = ImMax(axis.limits.min, axis.constraint.min);
        axis.limits.max = ImMin(axis.limits.max, axis.constraint.max);
        // Data outside the constraints can leave the cut range reversed. This reopens it to a
        // sliver and moves it inside.
        ClampAxis(axis);
    }
}

// A press on the plot area goes to the tool under the mouse, else it pans.
void HandlePress(CurrentPlot &plot) {
    PlotState &state = *plot.state;
    state.hovered_tool = plot.best_tool;
    state.any_tool_hovered = plot.best_found;
    const bool busy = state.tool_pressed || state.panning;
    if (!busy && plot.hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
        if (plot.best_found) {
            state.pressed_tool = plot.best_tool;
            state.tool_pressed = true;
            state.tool_held = false;
            state.press_reported = false;
            state.grab_offset = ImGui::GetIO().MousePos - plot.best_pixel;
        } else {
            state.panning = true;
        }
        // Claims the mouse for the plot, so that the toolkit does not give the drag to another
        // item or to the window.
        ImGui::SetActiveID(state.id, ImGui::GetCurrentWindow());
        ImGui::SetFocusID(state.id, ImGui::GetCurrentWindow());
    }
    // Looks at the button's state rather than at a release event, so a drag whose release fell in
    // a frame without this plot still ends the next time it is drawn.
    if (!ImGui::IsMouseDown(ImGuiMouseButton_Left) && (state.tool_pressed || state.panning)) {
        state.tool_pressed = state.tool_held = state.panning = false;
        if (ImGui::GetActiveID() == state.id) ImGui::ClearActiveID();
    }
}

}  // namespace

// Moves the range inside the bounds and keeps its width where that fits: 8 to 14 within 0 to 10
// becomes 4 to 10. A wider range is cut to the bounds.
Range ClampRange(Range range, double lo, double hi) {
    const double width = ImMin(range.Size(), hi - lo);
    if (range.min < lo) {
        range.min = lo;
        range.max = lo + width;
    } else if (range.max > hi) {
        range.max = hi;
        range.min = hi - width;
    } else {
        range.max = range.min + width;
    }
    return range;
}

Context &Ctx() {
    IM_ASSERT(g_context != nullptr && "no current plot context");
    return *g_context;
}

CurrentPlot &Cur() {
    IM_ASSERT(Ctx().in_plot && "not inside a plot");
    return Ctx().current;
}

// The first context becomes the current one; with another already current, the new one has to be
// chosen through SetCurrentContext.
Context *CreateContext() {
    Context *context = IM_NEW(Context)();
    if (g_context == nullptr) g_context = context;
    return context;
}

// Null stands for the current context. The context owns its plot states, and the current pointer
// is cleared when it pointed here.
void DestroyContext(Context *context) {
    if (context == nullptr) context = g_context;
    if (context == nullptr) return;
    for (PlotState *state : context->plots) IM_DELETE(state);
    if (g_context == context) g_context = nullptr;
    IM_DELETE(context);
}

void SetCurrentContext(Context *context) { g_context = context; }
Context *GetCurrentContext() { return g_context; }

void SetNextAxesToFit() { Ctx().fit_next = true; }

// After false, EndPlot must not be called: `in_plot` is not set and Cur would assert.
bool BeginPlot(const char *id, ImVec2 size, PlotFlags flags) {
    Context &context = Ctx();
    IM_ASSERT(!context.in_plot && "plots do not nest");
    ImGuiWindow *window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    const ImGuiID plot_id = window->GetID(id);
    const ImVec2 frame_size = ImGui::CalcItemSize(size, 300, 200);
    const ImRect frame(window->DC.CursorPos, window->DC.CursorPos + frame_size);
    ImGui::ItemSize(frame);
    if (!ImGui::ItemAdd(frame, plot_id)) {
        // A clipped plot uses up the fit request, so that it does not pass to the next plot.
        context.fit_next = false;
        return false;
    }
    CurrentPlot &plot = context.current;
    // Clears the previous plot's labels, fit, best tool and set-up lock. What lasts between frames
    // lives in the state fetched below.
    plot = CurrentPlot();
    plot.state = &StateFor(context, plot_id);
    plot.flags = flags;
    plot.frame = frame;
    plot.fitting = context.fit_next;
    context.fit_next = false;
    plot.hovered = ImGui::ItemHoverable(frame, plot_id);
    // Keeps the wheel from scrolling the window while the mouse is over the plot.
    if (plot.hovered) ImGui::SetItemUsingMouseWheel();
    // Items drawn inside the plot overwrite this. EndPlot puts it back, so item queries made after
    // the plot refer to the plot itself.
    plot.item = ImGui::GetCurrentContext()->LastItemData;
    context.in_plot = true;
    return true;
}

void EndPlot() {
    Context &context = Ctx();
    CurrentPlot &plot = Cur();
    // A plot without items gets its axes here, and the clip rectangle that the next line pops.
    LockSetup();
    ImGui::PopClipRect();
    // The items are already drawn by now, so fitted limits show from the next frame on.
    if (plot.fitting) FinishFit(plot);
    HandlePress(plot);
    // Taken after the fit, so it holds the fitted limits, and before `in_plot` is cleared, which
    // CurrentTransform relies on.
    context.last_transform = CurrentTransform();
    ImGuiContext &g = *ImGui::GetCurrentContext();
    g.LastItemData = plot.item;
    context.in_plot = false;
}

void SetupAxes(const char *x_label, const char *y_label, AxisFlags x_flags, AxisFlags y_flags) {
    CurrentPlot &plot = Cur();
    IM_ASSERT(!plot.setup_locked && "set-up after the first item");
    plot.labels[Axis_X] = x_label;
    plot.labels[Axis_Y] = y_label;
    plot.axis_flags[Axis_X] = x_flags;
    plot.axis_flags[Axis_Y] = y_flags;
}

void SetupAxisLimits(Axis axis, double min, double max, Cond cond) {
    CurrentPlot &plot = Cur();
    IM_ASSERT(!plot.setup_locked && "set-up after the first item");
    AxisState &state = plot.state->axes[axis];
    // Any other condition than Cond_Always applies just while the plot has no limits, and leaves
    // later panning and zooming alone. LockSetup also marks its default limits as set.
    if (cond == Cond_Always || !state.has_limits) {
        state.limits = {min, max};
        state.has_limits = true;
    }
}

void SetupAxesLimits(double x_min, double x_max, double y_min, double y_max, Cond cond) {
    SetupAxisLimits(Axis_X, x_min, x_max, cond);
    SetupAxisLimits(Axis_Y, y_min, y_max, cond);
}

void SetupAxisLimitsConstraints(Axis axis, double min, double max) {
    CurrentPlot &plot = Cur();
    IM_ASSERT(!plot.setup_locked && "set-up after the first item");
    // Stored with the plot and applied by LockSetup, so limits and constraints may be set in
    // either order.
    plot.state->axes[axis].constraint = {min, max};
}

void ApplyPan(CurrentPlot &plot) {
    PlotState &state = *plot.state;
    if (!state.panning || !ImGui::IsMouseDown(ImGuiMouseButton_Left)) return;
    const ImVec2 delta = ImGui::GetIO().MouseDelta;
    AxisState &x = state.axes[Axis_X];
    AxisState &y = state.axes[Axis_Y];
    // In an area 200 pixels wide showing 0 to 10, a move of 20 pixels to the right gives 1 and the
    // view becomes -1 to 9, so the content follows the mouse. The y limits take the opposite sign
    // because pixels grow downwards.
    const double dx = delta.x / plot.area.GetWidth() * x.limits.Size();
    const double dy = delta.y / plot.area.GetHeight() * y.limits.Size();
    x.limits = ClampRange({x.limits.min - dx, x.limits.max - dx}, x.constraint.min, x.constraint.max);
    y.limits = ClampRange({y.limits.min + dy, y.limits.max + dy}, y.constraint.min, y.constraint.max);
}

void ApplyWheelZoom(CurrentPlot &plot) {
    const float wheel = ImGui::GetIO().MouseWheel;
    PlotState &state = *plot.state;
    if (wheel == 0 || !plot.hovered || state.tool_pressed || state.panning) return;
    if (!plot.area.Contains(ImGui::GetIO().MousePos)) return;
    // Exponential, so that a step in and a step out cancel: the factors are about 0.861 and 1.162.
    const double factor = std::exp(-kZoomPerWheelStep * wheel);
    const Point anchor = CurrentTransform().ToPlot(ImGui::GetIO().MousePos.x, ImGui::GetIO().MousePos.y);
    const double centre[2] = {anchor.x, anchor.y};
    for (int a = 0; a < 2; ++a) {
        AxisState &axis = state.axes[a];
        // Scales both sides around the mouse, so the point under it stays put. With limits 0 to
        // 10, the mouse at 2 and a factor of 0.5, the view becomes 1 to 6, and 2 is still a fifth
        // of the way along.
        Range zoomed{centre[a] - (centre[a] - axis.limits.min) * factor,
                     centre[a] + (axis.limits.max - centre[a]) * factor};
        if (zoomed.Size() < MinimumSpan(centre[a])) continue;
        axis.limits = ClampRange(zoomed, axis.constraint.min, axis.constraint.max);
    }
}

// Ends the set-up on the first call in a plot; later calls return at once. The queries below call
// it first, so asking for anything closes the set-up calls.
void LockSetup() {
    CurrentPlot &plot = Cur();
    if (plot.setup_locked) return;
    plot.setup_locked = true;
    for (AxisState &axis : plot.state->axes) {
        if (!axis.has_limits) {
            axis.limits = {0, 1};
            axis.has_limits = true;
        }
        ClampAxis(axis);
    }
    // The hover test, panning and zooming below all need the area, so the layout comes first.
    LayOutArea(plot);
    // Narrows the hover from the frame to the plot area, so that presses and the wheel over the
    // tick labels do nothing to the view.
    plot.hovered = plot.hovered && plot.area.Contains(ImGui::GetIO().MousePos);
    ApplyPan(plot);
    ApplyWheelZoom(plot);
    // After pan and zoom, so the axes match the items drawn later, and before the clip rectangle,
    // which would cut off the labels outside the area.
    DrawAxes(CurrentTransform());
    ImGui::PushClipRect(plot.area.Min, plot.area.Max, true);
}

Transform CurrentTransform() {
    CurrentPlot &plot = Cur();
    Transform transform;
    transform.limits = {plot.state->axes[Axis_X].limits, plot.state->axes[Axis_Y].limits};
    transform.left = plot.area.Min.x;
    transform.top = plot.area.Min.y;
    transform.width = plot.area.GetWidth();
    transform.height = plot.area.GetHeight();
    return transform;
}

void ExtendFit(double x, double y) {
    CurrentPlot &plot = Cur();
    if (!plot.fitting) return;
    const double v[2] = {x, y};
    for (int a = 0; a < 2; ++a) {
        // Each coordinate counts by itself: a point with x not finite and y at 3 still extends the
        // y fit.
        if (!std::isfinite(v[a])) continue;
        if (!plot.fit_has[a]) {
            // The first value sets both ends, so the fit does not stretch to some starting value.
            plot.fit[a] = {v[a], v[a]};
            plot.fit_has[a] = true;
        } else {
            plot.fit[a].min = ImMin(plot.fit[a].min, v[a]);
            plot.fit[a].max = ImMax(plot.fit[a].max, v[a]);
        }
    }
}

Rect GetPlotLimits() {
    LockSetup();
    return CurrentTransform().limits;
}

Point GetPlotMousePos() {
    LockSetup();
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    return CurrentTransform().ToPlot(mouse.x, mouse.y);
}

ImVec2 PlotToPixels(double x, double y) {
    LockSetup();
    const Point p = CurrentTransform().ToPixels(x, y);
    return ImVec2(static_cast<float>(p.x), static_cast<float>(p.y));
}

Point PixelsToPlot(ImVec2 pixels) {
    LockSetup();
    return CurrentTransform().ToPlot(pixels.x, pixels.y);
}

// Can be asked for outside a plot, since it needs just the context; it describes the plot that
// ended last.
Transform GetLastPlotTransform() { return Ctx().last_transform; }

Transform GetPlotTransform() {
    LockSetup();
    return CurrentTransform();
}

bool IsPlotHovered() {
    LockSetup();
    return Cur().hovered;
}

ImVec2 GetPlotPos() {
    LockSetup();
    return Cur().area.Min;
}

ImVec2 GetPlotSize() {
    LockSetup();
    return Cur().area.GetSize();
}

}  // namespace fyr_plot
