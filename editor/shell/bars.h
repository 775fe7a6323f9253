// What the status bar and the icon bar share.
#pragma once

#include "editor/shell/editor.h"

namespace fyr_editor {

// On the same line: a spacer, a faint dot and another spacer; the next item
// follows on the same line.
void BarSeparator(const Editor *editor);

}  // namespace fyr_editor
