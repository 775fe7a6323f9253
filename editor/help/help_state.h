// Help pages, the markdown configuration, markdown images and tooltips.
// Plain data, zero at start (start values that are not zero are set by the
// Editor constructor or the initialisation): a base of the editor record
// (editor/shell/editor.h), so its fields are reached as `editor->name`.
#pragma once

#include <sparkweave/sparkweave.h>
#include <vorn_vulkan/vorn.h>

#include "editor/ui/markdown/markdown.h"

namespace fyr_editor {

// Slots of the tooltip table.
constexpr u32 kTooltipSlotCount = 449;

// One loaded help page.
struct HelpPage {
    fyr_str64 title;
    fyr_str256 keywords;  // the words the search matches
    fyr_stream *content;  // the page's markdown as stored in the package (no terminator added)
    i32 group_index;      // position of the page's group in `help_groups`
    u8 open;              // the page's tree node is open
    u8 scroll_to;         // scroll the Help window to this page in the next frame
};

// One group of the help index.
struct HelpGroup {
    fyr_str32 name;
    fyr_vector page_keys;  // u64 XXH64 of each loaded page's key, in index order
    u8 open;               // the group's header is open
};

struct HelpState {
    fyr_storage_map help_pages;   // HelpPage by XXH64 of the page key (plus "About", in no group)
    fyr_vector help_groups;       // HelpGroup, in index order
    fyr_vector help_history;      // u64 page-key hashes; 0 is the home entry
    u32 help_history_position;    // the current entry of help_history
    u8 help_any_group_open;       // a group header was open when the tree was last drawn
    u8 help_window_shown;         // last frame: 0 not known yet, 1 hidden, 2 shown
    char help_search_text[16];
    // The configuration every markdown call of the editor passes.
    ui::MarkdownConfig markdown_config;
    ImVec4 markdown_italic_colour;
    ImVec4 markdown_link_colour;
    // vorn_atlas_region * by XXH64 of the image link: each region is a heap
    // record of its own, so the address the toolkit draws with never moves.
    fyr_storage_map help_images;
    fyr_effect_descriptor *inspected_item;
    f64 path_tools_highlight_time;  // microseconds
    fyr_vector tooltips;  // const char *, one per slot
};

}  // namespace fyr_editor
