// Drags and a slider whose typed values keep to the widget's range. The
// toolkit clamps a dragged value but stores a typed one (Ctrl+click or
// double-click, then text) as it is unless the always-clamp flag is given;
// these widgets give it wherever the range is real (minimum below maximum).
// The toolkit's clamp lets a value that is not a number through (typing
// "*1e39" over 0 makes one): such a value, and without a range any typed
// value that is not finite, leaves the value as it was (brought into the
// range, if it lay outside it).
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "editor/ui/widgets/widgets.h"

namespace fyr_widgets {

namespace {

constexpr int kMostComponents = 4;

ImGuiSliderFlags ClampFlags(bool ranged) { return ranged ? ImGuiSliderFlags_AlwaysClamp : ImGuiSliderFlags_None; }

// After an edit: each component that is not finite goes back to what it was
// before the edit, within the range when there is one.
void KeepFinite(float *values, const float *before, int count, float minimum, float maximum, bool ranged) {
    for (int i = 0; i < count; ++i) {
        if (std::isfinite(values[i])) continue;
        values[i] = ranged ? std::clamp(before[i], minimum, maximum) : before[i];
    }
}

}  // namespace

bool DragFloatClamped(const char *label, float *value, float speed, float minimum, float maximum, const char *format) {
    return DragFloatNClamped(label, value, 1, speed, minimum, maximum, format);
}

bool DragFloatNClamped(const char *label, float *values, int components, float speed, float minimum, float maximum,
                       const char *format) {
    if (components < 1 || components > kMostComponents) return false;
    float before[kMostComponents];
    for (int i = 0; i < components; ++i) before[i] = values[i];
    const bool ranged = minimum < maximum;
    if (!format) format = "%.3f";
    // One box is the toolkit's single drag, so that it keeps that drag's id.
    const bool changed =
        components == 1
            ? ImGui::DragScalar(label, ImGuiDataType_Float, values, speed, &minimum, &maximum, format, ClampFlags(ranged))
            : ImGui::DragScalarN(label, ImGuiDataType_Float, values, components, speed, &minimum, &maximum, format,
                                 ClampFlags(ranged));
    if (changed) KeepFinite(values, before, components, minimum, maximum, ranged);
    return changed;
}

bool SliderFloatClamped(const char *label, float *value, float minimum, float maximum, const char *format) {
    const float before = *value;
    const bool ranged = minimum < maximum;
    const bool changed = ImGui::SliderScalar(label, ImGuiDataType_Float, value, &minimum, &maximum,
                                             format ? format : "%.3f", ClampFlags(ranged));
    if (changed) KeepFinite(value, &before, 1, minimum, maximum, ranged);
    return changed;
}

// Edited as a signed 64-bit value, so that a typed "-1" is below the minimum
// rather than read as 4294967295.
bool DragUIntClamped(const char *label, unsigned int *value, float speed, unsigned int minimum,
                     unsigned int maximum) {
    const bool ranged = minimum < maximum;
    const ImS64 low = ranged ? (ImS64)minimum : 0;
    const ImS64 high = ranged ? (ImS64)maximum : (ImS64)UINT32_MAX;
    ImS64 wide = (ImS64)*value;
    const bool changed =
        ImGui::DragScalar(label, ImGuiDataType_S64, &wide, speed, &low, &high, "%lld", ImGuiSliderFlags_AlwaysClamp);
    if (changed) *value = (unsigned int)(wide < low ? low : wide > high ? high : wide);
    return changed;
}

}  // namespace fyr_widgets
