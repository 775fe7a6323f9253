// The strip of icon buttons under the main menu bar for the commands used
// most: new, open and save a library; copy, cut and paste an item; move it
// up or down.
#include <imgui.h>

#include "editor/core/disabled_look.h"
#include "editor/core/icons.h"
#include "editor/shell/bars.h"
#include "editor/shell/editor.h"

namespace fyr_editor {

namespace {

constexpr f32 kBarHeight = 37.0f;   // times the DPI factor
constexpr f32 kButtonWidth = 30.0f;  // times the DPI factor

struct IconButton {
    u32 icon;
    u32 tooltip_slot;
    // A pointer to member, so the flag is read afresh from the editor at each draw.
    u8 EditorMembers::*available;  // null: always
    void (*command)(Editor *editor);
    bool separator_after;
};

void NewCommand(Editor *editor) { editor->NewLibraryCommand(); }
void OpenCommand(Editor *editor) { editor->OpenLibrary(); }
void SaveCommand(Editor *editor) { editor->SaveLibrary(); }
void CopyCommand(Editor *editor) { editor->CopyItem(); }
void CutCommand(Editor *editor) { editor->CutItem(); }
void PasteCommand(Editor *editor) { editor->PasteItem(); }
void UpCommand(Editor *editor) { editor->MoveItemUp(); }
void DownCommand(Editor *editor) { editor->MoveItemDown(); }

// The order here is the order on the bar, left to right. Each icon code also serves as the
// button's ImGui id, so two entries must not share one.
constexpr IconButton kButtons[] = {
    {0xF555, 357, nullptr, NewCommand, false},
    {0xF523, 358, nullptr, OpenCommand, false},
    {0xF3C4, 359, nullptr, SaveCommand, true},
    {0xF4CC, 360, &EditorMembers::can_copy, CopyCommand, false},
    {0xF4D4, 361, &EditorMembers::can_copy, CutCommand, false},
    {0xF687, 362, &EditorMembers::can_paste, PasteCommand, true},
    {0xF52E, 363, &EditorMembers::can_move_up, UpCommand, false},
    {0xF3B8, 364, &EditorMembers::can_move_down, DownCommand, false},
};

// New is refused while a file operation runs: it is shown disabled then,
// with the reason as its tooltip.
bool Available(Editor *editor, const IconButton &button) {
    // This comes first because New's null `available` would otherwise count as always usable. A
    // null reason means that nothing blocks it.
    if (button.command == NewCommand) return !editor->LibraryReplaceBlockedReason();
    return !button.available || editor->*button.available;
}

void DrawButton(Editor *editor, const IconButton &button) {
    // Asked once and kept, so that the push and the pop of the disabled look stay paired.
    const bool available = Available(editor, button);
    if (!available) PushDisabledLook();
    ImGui::PushID((int)button.icon);
    // The width follows the interface scale, 45 pixels at 1.5; a height of 0 lets ImGui fit the
    // button to its text.
    const bool pressed = ImGui::Button(IconText(button.icon), ImVec2(kButtonWidth * editor->ui_scale, 0.0f));
    ImGui::PopID();
    // SameLine submits no item, so the hover test below still refers to the button.
    ImGui::SameLine();
    editor->ShowTooltip(button.tooltip_slot);
    if (!available) {
        PopDisabledLook();
        // ImGui reports no hover on a disabled item unless AllowWhenDisabled is given.
        if (const char *reason = editor->LibraryReplaceBlockedReason();
            reason && button.command == NewCommand &&
            ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
            ImGui::SetTooltip("%s", reason);
    }
    // Runs after the disabled look and the id are popped, so neither reaches what the command may
    // draw.
    if (pressed) button.command(editor);
    if (button.separator_after) BarSeparator(editor);
}

}  // namespace

void Editor::DrawIconBar() {
    // Set on each draw without a condition, so the bar follows changes of the display width and
    // the scale.
    ImGui::SetNextWindowSize(ImVec2(ImGui::GetIO().DisplaySize.x, kBarHeight * ui_scale));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse;
    if (ImGui::Begin("MenuBar", nullptr, flags)) {
        // Button background, border and shadow become fully transparent. The three colours pushed
        // here must match the count given to PopStyleColor.
        ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
        ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(0, 0, 0, 0));
        ImGui::PushStyleColor(ImGuiCol_BorderShadow, ImVec4(0, 0, 0, 0));
        // Without spacing the buttons touch one another.
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
        const ImVec2 cursor = ImGui::GetCursorPos();
        ImGui::SetCursorPos(ImVec2(cursor.x - 3.0f, cursor.y - 3.0f));
        for (const IconButton &button : kButtons) DrawButton(this, button);
        ImGui::PopStyleColor(3);
        ImGui::PopStyleVar();
        ImGui::SetWindowPos(ImVec2(0.0f, menu_bar_height));
    }
    // ImGui needs End for each Begin, even one that returned false, so it stands outside the
    // branch.
    ImGui::End();
}

}  // namespace fyr_editor
