// Searching the property registry by keyword, and the search part of the
// "Properties" window: its header, box, clear button and the results, each
// drawn by its own row in a scope of its own so that a row shown both here
// and in its section keeps separate widget state.
#include <imgui.h>

#include <cstring>

#include "editor/core/icons.h"
#include "editor/properties/properties_window.h"
#include "editor/properties/property_row_common.h"
#include "editor/shell/editor.h"
#include "editor/ui/widgets/widgets.h"

namespace fyr_editor {

namespace {

constexpr u32 kSearchIcon = 0xF54B;
constexpr u32 kClearIcon = 0xF53E;
// Keywords are compared through a stack copy of this size, so at most 255 characters of an item's
// keywords take part in a match.
constexpr u32 kKeywordBufferSize = 256;

// Whether the sections of an owner kind take part for the current selection.
bool SectionSearched(Editor *editor, PropertyOwnerKind owner_kind) {
    // The section's owner kind decides here, not the item's. Path items still get searched because
    // their section is registered with the ribbon kind.
    switch (owner_kind) {
        case kPropertyOwnerEffect: return true;
        case kPropertyOwnerEmitter: return editor->HasCurrentEmitter();
        case kPropertyOwnerRibbon: return editor->HasCurrentRibbon();
        default: return false;
    }
}

// Plain substring test on the whole text, not word by word: "width area" matches "emitter width
// area width", but "area emitter" does not. The caller must pass text already in lower case, since
// only the keywords are lowered here.
bool KeywordsMatch(const char *lower_text, u32 text_length, const PropertyItem *item) {
    if (text_length + 1 > item->keywords.length) return false;
    char keywords[kKeywordBufferSize];
    ToLowerCopy(item->keywords.data, keywords, sizeof(keywords));
    return strstr(keywords, lower_text) != nullptr;
}

void SearchSection(Editor *editor, PropertySection *section, const char *lower_text, u32 text_length) {
    for (u32 g = 0; g < section->groups.count; ++g) {
        PropertyGroup *group = fyr__vector_at<PropertyGroup>(&section->groups, g);
        for (u32 i = 0; i < group->items.count; ++i) {
            PropertyItem *item = fyr__vector_at<PropertyItem>(&group->items, i);
            // Written for hits and misses alike, so a mark from an earlier search does not linger
            // on an item visited again. It is set before the insert below, which hands on the
            // marked item.
            item->search_hit = KeywordsMatch(lower_text, text_length, item) ? 1 : 0;
            if (item->search_hit) {
                fyr__storage_map_insert<PropertyItem>(&editor->property_search_results, item->id_hash, *item);
            }
        }
    }
}

// `format` needs exactly one %s, as `name` is its only argument.
void DrawHeading(Editor *editor, const char *format, const char *name) {
    ImFont *font = editor->heading_fonts[2];
    if (font) ImGui::PushFont(font);
    ImGui::Text(format, name);
    if (font) ImGui::PopFont();
    ImGui::Separator();
}

// The clear button beside the box: empties the text and the results.
void DrawClearButton(Editor *editor) {
    ImGui::SameLine();
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 6.0f));
    fyr_str64 label;
    fyr__str_setf(&label, "%s##clear_property_search", IconText(kClearIcon));
    if (ImGui::Button(label.data)) {
        editor->property_search_text[0] = 0;
        // Emptying the results here lets the size test in DrawPropertySearch end the drawing in
        // this same frame, without another search.
        fyr__storage_map_clear(&editor->property_search_results);
    }
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(2);
}

// One result: its row, then its queued graph edits recorded at once.
void DrawSearchResult(Editor *editor, PropertyItem *copy, fyr_effect_descriptor *effect,
                      fyr_effect_descriptor *emitter) {
    copy->drawn_in_search_results = 1;
    // Asked again on every draw, because the results outlive the frame of the search and a setting
    // may have changed since. A result that fails stays stored and simply draws no row.
    if (!copy->predicate || copy->predicate(editor, effect, emitter, nullptr)) {
        copy->draw(copy, editor, effect, emitter, &editor->property_pending_changes, nullptr);
    }
    if (copy->owner_kind == kPropertyOwnerEffect) {
        RecordPendingChanges(editor, effect, &editor->property_pending_changes, nullptr);
    } else {
        // The pending list is shared by all rows, so it is recorded before the next result can
        // queue edits for another owner. Path items also need the ribbon's path; other emitter and
        // ribbon items pass null.
        fyr_emitter_path *path = copy->owner_kind == kPropertyOwnerPath ? RibbonPath(emitter) : nullptr;
        RecordPendingChanges(editor, emitter, &editor->property_pending_changes, path);
    }
    copy->drawn_in_search_results = 0;
}

void DrawSearchResults(Editor *editor, fyr_effect_descriptor *effect, fyr_effect_descriptor *emitter) {
    bool effect_heading = false;
    bool emitter_heading = false;
    const fyr_storage_map *results = &editor->property_search_results;
    ImGui::PushID("search_results");
    for (u32 i = 0; i < fyr__storage_map_size(results); ++i) {
        PropertyItem *copy = fyr__storage_map_at<PropertyItem>(results, i);
        if (copy->owner_kind == kPropertyOwnerEffect) {
            if (!effect_heading) DrawHeading(editor, "Effect Properties (%s)", effect->name.data);
            effect_heading = true;
        } else {
            // Everything not owned by the effect, path items included, needs an emitter. Skipping
            // comes before PushID, so the ID stack stays balanced.
            if (!emitter) continue;
            if (!emitter_heading) {
                if (effect_heading) ImGui::Dummy(ImVec2(0.0f, 10.0f * editor->ui_scale));
                const bool particles = emitter->type == FYR_DESCRIPTOR_PARTICLE_EMITTER;
                DrawHeading(editor, particles ? "Emitter Properties (%s)" : "Ribbon Properties (%s)",
                            emitter->name.data);
            }
            emitter_heading = true;
        }
        // The index separates results that are drawn by the same row function and so share widget
        // labels.
        ImGui::PushID((int)i);
        DrawSearchResult(editor, copy, effect, emitter);
        ImGui::PopID();
    }
    ImGui::PopID();
    if (!emitter) {
        ImGui::Separator();
        ImGui::TextUnformatted("More properties may show if you select an emitter");
    }
    ImGui::Dummy(ImVec2(10.0f, 1.0f));
}

}  // namespace

// Folds A to Z only and leaves other bytes as they are. With capacity 4, "Width" becomes "wid"
// plus the terminator; null text gives an empty string, and capacity 0 writes nothing.
void ToLowerCopy(const char *text, char *out, u32 capacity) {
    if (!capacity) return;
    u32 i = 0;
    for (; text && text[i] && i + 1 < capacity; ++i) {
        const char c = text[i];
        out[i] = (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
    }
    out[i] = 0;
}

void Editor::RunPropertySearch() {
    // Cleared before the length test, so shortening the text below the minimum also removes the
    // old results.
    fyr__storage_map_clear(&property_search_results);
    property_search_dirty = 0;
    const u32 length = (u32)strnlen(property_search_text, kPropertySearchTextSize - 1);
    if (length < kPropertySearchMinLength) return;
    char lower_text[kPropertySearchTextSize];
    ToLowerCopy(property_search_text, lower_text, sizeof(lower_text));
    for (u32 s = 0; s < property_sections.count; ++s) {
        PropertySection *section = fyr__vector_at<PropertySection>(&property_sections, s);
        if (SectionSearched(this, section->owner_kind)) SearchSection(this, section, lower_text, length);
    }
}

void DrawPropertySearch(Editor *editor, fyr_effect_descriptor *effect, fyr_effect_descriptor *emitter) {
    if (!fyr_widgets::DrawCollapsingHeader("Search All Properties", 0, IconText(kSearchIcon))) {
        editor->property_search_focused = 0;
        return;
    }
    if (!editor->property_search_focused) {
        // Focus goes to the next widget, so this must come before the input box. The flag limits
        // it to the first frame after the header opens; closing the header rearms it.
        ImGui::SetKeyboardFocusHere();
        editor->property_search_focused = 1;
    }
    ImGui::InputTextWithHint("##Filter Properties", "Search keywords", editor->property_search_text,
                             kPropertySearchTextSize);
    // IsItemEdited asks about the last widget, so this must stay between the input box and the
    // clear button.
    if (ImGui::IsItemEdited() || editor->property_search_dirty) editor->RunPropertySearch();
    DrawClearButton(editor);
    if (fyr__storage_map_size(&editor->property_search_results) == 0) return;
    fyr_widgets::BeginGroupPanel(ImVec2(-1.0f, 0.0f));
    DrawSearchResults(editor, effect, emitter);
    fyr_widgets::EndGroupPanel();
}

}  // namespace fyr_editor
