// The plot layer, driven headless: frames of a windowless toolkit context
// with synthetic mouse input; the view is read back through the layer's own
// queries.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <functional>

#include "editor/ui/plot/plot.h"
#include "support/headless_toolkit.h"

namespace {

using fyr_plot::Point;
using fyr_plot::Range;
using fyr_plot::Rect;

class PlotTest : public ::testing::Test {
protected:
    void SetUp() override {
        toolkit_ = fyr_editor_test::CreateHeadlessToolkit();
        plots_ = fyr_plot::CreateContext();
    }
    void TearDown() override {
        fyr_plot::DestroyContext(plots_);
        ImGui::DestroyContext(toolkit_);
    }

    // One frame with one plot of the host window's size; `body` runs inside
    // the plot after the set-up; the view and the plot area are kept.
    void Frame(const std::function<void()> &body = {}) {
        fyr_editor_test::BeginHostFrame();
        if (fyr_plot::BeginPlot("##test", ImVec2(-1, -1), fyr_plot::PlotFlags_NoTitle)) {
            fyr_plot::SetupAxes("Time", "Value");
            fyr_plot::SetupAxesLimits(0, 100, 0, 10);
            fyr_plot::SetupAxisLimitsConstraints(fyr_plot::Axis_X, x_constraint_.min, x_constraint_.max);
            fyr_plot::SetupAxisLimitsConstraints(fyr_plot::Axis_Y, y_constraint_.min, y_constraint_.max);
            if (body) body();
            transform_ = fyr_plot::GetPlotTransform();
            fyr_plot::EndPlot();
            popup_opened_ = ImGui::BeginPopupContextItem("plot_menu");
            if (popup_opened_) ImGui::EndPopup();
        }
        fyr_editor_test::EndHostFrame();
    }
    ImVec2 Pixel(double x, double y) const {
        const Point p = transform_.ToPixels(x, y);
        return ImVec2(static_cast<float>(p.x), static_cast<float>(p.y));
    }
    void Mouse(ImVec2 at, bool down, float wheel = 0) {
        ImGuiIO &io = ImGui::GetIO();
        io.MousePos = at;
        io.MouseDown[0] = down;
        io.MouseWheel = wheel;
    }
    Rect Limits() const { return transform_.limits; }

    ImGuiContext *toolkit_ = nullptr;
    fyr_plot::Context *plots_ = nullptr;
    fyr_plot::Transform transform_;
    Range x_constraint_{0, 100};
    Range y_constraint_{-10, 10};
    bool popup_opened_ = false;
};

TEST(PlotMaths, PixelsAndPlotCoordinatesAreInverseMaps) {
    struct Case {
        Rect limits;
        double left, top, width, height;
    };
    const Case cases[] = {
        {{{0, 4000}, {0, 5}}, 80, 40, 517, 333},
        {{{-1e-3, 1e-3}, {-76, 76}}, 0, 0, 1, 1},
        {{{0, 20000}, {-2.5, 5}}, 12.5, 900.25, 1599, 61},
        {{{1e6, 1e6 + 1}, {0.1, 0.2}}, -300, -20, 3000, 2000},
    };
    for (const Case &c : cases) {
        fyr_plot::Transform t;
        t.limits = c.limits;
        t.left = c.left, t.top = c.top, t.width = c.width, t.height = c.height;
        for (double fx : {0.0, 0.25, 0.5, 1.0, 1.7}) {
            for (double fy : {-0.3, 0.0, 0.5, 1.0}) {
                const double x = c.limits.x.min + fx * c.limits.x.Size();
                const double y = c.limits.y.min + fy * c.limits.y.Size();
                const Point px = t.ToPixels(x, y);
                const Point back = t.ToPlot(px.x, px.y);
                EXPECT_NEAR(back.x, x, 1e-9 * std::max(1.0, std::fabs(x)));
                EXPECT_NEAR(back.y, y, 1e-9 * std::max(1.0, std::fabs(y)));
                const Point again = t.ToPixels(back.x, back.y);
                EXPECT_NEAR(again.x, px.x, 1e-9 * std::max(1.0, std::fabs(px.x)));
                EXPECT_NEAR(again.y, px.y, 1e-9 * std::max(1.0, std::fabs(px.y)));
            }
        }
        // y grows upwards: the range's minimum is at the bottom of the area.
        EXPECT_DOUBLE_EQ(t.ToPixels(c.limits.x.min, c.limits.y.min).y, c.top + c.height);
    }
}

TEST(PlotMaths, RangesAreKeptInsideTheirConstraint) {
    struct Case {
        Range in;
        double lo, hi;
        Range out;
    };
    const Case cases[] = {
        {{-10, 40}, 0, 100, {0, 50}},    // shifted right, width kept
        {{80, 130}, 0, 100, {50, 100}},  // shifted left
        {{-50, 250}, 0, 100, {0, 100}},  // wider than allowed: the constraint
        {{10, 20}, 0, 100, {10, 20}},    // inside: unchanged
    };
    for (const Case &c : cases) {
        const Range r = fyr_plot::ClampRange(c.in, c.lo, c.hi);
        EXPECT_DOUBLE_EQ(r.min, c.out.min);
        EXPECT_DOUBLE_EQ(r.max, c.out.max);
    }
    EXPECT_DOUBLE_EQ(fyr_plot::NiceTickStep(4000, 800, 80), 500);
    EXPECT_DOUBLE_EQ(fyr_plot::NiceTickStep(1, 500, 50), 0.1);
    EXPECT_DOUBLE_EQ(fyr_plot::NiceTickStep(7, 400, 50), 1);
}

TEST_F(PlotTest, TheLiveViewMapsBothWaysAndReportsTheMouse) {
    Frame();
    Frame();
    const Point inside{37.5, 2.25};
    Mouse(Pixel(inside.x, inside.y), false);
    Point mouse;
    ImVec2 pixel;
    Point back;
    Frame([&] {
        mouse = fyr_plot::GetPlotMousePos();
        pixel = fyr_plot::PlotToPixels(inside.x, inside.y);
        back = fyr_plot::PixelsToPlot(pixel);
    });
    // The toolkit keeps the pointer on whole pixels.
    EXPECT_NEAR(mouse.x, inside.x, Limits().x.Size() / transform_.width);
    EXPECT_NEAR(mouse.y, inside.y, Limits().y.Size() / transform_.height);
    EXPECT_NEAR(back.x, inside.x, 1e-3);
    EXPECT_NEAR(back.y, inside.y, 1e-3);
}

TEST_F(PlotTest, PanAndZoomStayInsideTheConstraints) {
    Frame();
    Frame();
    // Drag the empty area to the right: the view would go below x 0.
    const ImVec2 start = Pixel(50, 5);
    Mouse(start, false);
    Frame();
    Mouse(start, true);
    Frame();
    Mouse(start + ImVec2(120, 0), true);
    Frame();
    Mouse(start + ImVec2(120, 0), false);
    Frame();
    EXPECT_DOUBLE_EQ(Limits().x.min, 0);
    EXPECT_DOUBLE_EQ(Limits().x.max, 100);

    // Zoom in around the middle, then pan up: y moves, x keeps its width.
    Mouse(Pixel(50, 5), false, 3);
    Frame();
    const Rect zoomed = Limits();
    EXPECT_LT(zoomed.x.Size(), 100);
    EXPECT_LT(zoomed.y.Size(), 10);
    EXPECT_NEAR((zoomed.x.min + zoomed.x.max) / 2, 50, 1e-6);
    const ImVec2 grab = Pixel(50, 5);
    Mouse(grab, true, 0);
    Frame();
    for (int step = 1; step <= 10; ++step) {
        Mouse(grab + ImVec2(0, 100.0f * step), true);
        Frame();
    }
    Mouse(grab + ImVec2(0, 1000), false);
    Frame();
    EXPECT_DOUBLE_EQ(Limits().y.max, 10);  // stopped at the constraint
    EXPECT_NEAR(Limits().y.Size(), zoomed.y.Size(), 1e-9);
    EXPECT_NEAR(Limits().x.min, zoomed.x.min, 1e-9);

    // Zooming far out never shows more than the constraints.
    Mouse(Pixel(50, 5), false, -20);
    Frame();
    EXPECT_DOUBLE_EQ(Limits().x.min, 0);
    EXPECT_DOUBLE_EQ(Limits().x.max, 100);
    EXPECT_DOUBLE_EQ(Limits().y.min, -10);
    EXPECT_DOUBLE_EQ(Limits().y.max, 10);
}

TEST_F(PlotTest, FitTakesInADragRectangleAndLeavesOutANoFitPoint) {
    x_constraint_ = {0, 20000};
    y_constraint_ = {-100, 1000};
    Frame();
    const ImVec4 white(1, 1, 1, 1);
    fyr_plot::SetNextAxesToFit();
    Frame([&] {
        double x1 = 0, y1 = 0, x2 = 4000, y2 = 5;
        fyr_plot::DragRect(-1, &x1, &y1, &x2, &y2, ImVec4(0, 0, 0, 1));
        double px = 10000, py = 500;
        fyr_plot::DragPoint(65535, &px, &py, white, 5, fyr_plot::DragToolFlags_NoFit | fyr_plot::DragToolFlags_NoInputs);
        double nx = 1000, ny = 2;
        fyr_plot::DragPoint(7, &nx, &ny, white, 5);
    });
    Frame();
    const Rect view = Limits();
    EXPECT_LE(view.x.min, 0);
    EXPECT_GE(view.x.max, 4000);
    EXPECT_LE(view.y.min, 0);
    EXPECT_GE(view.y.max, 5);
    EXPECT_LT(view.x.max, 10000);
    EXPECT_LT(view.y.max, 500);
    EXPECT_GE(view.x.min, 0);  // the fit is cut by the constraint
    // Without a new request the view stays as fitted.
    Frame([&] {
        double px = 15000, py = 900;
        fyr_plot::DragPoint(8, &px, &py, white, 5);
    });
    EXPECT_DOUBLE_EQ(Limits().x.max, view.x.max);
}

// A delayed point is pressed on the first frame, held once the mouse moved
// past the drag threshold, follows the mouse without jumping, and lets go on
// release; hovering is reported while the mouse is over it.
TEST_F(PlotTest, ADelayedPointIsHeldOnlyAfterTheMouseMoved) {
    double x = 40, y = 4;
    bool clicked = false, hovered = false, held = false, changed = false;
    auto point = [&] {
        changed = fyr_plot::DragPoint(3, &x, &y, ImVec4(1, 0.5f, 0.2f, 1), 5, fyr_plot::DragToolFlags_Delayed,
                                      &clicked, &hovered, &held);
    };
    Frame(point);
    const ImVec2 at = Pixel(40, 4) + ImVec2(2, 1);  // a little off centre
    Mouse(at, false);
    Frame(point);
    Frame(point);
    EXPECT_TRUE(hovered);
    EXPECT_FALSE(held);
    Mouse(at, true);
    Frame(point);  // the press is taken at the end of this frame
    Frame(point);
    EXPECT_TRUE(clicked);
    EXPECT_FALSE(held);
    Mouse(at + ImVec2(2, 0), true);  // below the threshold
    Frame(point);
    EXPECT_FALSE(held);
    EXPECT_FALSE(changed);
    EXPECT_DOUBLE_EQ(x, 40);
    Mouse(at + ImVec2(40, -30), true);
    Frame(point);
    EXPECT_TRUE(held);
    EXPECT_TRUE(changed);
    const Point expected = transform_.ToPlot(Pixel(40, 4).x + 40, Pixel(40, 4).y - 30);
    EXPECT_NEAR(x, expected.x, 1e-3);
    EXPECT_NEAR(y, expected.y, 1e-3);
    Mouse(at + ImVec2(40, -30), false);
    Frame(point);
    EXPECT_FALSE(held);
    const Rect view = Limits();
    EXPECT_DOUBLE_EQ(view.x.min, 0);  // dragging a tool never pans
    EXPECT_DOUBLE_EQ(view.x.max, 100);
}

// Lines: an immediate vertical line is held in its press frame's successor
// without moving; a tool with no inputs is never hovered and a press on it
// pans instead.
TEST_F(PlotTest, LinesAndToolsWithoutInput) {
    x_constraint_ = {-1000, 1000};
    double loop = 30, value = 5;
    bool held = false, hovered = false, value_hovered = false;
    auto tools = [&] {
        fyr_plot::DragLineX(30000, &loop, ImVec4(1, 0, 0, 1), 3, 0, nullptr, &hovered, &held);
        fyr_plot::DragLineY(1, &value, ImVec4(1, 1, 1, 1), 2, fyr_plot::DragToolFlags_NoInputs, nullptr,
                            &value_hovered);
    };
    Frame(tools);
    const ImVec2 on_line = Pixel(30, 8);
    Mouse(on_line, false);
    Frame(tools);
    Mouse(on_line, true);
    Frame(tools);
    Frame(tools);
    EXPECT_TRUE(held);
    Mouse(on_line + ImVec2(50, 0), true);
    Frame(tools);
    EXPECT_NEAR(loop, transform_.ToPlot(Pixel(30, 8).x + 50, 0).x, 1e-3);
    Mouse(on_line + ImVec2(50, 0), false);
    Frame(tools);
    EXPECT_FALSE(held);

    const ImVec2 on_value = Pixel(80, 5);
    Mouse(on_value, false);
    Frame(tools);
    Frame(tools);
    EXPECT_FALSE(value_hovered);
    Mouse(on_value, true);
    Frame(tools);
    Mouse(on_value + ImVec2(0, -40), true);
    Frame(tools);
    Mouse(on_value + ImVec2(0, -40), false);
    Frame(tools);
    EXPECT_DOUBLE_EQ(value, 5);
    EXPECT_LT(Limits().y.min, 0);  // the press panned: the content followed the mouse up
}

// Axis labels and tick labels are drawn whole: the upright value label
// keeps every glyph, however far its level layout reaches past the frame,
// and every glyph of every label lies inside the plot's frame.
TEST_F(PlotTest, LabelsAreDrawnWholeInsideTheFrame) {
    const char *label = "Intensity Multiplier";
    // Vertices drawn with the value label given, ticks and grid off: the
    // label alone adds four per visible glyph.
    const auto vertices = [&](const char *y_label) {
        fyr_editor_test::BeginHostFrame();
        const int before = ImGui::GetWindowDrawList()->VtxBuffer.Size;
        if (fyr_plot::BeginPlot("##labels", ImVec2(-1, -1), fyr_plot::PlotFlags_NoTitle)) {
            const int quiet = fyr_plot::AxisFlags_NoTickLabels | fyr_plot::AxisFlags_NoGridLines;
            fyr_plot::SetupAxes("", y_label, quiet, quiet);
            fyr_plot::EndPlot();
        }
        const int count = ImGui::GetWindowDrawList()->VtxBuffer.Size - before;
        fyr_editor_test::EndHostFrame();
        return count;
    };
    int glyphs = 0;
    for (const char *c = label; *c; ++c) glyphs += *c != ' ';
    EXPECT_EQ(vertices(label) - vertices(""), 4 * glyphs);

    // Every glyph of the labels and ticks inside the frame: text vertices
    // are the ones not drawn with the atlas's white pixel.
    ImRect frame;
    const ImDrawList *list = nullptr;
    fyr_editor_test::BeginHostFrame();
    const int first = ImGui::GetWindowDrawList()->VtxBuffer.Size;  // after the host's own title
    if (fyr_plot::BeginPlot("##whole", ImVec2(-1, -1), fyr_plot::PlotFlags_NoTitle)) {
        fyr_plot::SetupAxes("Time (seconds)", "Amount (per second)");
        fyr_plot::SetupAxesLimits(0, 1, 0, 5, fyr_plot::Cond_Always);
        fyr_plot::EndPlot();
        frame = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    }
    list = ImGui::GetWindowDrawList();
    fyr_editor_test::EndHostFrame();
    const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
    int text_vertices = 0;
    for (int i = first; i < list->VtxBuffer.Size; ++i) {
        const ImDrawVert &vertex = list->VtxBuffer[i];
        if (vertex.uv.x == white.x && vertex.uv.y == white.y) continue;
        ++text_vertices;
        EXPECT_TRUE(vertex.pos.x >= frame.Min.x - 0.5f && vertex.pos.x <= frame.Max.x + 0.5f &&
                    vertex.pos.y >= frame.Min.y - 0.5f && vertex.pos.y <= frame.Max.y + 0.5f)
            << vertex.pos.x << ", " << vertex.pos.y;
    }
    EXPECT_GT(text_vertices, 0);
}

// The plot is an ordinary item: a right-click opens the caller's own context
// popup, and the layer opens none.
TEST_F(PlotTest, ARightClickOpensTheCallersContextMenuOnly) {
    Frame();
    const ImVec2 at = Pixel(20, 3);
    ImGuiIO &io = ImGui::GetIO();
    Mouse(at, false);
    Frame();
    io.MouseDown[1] = true;
    Frame();
    EXPECT_FALSE(popup_opened_);
    io.MouseDown[1] = false;
    Frame();
    Frame();
    EXPECT_TRUE(popup_opened_);
    EXPECT_DOUBLE_EQ(Limits().x.min, 0);
}

// Limits given once are kept against later pans; limits given always win.
TEST_F(PlotTest, LimitsOnceAndAlways) {
    auto draw = [&](fyr_plot::Cond cond) {
        fyr_editor_test::BeginHostFrame();
        if (fyr_plot::BeginPlot("##cond", ImVec2(300, 150))) {
            fyr_plot::SetupAxesLimits(0, 1, 0, 1, cond);
            transform_ = fyr_plot::GetPlotTransform();
            fyr_plot::EndPlot();
        }
        fyr_editor_test::EndHostFrame();
    };
    draw(fyr_plot::Cond_Once);
    const ImVec2 mid = Pixel(0.5, 0.5);
    Mouse(mid, false);
    draw(fyr_plot::Cond_Once);
    Mouse(mid, true);
    draw(fyr_plot::Cond_Once);
    Mouse(mid + ImVec2(30, 0), true);
    draw(fyr_plot::Cond_Once);
    Mouse(mid + ImVec2(30, 0), false);
    draw(fyr_plot::Cond_Once);
    EXPECT_LT(Limits().x.min, 0);
    draw(fyr_plot::Cond_Always);
    EXPECT_DOUBLE_EQ(Limits().x.min, 0);
}

}  // namespace
