// Toolkit helpers shared by the path toolbar and the "Edit Path" window.
#pragma once

#include <imgui.h>

namespace fyr_editor {

class Editor;

// The colour of an active path tool button.
inline const ImVec4 kPathActiveColor = {0.86f, 0.31f, 0.02f, 0.53f};
// The info glyph of the path notifications.
constexpr unsigned kPathNoticeIcon = 0xF0E0;

// `text` beside the last item while it is hovered and tooltips are on.
void PathTooltip(const Editor *editor, const char *text);
// An icon button of the toolbar ("<glyph><id>"), in the active colour while
// `active` and with the disabled look while `dimmed` (then it never fires).
bool PathIconButton(unsigned icon, const char *id, bool active, bool dimmed = false);
// A button spanning the section's width with the tool sections' padding.
bool PathActionButton(const char *label);

}  // namespace fyr_editor
