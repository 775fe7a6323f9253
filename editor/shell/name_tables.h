// The editor's tables of display names: enumeration values of the effect
// model to the texts the property rows show, and the easing curves that the
// easing previews draw. Filled once by Editor::InitNameTables.
//
// Every name table is a storage map keyed by the enumeration value (the
// value itself as the 64-bit key) whose values are `const char *` pointing at
// static texts. `easing_curves` is keyed by the easing value; each value is a
// fyr_vector of EasingPoint.
#pragma once

#include <sparkweave/sparkweave.h>

namespace fyr_editor {

struct EasingPoint {
    f64 x;
    f64 y;
};

// Points of the easing curves (the constant curve has 2).
constexpr u32 kEasingCurvePoints = 64;

// The name of `value` in a name table, or null when the table has none.
const char *NameTableText(const fyr_storage_map *table, i64 value);

// The curve of an easing value, or null.
const fyr_vector *EasingCurve(const fyr_storage_map *curves, i64 easing);

}  // namespace fyr_editor
