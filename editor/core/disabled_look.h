// The look of controls that are shown but do not apply: they take no input
// and are drawn at 35 % of the current style alpha. Every push is matched by
// one pop in the same frame.
#pragma once

namespace fyr_editor {

void PushDisabledLook();
void PopDisabledLook();

}  // namespace fyr_editor
