// The kinds of menu item the main menu bar is made of, for its menus'
// files.
#pragma once

#include "editor/shell/editor.h"

namespace fyr_editor {

// Why an unavailable command is shown disabled.
inline constexpr const char *kNotAvailableReason = "Not available yet.";

// A command's item: enabled unless `blocked` names a reason or `enabled` is
// false; over a blocked item the reason shows as its tooltip. True when
// chosen.
bool CommandItem(const char *label, const char *shortcut, bool enabled, const char *blocked = nullptr);
// The reason a command cannot run now: its subsystem missing, or `other`.
const char *BlockReason(const Editor *editor, EditorCommand command, const char *other = nullptr);
// A check item bound to a boolean setting; true when it was switched.
bool SettingCheckItem(Editor *editor, const char *label, const char *key, const char *shortcut = nullptr);

void DrawEditMenu(Editor *editor);
void DrawSettingsMenu(Editor *editor);

}  // namespace fyr_editor
