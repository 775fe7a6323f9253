// The flat icon buttons of the Preview tab's toolbar and the camera popup,
// and the raw mouse state the preview reads while the toolkit ignores the
// mouse (during mouse look).
#pragma once

#include <sparkweave/sparkweave.h>

namespace fyr_editor {

class Editor;

// "<icon glyph><id>", a button label (icon 0: the id alone).
fyr_str64 IconLabel(u32 icon, const char *id);
// The dimmed separator glyph between toolbar groups, with its spacers.
void DrawToolbarSeparator(const Editor *editor);
// An icon button drawn in the active colour while `active`; true on a click.
bool ToolbarToggle(u32 icon, const char *id, bool active);

// The cursor in window pixels and the right button: the window's own state
// with a window, the toolkit's input without one (headless frames set it).
void ReadPreviewCursor(const Editor *editor, f64 *x, f64 *y);
bool PreviewRightButtonDown(const Editor *editor);

}  // namespace fyr_editor
