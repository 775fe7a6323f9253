// Codes the sprite-data export shares with the editor's dispatcher and main
// loop.
#pragma once

#include <sparkweave/sparkweave.h>

namespace fyr_editor {

// The file operation code of the export (`file_op_code`).
constexpr i32 kFileOpExportSpriteData = 6;
// The request the export hands to the main thread (`request_code`): upload
// the export manager's tables and compute its frames' bounding boxes.
constexpr i32 kRequestUploadSpriteData = 5;

// Sizes of the manager an export creates.
constexpr u32 kExportInstanceCapacity = 10;
constexpr u32 kExportSpriteCapacity = 100000;

}  // namespace fyr_editor
