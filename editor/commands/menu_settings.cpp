// The Settings menu: view and preview options. What it changes goes into the
// settings at once and reaches "config.cfg" when the main window closes.
#include <imgui.h>


#include "editor/commands/menu_items.h"
#include "editor/shell/settings.h"
#include "editor/shell/window_layouts.h"
#include "editor/ui/widgets/widgets.h"

namespace fyr_editor {

namespace {

// Draws the Settings menu and carries out the choices that need more than a stored value. Submenus
// take their check marks from the settings or from editor fields, and where a running value exists
// beside the setting, a choice updates both. Tables drive the update-mode and autoplay lists, and
// ChooseUpdateMode searches the same table that its menu is drawn from. Choosing to play only the
// selected emitter also changes which parts of the current effect are enabled, then restarts the
// preview.
constexpr f32 kGridDragSpeed = 0.1f;
constexpr f32 kPathDragSpeed = 0.01f;

void DrawBackgroundMenu(Editor *editor) {
    if (!ImGui::BeginMenu("Background Color")) return;
    // The widget edits the editor's colour in place and returns true only on a change, so the
    // three settings are not rewritten in every frame.
    if (ImGui::ColorEdit3("Background Color", editor->background_color)) {
        fyr__set_data_value_float(&editor->settings, "background_color_red", editor->background_color[0]);
        fyr__set_data_value_float(&editor->settings, "background_color_green", editor->background_color[1]);
        fyr__set_data_value_float(&editor->settings, "background_color_blue", editor->background_color[2]);
    }
    // No bounds: a typed value that is not finite changes nothing.
    fyr_widgets::DragFloatClamped("Grid Scale", &editor->grid_scale, kGridDragSpeed, 0.0f, 0.0f, "%.1f");
    fyr_widgets::DragFloatClamped("Grid Fade Start", &editor->grid_fade_start, kGridDragSpeed, 0.0f, 0.0f, "%.1f");
    fyr_widgets::DragFloatClamped("Grid Fade End", &editor->grid_fade_end, kGridDragSpeed, 0.0f, 0.0f, "%.1f");
    ImGui::EndMenu();
}

// A size drag and a colour of the path outlines, each stored in its setting.
struct OutlineControls {
    const char *menu, *size_label, *size_key, *color_label, *color_key;
    // Upper bound of the size drag; the lower bound is 0 for both outlines.
    f32 size_limit;
    f32 *size;
    // The same colour is held twice: as four floats for the colour widget and packed into 32 bits
    // for the setting. DrawOutlineMenu repacks it after each change so that the two agree.
    f32 *color_floats;
    u32 *color;
};

void DrawOutlineMenu(Editor *editor, const OutlineControls &c) {
    if (!ImGui::BeginMenu(c.menu)) return;
    fyr_widgets::DragFloatClamped(c.size_label, c.size, kPathDragSpeed, 0.0f, c.size_limit, "%.3f");
    // Refers to the item drawn last, so nothing may come between this and the drag. The size is
    // stored in every frame in which the drag is held.
    if (ImGui::IsItemActive()) fyr__set_data_value_float(&editor->settings, c.size_key, *c.size);
    if (ImGui::ColorEdit4(c.color_label, c.color_floats)) {
        *c.color = ImGui::ColorConvertFloat4ToU32(
            ImVec4(c.color_floats[0], c.color_floats[1], c.color_floats[2], c.color_floats[3]));
        fyr__set_data_value_color(&editor->settings, c.color_key, *c.color);
    }
    ImGui::EndMenu();
}

void DrawOutlinesMenu(Editor *editor) {
    if (!ImGui::BeginMenu("Outlines")) return;
    DrawOutlineMenu(editor, {"Path Nodes", "Path Node Size", "path_node_scale", "Path Node Color", "path_node_color",
                             1000.0f, &editor->path_node_scale, editor->path_node_color_floats,
                             &editor->path_node_color});
    DrawOutlineMenu(editor, {"Path Lines", "Path Line Size", "path_line_size", "Path Line Color", "path_line_color",
                             20.0f, &editor->path_line_size, editor->path_line_color_floats,
                             &editor->path_line_color});
    ImGui::EndMenu();
}

// 100% to 200% in steps of 10, the factors summed as 32-bit floats; an item
// is checked only when the setting holds exactly its sum.
void DrawFontScaleMenu(Editor *editor) {
    if (!ImGui::BeginMenu("Font Scale")) return;
    const f32 current = FloatSetting(&editor->settings, "dpi_factor", 1.0f);
    // The limit lies above 2.0 because the sums drift: the tenth addition gives about 2.0000002,
    // which a limit of 2.0 would drop. The next sum, about 2.1000001, is just over the limit and
    // ends the loop, leaving eleven items.
    for (f32 factor = 1.0f; factor < 2.1f; factor += 0.1f) {
        char label[16];
        // The cast cuts off the fraction. The summed factors never fall below their round values,
        // so 1.1 shows as 110% and not 109%.
        snprintf(label, sizeof label, "%d%%", (int)(factor * 100.0f));
        if (ImGui::MenuItem(label, nullptr, current == factor)) {
            fyr__set_data_value_float(&editor->settings, "dpi_factor", factor);
            editor->dpi_changed = 1;
        }
    }
    ImGui::EndMenu();
}

void DrawLayoutsMenu(Editor *editor) {
    if (!ImGui::BeginMenu("Layouts")) return;
    const u32 count = fyr__storage_map_size(&editor->window_layouts);
    for (u32 i = 0; i < count; ++i) {
        const WindowLayout *layout = fyr__storage_map_at<WindowLayout>(&editor->window_layouts, i);
        if (ImGui::MenuItem(layout->name.data)) editor->SetPendingLayout(layout->name.data);
    }
    ImGui::EndMenu();
}

// `mode` is the number kept in the settings, and `rate` is the updates per second that go with it.
struct UpdateModeItem {
    const char *label;
    i32 mode;
    f32 rate;
};
// Rows are found by their mode number, not their position, so they can be reordered freely;
// changing a number would alter what an already stored setting selects.
constexpr UpdateModeItem kUpdateModes[] = {{"Fixed Rate 30 FPS", 1, 30.0f},
                                           {"Fixed Rate 60 FPS", 2, 60.0f},
                                           {"Fixed Rate 120 FPS", 3, 120.0f},
                                           {"Delta Time Match Refresh Rate", 0, 60.0f}};

void DrawUpdateModeMenu(Editor *editor) {
    if (!ImGui::BeginMenu("Update Mode")) return;
    const i32 current = IntSetting(&editor->settings, "update_mode");
    for (const UpdateModeItem &item : kUpdateModes)
        if (ImGui::MenuItem(item.label, nullptr, current == item.mode)) editor->ChooseUpdateMode(item.mode);
    ImGui::EndMenu();
}

// `seconds` is stored as it stands and also carries two special values: 0 for disabled and -1 for
// replaying when the effect ends.
struct AutoplayItem {
    const char *label;
    i32 seconds;
};
constexpr AutoplayItem kAutoplayItems[] = {{"Every second", 1},  {"Every 2 seconds", 2},  {"Every 3 seconds", 3},
                                           {"Every 5 seconds", 5}, {"Every 10 seconds", 10}, {"Disabled", 0},
                                           {"Replay when effect ends", -1}};

void DrawAutoplayMenu(Editor *editor) {
    if (!ImGui::BeginMenu("Autoplay Effect")) return;
    const i32 current = IntSetting(&editor->settings, "autoplay_effect");
    for (const AutoplayItem &item : kAutoplayItems)
        if (ImGui::MenuItem(item.label, nullptr, current == item.seconds)) {
            // The setting drives the check mark and is what gets saved, while the field below
            // holds the running value; both must change together.
            fyr__set_data_value_int(&editor->settings, "autoplay_effect", item.seconds);
            editor->autoplay_effect = item.seconds;
        }
    ImGui::EndMenu();
}

void DrawPreviewItems(Editor *editor) {
    // The state is passed by value, so ImGui only reports the click and the command does the
    // switching.
    if (ImGui::MenuItem("Only Play Selected Emitter", nullptr,
                        SettingOn(&editor->settings, "only_play_selected_emitter")))
        editor->ChooseOnlyPlaySelectedEmitter();
    if (ImGui::MenuItem("Preview Trail Mode", "CTRL+T", editor->preview_trail_mode != 0))
        editor->TogglePreviewTrailMode();
    if (ImGui::MenuItem("Pause", "P", editor->paused != 0)) editor->SetPaused(!editor->paused, true);
    // The check item must come first in the condition, or it would not be drawn without a context.
    // VSync is toggled rather than set, so it may be called only when the setting has really
    // switched.
    if (SettingCheckItem(editor, "Sync Refresh Rate", "sync_refresh_rate") && editor->context)
        vorn_ToggleVSync(editor->context);
    SettingCheckItem(editor, "Show Tool Tips", "show_tool_tips");
}

}  // namespace

void DrawSettingsMenu(Editor *editor) {
    if (!ImGui::BeginMenu("Settings")) return;
    DrawBackgroundMenu(editor);
    DrawOutlinesMenu(editor);
    DrawFontScaleMenu(editor);
    DrawLayoutsMenu(editor);
    ImGui::Separator();
    DrawUpdateModeMenu(editor);
    DrawAutoplayMenu(editor);
    DrawPreviewItems(editor);
    ImGui::EndMenu();
}

void Editor::ChooseUpdateMode(i32 mode) {
    for (const UpdateModeItem &item : kUpdateModes) {
        // A mode that is in no row changes nothing at all.
        if (item.mode != mode) continue;
        fyr__set_data_value_int(&settings, "update_mode", mode);
        // The refresh-rate mode keeps the stored rate for the fixed modes.
        if (mode != 0) fyr__set_data_value_float(&settings, "updates_per_second", item.rate);
        update_mode = mode;
        // The row's rate is applied even in mode 0. With 120 stored, choosing mode 0 runs the
        // timer at 60 and leaves the 120 in the settings, while choosing mode 1 applies 30 and
        // stores it.
        vorn_TimerSetUpdateFrequency(&tick_timer, item.rate);
        SetUpdateFrequency(item.rate);
    }
}

void Editor::ChooseOnlyPlaySelectedEmitter() {
    const u8 on = SettingOn(&settings, "only_play_selected_emitter") ? 0 : 1;
    fyr__set_data_value_bool(&settings, "only_play_selected_emitter", on);
    // Without a current effect only the setting changes; there is nothing to enable or restart.
    if (!HasCurrentEffect()) return;
    only_play_selected_emitter = on;
    const bool emitter = HasSelectedItem() && selected_item->type == FYR_DESCRIPTOR_PARTICLE_EMITTER;
    const bool effect = HasSelectedItem() && selected_item->type == FYR_DESCRIPTOR_EFFECT;
    if (on && emitter) {
        // Everything is switched off first, since doing it later would undo the calls below. The
        // effects above the emitter are then enabled as well, so that a nested one is not held
        // back by a disabled parent.
        fyr__disable_all_sub_effectors(current_effect);
        fyr__enable_only_sub_effector(current_effect, selected_item);
        EnableAncestors(selected_item);
        EnableItemTree(selected_item);
    } else if (!on || effect) {
        // Reached when the option goes off, whatever is selected, or when it goes on with an
        // effect selected: the whole current effect plays.
        fyr__enable_all_sub_effectors(current_effect);
    } else {
        // The option went on with a ribbon, a folder or nothing selected, so the enabled parts
        // stay as they were and the preview is not restarted.
        return;
    }
    RestartPreviewEffect(0.0f);
}

}  // namespace fyr_editor
