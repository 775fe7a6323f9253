// An angle kept in radians and edited in degrees: a float drag over degrees
// that can switch to text input, with a small dial at the right end of its
// frame that shows the angle, a spread or a spin.
#include <algorithm>
#include <cmath>

#include <imgui_internal.h>

#include "editor/ui/widgets/widgets.h"

namespace fyr_widgets {

namespace {

constexpr float kQuarterTurn = 1.5708f;
constexpr float kArcMarginRadians = 5.0f / kDegreesPerRadian;  // 5 degrees each side of the spread

// A point at angle `a` (0 up, clockwise on screen) and distance `d` from `c`.
ImVec2 DialPoint(ImVec2 c, float a, float d) { return ImVec2(c.x + d * std::sin(a), c.y - d * std::cos(a)); }

void DrawDial(const ImRect &frame, float angle, AngleDialStyle dial, float spin_step, float arc_offset,
              float *spin_phase) {
    ImDrawList *draw_list = ImGui::GetWindowDrawList();
    const float h = frame.GetHeight();
    const ImVec2 c(frame.Max.x - h * 0.5f, frame.Max.y - h * 0.5f);
    const float r = 0.3f * h;
    const ImU32 faint_white = IM_COL32(255, 255, 255, 128);
    switch (dial) {
        case kAngleDialPointer:
            draw_list->AddCircle(c, r, faint_white, 0, 1.0f);
            draw_list->AddLine(c, DialPoint(c, angle, r), IM_COL32(255, 255, 255, 255), 1.0f);
            break;
        case kAngleDialArc: {
            const float half = angle * 0.5f + kArcMarginRadians;
            draw_list->PathArcTo(c, r - 2.0f, -half - kQuarterTurn + arc_offset, half - kQuarterTurn + arc_offset, 10);
            draw_list->PathStroke(IM_COL32(255, 255, 255, 200), 0, 4.0f);
            break;
        }
        case kAngleDialSpinningPointer: {
            float phase = 0.0f;
            if (spin_phase) {
                *spin_phase += spin_step * angle;
                phase = *spin_phase;
            }
            draw_list->AddCircle(c, r, faint_white, 0, 1.0f);
            draw_list->AddLine(c, DialPoint(c, phase, 0.2f * h), ImGui::GetColorU32(ImVec4(1.0f, 1.0f, 0.78431f, 1.0f)),
                               1.0f);
            break;
        }
        default: break;
    }
}

// Whether this frame switches the drag to text input (Ctrl+click,
// double-click, tabbing or keyboard activation); activates the item on a
// click.
bool StartsTextInput(ImGuiWindow *window, ImGuiID id, bool hovered) {
    ImGuiContext &g = *GImGui;
    const bool tabbed = (g.LastItemData.StatusFlags & ImGuiItemStatusFlags_FocusedByTabbing) != 0;
    const bool clicked = hovered && ImGui::IsMouseClicked(0);
    const bool double_clicked = hovered && g.IO.MouseDoubleClicked[0];
    const bool activated = g.NavActivateId == id || g.NavActivateInputId == id;
    if (!(tabbed || clicked || double_clicked || activated)) return false;
    ImGui::SetActiveID(id, window);
    ImGui::SetFocusID(id, window);
    ImGui::FocusWindow(window);
    g.ActiveIdUsingNavDirMask = (1 << ImGuiDir_Left) | (1 << ImGuiDir_Right);
    return tabbed || (clicked && g.IO.KeyCtrl) || double_clicked || g.NavActivateInputId == id;
}

// The drag itself (not in text input): frame, behaviour, centred value.
bool DragDegrees(const ImRect &frame, ImGuiID id, bool hovered, float *degrees, float speed, float minimum,
                 float maximum, const char *format) {
    ImGuiContext &g = *GImGui;
    const ImGuiCol colour = g.ActiveId == id ? ImGuiCol_FrameBgActive : hovered ? ImGuiCol_FrameBgHovered : ImGuiCol_FrameBg;
    ImGui::RenderNavHighlight(frame, id);
    ImGui::RenderFrame(frame.Min, frame.Max, ImGui::GetColorU32(colour), true, g.Style.FrameRounding);
    const bool changed = ImGui::DragBehavior(id, ImGuiDataType_Float, degrees, speed, &minimum, &maximum, format, 0);
    if (changed) ImGui::MarkItemEdited(id);
    char text[64];
    const int length = ImGui::DataTypeFormatString(text, (int)sizeof(text), ImGuiDataType_Float, degrees, format);
    ImGui::RenderTextClipped(frame.Min, frame.Max, text, text + length, nullptr, ImVec2(0.5f, 0.5f));
    return changed;
}

}  // namespace

bool DragAngle(const char *label, float *radians, float spin_step, float speed, float min_degrees,
               float max_degrees, const char *format, AngleDialStyle dial, float arc_offset, float *spin_phase) {
    ImGuiWindow *window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    const ImGuiStyle &style = ImGui::GetStyle();
    if (!format) format = "%.0f deg";
    const float start_angle = *radians;
    float degrees = start_angle * 360.0f / 6.2831855f;
    const float start_degrees = degrees;
    const ImGuiID id = window->GetID(label);
    const float width = ImGui::CalcItemWidth();
    const ImVec2 label_size = ImGui::CalcTextSize(label, nullptr, true);
    const ImRect frame(window->DC.CursorPos,
                       ImVec2(window->DC.CursorPos.x + width, window->DC.CursorPos.y + label_size.y + style.FramePadding.y * 2.0f));
    const ImRect total(frame.Min, ImVec2(frame.Max.x + (label_size.x > 0.0f ? style.ItemInnerSpacing.x + label_size.x : 0.0f),
                                         frame.Max.y));
    ImGui::ItemSize(total, style.FramePadding.y);
    if (!ImGui::ItemAdd(total, id, &frame, ImGuiItemFlags_Inputable)) return false;
    const bool hovered = ImGui::ItemHoverable(frame, id);
    bool text_input = ImGui::TempInputIsActive(id);
    if (!text_input) text_input = StartsTextInput(window, id, hovered);
    bool changed;
    if (text_input) {
        // Typed values keep to the range as dragged ones do; the clamp lets
        // a value that is not a number through, which leaves the angle as it
        // was (within the range).
        const bool ranged = min_degrees < max_degrees;
        changed = ImGui::TempInputScalar(frame, id, label, ImGuiDataType_Float, &degrees, format,
                                         ranged ? &min_degrees : nullptr, ranged ? &max_degrees : nullptr);
        if (changed && !std::isfinite(degrees)) {
            degrees = ranged ? std::clamp(start_degrees, min_degrees, max_degrees) : start_degrees;
        }
    } else {
        changed = DragDegrees(frame, id, hovered, &degrees, speed, min_degrees, max_degrees, format);
    }
    if (label_size.x > 0.0f) {
        ImGui::RenderText(ImVec2(frame.Max.x + style.ItemInnerSpacing.x, frame.Min.y + style.FramePadding.y), label);
    }
    DrawDial(frame, start_angle, dial, spin_step, arc_offset, spin_phase);
    *radians = degrees * 6.2831855f / 360.0f;
    return changed;
}

}  // namespace fyr_widgets
