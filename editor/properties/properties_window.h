// The parts of the "Properties" window (properties_window.cpp,
// property_search.cpp, property_sections.cpp).
#pragma once

#include <sparkweave/sparkweave.h>

#include "editor/properties/property_index.h"
#include "editor/properties/property_registry.h"

struct ImRect;

namespace fyr_editor {

class Editor;

// Copies `text` into `out` byte by byte with A-Z made a-z (at most
// `capacity` - 1 bytes, always terminated).
void ToLowerCopy(const char *text, char *out, u32 capacity);

// The search header, box and results (`emitter`: the current particle or
// ribbon emitter, null when none).
void DrawPropertySearch(Editor *editor, fyr_effect_descriptor *effect, fyr_effect_descriptor *emitter);
// Every section of the registry that applies, with their groups and rows,
// and the sections' after-draw callbacks.
void DrawPropertySections(Editor *editor, fyr_effect_descriptor *effect, fyr_effect_descriptor *emitter);

// The pulse of an opened property's outline at `time_us` (0 to 1).
f32 PropertyOutlineAlpha(f64 time_us);
// The outline colour at a pulse: red 255, green 100, blue 0, the pulse as
// alpha.
u32 PropertyOutlineColour(f32 alpha);

}  // namespace fyr_editor
