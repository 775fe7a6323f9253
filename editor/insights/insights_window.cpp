// The "Insights" window: the markdown report of the item the library window
// selected last, kept in the item's record and written again when it is
// empty or the item changed. While the item's notes are edited it shows the
// report's markdown source instead.
#include <imgui.h>

#include "editor/core/icons.h"
#include "editor/core/text_field.h"
#include "editor/insights/insights_reports.h"
#include "editor/insights/insights_text.h"
#include "editor/library/effect_records.h"
#include "editor/shell/editor.h"
#include "editor/ui/widgets/widgets.h"

namespace fyr_editor {

namespace {

constexpr u32 kInfoIcon = 0xF206;
constexpr u32 kDoneIcon = 0xF0E0;

constexpr const char *kInsightsHint =
    "The insights tab is where you can get an overview about how an effect or emitter is setup. Click on an effect or "
    "emitter in the library and the insights will show up here.";

void DrawHint() {
    fyr_widgets::BeginTitledGroupPanel(ImVec2(-1.0f, 0.0f), "%s", IconText(kInfoIcon));
    ImGui::Dummy(ImVec2(0.0f, 1.0f));
    ImGui::TextWrapped("%s", kInsightsHint);
    ImGui::Dummy(ImVec2(0.0f, 1.0f));
    fyr_widgets::EndTitledGroupPanel();
}

// The rendered report with the edit button in the top right corner, or,
// while the notes are edited, the report's markdown as text that cannot be
// changed.
void DrawReport(Editor *editor, EffectEditorRecord *record) {
    const ImVec2 top = ImGui::GetCursorPos();
    if (record->notes_editing) {
        char label[32];
        fyr__snprintf(label, sizeof label, "%s###edit_notes", IconText(kDoneIcon));
        if (ImGui::Button(label)) record->notes_editing = 0;
        InputStreamTextMultiline("###MarkDown", &record->insights, ImVec2(-FLT_MIN, -FLT_MIN),
                                 ImGuiInputTextFlags_ReadOnly);
        return;
    }
    const fyr_stream &report = record->insights;
    DrawMarkdownText(editor, report.data, report.size - 1);
    if (DrawCornerEditButton("###edit_notes", top)) record->notes_editing = 1;
}

}  // namespace

void Editor::DrawInsightsTab() {
    if (BeginDockedWindow("Insights", nullptr)) {
        fyr_effect_descriptor *item = ShownInspectedItem(this);
        EffectEditorRecord *record = item ? GetEffectRecord(fyr__get_descriptor_user_data(item)) : nullptr;
        if (!item || item->type == FYR_DESCRIPTOR_FOLDER) {
            DrawHint();
        } else if (record && (!HasInsightsText(&record->insights) || record->insights_stale)) {
            // Drawn from the next frame on.
            record->insights_stale = 0;
            WriteInsights(&record->insights, item);
        } else if (record) {
            DrawReport(this, record);
        }
    }
    EndDockedWindow();
}

}  // namespace fyr_editor
