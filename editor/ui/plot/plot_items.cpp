// Items of a plot: lines, and the drag tools (points, vertical and
// horizontal lines, rectangles) with their hover, press and drag states.
#include <cmath>

#include "editor/ui/plot/plot_internal.h"

namespace fyr_plot {

namespace {

// Draws data lines and drag tools, and settles how the mouse acts on the tools. PlotLine and the
// tools lock the set-up, feed their coordinates to the fit and map them through the current
// transform. A point or line tool passes its pixel distance from the mouse to Interact, which
// follows a press through the kept PlotState and enters the tool as a hover candidate in
// CurrentPlot. Hover is answered from the previous frame's winner, so a tool's id must stay the
// same from frame to frame and be unique within its plot.
constexpr float kPointReach = 4.0f;  // pixels beyond a point's radius that still hover it
constexpr float kLineReach = 4.0f;   // pixels beyond half a line's thickness

struct ToolInput {
    bool clicked = false;
    bool hovered = false;
    bool held = false;
};

// Any of the pointers may be null. Those given are written even when the answer is false, so no
// value from an earlier frame lingers in the caller's variable.
void Report(const ToolInput &input, bool *clicked, bool *hovered, bool *held) {
    if (clicked) *clicked = input.clicked;
    if (hovered) *hovered = input.hovered;
    if (held) *held = input.held;
}

// One tool's share of the plot's interaction. `distance` is the mouse's
// distance from the tool in pixels, `reach` how far the tool reaches.
ToolInput Interact(int id, ImVec2 pixel, float distance, float reach, DragToolFlags flags) {
    ToolInput input;
    // Leaves before the candidate step, so a tool that is drawn only cannot take the hover from
    // one beneath it.
    if (flags & DragToolFlags_NoInputs) return input;
    CurrentPlot &plot = Cur();
    PlotState &state = *plot.state;
    // The flag is needed beside the id: 0 is a possible tool id and also what pressed_tool starts
    // as.
    const bool pressed = state.tool_pressed && state.pressed_tool == id;
    if (pressed && !ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
        // The release frame: no longer held; the press ends at EndPlot.
        input.hovered = distance <= reach;
        return input;
    }
    if (pressed) {
        // A press lasts many frames but counts as a click in the first one alone. Hover stays true
        // for the whole press, even if the pointer outruns the tool.
        input.clicked = !state.press_reported;
        state.press_reported = true;
        // Without the delayed flag the tool is held from the first pressed frame. With it, a plain
        // click leaves the value alone until the mouse has really been dragged.
        if (!state.tool_held && (!(flags & DragToolFlags_Delayed) || ImGui::IsMouseDragging(ImGuiMouseButton_Left)))
            state.tool_held = true;
        input.held = state.tool_held;
        input.hovered = true;
        return input;
    }
    // While a tool is pressed or the view is panned, no tool may become a candidate, so passing
    // over others does not light them up.
    const bool idle = !state.tool_pressed && !state.panning;
    if (!idle || !plot.hovered || distance > reach) return input;
    // On equal distances the later tool wins, which is the one drawn on top: with distances 3, 5
    // and 3 the first is taken, the second passed over and the third replaces the first.
    if (!plot.best_found || distance <= plot.best_distance) {
        plot.best_found = true;
        plot.best_tool = id;
        plot.best_distance = distance;
        plot.best_pixel = pixel;
    }
    // This frame's nearest tool is not known until the last one has been submitted, so the answer
    // comes from the frame before. That keeps overlapping tools with different ids from all
    // showing as hovered.
    input.hovered = state.any_tool_hovered && state.hovered_tool == id;
    return input;
}

// Where the held tool belongs now. Taking off the grab offset stops it jumping to the pointer:
// grabbed 3 pixels right of its centre, it sits at 200 when the mouse is at 203.
ImVec2 HeldPixel() {
    return ImGui::GetIO().MousePos - Cur().state->grab_offset;
}

ImU32 ToU32(const ImVec4 &colour) { return ImGui::ColorConvertFloat4ToU32(colour); }

// Draws the pixel points gathered in the scratch list as one polyline.
void FlushLine(ImVector<ImVec2> &points, ImU32 colour, float weight) {
    // A single point makes no line, so a lone finite sample between two gaps leaves nothing on
    // screen. Emptying the list afterwards lets the next stretch start afresh.
    if (points.Size >= 2) ImGui::GetWindowDrawList()->AddPolyline(points.Data, points.Size, colour, 0, weight);
    points.resize(0);
}

template <typename T>
void PlotLineOf(const T *xs, const T *ys, int count) {
    LockSetup();
    CurrentPlot &plot = Cur();
    const ImU32 colour = plot.line_style_set ? ToU32(plot.line_colour) : ImGui::GetColorU32(ImGuiCol_PlotLines);
    const float weight = plot.line_style_set ? plot.line_weight : 1.0f;
    // A style serves one line; it is used up here even if the line has no points.
    plot.line_style_set = false;
    const Transform t = CurrentTransform();
    ImVector<ImVec2> &points = Ctx().scratch;
    points.resize(0);
    for (int i = 0; i < count; ++i) {
        const double x = static_cast<double>(xs[i]), y = static_cast<double>(ys[i]);
        // Samples 1, 2, NaN, 4, 5 become two polylines, 1-2 and 4-5. The bad sample never reaches
        // ExtendFit, so it cannot spoil the fitted range.
        if (!std::isfinite(x) || !std::isfinite(y)) {
            FlushLine(points, colour, weight);  // a gap in the data is a gap in the line
            continue;
        }
        ExtendFit(x, y);
        const Point p = t.ToPixels(x, y);
        // Narrowed to float only after the limits were subtracted in doubles: around 1e9
        // neighbouring floats are 64 apart, which would merge close points.
        points.push_back(ImVec2(static_cast<float>(p.x), static_cast<float>(p.y)));
    }
    FlushLine(points, colour, weight);
}

}  // namespace

// Waits in the current plot until the next PlotLine; a second call before that replaces the first,
// and drag tools neither use it nor clear it.
void SetNextLineStyle(const ImVec4 &colour, float weight) {
    CurrentPlot &plot = Cur();
    plot.line_colour = colour;
    plot.line_weight = weight;
    plot.line_style_set = true;
}

void PlotLine(const char *, const double *xs, const double *ys, int count) { PlotLineOf(xs, ys, count); }
void PlotLine(const char *, const float *xs, const float *ys, int count) { PlotLineOf(xs, ys, count); }

bool DragPoint(int id, double *x, double *y, const ImVec4 &colour, float radius, DragToolFlags flags, bool *clicked,
               bool *hovered, bool *held) {
    LockSetup();
    // The fit sees the value as it was before this frame's drag.
    if (!(flags & DragToolFlags_NoFit)) ExtendFit(*x, *y);
    const Transform t = CurrentTransform();
    const Point p = t.ToPixels(*x, *y);
    const ImVec2 pixel(static_cast<float>(p.x), static_cast<float>(p.y));
    const ImVec2 d = ImGui::GetIO().MousePos - pixel;
    // Reach is a circle around the centre: with radius 4 it is 8 pixels, so a mouse 6 across and 5
    // down (about 7.8) hovers the point, while 6 and 6 (about 8.5) does not.
    const ToolInput input = Interact(id, pixel, std::sqrt(d.x * d.x + d.y * d.y), radius + kPointReach, flags);
    bool changed = false;
    if (input.held) {
        const ImVec2 target = HeldPixel();
        const Point q = t.ToPlot(target.x, target.y);
        // Compared before the old value is overwritten. The result is not kept inside the limits,
        // so a caller that wants bounds must apply them after the call.
        changed = q.x != *x || q.y != *y;
        *x = q.x;
        *y = q.y;
    }
    // Mapped a second time so that the circle follows a drag in the same frame.
    const Point shown = t.ToPixels(*x, *y);
    const ImVec2 at(static_cast<float>(shown.x), static_cast<float>(shown.y));
    ImDrawList *list = ImGui::GetWindowDrawList();
    list->AddCircleFilled(at, input.hovered ? radius + 1 : radius, ToU32(colour), 20);
    if (input.hovered || input.held) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    Report(input, clicked, hovered, held);
    return changed;
}

bool DragLineX(int id, double *x, const ImVec4 &colour, float thickness, DragToolFlags flags, bool *clicked,
               bool *hovered, bool *held) {
    LockSetup();
    // A vertical line has no single y to offer the fit, hence NAN in its place.
    if (!(flags & DragToolFlags_NoFit)) ExtendFit(*x, NAN);
    const Transform t = CurrentTransform();
    const CurrentPlot &plot = Cur();
    const float px = static_cast<float>(t.ToPixels(*x, 0).x);
    // Takes the mouse's own y, as the line can be grabbed anywhere along its height; just the
    // sideways distance counts, up to 4.5 pixels at thickness 1.
    const ImVec2 pixel(px, ImGui::GetIO().MousePos.y);
    const float distance = std::fabs(ImGui::GetIO().MousePos.x - px);
    const ToolInput input = Interact(id, pixel, distance, thickness * 0.5f + kLineReach, flags);
    bool changed = false;
    if (input.held) {
        // Vertical movement is ignored: the 0 passed for y has no effect on the x that comes back.
        const double nx = t.ToPlot(HeldPixel().x, 0).x;
        changed = nx != *x;
        *x = nx;
    }
    const float shown = static_cast<float>(t.ToPixels(*x, 0).x);
    const float weight = input.hovered || input.held ? thickness + 1 : thickness;
    ImGui::GetWindowDrawList()->AddLine(ImVec2(shown, plot.area.Min.y), ImVec2(shown, plot.area.Max.y), ToU32(colour),
                                        weight);
    if (input.hovered || input.held) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
    Report(input, clicked, hovered, held);
    return changed;
}

bool DragLineY(int id, double *y, const ImVec4 &colour, float thickness, DragToolFlags flags, bool *clicked,
               bool *hovered, bool *held) {
    LockSetup();
    if (!(flags & DragToolFlags_NoFit)) ExtendFit(NAN, *y);
    const Transform t = CurrentTransform();
    const CurrentPlot &plot = Cur();
    const float py = static_cast<float>(t.ToPixels(0, *y).y);
    // The counterpart of DragLineX: the mouse's own x is used, and the distance is measured
    // vertically.
    const ImVec2 pixel(ImGui::GetIO().MousePos.x, py);
    const float distance = std::fabs(ImGui::GetIO().MousePos.y - py);
    const ToolInput input = Interact(id, pixel, distance, thickness * 0.5f + kLineReach, flags);
    bool changed = false;
    if (input.held) {
        // ToPlot turns the axis over: on an area 200 pixels high showing 0 to 10, dragging 20
        // pixels down lowers the value by 1.
        const double ny = t.ToPlot(0, HeldPixel().y).y;
        changed = ny != *y;
        *y = ny;
    }
    const float shown = static_cast<float>(t.ToPixels(0, *y).y);
    const float weight = input.hovered || input.held ? thickness + 1 : thickness;
    ImGui::GetWindowDrawList()->AddLine(ImVec2(plot.area.Min.x, shown), ImVec2(plot.area.Max.x, shown), ToU32(colour),
                                        weight);
    if (input.hovered || input.held) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS);
    Report(input, clicked, hovered, held);
    return changed;
}

// The corners are read and never written, so the result is always false and the id goes unused.
bool DragRect(int, double *x1, double *y1, double *x2, double *y2, const ImVec4 &colour, DragToolFlags flags) {
    LockSetup();
    if (!(flags & DragToolFlags_NoFit)) {
        ExtendFit(*x1, *y1);
        ExtendFit(*x2, *y2);
    }
    // A fully transparent rectangle is not drawn, yet it has already counted for the fit above, so
    // it can serve to reserve room in the view.
    if (colour.w > 0) {
        const ImVec2 a = PlotToPixels(*x1, *y1), b = PlotToPixels(*x2, *y2);
        // Sorted in pixels because the corners may come in any order and y is flipped: (0, 0) to
        // (1, 1) in the plot runs from bottom left to top right on screen.
        ImGui::GetWindowDrawList()->AddRect(ImMin(a, b), ImMax(a, b), ToU32(colour));
    }
    return false;
}

}  // namespace fyr_plot
