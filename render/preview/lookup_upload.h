// The particle library's graph lookup table on the device: the ribbon
// compute shaders read it from the lookup buffer of the current frame in
// flight, which is brought up to date once per frame after the ticks.
#pragma once

namespace fyr_editor {

class Editor;

// Copies the lookup table into the lookup buffer of the current frame in
// flight when that copy is out of date (its dirty byte is set), through the
// editor's lookup staging buffer (made on first use, only grown) and a
// waited one-time transfer; then clears that byte. A buffer too small for the
// table is grown and given a new bindless index first. Postponed, the byte
// left set, while a request is pending or a file operation runs, and while
// the table is empty.
void UploadLookupData(Editor *editor);

}  // namespace fyr_editor
