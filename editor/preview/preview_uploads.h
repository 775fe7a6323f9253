// What the editor keeps up to date on the device for the preview, and when:
// the pipelines made at start-up, the colour-ramp texture of the current
// library and the graph lookup table of each frame in flight. The GPU work
// itself is render/'s.
#pragma once

namespace fyr_editor {

class Editor;

// Brings the lookup buffer of the current frame in flight up to date when
// its copy is out of date (its dirty byte is set), through the editor's
// lookup staging buffer; then clears that byte. Postponed, the byte left
// set, while a request is pending or a file operation runs (a loading thread
// may be rebuilding the table, or a pending request may be about to replace
// the library), and while the table is empty.
void UploadLookupData(Editor *editor);

}  // namespace fyr_editor
