// The main menu bar and the keyboard shortcuts in a headless toolkit over a
// library in memory with a real undo history: the enable state of the Edit
// menu for each kind of selection, the items a user sees enabled, the
// shortcut chords (a held chord acts once, Ctrl+Shift+X is a cut and not a
// copy, nothing of the editing rows acts in a text field, the right Ctrl key
// does nothing), and the Settings, File and Help items whose choices reach
// "config.cfg".
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <string>
#include <vector>

#include "editor/shell/requests.h"
#include "editor/shell/settings.h"
#include "editor/shell/window_layouts.h"
#include "editor/ui/keys/keys.h"
#include "support/headless_toolkit.h"
#include "support/menu_driver.h"
#include "support/restore_fixture.h"

namespace {

using fyr_editor_test::MenuDriver;
using fyr_keys::Key;
using fyr_keys::Letter;

constexpr int kHeldPasses = 8;

// An editor over a library of two effects (the first with two particle
// emitters and a ribbon emitter) and a folder, the first effect current, with
// a toolkit of 1280 x 720 and the default settings; each pass draws the menu
// bar, the shortcuts and, when asked, a focused text field.
class MainMenuTest : public fyr_editor_test::HistoryRestoreTest {
protected:
    void SetUp() override {
        HistoryRestoreTest::SetUp();
        toolkit_ = fyr_editor_test::CreateHeadlessToolkit();
        ImGui::GetIO().DisplaySize = ImVec2(1280, 720);
        editor->display_size = {1280.0f, 720.0f};
        editor->SetDefaultSettings();
        editor->settings_path.Set(folder.File("config.cfg").c_str());
        effect = MakeEffect("Fire", {"Sparks", "Smoke"});
        ribbon = fyr__add_emitter(effect, "Trail");
        second = MakeEffect("Rain", {});
        group = fyr__add_folder(library, "Group");
        StartHistory(effect);
    }
    void TearDown() override {
        ImGui::DestroyContext(toolkit_);
        editor->EditorTeardown();
        library = nullptr;  // freed with the editor
    }

    void Pass() {
        ImGui::NewFrame();
        editor->DrawMainMenuBar();
        editor->HandleShortcuts();
        if (text_field_) DrawTextField();
        if (list_keys_) {
            // As DrawUI runs them, one editor tick per pass.
            editor->CountKeyRepeatTick();
            editor->HandleListKeys();
        }
        ImGui::Render();
    }
    void Passes(int count) {
        for (int i = 0; i < count; ++i) Pass();
    }
    // A window with a text field that takes the keyboard focus.
    void DrawTextField() {
        ImGui::SetNextWindowPos(ImVec2(600, 400));
        ImGui::Begin("Field");
        static char text[32] = "";
        if (!field_focused_) {
            ImGui::SetKeyboardFocusHere();
            field_focused_ = true;
        }
        ImGui::InputText("##field", text, sizeof text);
        ImGui::End();
    }
    void FocusTextField() {
        text_field_ = true;
        Passes(3);
        ASSERT_TRUE(ImGui::GetIO().WantTextInput);
    }

    void Hold(std::initializer_list<Key> keys, bool down) {
        for (Key key : keys) ImGui::GetIO().KeysDown[(int)key] = down;
    }
    // Holds the keys for `passes` passes, then lets go for one.
    void Press(std::initializer_list<Key> keys, int passes = kHeldPasses) {
        Hold(keys, true);
        Passes(passes);
        Hold(keys, false);
        Pass();
    }
    void Select(fyr_effect_descriptor *item) { editor->selected_item = item; }
    i32 HistoryPosition() { return Record(effect)->history_position; }
    // Two recorded edits of the first emitter.
    void RecordTwoEdits() {
        fyr_effect_descriptor *sparks = Child(effect, 0);
        for (int i = 0; i < 2; ++i) {
            fyr__get_emitter_properties(sparks)->spawn_amount += 10;
            ASSERT_TRUE(RecordValue(sparks, "spawn_amount"));
        }
        ASSERT_EQ(HistoryPosition(), 2);
    }
    MenuDriver Menus() {
        return MenuDriver([this] { Pass(); });
    }

    fyr_editor_test::TempFolder folder;
    fyr_effect_descriptor *effect = nullptr, *ribbon = nullptr, *second = nullptr, *group = nullptr;
    bool list_keys_ = false;

private:
    ImGuiContext *toolkit_ = nullptr;
    bool text_field_ = false;
    bool field_focused_ = false;
};

// The enable state for each kind of selection; the clipboard holds `copied`.
TEST_F(MainMenuTest, EditEnableStateFollowsTheSelectionKind) {
    struct Case {
        const char *name;
        int selected;  // 0 none, 1 effect Fire, 2 Sparks, 3 Smoke, 4 Trail (ribbon), 5 Rain, 6 folder Group
        int copied;    // the same numbering; 0 empty clipboard
        bool current;  // Fire current (else none)
        bool item_selected, paste, up, down, add_emitter;
    };
    const Case cases[] = {
        {"nothing", 0, 0, true, false, false, false, false, true},
        {"nothing, effect copied", 0, 1, true, false, true, false, false, true},
        {"nothing, folder copied", 0, 6, true, false, true, false, false, true},
        {"nothing, emitter copied", 0, 2, true, false, false, false, false, true},
        {"first effect", 1, 0, true, true, false, false, true, true},
        {"second effect", 5, 2, true, true, true, true, true, true},
        {"first emitter", 2, 0, true, true, false, false, true, true},
        {"second emitter", 3, 0, true, true, false, true, true, true},
        {"ribbon", 4, 0, true, true, false, false, false, true},
        {"folder, last of three", 6, 0, true, true, false, true, false, true},
        {"emitter, no effect current", 2, 0, false, true, false, false, true, false},
    };
    fyr_effect_descriptor *items[] = {nullptr, effect, Child(effect, 0), Child(effect, 1), ribbon, second, group};
    ASSERT_EQ(ribbon->type, FYR_DESCRIPTOR_RIBBON_EMITTER);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        editor->current_effect = c.current ? effect : nullptr;
        Select(items[c.selected]);
        editor->clipboard_item = items[c.copied];
        editor->clipboard_filled = c.copied != 0;
        editor->UpdateCommandState();
        EXPECT_EQ(editor->item_selected, c.item_selected);
        EXPECT_EQ(editor->can_paste, c.paste);
        EXPECT_EQ(editor->can_move_up, c.up);
        EXPECT_EQ(editor->can_move_down, c.down);
        EXPECT_EQ(editor->add_emitter_enabled, c.add_emitter);
    }
}

// Undo is enabled once the selected item's effect has a step to go back to;
// the user sees it, Copy and the commands still to come as the state says.
TEST_F(MainMenuTest, EditMenuShowsItsItemsEnabledByTheState) {
    MenuDriver menus = Menus();
    Pass();
    Select(nullptr);
    EXPECT_TRUE(menus.Inspect({"Edit"}, "Undo").disabled);
    EXPECT_TRUE(menus.Inspect({"Edit"}, "Copy").disabled);
    Select(Child(effect, 0));
    EXPECT_TRUE(menus.Inspect({"Edit"}, "Undo").disabled) << "no step recorded yet";
    RecordTwoEdits();
    for (const char *label : {"Undo", "Copy"}) {
        const MenuDriver::Found item = menus.Inspect({"Edit"}, label);
        EXPECT_TRUE(item.found) << label;
        EXPECT_FALSE(item.disabled) << label;
    }
    // Nothing copied yet: shown, not enabled.
    const MenuDriver::Found paste = menus.Inspect({"Edit"}, "Paste");
    EXPECT_TRUE(paste.found);
    EXPECT_TRUE(paste.disabled);

    ASSERT_TRUE(menus.Choose({"Edit", "Undo"}));
    EXPECT_EQ(HistoryPosition(), 1);
    ASSERT_TRUE(menus.Choose({"Edit", "Copy"}));
    EXPECT_EQ(editor->clipboard_item, Child(effect, 0));
    EXPECT_EQ(editor->clipboard_filled, 1);
}

// Holding Ctrl+Z undoes one step however long it is held; the next press
// undoes the next. The right Ctrl key does nothing.
TEST_F(MainMenuTest, HeldUndoChordUndoesOnceAndRightCtrlDoesNothing) {
    Select(Child(effect, 0));
    RecordTwoEdits();
    Press({Key::kRightCtrl, Letter('Z')});
    EXPECT_EQ(HistoryPosition(), 2);
    Press({Key::kLeftCtrl, Letter('Z')}, 20);
    EXPECT_EQ(HistoryPosition(), 1);
    EXPECT_EQ(editor->command_latch, 0) << "cleared once no chord is held";
    Press({Key::kLeftCtrl, Letter('Z')});
    EXPECT_EQ(HistoryPosition(), 0);
    Press({Key::kLeftCtrl, Letter('Z')});
    EXPECT_EQ(HistoryPosition(), 0);
}

// Which row a chord reaches, seen from what only Copy and Cut do (the
// clipboard) and from the latch that a guarded row sets while the chord is
// held.
TEST_F(MainMenuTest, ChordTableCopiesOnlyOnPlainLeftCtrlC) {
    struct Case {
        const char *name;
        std::vector<Key> keys;
        bool select;
        bool copies;
        bool latches;
    };
    const Case cases[] = {
        {"Ctrl+C", {Key::kLeftCtrl, Letter('C')}, true, true, true},
        {"Ctrl+C, nothing selected", {Key::kLeftCtrl, Letter('C')}, false, false, false},
        {"Ctrl+Shift+C clones", {Key::kLeftCtrl, Key::kLeftShift, Letter('C')}, true, false, true},
        {"Ctrl+Shift+X cuts", {Key::kLeftCtrl, Key::kLeftShift, Letter('X')}, true, true, true},
        {"Ctrl+X, nothing selected", {Key::kLeftCtrl, Letter('X')}, false, false, false},
        {"right Ctrl+C", {Key::kRightCtrl, Letter('C')}, true, false, false},
        {"C alone", {Letter('C')}, true, false, false},
        {"Ctrl+D deletes", {Key::kLeftCtrl, Letter('D')}, true, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        editor->clipboard_item = nullptr;
        editor->clipboard_filled = 0;
        Select(c.select ? Child(effect, 1) : nullptr);
        for (Key key : c.keys) ImGui::GetIO().KeysDown[(int)key] = true;
        Passes(3);
        EXPECT_EQ(editor->clipboard_filled, c.copies);
        EXPECT_EQ(editor->command_latch, c.latches);
        for (Key key : c.keys) ImGui::GetIO().KeysDown[(int)key] = false;
        Pass();
        EXPECT_EQ(editor->command_latch, 0);
    }
}

// Ctrl with an arrow held moves the selected item once per press; the list
// keys, which step the selection with a plain arrow, leave it alone.
TEST_F(MainMenuTest, CtrlArrowMovesTheItemWithoutSteppingTheSelection) {
    list_keys_ = true;
    // The arrows as the window back end maps them.
    ImGui::GetIO().KeyMap[ImGuiKey_UpArrow] = (int)Key::kUp;
    ImGui::GetIO().KeyMap[ImGuiKey_DownArrow] = (int)Key::kDown;
    const auto top_level = [&] {
        std::vector<std::string> names;
        for (u32 i = 0; i < library->effects.count; ++i) names.push_back(fyr__descriptor_at(&library->effects, i)->name.data);
        return names;
    };
    Select(second);
    editor->FlattenLibraryTree();
    editor->row_cursor = 1;
    for (Key left_or_right : {Key::kLeftCtrl, Key::kRightCtrl}) {
        SCOPED_TRACE((int)left_or_right);
        Press({left_or_right, Key::kDown}, 40);
        EXPECT_EQ(editor->selected_item, second);
        EXPECT_EQ(editor->row_cursor, 1);
    }
    EXPECT_EQ(top_level(), (std::vector<std::string>{"Fire", "Group", "Rain"})) << "moved once, by the left Ctrl";
    Press({Key::kLeftCtrl, Key::kUp}, 40);
    EXPECT_EQ(top_level(), (std::vector<std::string>{"Fire", "Rain", "Group"}));
    EXPECT_EQ(editor->selected_item, second);
    // A plain arrow still steps the selection.
    Press({Key::kUp}, 1);
    EXPECT_EQ(editor->row_cursor, 0);
    EXPECT_EQ(editor->selected_item, effect);
}

// F1 to F9 set the preview zoom and its setting.
TEST_F(MainMenuTest, FunctionKeysSetThePreviewZoom) {
    const f32 zooms[] = {0.25f, 0.5f, 0.75f, 1.0f, 1.5f, 2.0f, 3.0f, 4.0f, 5.0f};
    for (int n = 1; n <= 9; ++n) {
        Press({fyr_keys::Function(n)});
        EXPECT_EQ(editor->preview_zoom, zooms[n - 1]) << "F" << n;
        EXPECT_EQ(fyr_editor::FloatSetting(&editor->settings, "preview_zoom"), zooms[n - 1]) << "F" << n;
    }
}

// P pauses once per press, with the notice while no particles show; N let go
// asks for one step; Shift+E shows the export boxes only while held.
TEST_F(MainMenuTest, PauseStepAndExportBoxes) {
    Press({Letter('P')});
    EXPECT_EQ(editor->paused, 1);
    ASSERT_EQ(editor->notifications.count, 1u);
    Press({Letter('P')});
    EXPECT_EQ(editor->paused, 0);
    Hold({Letter('N')}, true);
    Passes(2);
    EXPECT_EQ(editor->step_once, 0);
    Hold({Letter('N')}, false);
    Pass();
    EXPECT_EQ(editor->step_once, 1);
    Hold({Key::kLeftShift, Letter('E')}, true);
    Pass();
    EXPECT_EQ(editor->show_export_checkboxes, 1);
    Hold({Key::kLeftShift, Letter('E')}, false);
    Pass();
    EXPECT_EQ(editor->show_export_checkboxes, 0);
}

// In a focused text field the editing rows, P and N leave the keys to the
// field; Ctrl+T still switches the trails.
TEST_F(MainMenuTest, TextFieldKeepsItsKeys) {
    Select(Child(effect, 0));
    RecordTwoEdits();
    FocusTextField();
    Press({Key::kLeftCtrl, Letter('Z')});
    Press({Key::kLeftCtrl, Letter('C')});
    Press({Letter('P')});
    Press({Letter('N')});
    EXPECT_EQ(HistoryPosition(), 2);
    EXPECT_EQ(editor->clipboard_filled, 0);
    EXPECT_EQ(editor->paused, 0);
    EXPECT_EQ(editor->step_once, 0);
    Press({Key::kLeftCtrl, Letter('T')});
    EXPECT_EQ(editor->preview_trail_mode, 1);
    EXPECT_TRUE(fyr_editor::SettingOn(&editor->settings, "preview_trail_mode"));
}

// Items of the Settings, File and Help menus go into the settings, which the
// close writes to "config.cfg"; the update mode also sets the tick.
TEST_F(MainMenuTest, SettingsItemsReachTheSettingsFile) {
    MenuDriver menus = Menus();
    Pass();
    fyr_editor::WindowLayout layout = {};
    fyr__str_set(&layout.name, "Wide Preview");
    fyr__storage_map_insert<fyr_editor::WindowLayout>(&editor->window_layouts,
                                                      fyr__storage_map_key(layout.name.data), layout);
    ASSERT_TRUE(menus.Choose({"Settings", "Update Mode", "Fixed Rate 30 FPS"}));
    ASSERT_TRUE(menus.Choose({"Settings", "Autoplay Effect", "Every 5 seconds"}));
    ASSERT_TRUE(menus.Choose({"Settings", "Font Scale", "150%"}));
    ASSERT_TRUE(menus.Choose({"Settings", "Show Tool Tips"}));
    ASSERT_TRUE(menus.Choose({"Settings", "Only Play Selected Emitter"}));
    ASSERT_TRUE(menus.Choose({"Settings", "Preview Trail Mode"}));
    ASSERT_TRUE(menus.Choose({"Settings", "Layouts", "Wide Preview"}));
    ASSERT_TRUE(menus.Choose({"File", "Load Most Recent on Startup"}));
    ASSERT_TRUE(menus.Choose({"Help", "Help"}));
    EXPECT_NEAR(editor->tick_ms, 1000.0f / 30.0f, 1e-3f);
    EXPECT_EQ(editor->autoplay_effect, 5);
    EXPECT_EQ(editor->dpi_changed, 1);
    EXPECT_STREQ(editor->pending_layout.data, "Wide Preview");

    ASSERT_TRUE(editor->SaveSettings());
    const auto saved = fyr_editor_test::ReadSettings(folder.File("config.cfg"));
    EXPECT_EQ(saved.at("update_mode"), "1");
    EXPECT_EQ(std::stof(saved.at("updates_per_second")), 30.0f);
    EXPECT_EQ(saved.at("autoplay_effect"), "5");
    EXPECT_NEAR(std::stof(saved.at("dpi_factor")), 1.5f, 1e-5f);
    EXPECT_EQ(saved.at("show_tool_tips"), "0");
    EXPECT_EQ(saved.at("only_play_selected_emitter"), "1");
    EXPECT_EQ(saved.at("preview_trail_mode"), "1");
    EXPECT_EQ(saved.at("load_last_file"), "0");
    EXPECT_EQ(saved.at("show_help_window"), "0");
}

// The refresh-rate mode keeps the stored rate; Font Scale checks only a
// factor it generates itself, so a typed 1.3 shows no check.
TEST_F(MainMenuTest, RefreshRateModeKeepsTheRateAndTypedScaleIsUnchecked) {
    MenuDriver menus = Menus();
    Pass();
    fyr__set_data_value_float(&editor->settings, "updates_per_second", 120.0f);
    ASSERT_TRUE(menus.Choose({"Settings", "Update Mode", "Delta Time Match Refresh Rate"}));
    EXPECT_EQ(fyr_editor::IntSetting(&editor->settings, "update_mode"), 0);
    EXPECT_EQ(fyr_editor::FloatSetting(&editor->settings, "updates_per_second"), 120.0f);
    EXPECT_NEAR(editor->tick_ms, 1000.0f / 60.0f, 1e-3f);

    fyr__set_data_value_float(&editor->settings, "dpi_factor", 1.3f);
    ASSERT_TRUE(menus.Choose({"Settings", "Font Scale", "130%"}));
    EXPECT_NE(fyr_editor::FloatSetting(&editor->settings, "dpi_factor"), 1.3f) << "the generated 130% differs";
}

// New posts the new-library request at once, asks first when there are
// unsaved changes, and is refused (shown disabled) while a file operation
// runs; Ctrl+N does the same from the keyboard.
TEST_F(MainMenuTest, NewAsksFirstWithUnsavedChangesAndWaitsForFileWork) {
    editor->main_thread_id = (u32)fyr__platform_thread_id();
    MenuDriver menus = Menus();
    Pass();
    Press({Key::kLeftCtrl, Letter('N')});
    EXPECT_EQ(editor->request_code.load(), fyr_editor::kRequestNewLibrary);
    EXPECT_EQ(editor->confirm_open, 0);
    editor->request_code.store(0);

    library->modified = 1;
    ASSERT_TRUE(menus.Choose({"File", "New"}));
    EXPECT_EQ(editor->confirm_open, 1);
    EXPECT_EQ(editor->confirm_action, 1);
    EXPECT_EQ(editor->request_code.load(), 0);
    editor->confirm_open = 0;

    editor->file_op_pending = 1;
    EXPECT_TRUE(menus.Inspect({"File"}, "New").disabled);
    Press({Key::kLeftCtrl, Letter('N')});
    library->modified = 0;
    Press({Key::kLeftCtrl, Letter('N')});
    EXPECT_EQ(editor->confirm_open, 0);
    EXPECT_EQ(editor->request_code.load(), 0);
}

// "Open Recent" lists the recent files whose setting holds a path, leaving
// a gap for an empty one.
TEST_F(MainMenuTest, OpenRecentListsOnlyStoredPaths) {
    MenuDriver menus = Menus();
    Pass();
    fyr__set_data_value_string(&editor->settings, "recent1", "/fx/one.fyr");
    fyr__set_data_value_string(&editor->settings, "recent2", "/fx/two.fyr");
    fyr__set_data_value_string(&editor->settings, "recent3", "");
    fyr__set_data_value_string(&editor->settings, "recent4", "/fx/four.fyr");
    EXPECT_TRUE(menus.Inspect({"File", "Open Recent"}, "/fx/one.fyr###recent1").found);
    EXPECT_TRUE(menus.Inspect({"File", "Open Recent"}, "/fx/two.fyr###recent2").found);
    EXPECT_FALSE(menus.Inspect({"File", "Open Recent"}, "###recent3").found);
    EXPECT_TRUE(menus.Inspect({"File", "Open Recent"}, "/fx/four.fyr###recent4").found);
}

// Undo after deletes brings the last deleted item back first; the Edit
// menu's list brings back the one chosen.
TEST_F(MainMenuTest, UndoAndTheDeletedListBringDeletedItemsBack) {
    MenuDriver menus = Menus();
    Pass();
    for (fyr_effect_descriptor *item : {group, second}) {
        fyr__hide_descriptor(item);
        fyr__vector_push_back<fyr_effect_descriptor *>(&editor->deleted_items, item);
    }
    fyr__rebuild_library_index(library);
    editor->undo_restores_deleted = 1;
    Select(effect);
    Press({Key::kLeftCtrl, Letter('Z')});
    EXPECT_FALSE(fyr__is_hidden(second));
    EXPECT_TRUE(fyr__is_hidden(group));
    EXPECT_EQ(editor->selected_item, second);
    EXPECT_EQ(editor->undo_restores_deleted, 0);
    EXPECT_EQ(editor->redo_deletes_restored, 1);
    EXPECT_EQ(editor->restored_effect_index, second->position);
    ASSERT_EQ(editor->deleted_items.count, 1u);

    ASSERT_TRUE(menus.Choose({"Edit", "Restore Deleted Effects", "Group##deleted0"}));
    EXPECT_FALSE(fyr__is_hidden(group));
    EXPECT_EQ(editor->selected_item, group);
    EXPECT_EQ(editor->deleted_items.count, 0u);
    EXPECT_TRUE(menus.Inspect({"Edit"}, "Restore Deleted Effects").disabled);
}

}  // namespace
