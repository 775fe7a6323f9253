// The named window arrangements the editor ships: each is a complete settings
// text of the user-interface toolkit, applied by loading it as the toolkit's
// settings and saving them to "imgui.ini".
#pragma once

#include <sparkweave/sparkweave.h>

namespace fyr_editor {

// One arrangement, kept in the editor's `window_layouts` under the XXH64 of
// its name, in the order of the package's inventory.
struct WindowLayout {
    fyr_str32 name;  // at most 31 characters
    fyr_stream ini;  // the settings text; its size is its byte count (no terminator)
};

// Whether a settings text has the toolkit's form: at least one "[Type][Name]"
// section, nothing but blank and ';' comment lines before the first, every
// line opening with '[' a whole section header, and no zero bytes.
bool LayoutTextParses(const char *text, u64 size);

}  // namespace fyr_editor
