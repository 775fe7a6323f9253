// The dockable "Properties" window: for the selection of the library window,
// the search over all properties, then every section that applies; hints
// when no effect or no emitter is selected; the shape-picking popup; and the
// window's scroll position remembered per library item.
#include <imgui.h>
#include <imgui_internal.h>

#include "editor/core/icons.h"
#include "editor/properties/properties_window.h"
#include "editor/shell/editor.h"
#include "editor/ui/widgets/widgets.h"

namespace fyr_editor {

namespace {

constexpr u32 kInfoIcon = 0xF206;

// The item whose scroll position the window keeps: the current particle
// emitter, else the current ribbon emitter, else the current effect.
fyr_effect_descriptor *ScrollItem(Editor *editor) {
    if (editor->HasCurrentEmitter()) return editor->GetCurrentEmitter();
    if (editor->HasCurrentRibbon()) return editor->GetCurrentRibbon();
    if (editor->HasCurrentEffect()) return editor->GetCurrentEffect();
    return nullptr;
}

PropertiesScroll *StoredScroll(Editor *editor, const fyr_effect_descriptor *item) {
    return fyr__storage_map_get<PropertiesScroll>(&editor->properties_scroll, item->user_data);
}

// A restore request applies the stored position (the window scrolls there
// when it next begins); the current position is then stored.
void RememberScroll(Editor *editor) {
    fyr_effect_descriptor *item = ScrollItem(editor);
    if (!item) return;
    PropertiesScroll *stored = StoredScroll(editor, item);
    if (editor->restore_property_scroll) {
        if (stored) {
            ImGui::SetScrollX(stored->x);
            ImGui::SetScrollY(stored->y);
        }
        editor->restore_property_scroll = 0;
    }
    const PropertiesScroll now = {ImGui::GetScrollX(), ImGui::GetScrollY()};
    if (stored) *stored = now;
    else fyr__storage_map_insert<PropertiesScroll>(&editor->properties_scroll, item->user_data, now);
}

void DrawHintPanel(const char *text) {
    fyr_widgets::BeginTitledGroupPanel(ImVec2(-1.0f, 0.0f), "%s", IconText(kInfoIcon));
    ImGui::Dummy(ImVec2(1.0f, 1.0f));
    ImGui::TextWrapped("%s", text);
    ImGui::Dummy(ImVec2(1.0f, 1.0f));
    fyr_widgets::EndTitledGroupPanel();
}

// The particle images to choose from, opened by the image rows.
void DrawShapesPopup(Editor *editor) {
    if (!ImGui::BeginPopup("available_shapes")) return;
    editor->DrawShapesTab(true);
    editor->ClosePopupIfRequested();
    ImGui::EndPopup();
}

void DrawContents(Editor *editor) {
    fyr_effect_descriptor *emitter = nullptr;
    if (editor->HasCurrentEmitter()) emitter = editor->GetCurrentEmitter();
    else if (editor->HasCurrentRibbon()) emitter = editor->GetCurrentRibbon();
    if (!editor->HasCurrentEffect()) {
        DrawHintPanel("Select an effect in the effects list to edit it's properties here");
    } else {
        fyr_effect_descriptor *effect = editor->GetCurrentEffect();
        editor->property_pending_changes.count = 0;
        DrawPropertySearch(editor, effect, emitter);
        DrawPropertySections(editor, effect, emitter);
        editor->property_pending_changes.count = 0;
        DrawShapesPopup(editor);
    }
    if (!emitter) {
        ImGui::Dummy(ImVec2(0.0f, 10.0f * editor->ui_scale));
        DrawHintPanel("Select a particle or ribbon emitter in the effects list to edit it's properties here");
    }
}

}  // namespace

void Editor::DrawProperties() {
    // Another selection: the search follows it and its scroll position comes
    // back, whoever changed the selection.
    const fyr_effect_descriptor *item = ScrollItem(this);
    if (item != properties_item) {
        properties_item = item;
        property_search_dirty = 1;
        restore_property_scroll = 1;
    }
    if (BeginDockedWindow("Properties", nullptr)) {
        DrawContents(this);
        RememberScroll(this);
    }
    EndDockedWindow();
}

void Editor::FreePropertiesWindow() {
    fyr__storage_map_free(&property_search_results);
    fyr__storage_map_free(&properties_scroll);
    fyr__vector_free(&property_group_payload.items);
    fyr__vector_free(&property_pending_changes);
    property_search_text[0] = 0;
}

}  // namespace fyr_editor
