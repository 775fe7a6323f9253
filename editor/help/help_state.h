// Help pages, markdown images and tooltips.
// Plain data, zero at start (start values that are not zero are set by the
// Editor constructor): a base of the editor record (editor/shell/editor.h),
// so its fields are reached as `editor->name`.
#pragma once

#include <sparkweave/sparkweave.h>
#include <vorn_vulkan/vorn.h>

namespace fyr_editor {

// Slots of the tooltip table.
constexpr u32 kTooltipSlotCount = 449;

struct HelpState {
    fyr_vector help_pages;
    fyr_vector help_groups;
    fyr_vector help_history;
    i32 help_history_position;
    u8 help_any_group_open;
    fyr_str32 help_search_text;
    fyr_storage_map help_images;
    fyr_effect_descriptor *inspected_item;
    f64 path_tools_highlight_time;  // microseconds
    fyr_vector tooltips;  // const char *, one per slot
};

}  // namespace fyr_editor
