// A lost graphics device: the editor cannot draw again, so it writes the
// recovery copy of the library, says what happened (on standard error, in
// the renderer's log and in an error dialog) and leaves the main loop, which
// then shuts down in order.
#pragma once

#include <sparkweave/core/platform.h>

#include <string>

namespace fyr_editor {

class Editor;

// The message for a lost device, given what became of the recovery copy: a
// file-operation result (kFileOpDone, kFileOpFailed, kFileOpNoSpace), or
// kFileOpNothingDone when no copy was tried (no library, or a file operation
// was using it).
std::string DeviceLossMessage(u32 recovery_result, const char *recovery_path);

// Writes the recovery copy when the library is free to read, then reports
// the loss with DeviceLossMessage.
void ReportDeviceLoss(Editor *editor);

}  // namespace fyr_editor
