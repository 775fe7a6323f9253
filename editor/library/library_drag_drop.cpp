// Drag and drop on the effect library window: the payloads its rows and the
// import window's rows carry, which payloads each row accepts, the thin
// insertion targets between rows and the drops on the rows themselves.
// Structural drops only queue a move request; the move queue carries it out
// at the start of the next frame.
#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>

#include "editor/core/icons.h"
#include "editor/graph/graph_selection.h"
#include "editor/library/effect_records.h"
#include "editor/library/library_window.h"
#include "editor/properties/emitter_rows.h"
#include "editor/properties/properties_window_state.h"
#include "editor/properties/property_registry.h"
#include "editor/shell/editor.h"

namespace fyr_editor {

// The order carries meaning: entry i belongs to the payload bit 1 << i. LibraryPayloadBit turns a
// name into its bit, and the drop code goes back with __builtin_ctz. "dragging_ribbon" is entry 2,
// so its bit is 4, and counting the trailing zeros of 4 gives 2 again. A new name has to stay in
// step with the kPayload constants and with the count of 10 in the loop.
const char *const kLibraryPayloadNames[10] = {
    "dragging_effect",         "dragging_emitter",        "dragging_ribbon",        "dragging_import_effect",
    "dragging_import_emitter", "dragging_import_ribbon",  "dragging_import_folder", "dragging_graph",
    "dragging_gradient",       "dragging_property_group",
};

namespace {

constexpr u32 kMoveHintIcon = 0xF2F6;
constexpr u32 kCopyHintIcon = 0xF510;
constexpr u32 kPlainHintIcon = 0xF26E;
// The payloads whose bytes are a descriptor pointer. A gradient carries a 64-bit hash, which is as
// big as a pointer on a 64-bit build, so the size check in PayloadItem could not tell it apart
// without this mask.
constexpr u32 kItemPayloads = kPayloadEffect | kPayloadEmitter | kPayloadRibbon | kPayloadImportEffect |
                              kPayloadImportEmitter | kPayloadImportRibbon | kPayloadImportFolder;

// The %s inside the text is passed as an argument and so survives; the drag source fills it with
// the item's name when it next draws the hint.
void SetHint(Editor *editor, u32 icon, const char *text) {
    fyr__str_setf(&editor->drag_hint, "%s%s", IconText(icon), text);
}

// The payload's bit when it is dragged now; 0 otherwise.
u32 PayloadBit(const ImGuiPayload *payload) { return payload ? LibraryPayloadBit(payload->DataType) : 0; }

// The graph editor's selection a "dragging_graph" payload copies; null for
// a payload of another size.
const GraphEditorSelection *GraphPayload(const ImGuiPayload *payload) {
    if (!payload || payload->DataSize != (int)sizeof(GraphEditorSelection)) return nullptr;
    return static_cast<const GraphEditorSelection *>(payload->Data);
}

// Accepting does not mean that the row itself takes the drop: for a dragged effect, EffectRowDrop
// only sets a hint. The payload must not be null here, which RowAcceptance ensures by stopping
// when the bit is 0.
bool EffectAccepts(Editor *editor, fyr_effect_descriptor *effect, u32 bit, const ImGuiPayload *payload) {
    fyr_effect_descriptor *dragged = PayloadItem(payload);
    switch (bit) {
    case kPayloadEffect:
    case kPayloadImportEffect: return dragged && dragged != effect;
    case kPayloadEmitter:
    case kPayloadImportEmitter: return true;
    case kPayloadRibbon:
    case kPayloadImportRibbon: return fyr__is_top_level_effect(effect);
    case kPayloadPropertyGroup:
        return AcceptsPropertyPayload(editor, static_cast<const PropertyGroupPayload *>(payload->Data), effect);
    case kPayloadGraph: return AcceptsGraphPayload(editor, effect, GraphPayload(payload));
    default: return false;
    }
}

bool EmitterAccepts(Editor *editor, fyr_effect_descriptor *emitter, u32 bit, const ImGuiPayload *payload) {
    fyr_effect_descriptor *dragged = PayloadItem(payload);
    switch (bit) {
    case kPayloadGradient: {
        u64 hash = 0;
        memcpy(&hash, payload->Data, sizeof hash);
        return editor->library && fyr__library_has_path_hash(editor->library, hash);
    }
    case kPayloadEmitter:
    case kPayloadEffect: return dragged && dragged != emitter;
    case kPayloadPropertyGroup:
        return AcceptsPropertyPayload(editor, static_cast<const PropertyGroupPayload *>(payload->Data), emitter);
    case kPayloadGraph: return AcceptsGraphPayload(editor, emitter, GraphPayload(payload));
    // Ribbons and all the import payloads end here, so an emitter row refuses them.
    default: return false;
    }
}

// The dragged item may go before or after `row` through an insertion
// target: the move request for it, or false.
bool InsertionRequest(fyr_effect_descriptor *row, u32 bit, fyr_effect_descriptor *dragged, u32 *type) {
    if (row->type == FYR_DESCRIPTOR_FOLDER) {
        if (bit == kPayloadEffect) *type = kMoveItem;
        else if (bit == kPayloadImportEffect) *type = kImportEffectAtPosition;
        else return false;
        return true;
    }
    if (row->type == FYR_DESCRIPTOR_EFFECT) {
        // A row without a parent takes effects from any list. A row with one takes only its
        // siblings, so sub effects can be reordered this way but not moved to another emitter.
        const bool same_list = dragged->parent == row->parent || !row->parent;
        if (!same_list) return false;
        if (bit == kPayloadEffect) *type = kMoveItem;
        else if (bit == kPayloadImportEffect) *type = kImportEffectAtPosition;
        else return false;
        return true;
    }
    // Emitters are only reordered among the children of one parent. A ribbon payload has another
    // bit and is refused.
    if (bit != kPayloadEmitter || dragged->parent != row->parent) return false;
    *type = kMoveItem;
    return true;
}

// Works in screen coordinates, as the draw list does. The caller must have put the cursor back
// first: the line is drawn 4 * ui_scale above it, at the height where the strip begins.
void InsertionLine(Editor *editor, f32 right) {
    const ImVec2 cursor = ImGui::GetCursorScreenPos();
    const f32 y = cursor.y - 4.0f * editor->ui_scale;
    ImGui::GetWindowDrawList()->AddLine(ImVec2(cursor.x, y), ImVec2(right, y),
                                        ImGui::GetColorU32(ImVec4(0.8588236f, 0.30980393f, 0.019607844f, 1.0f)), 4.0f);
}

// Drops that copy an emitter into an effect, or show a hint only.
void EffectRowDrop(Editor *editor, fyr_effect_descriptor *effect, u32 bit, fyr_effect_descriptor *dragged) {
    if (bit & (kPayloadEffect | kPayloadImportEffect)) {
        SetHint(editor, kPlainHintIcon, "  %s");
        return;
    }
    if (!(bit & (kPayloadEmitter | kPayloadImportEmitter | kPayloadRibbon | kPayloadImportRibbon))) return;
    if (!dragged || dragged->path_hash == effect->path_hash) return;
    SetHint(editor, kCopyHintIcon, "  %s (copy here)");
    // ImGui returns the payload only when the mouse button is released, so hovering shows the hint
    // and the release queues one request. The mask must have exactly one bit set, since
    // __builtin_ctz picks the name by it.
    if (!ImGui::AcceptDragDropPayload(kLibraryPayloadNames[__builtin_ctz(bit)])) return;
    const bool imported = bit & (kPayloadImportEmitter | kPayloadImportRibbon);
    editor->QueueMove(dragged->path_hash, effect->path_hash, 0, imported ? kImportEmitterIntoEffect : kCopyEmitterIntoEffect);
}

void EmitterRowDrop(Editor *editor, fyr_effect_descriptor *emitter, u32 bit, fyr_effect_descriptor *dragged) {
    // Handled before the test of the dragged item, because PayloadItem gives null for a gradient.
    // The colours are copied at once and not queued, since no item changes its place.
    if (bit == kPayloadGradient) {
        if (const ImGuiPayload *payload = ImGui::AcceptDragDropPayload("dragging_gradient")) {
            u64 hash = 0;
            memcpy(&hash, payload->Data, sizeof hash);
            editor->CopyGradientOnto(emitter, hash);
        }
        return;
    }
    if (!dragged || dragged->path_hash == emitter->path_hash) return;
    if (bit == kPayloadEmitter) {
        SetHint(editor, kPlainHintIcon, "  %s");
        return;
    }
    if (!(bit & (kPayloadEffect | kPayloadImportEffect))) return;
    // The move queue copies only emitters into effects: an effect dropped
    // here is taken and changes nothing.
    SetHint(editor, kCopyHintIcon, "  %s (copy here)");
    if (!ImGui::AcceptDragDropPayload(kLibraryPayloadNames[__builtin_ctz(bit)])) return;
    const bool imported = bit == kPayloadImportEffect;
    editor->QueueMove(dragged->path_hash, emitter->path_hash, 0, imported ? kImportEmitterIntoEffect : kCopyEmitterIntoEffect);
}

void FolderRowDrop(Editor *editor, fyr_effect_descriptor *folder, u32 bit, fyr_effect_descriptor *dragged) {
    if (!(bit & (kPayloadEffect | kPayloadImportEffect)) || !dragged || dragged->path_hash == folder->path_hash) return;
    SetHint(editor, kMoveHintIcon, "  %s (move here)");
    if (!ImGui::AcceptDragDropPayload(kLibraryPayloadNames[__builtin_ctz(bit)])) return;
    editor->QueueMove(dragged->path_hash, folder->path_hash, 0, bit == kPayloadEffect ? kMoveIntoFolder : kImportEffectIntoFolder);
}

}  // namespace

u32 LibraryPayloadBit(const char *type) {
    for (u32 i = 0; i < 10; ++i) {
        if (strcmp(type, kLibraryPayloadNames[i]) == 0) return 1u << i;
    }
    return 0;
}

fyr_effect_descriptor *PayloadItem(const ImGuiPayload *payload) {
    if (!payload || !(PayloadBit(payload) & kItemPayloads) || payload->DataSize != sizeof(void *)) return nullptr;
    fyr_effect_descriptor *item = nullptr;
    memcpy(&item, payload->Data, sizeof item);
    // The payload holds only an address, which goes stale if the item is freed during the drag;
    // IsLiveItem is there to turn such a pointer into null.
    return IsLiveItem(item) ? item : nullptr;
}

// Gives back the payload's single bit rather than a plain yes, so that the drop functions can
// choose the action and the payload name by it. Both emitter kinds go through EmitterAccepts.
u32 RowAcceptance(Editor *editor, fyr_effect_descriptor *item, const ImGuiPayload *payload) {
    const u32 bit = PayloadBit(payload);
    if (!bit || !IsLiveItem(item)) return 0;
    if (item->type == FYR_DESCRIPTOR_FOLDER) {
        fyr_effect_descriptor *dragged = PayloadItem(payload);
        return (bit & (kPayloadEffect | kPayloadImportEffect)) && dragged && dragged != item ? bit : 0;
    }
    if (item->type == FYR_DESCRIPTOR_EFFECT) return EffectAccepts(editor, item, bit, payload) ? bit : 0;
    return EmitterAccepts(editor, item, bit, payload) ? bit : 0;
}

void Editor::LibraryRowDragSource(fyr_effect_descriptor *item) {
    if (!ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceNoDisableHover |
                                    ImGuiDragDropFlags_SourceNoHoldToOpenOthers))
        return;
    ImGui::Text(drag_hint.data, item->name.data);
    const char *type = item->type == FYR_DESCRIPTOR_PARTICLE_EMITTER ? "dragging_emitter"
                     : item->type == FYR_DESCRIPTOR_RIBBON_EMITTER   ? "dragging_ribbon"
                                                                     : "dragging_effect";
    // ImGui copies the bytes at &item, that is the pointer itself, so the address of a local
    // parameter will do.
    ImGui::SetDragDropPayload(type, &item, sizeof item);
    ImGui::EndDragDropSource();
}

void Editor::LibraryInsertionTarget(fyr_effect_descriptor *row, u32 placement, u32 accepted, const f32 *parent_rect) {
    const ImGuiPayload *payload = ImGui::GetDragDropPayload();
    fyr_effect_descriptor *dragged = PayloadItem(payload);
    u32 type = 0;
    // Without a fitting drag no button is made, so the strip cannot catch clicks meant for the
    // rows.
    if (!accepted || !dragged || !InsertionRequest(row, accepted, dragged, &type)) return;
    const ImVec2 cursor = ImGui::GetCursorPos();
    // The strip lies over the gap above the cursor: at ui_scale 1.5 it starts 6 pixels higher.
    // Afterwards the cursor goes back to where it was, so the rows do not shift when a drag
    // begins.
    ImGui::SetCursorPos(ImVec2(cursor.x, cursor.y - 4.0f * ui_scale));
    char id[48];
    fyr__snprintf(id, sizeof id, "%s%u", fyr__is_emitter(row) ? "emitter_drag_taget" : "effect_drag_target",
                  row->position);
    // The id text holds just the row's position, so the placement is pushed to keep the strips
    // before and after one row apart.
    ImGui::PushID((int)placement);
    ImGui::InvisibleButton(id, ImVec2(-1.0f, 4.0f));
    ImGui::PopID();
    ImGui::SetCursorPos(cursor);
    if (dragged->path_hash == row->path_hash || !ImGui::BeginDragDropTarget()) return;
    SetHint(this, kMoveHintIcon, "  %s (move here)");
    const f32 right = fyr__is_emitter(row) && parent_rect ? parent_rect[2] : ImGui::GetItemRectMax().x;
    InsertionLine(this, right);
    // ImGui's own highlight is switched off because InsertionLine already marks the place.
    if (ImGui::AcceptDragDropPayload(payload->DataType, ImGuiDragDropFlags_AcceptNoDrawDefaultRect))
        QueueMove(dragged->path_hash, row->path_hash, placement, type);
    ImGui::EndDragDropTarget();
}

void Editor::LibraryRowDropTarget(fyr_effect_descriptor *row, u32 accepted) {
    if (!accepted || !ImGui::BeginDragDropTarget()) return;
    fyr_effect_descriptor *dragged = PayloadItem(ImGui::GetDragDropPayload());
    if (row->type == FYR_DESCRIPTOR_FOLDER) FolderRowDrop(this, row, accepted, dragged);
    else if (row->type == FYR_DESCRIPTOR_EFFECT) EffectRowDrop(this, row, accepted, dragged);
    else EmitterRowDrop(this, row, accepted, dragged);
    // Graph and property payloads pass through the row functions above without effect. They are
    // copied here at once, as they change an item's data and not the tree.
    if (accepted == kPayloadGraph) {
        if (const ImGuiPayload *payload = ImGui::AcceptDragDropPayload("dragging_graph"))
            CopyDraggedGraph(this, row, GraphPayload(payload));
    }
    if (accepted == kPayloadPropertyGroup) {
        if (const ImGuiPayload *payload = ImGui::AcceptDragDropPayload("dragging_property_group")) {
            // The returned stream belongs to this code: its content is not used here, but it has
            // to be freed.
            fyr_stream copied = CopyPropertyPayload(this, static_cast<const PropertyGroupPayload *>(payload->Data), row);
            fyr__stream_free(&copied);
        }
    }
    ImGui::EndDragDropTarget();
}

}  // namespace fyr_editor
