// One queued structural edit of the library: drops and the commands that
// come from them append a request to the editor's `move_queue` while the
// windows are drawn; the queue runs at the start of the next frame.
#pragma once

#include <sparkweave/sparkweave.h>

namespace fyr_editor {

// What a request does.
enum MoveRequestType : u32 {
    kMoveItem = 0,
    kMoveIntoFolder = 1,
    kCopyEmitterIntoEffect = 2,
    kCloneSelected = 3,
    kPaste = 4,
    kImportEffect = 5,
    kImportEmitterIntoEffect = 6,
    kImportEffectAtPosition = 7,
    kImportEffectIntoFolder = 8,
    kImportFolder = 9,
    kImportAll = 10,
    kImportAllShapes = 11,
    kImportOneShape = 12,
};

struct MoveRequest {
    u64 source;       // path hash of the dragged item; a shape's key for shapes; 0 for none
    u64 destination;  // path hash of the item dropped on; 0 for none
    u32 placement;    // 0 before the destination, 1 after it
    u32 type;         // MoveRequestType
};

}  // namespace fyr_editor
