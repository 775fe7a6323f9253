// Easing curves of the graph editor's presets: maps of [0, 1] onto [0, 1]
// that fix 0, 0.5 and 1.
#pragma once

namespace fyr_editor {

// Slow start and end, fast middle: 4x^3 below one half, then
// 1 - (2 - 2x)^3 / 2.
double EaseInOutCubic(double x);
// Fast start and end, flat middle: (2 - 2x) x below one half, then
// 2 (x - 0.5)^2 + 0.5.
double EaseOutInQuad(double x);

}  // namespace fyr_editor
