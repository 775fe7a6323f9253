// Named keys read from the toolkit's table of held keys.
#include "editor/ui/keys/keys.h"

#include <imgui.h>

namespace fyr_keys {

namespace {

// The key's slot in the toolkit's table, or -1 when it has none.
int Slot(Key key) {
    const int code = (int)key;
    return ImGui::GetCurrentContext() && code >= 0 && code < (int)(sizeof(ImGuiIO::KeysDown) / sizeof(bool)) ? code : -1;
}

}  // namespace

bool Down(Key key) {
    const int slot = Slot(key);
    return slot >= 0 && ImGui::IsKeyDown(slot);
}

bool Released(Key key) {
    const int slot = Slot(key);
    return slot >= 0 && ImGui::IsKeyReleased(slot);
}

bool ChordDown(const Chord &chord) {
    if (!Down(chord.key)) return false;
    const bool ctrl = Down(Key::kLeftCtrl);
    if (chord.ctrl && !ctrl) return false;
    if (chord.no_ctrl && ctrl) return false;
    return !chord.shift || Down(Key::kLeftShift);
}

}  // namespace fyr_keys
