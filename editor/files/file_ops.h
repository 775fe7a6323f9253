// The codes of the editor's file operations (`file_op_code`) and the results
// their workers store (`file_op_result`).
#pragma once

#include <sparkweave/sparkweave.h>

namespace fyr_editor {

// The file operation of the sprite-data export.
constexpr i32 kFileOpExportSpriteData = 6;

// File operation results.
constexpr u32 kFileOpDone = 0;
constexpr u32 kFileOpFailed = 1;
constexpr u32 kFileOpNoSpace = 2;      // recovery copies only
constexpr u32 kFileOpNothingDone = 3;  // cancelled, or nothing to do

}  // namespace fyr_editor
