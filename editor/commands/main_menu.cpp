// The main menu bar: the enable state of the pass, then the File, Edit,
// Settings and Help menus; most items hand their work to a command that the
// keyboard shortcuts run too (command_actions.cpp).
#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>

#include "editor/commands/menu_items.h"
#include "editor/shell/settings.h"

namespace fyr_editor {

namespace {

// Draws the main menu bar and supplies the item helpers that its menus share. Command states are
// refreshed before any menu is drawn, so the items of one pass work from the same state. An item's
// own condition and its block reason stay separate up to CommandItem, which disables the item for
// either but explains only the block. Check items bypass the commands and write their setting
// directly.
constexpr u32 kExportDisabledTooltip = 443;
constexpr u32 kRecentFileCount = 4;

// Whether a top-level effect, or one in a folder, is marked for the
// sprite-data export.
bool AnyEffectMarkedForExport(const fyr_vector *items) {
    for (u32 i = 0; i < items->count; ++i) {
        const fyr_effect_descriptor *item = *fyr__vector_at<fyr_effect_descriptor *>(items, i);
        // A folder counts only through its children, at any depth; its own flag is not looked at.
        // An empty folder or list gives false.
        if (item->type == FYR_DESCRIPTOR_FOLDER ? AnyEffectMarkedForExport(&item->children)
                                                : (item->effect_flags & FYR_EFFECT_INCLUDE_IN_SPRITE_DATA_EXPORT))
            return true;
    }
    return false;
}

bool LibraryMatchesLastExport(const Editor *editor) {
    if (!editor->library || !fyr__has_data_entry(&editor->settings, "last_export_zip_path")) return false;
    const char *exported = PathSetting(&editor->settings, "last_export_fyr_path");
    const char *path = editor->library->file_path.data;
    // Only the path text is compared, so edits made to the library since the export do not affect
    // the result.
    return exported && path && strcmp(exported, path) == 0;
}

void DrawOpenRecentMenu(Editor *editor, const char *blocked) {
    if (!ImGui::BeginMenu("Open Recent")) return;
    for (u32 n = 1; n <= kRecentFileCount; ++n) {
        char key[16], label[600];
        snprintf(key, sizeof key, "recent%u", n);
        const char *path = PathSetting(&editor->settings, key);
        if (!path) continue;
        // ImGui takes the item's ID from the part starting at "###", so a slot keeps its ID when
        // another path moves into it.
        snprintf(label, sizeof label, "%s###recent%u", path, n);
        if (CommandItem(label, nullptr, true, blocked)) editor->OpenRecentCommand(path);
    }
    ImGui::EndMenu();
}

void DrawExportItem(Editor *editor) {
    const bool marked = editor->library && AnyEffectMarkedForExport(&editor->library->effects);
    const char *blocked = BlockReason(editor, EditorCommand::kExportSpriteData, editor->LibraryReplaceBlockedReason());
    if (CommandItem("Export Sprite Data", "CTRL+B", marked, blocked)) editor->ExportSpriteDataCommand();
    // CommandItem has already shown the block reason as a tooltip, so a second one must not
    // follow.
    if (blocked) return;
    if (marked) editor->ShowExportListTooltip();
    else editor->ShowTooltipWhenDisabled(kExportDisabledTooltip, true);
}

void DrawFileMenu(Editor *editor) {
    if (!ImGui::BeginMenu("File")) return;
    editor->library_matches_export = LibraryMatchesLastExport(editor);
    // Passed to the items that would replace the library or its path. Save and Load Particle Shape
    // do not take it, so they stay usable while it is set.
    const char *busy = editor->LibraryReplaceBlockedReason();
    if (CommandItem("New", "CTRL+N", true, busy)) editor->NewLibraryCommand();
    if (CommandItem("Open Library", "CTRL+O", true, BlockReason(editor, EditorCommand::kOpenLibrary, busy)))
        editor->OpenLibraryCommand();
    DrawOpenRecentMenu(editor, BlockReason(editor, EditorCommand::kOpenRecent, busy));
    if (CommandItem("Import Library", nullptr, true, BlockReason(editor, EditorCommand::kImportLibrary, busy)))
        editor->ImportLibraryCommand();
    if (CommandItem("Load Particle Shape", nullptr, true, BlockReason(editor, EditorCommand::kLoadParticleShape)))
        editor->ImportShapeFromFile();
    ImGui::Separator();
    if (CommandItem("Save", "CTRL+S", true, BlockReason(editor, EditorCommand::kSaveLibrary))) editor->SaveLibrary();
    if (CommandItem("Save As..", "CTRL+SHIFT+S", true, BlockReason(editor, EditorCommand::kSaveLibraryAs, busy)))
        editor->SaveAsCommand();
    ImGui::Separator();
    DrawExportItem(editor);
    ImGui::Separator();
    SettingCheckItem(editor, "Load Most Recent on Startup", "load_last_file");
    ImGui::Separator();
    if (ImGui::MenuItem("Quit", "ALT+F4")) editor->QuitCommand();
    ImGui::EndMenu();
}

// Whether a popup of that name is open, wherever it was opened from.
bool PopupShown(const char *name) {
    // ImGui leaves Window null for a popup that has been opened but not yet begun, hence the test
    // before the name is read.
    for (const ImGuiPopupData &popup : GImGui->OpenPopupStack)
        if (popup.Window && strcmp(popup.Window->Name, name) == 0) return true;
    return false;
}

void DrawHelpMenu(Editor *editor) {
    if (!ImGui::BeginMenu("Help")) return;
    if (ImGui::MenuItem("About") && !PopupShown("AboutSparkweave")) editor->about_open = 1;
    SettingCheckItem(editor, "Help", "show_help_window");
    ImGui::EndMenu();
}

}  // namespace

bool CommandItem(const char *label, const char *shortcut, bool enabled, const char *blocked) {
    const bool chosen = ImGui::MenuItem(label, shortcut, false, enabled && !blocked);
    // ImGui does not report a disabled item as hovered without this flag. An item disabled only by
    // `enabled` gets no tooltip here.
    if (blocked && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", blocked);
    return chosen;
}

const char *BlockReason(const Editor *editor, EditorCommand command, const char *other) {
    // A missing subsystem wins over `other`; null means that nothing blocks the command.
    return editor->CommandAvailable(command) ? other : kNotAvailableReason;
}

bool SettingCheckItem(Editor *editor, const char *label, const char *key, const char *shortcut) {
    bool on = SettingOn(&editor->settings, key);
    // ImGui flips `on` itself when the item is clicked, so the value stored below is already the
    // new one.
    if (!ImGui::MenuItem(label, shortcut, &on)) return false;
    fyr__set_data_value_bool(&editor->settings, key, on ? 1 : 0);
    return true;
}

void Editor::DrawMainMenuBar() {
    UpdateCommandState();
    preset_preview_hovered = 0;
    if (ImGui::BeginMainMenuBar()) {
        DrawFileMenu(this);
        DrawEditMenu(this);
        DrawSettingsMenu(this);
        DrawHelpMenu(this);
        // Reads the window being drawn, so it has to stay between the begin and end calls of the
        // bar.
        menu_bar_height = ImGui::GetWindowHeight();
        ImGui::EndMainMenuBar();
    }
    if (first_run_layout_pending == 1) {
        SetPendingLayout("Modern");
        first_run_layout_pending = 0;
    }
}

}  // namespace fyr_editor
