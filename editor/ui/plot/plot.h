// A small plotting layer over the toolkit's draw lists: one plot at a time with
// an x and a y axis, line items, draggable points and lines, and the mouse
// handling of the plot area (pan with the left button on empty space, zoom
// with the wheel around the mouse), kept inside per-axis constraints. It knows
// nothing of the editor. A plot is an ordinary toolkit item: right after
// EndPlot the item queries and the item context popup act on the plot; the
// layer opens no menus of its own.
//
// Use, every frame:
//   if (fyr_plot::BeginPlot("##id", ImVec2(-1, -1), flags)) {
//       fyr_plot::SetupAxes(...);            // set-up calls first
//       fyr_plot::PlotLine(...);             // then items, tools and queries
//       fyr_plot::EndPlot();
//   }
#pragma once

#include <imgui.h>

namespace fyr_plot {

struct Context;

enum PlotFlags_ {
    PlotFlags_None = 0,
    PlotFlags_NoTitle = 1 << 0,
    PlotFlags_NoLegend = 1 << 1,     // accepted; the layer draws no legend
    PlotFlags_NoMouseText = 1 << 2,  // no mouse position text in the corner
    PlotFlags_NoMenus = 1 << 3,      // accepted; the layer opens no menus
    PlotFlags_NoBoxSelect = 1 << 4,  // accepted; the layer has no box selection
};
typedef int PlotFlags;

enum AxisFlags_ {
    AxisFlags_None = 0,
    AxisFlags_NoLabel = 1 << 0,
    AxisFlags_NoTickLabels = 1 << 1,
    AxisFlags_NoGridLines = 1 << 2,
    AxisFlags_NoDecorations = AxisFlags_NoLabel | AxisFlags_NoTickLabels | AxisFlags_NoGridLines,
};
typedef int AxisFlags;

enum DragToolFlags_ {
    DragToolFlags_None = 0,
    DragToolFlags_NoInputs = 1 << 0,  // drawn only: never hovered or held
    DragToolFlags_NoFit = 1 << 1,     // left out when the plot is fitted
    DragToolFlags_Delayed = 1 << 2,   // held only once the mouse moved past the drag threshold
};
typedef int DragToolFlags;

enum Axis { Axis_X = 0, Axis_Y = 1 };

enum Cond { Cond_Once = 0, Cond_Always = 1 };

struct Range {
    double min = 0, max = 1;
    double Size() const { return max - min; }
    bool Contains(double v) const { return v >= min && v <= max; }
};

struct Rect {
    Range x, y;
};

struct Point {
    double x = 0, y = 0;
};

// The map between plot coordinates and pixels of one plot area (y grows
// upwards in the plot and downwards on the screen), in doubles throughout.
struct Transform {
    Rect limits;
    double left = 0, top = 0, width = 1, height = 1;  // the plot area in pixels

    Point ToPixels(double x, double y) const {
        return {left + (x - limits.x.min) / limits.x.Size() * width,
                top + height - (y - limits.y.min) / limits.y.Size() * height};
    }
    Point ToPlot(double px, double py) const {
        return {limits.x.min + (px - left) / width * limits.x.Size(),
                limits.y.min + (top + height - py) / height * limits.y.Size()};
    }
};

// Keeps `range` inside [lo, hi]: a range wider than the constraint becomes the
// constraint, otherwise it is shifted back inside keeping its width.
Range ClampRange(Range range, double lo, double hi);
// Steps of 1, 2 or 5 times a power of ten, about `pixels_per_tick` apart.
double NiceTickStep(double span, double pixels, double pixels_per_tick);

// Contexts. CreateContext makes the new context current when none is.
Context *CreateContext();
void DestroyContext(Context *context = nullptr);
void SetCurrentContext(Context *context);
Context *GetCurrentContext();

// A plot of `size` (negative components fill the remaining space). False when
// it is clipped away; then EndPlot is not called.
bool BeginPlot(const char *id, ImVec2 size = ImVec2(-1, 0), PlotFlags flags = 0);
void EndPlot();

// Set-up, before the first item of the plot.
void SetupAxes(const char *x_label, const char *y_label, AxisFlags x_flags = 0, AxisFlags y_flags = 0);
void SetupAxisLimits(Axis axis, double min, double max, Cond cond = Cond_Once);
void SetupAxesLimits(double x_min, double x_max, double y_min, double y_max, Cond cond = Cond_Once);
void SetupAxisLimitsConstraints(Axis axis, double min, double max);
// The next plot begun fits its view to the items of that frame (at EndPlot).
void SetNextAxesToFit();

// Items.
void SetNextLineStyle(const ImVec4 &colour, float weight = 1.0f);
void PlotLine(const char *label_id, const double *xs, const double *ys, int count);
void PlotLine(const char *label_id, const float *xs, const float *ys, int count);

// Drag tools. Each returns true when the value changed this frame; `clicked`
// is true in the frame the tool is pressed, `hovered` while the mouse is over
// it (or it is held), `held` while it is dragged.
bool DragPoint(int id, double *x, double *y, const ImVec4 &colour, float radius = 4, DragToolFlags flags = 0,
               bool *clicked = nullptr, bool *hovered = nullptr, bool *held = nullptr);
bool DragLineX(int id, double *x, const ImVec4 &colour, float thickness = 1, DragToolFlags flags = 0,
               bool *clicked = nullptr, bool *hovered = nullptr, bool *held = nullptr);
bool DragLineY(int id, double *y, const ImVec4 &colour, float thickness = 1, DragToolFlags flags = 0,
               bool *clicked = nullptr, bool *hovered = nullptr, bool *held = nullptr);
// A rectangle outline; it takes no input and counts when the plot is fitted.
bool DragRect(int id, double *x1, double *y1, double *x2, double *y2, const ImVec4 &colour, DragToolFlags flags = 0);

// Queries inside a plot.
Rect GetPlotLimits();
Point GetPlotMousePos();
ImVec2 PlotToPixels(double x, double y);
Point PixelsToPlot(ImVec2 pixels);
Transform GetPlotTransform();
bool IsPlotHovered();
// The map of the plot ended last (outside a plot too), so that callers and
// tests can place the mouse on what the plot showed.
Transform GetLastPlotTransform();
// The plot area (inside the axes) in screen pixels.
ImVec2 GetPlotPos();
ImVec2 GetPlotSize();

}  // namespace fyr_plot
