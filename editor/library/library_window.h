// The effect library window's free helpers: text search in names, the
// shape thumbnail's frame, and which drag payloads a row accepts.
#pragma once

#include <sparkweave/sparkweave.h>

struct ImGuiPayload;

namespace fyr_editor {

class Editor;
struct GraphEditorSelection;

// Position of the first occurrence of `text` in the name, compared without
// case; -1 when there is none. An empty text matches at 0.
i32 FindTextNoCase(const fyr_str64 *name, const char *text);

// The frame of the emitter's shape a thumbnail shows at editor tick `tick`
// for a shape of `frame_count` frames; always below `frame_count`.
u32 ThumbnailFrame(const fyr_effect_descriptor *emitter, u32 frame_count, u32 tick);

// The drag payloads of the library windows, as bits of an acceptance mask.
enum LibraryPayloadBit : u32 {
    kPayloadEffect = 1u << 0,
    kPayloadEmitter = 1u << 1,
    kPayloadRibbon = 1u << 2,
    kPayloadImportEffect = 1u << 3,
    kPayloadImportEmitter = 1u << 4,
    kPayloadImportRibbon = 1u << 5,
    kPayloadImportFolder = 1u << 6,
    kPayloadGraph = 1u << 7,
    kPayloadGradient = 1u << 8,
    kPayloadPropertyGroup = 1u << 9,
};

// The payload type names, by bit index.
extern const char *const kLibraryPayloadNames[10];

// The bit of a payload type name; 0 for a name the library windows do not
// know.
u32 LibraryPayloadBit(const char *type);

// The dragged library item of a payload that carries one (the item and
// import payloads); null for others or a pointer that is no live item.
fyr_effect_descriptor *PayloadItem(const ImGuiPayload *payload);

// Which payloads the row of `item` accepts while `payload` is dragged (a
// mask of LibraryPayloadBit); 0 without a payload.
u32 RowAcceptance(Editor *editor, fyr_effect_descriptor *item, const ImGuiPayload *payload);

// Whether the row of `row` takes the graph the graph editor drags: effect
// graphs (and transform graphs) go to another effect than the current one,
// other graphs to another emitter of the current emitter's kind.
bool AcceptsGraphPayload(Editor *editor, fyr_effect_descriptor *row, const GraphEditorSelection *payload);
// Copies the dragged graph (the payload's active slot) onto the same graph
// of `target`: one history entry on the target and a notification.
void CopyDraggedGraph(Editor *editor, fyr_effect_descriptor *target, const GraphEditorSelection *payload);

}  // namespace fyr_editor
