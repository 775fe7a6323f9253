// Easing curves, in double precision.
#include "editor/core/easing.h"

namespace fyr_editor {

double EaseInOutCubic(double x) {
    if (x < 0.5) return 4.0 * x * x * x;
    // At x = 0.75, t is 0.5 and the result 1 - 0.125 / 2 = 0.9375, mirroring 0.0625 at x = 0.25.
    const double t = 2.0 - 2.0 * x;
    return 1.0 - t * t * t / 2.0;
}

double EaseOutInQuad(double x) {
    if (x < 0.5) return (2.0 - 2.0 * x) * x;
    const double t = x - 0.5;
    return 2.0 * t * t + 0.5;
}

}  // namespace fyr_editor
