// Drawing of a plot's frame: background, grid at 1-2-5 steps, tick labels
// (whole, inside the frame), axis labels (the y label turned upright) and
// the mouse position text.
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "editor/ui/plot/plot_internal.h"

namespace fyr_plot {

namespace {

// Paints the fixed parts of a plot into the current window's draw list. DrawAxes fills the plot
// area, then, clipped to the whole frame, has the helpers add the ticks, axis labels and mouse
// text, and closes with the border. Both axes take their step from NiceTickStep, and that step
// also sets the number of decimals through DecimalsFor. The code reads the current plot and the
// transform it is given and changes neither, so frame, area, labels and flags must be settled
// before DrawAxes runs.
constexpr double kPixelsPerTickX = 90.0;
constexpr double kPixelsPerTickY = 50.0;

// Enough decimals to tell neighbouring ticks apart: step 0.05 has a log10 of about -1.3, floored
// to -2, so two decimals; step 20 gives -1, clamped to 0.
int DecimalsFor(double step) {
    // The small addend guards exact powers of ten: a log10 of 0.001 that came out a hair below -3
    // would floor to -4 and print a needless fourth decimal.
    const int decimals = static_cast<int>(-std::floor(std::log10(step) + 1e-9));
    return ImClamp(decimals, 0, 6);
}

// Ticks are reached by repeated addition, so the one at zero may arrive as something like -1e-17,
// which would print with a minus sign. Text longer than the buffer is cut short.
void FormatTick(char *out, size_t size, double value, int decimals) {
    if (std::fabs(value) < 1e-12) value = 0;  // no "-0"
    snprintf(out, size, "%.*f", decimals, value);
}

// Turns the vertices added to `list` since `first` by 90 degrees
// anticlockwise around `centre`.
void TurnUpright(ImDrawList *list, int first, ImVec2 centre) {
    // An offset (10, 0) from the centre becomes (0, -10): what lay to the right ends up above, as
    // screen y grows downwards, so the text reads from bottom to top.
    for (int i = first; i < list->VtxBuffer.Size; ++i) {
        ImVec2 &pos = list->VtxBuffer[i].pos;
        const ImVec2 d = pos - centre;
        pos = ImVec2(centre.x + d.y, centre.y - d.x);
    }
}

void DrawXTicks(ImDrawList *list, const CurrentPlot &plot, const Transform &t, ImU32 grid, ImU32 text) {
    const Range &r = t.limits.x;
    const double step = NiceTickStep(r.Size(), t.width, kPixelsPerTickX);
    const int decimals = DecimalsFor(step);
    const bool labels = !(plot.axis_flags[Axis_X] & AxisFlags_NoTickLabels);
    const bool lines = !(plot.axis_flags[Axis_X] & AxisFlags_NoGridLines);
    char buffer[48];
    // Starts at the first multiple of the step inside the limits: for 0.3 to 2.1 with step 0.5 the
    // ticks are 0.5, 1, 1.5 and 2. The millionth of a step added to the end keeps a tick lying on
    // the maximum when the additions overshoot it slightly.
    for (double v = std::ceil(r.min / step) * step; v <= r.max + step * 1e-6; v += step) {
        const float x = static_cast<float>(t.ToPixels(v, 0).x);
        if (lines) list->AddLine(ImVec2(x, plot.area.Min.y), ImVec2(x, plot.area.Max.y), grid);
        if (!labels) continue;
        FormatTick(buffer, sizeof(buffer), v, decimals);
        const float w = ImGui::CalcTextSize(buffer).x;
        // Centred under its tick, but kept whole inside the frame.
        const float left = ImClamp(x - w * 0.5f, plot.frame.Min.x, ImMax(plot.frame.Min.x, plot.frame.Max.x - w));
        list->AddText(ImVec2(left, plot.area.Max.y + 2), text, buffer);
    }
}

void DrawYTicks(ImDrawList *list, const CurrentPlot &plot, const Transform &t, ImU32 grid, ImU32 text) {
    const Range &r = t.limits.y;
    const double step = NiceTickStep(r.Size(), t.height, kPixelsPerTickY);
    const int decimals = DecimalsFor(step);
    const bool labels = !(plot.axis_flags[Axis_Y] & AxisFlags_NoTickLabels);
    const bool lines = !(plot.axis_flags[Axis_Y] & AxisFlags_NoGridLines);
    const float half = ImGui::GetTextLineHeight() * 0.5f;
    char buffer[48];
    for (double v = std::ceil(r.min / step) * step; v <= r.max + step * 1e-6; v += step) {
        const float y = static_cast<float>(t.ToPixels(0, v).y);
        if (lines) list->AddLine(ImVec2(plot.area.Min.x, y), ImVec2(plot.area.Max.x, y), grid);
        if (!labels) continue;
        FormatTick(buffer, sizeof(buffer), v, decimals);
        const float w = ImGui::CalcTextSize(buffer).x;
        // The inner ImMax keeps the upper bound from dropping below the lower one when the frame
        // is shorter than a line of text; the label then sits at the frame's top.
        const float top = ImClamp(y - half, plot.frame.Min.y, ImMax(plot.frame.Min.y, plot.frame.Max.y - half * 2.0f));
        // Right-aligned, so that labels of different widths all end 4 pixels left of the plot
        // area.
        list->AddText(ImVec2(plot.area.Min.x - w - 4, top), text, buffer);
    }
}

void DrawAxisLabels(ImDrawList *list, const CurrentPlot &plot, ImU32 text) {
    const char *x = plot.labels[Axis_X];
    if (x && x[0] != '\0' && !(plot.axis_flags[Axis_X] & AxisFlags_NoLabel)) {
        // Measuring with the hide flag and drawing up to FindRenderedTextEnd must go together: a
        // label "Time##a" is both centred and shown as "Time".
        const ImVec2 size = ImGui::CalcTextSize(x, nullptr, true);
        const float left = (plot.area.Min.x + plot.area.Max.x - size.x) * 0.5f;
        list->AddText(ImVec2(left, plot.frame.Max.y - size.y - 4), text, x, ImGui::FindRenderedTextEnd(x));
    }
    const char *y = plot.labels[Axis_Y];
    if (y && y[0] != '\0' && !(plot.axis_flags[Axis_Y] & AxisFlags_NoLabel)) {
        const ImVec2 size = ImGui::CalcTextSize(y, nullptr, true);
        // Once turned, the text's height becomes its extent across, so half of it places the
        // centre: a 14 pixel line covers 6 to 20 pixels from the frame's left edge.
        const ImVec2 centre(plot.frame.Min.x + 6 + size.y * 0.5f, (plot.area.Min.y + plot.area.Max.y) * 0.5f);
        // Marks where the label's vertices begin; without it the turn would also move the grid and
        // tick labels already in the list.
        const int first = list->VtxBuffer.Size;
        // Laid out level, the text reaches past the frame until it is
        // turned: none of its glyphs may be dropped for that (the draw
        // list's text would drop those outside its clip rectangle), so the
        // glyphs are laid out unclipped; the frame's clip rectangle cuts the
        // text once turned.
        const ImVec4 unclipped(-FLT_MAX, -FLT_MAX, FLT_MAX, FLT_MAX);
        ImGui::GetFont()->RenderText(list, ImGui::GetFontSize(),
                                     ImVec2(centre.x - size.x * 0.5f, centre.y - size.y * 0.5f), text, unclipped, y,
                                     ImGui::FindRenderedTextEnd(y), 0.0f, false);
        TurnUpright(list, first, centre);
    }
}

void DrawMouseText(ImDrawList *list, const CurrentPlot &plot, const Transform &t, ImU32 text) {
    if ((plot.flags & PlotFlags_NoMouseText) || !plot.hovered) return;
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    const Point p = t.ToPlot(mouse.x, mouse.y);
    char buffer[64];
    snprintf(buffer, sizeof(buffer), "%.3f, %.3f", p.x, p.y);
    const ImVec2 size = ImGui::CalcTextSize(buffer);
    list->AddText(plot.area.Max - size - ImVec2(4, 4), text, buffer);
}

}  // namespace

// Rounds the wanted spacing up to the next step of the 1-2-5 series. A span of 7 over 450 pixels
// at 90 per tick wants 7 / 5 = 1.4, which becomes 2, putting the ticks about 129 pixels apart.
double NiceTickStep(double span, double pixels, double pixels_per_tick) {
    // Written as negations so that NaN, which fails every comparison, is caught too. Returning 1
    // gives the callers a step they can divide by.
    if (!(span > 0) || !(pixels > 0)) return 1;
    const double wanted = span / ImMax(1.0, pixels / pixels_per_tick);
    const double power = std::pow(10.0, std::floor(std::log10(wanted)));
    const double fraction = wanted / power;
    // Past 5 the step moves on to the next power of ten: a wanted 0.07 has power 0.01 and fraction
    // 7, giving 10 * 0.01 = 0.1.
    const double nice = fraction <= 1 ? 1 : fraction <= 2 ? 2 : fraction <= 5 ? 5 : 10;
    return nice * power;
}

void DrawAxes(const Transform &transform) {
    const CurrentPlot &plot = Cur();
    ImDrawList *list = ImGui::GetWindowDrawList();
    const ImU32 text = ImGui::GetColorU32(ImGuiCol_Text);
    const ImU32 grid = ImGui::GetColorU32(ImGuiCol_Text, 0.12f);
    list->AddRectFilled(plot.area.Min, plot.area.Max, ImGui::GetColorU32(ImGuiCol_FrameBg));
    // Clipped to the frame rather than the area, because tick and axis labels lie between the two.
    // The last argument intersects this with the clip already in force, so nothing spills out of
    // the window.
    list->PushClipRect(plot.frame.Min, plot.frame.Max, true);
    DrawXTicks(list, plot, transform, grid, text);
    DrawYTicks(list, plot, transform, grid, text);
    DrawAxisLabels(list, plot, text);
    DrawMouseText(list, plot, transform, text);
    // Added after the grid so that it covers the ends of the grid lines.
    list->AddRect(plot.area.Min, plot.area.Max, ImGui::GetColorU32(ImGuiCol_Border));
    list->PopClipRect();
}

}  // namespace fyr_plot
