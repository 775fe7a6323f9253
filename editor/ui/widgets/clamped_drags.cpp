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

// An integer edited as a signed 64-bit value, so that a typed "-1" is below
// an unsigned minimum rather than read as 4294967295, and a typed number past
// the ends of int is not wrapped round. A drag (or slider) with low == high
// is not clamped by the toolkit, hence the clamp after it.
bool WideClamped(const char *label, ImS64 *wide, float speed, ImS64 low, ImS64 high, bool slider) {
    const bool changed =
        slider ? ImGui::SliderScalar(label, ImGuiDataType_S64, wide, &low, &high, "%lld", ImGuiSliderFlags_AlwaysClamp)
               : ImGui::DragScalar(label, ImGuiDataType_S64, wide, speed, &low, &high, "%lld",
                                   ImGuiSliderFlags_AlwaysClamp);
    if (changed) *wide = std::clamp(*wide, low, high);
    return changed;
}

bool IntClamped(const char *label, int *value, float speed, int minimum, int maximum, bool slider) {
    ImS64 wide = *value;
    const bool changed = WideClamped(label, &wide, speed, minimum, std::max(minimum, maximum), slider);
    if (changed) *value = (int)wide;
    return changed;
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

bool DragUIntClamped(const char *label, unsigned int *value, float speed, unsigned int minimum,
                     unsigned int maximum) {
    const bool ranged = minimum < maximum;
    ImS64 wide = (ImS64)*value;
    const bool changed = WideClamped(label, &wide, speed, ranged ? (ImS64)minimum : 0,
                                     ranged ? (ImS64)maximum : (ImS64)UINT32_MAX, false);
    if (changed) *value = (unsigned int)wide;
    return changed;
}

bool DragIntClamped(const char *label, int *value, float speed, int minimum, int maximum) {
    return IntClamped(label, value, speed, minimum, maximum, false);
}

bool SliderIntClamped(const char *label, int *value, int minimum, int maximum) {
    return IntClamped(label, value, 1.0f, minimum, maximum, true);
}

}  // namespace fyr_widgets
