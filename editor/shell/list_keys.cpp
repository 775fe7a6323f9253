// Arrow-key navigation of the library list and the pulsing frame round a row
// that a help link revealed. The list keys walk `flat_rows` (the library
// window's visible rows in tree order) with `row_cursor`; holding an arrow
// repeats after a delay counted in editor ticks, not in frames.
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>

#include "editor/library/effect_records.h"
#include "editor/shell/editor.h"
#include "editor/ui/keys/keys.h"

namespace fyr_editor {

namespace {

constexpr f32 kFirstRepeatDelay = 25.0f;  // editor ticks before the first repeat
constexpr f64 kRevealMinimumTime = 2000000.0;  // microseconds of pulsing at least
constexpr f64 kRevealPulseRate = 0.00001;
constexpr f32 kRevealFadeOut = 0.1f;  // the pulse ends near its minimum

bool KeyDown(ImGuiKey key) { return ImGui::IsKeyDown(ImGui::GetKeyIndex(key)); }
bool KeyPressed(ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), true); }
bool CtrlHeld() { return fyr_keys::Down(fyr_keys::Key::kLeftCtrl) || fyr_keys::Down(fyr_keys::Key::kRightCtrl); }

i32 LastRow(const Editor *editor) { return (i32)editor->flat_rows.count - 1; }

i32 Clamp(i32 row, i32 last) { return row > last ? (last > 0 ? last : 0) : (row < 0 ? 0 : row); }

EffectEditorRecord *RecordOf(Editor *editor, fyr_effect_descriptor *item) {
    return item ? editor->GetEffectRecord(fyr__get_descriptor_user_data(item)) : nullptr;
}

void RequestOpen(Editor *editor, fyr_effect_descriptor *item) {
    if (EffectEditorRecord *record = RecordOf(editor, item)) record->row_open_request = 1;
}

void RequestClose(Editor *editor, fyr_effect_descriptor *item) {
    if (EffectEditorRecord *record = RecordOf(editor, item)) record->row_close_request = 1;
}

// Left: an open row with children closes; otherwise its parent's row, or at
// the top level the current effect's row (a folder closes itself).
void CollapseSelection(Editor *editor) {
    fyr_effect_descriptor *item = editor->selected_item;
    const EffectEditorRecord *record = RecordOf(editor, item);
    if (item->children.count > 0 && record && record->row_open) {
        RequestClose(editor, item);
    } else if (IsLiveItem(item->parent)) {
        RequestClose(editor, item->parent);
    } else {
        RequestClose(editor, item->type == FYR_DESCRIPTOR_FOLDER ? item : editor->current_effect);
    }
}

// Down and Up move the cursor with key repeat: true when the cursor moved
// (then the row is selected).
bool MoveCursor(Editor *editor, bool down) {
    if (editor->key_repeat_counter <= editor->key_repeat_interval) {
        editor->key_repeat_armed = 1;
        return false;
    }
    const bool selected = editor->HasSelectedItem();
    const i32 last = LastRow(editor);
    if (down) editor->row_cursor = selected || last < 0 ? Clamp(editor->row_cursor + 1, last) : 0;
    else editor->row_cursor = selected || last < 0 ? Clamp(editor->row_cursor - 1, last) : last;
    return true;
}

// Right opens and Left closes rows of the selection; true when one
// of them acted.
bool OpenOrCloseRows(Editor *editor) {
    const bool right = KeyPressed(ImGuiKey_RightArrow);
    const bool left = !right && KeyPressed(ImGuiKey_LeftArrow);
    if (!right && !left) return false;
    if (!editor->HasCurrentEffect() || !editor->HasSelectedItem()) return false;
    if (right) RequestOpen(editor, editor->selected_item);
    else CollapseSelection(editor);
    return true;
}

}  // namespace

void Editor::HandleListKeys() {
    if (KeyPressed(ImGuiKey_Escape)) escape_pressed = 1;
    // With Ctrl the arrows move the selected item (a shortcut), not the
    // selection.
    const bool arrows = !CtrlHeld();
    const bool down = arrows && KeyDown(ImGuiKey_DownArrow);
    if (down || (arrows && KeyDown(ImGuiKey_UpArrow))) {
        if (!MoveCursor(this, down)) return;
        SelectFlatRow(row_cursor);
        key_repeat_counter = 0.0f;
        key_repeat_armed = 1;
        return;
    }
    if (OpenOrCloseRows(this)) return;
    // No arrow held: the next press acts at once, its repeat after the delay.
    key_repeat_armed = 0;
    key_repeat_delay = kFirstRepeatDelay;
    key_repeat_counter = key_repeat_interval + 1.0f;
}

void Editor::CountKeyRepeatTick() {
    if (!key_repeat_armed) return;
    if (key_repeat_delay > 0.0f) key_repeat_delay -= 1.0f;
    else key_repeat_counter += 1.0f;
}

void Editor::DrawRevealHighlight() {
    if (!reveal_record) return;
    reveal_time += vorn_TimerFrameLength(&tick_timer);
    const f32 pulse = (f32)((std::sin(reveal_time * kRevealPulseRate) + 1.0) * 0.5);
    const f32 *r = reveal_record->row_rect;
    const ImRect rect(r[0], r[1], r[2], r[3]);
    // One viewport: every window draws into the main one.
    ImGui::ScrollToRect(ImGui::GetCurrentWindow(), rect, ImGuiScrollFlags_AlwaysCenterY);
    ImGui::GetForegroundDrawList(ImGui::GetMainViewport())
        ->AddRect(rect.Min, rect.Max, IM_COL32(255, 100, 0, (int)(pulse * 255.0f)), 4.0f * ui_scale, 0,
                  2.0f * ui_scale);
    if (reveal_time > kRevealMinimumTime && pulse < kRevealFadeOut) reveal_active = 0;
}

}  // namespace fyr_editor
