/*
 * Turns the result of a last recovery write into one message: a fixed first line, then an ending
 * picked by the result code. The same finished string goes to the renderer's log and then to the
 * error display.
 */
#include "editor/shell/device_loss.h"

#include <vorn_vulkan/vorn.h>

#include "editor/shell/editor.h"
#include "editor/files/file_ops.h"
#include "editor/shell/startup.h"

namespace fyr_editor {

std::string DeviceLossMessage(u32 recovery_result, const char *recovery_path) {
    std::string message =
        "The graphics device was lost (its driver stopped or was reset), so Sparkweave has to close.\n";
    // A null path becomes empty text, since building a std::string from null is undefined.
    const std::string path = recovery_path ? recovery_path : "";
    switch (recovery_result) {
    case kFileOpDone: message += "A recovery copy of the library was written to " + path + "."; break;
    case kFileOpNoSpace:
        message += "The recovery copy of the library could not be written to " + path + ": the disk is full.";
        break;
    case kFileOpNothingDone: message += "No recovery copy was written: there was no library to save."; break;
    // Catches kFileOpFailed and any code not listed above, so an unexpected result is never
    // reported as a written copy.
    default: message += "The recovery copy of the library could not be written to " + path + "."; break;
    }
    return message;
}

void ReportDeviceLoss(Editor *editor) {
    const u32 result = editor->WriteRecoveryCopyNow();
    const std::string message = DeviceLossMessage(result, editor->recovery_file_name.data);
    // Passed as an argument, not as the format, so a percent sign in the path is printed as it
    // stands.
    vorn__log(vorn_GetLogFilePath(editor->device), "%s\n", message.c_str());
    ShowStartupError(message);
}

}  // namespace fyr_editor
