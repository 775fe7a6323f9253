// Export of a path's nodes as source text to the clipboard and import of a
// pasted flat JSON array of floats: the toolbar's two popups.
#include <imgui.h>

#include <algorithm>

#include "editor/core/icons.h"
#include "editor/library/effect_records.h"
#include "editor/paths/path_text.h"
#include "editor/paths/path_widgets.h"
#include "editor/shell/editor.h"

namespace fyr_editor {

void Editor::ExportPathText(fyr_emitter_path *path, i32 format) {
    // The node list in its own order, path space, without the offset.
    SetPathText(&path_export_text, path ? FormatPathExport(format, PathNodesOf(&path->nodes)) : std::string());
}

bool Editor::ImportPathFromText(fyr_emitter_path *path) {
    if (!path) return false;
    PathNodeList nodes;
    std::string error;
    if (!ParsePathFloats(PathText(&path_import_text), &nodes, &error)) {
        fyr__str_set(&path_import_error, error.c_str());
        path_import_ok = false;
        return false;
    }
    // The text is in node-list order, as the export writes it.
    if (PathReversed(path)) std::reverse(nodes.begin(), nodes.end());
    if (!ApplyPathNodes(path, nodes, true)) {
        fyr__str_set(&path_import_error, "Not enough memory for the path.");
        path_import_ok = false;
        return false;
    }
    fyr__str_set(&path_import_error, "");
    path_import_ok = true;
    selected_node_first = selected_node_last = -1;
    return true;
}

namespace {

i32 CurrentSnapshot(Editor *editor) {
    const EffectEditorRecord *record = editor->PathEditRecord();
    return record ? record->path_undo_position : 0;
}

// A multi-line text box over a zero-terminated char vector that grows as
// typed or pasted.
int GrowText(ImGuiInputTextCallbackData *data) {
    if (data->EventFlag != ImGuiInputTextFlags_CallbackResize) return 0;
    fyr_vector *text = static_cast<fyr_vector *>(data->UserData);
    if (!fyr__vector_reserve<char>(text, (u32)data->BufTextLen + 1)) return 0;
    text->count = (u32)data->BufTextLen + 1;
    data->Buf = static_cast<char *>(text->data);
    data->BufSize = (int)text->capacity;
    return 0;
}

const ImVec2 kTextBoxSize(400.0f, 300.0f);

bool TextBox(const char *id, fyr_vector *text, bool read_only, ImVec2 size = kTextBoxSize) {
    if (text->count == 0 && !fyr__vector_resize<char>(text, 1)) return false;
    if (text->count == 0) return false;
    static_cast<char *>(text->data)[text->count - 1] = 0;
    ImGuiInputTextFlags flags = ImGuiInputTextFlags_CallbackResize;
    if (read_only) flags |= ImGuiInputTextFlags_ReadOnly;
    return ImGui::InputTextMultiline(id, static_cast<char *>(text->data), text->capacity, size, flags, GrowText,
                                     text);
}

// The generated text in a box of the usual size that scrolls both ways:
// the read-only text box inside it is as large as the whole text, so that
// no line is cut (a line of eight nodes is far wider than the box).
void ExportTextBox(fyr_vector *text) {
    const ImVec2 padding = ImGui::GetStyle().FramePadding;
    const ImVec2 whole = ImGui::CalcTextSize(PathText(text));
    // Room for the padding and the text cursor at the end of a line.
    const ImVec2 inner(whole.x + padding.x * 2.0f + ImGui::GetFontSize(),
                       whole.y + padding.y * 2.0f + ImGui::GetFontSize());
    ImGui::BeginChild("##path_export_box", kTextBoxSize, true, ImGuiWindowFlags_HorizontalScrollbar);
    const ImVec2 room = ImGui::GetContentRegionAvail();
    TextBox("##path_export_text", text, true, ImVec2(std::max(inner.x, room.x), std::max(inner.y, room.y)));
    ImGui::EndChild();
}

bool PopupButton(const char *label, f32 spacing_y) {
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(14.0f, 10.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6.0f, spacing_y));
    const bool clicked = ImGui::Button(label);
    ImGui::PopStyleVar(2);
    return clicked;
}

}  // namespace

void Editor::DrawExportPathPopup(fyr_emitter_path *path) {
    if (!ImGui::BeginPopup("export_path_popup")) return;
    ImGui::PushItemWidth(200.0f);
    i32 format = path_export_format;
    const bool picked = ImGui::Combo("Format##path_export_format", &format, kPathExportFormatNames,
                                     kPathExportFormatCount);
    if (picked) path_export_format = format;
    ImGui::PopItemWidth();
    const i32 snapshot = CurrentSnapshot(this);
    if (PathText(&path_export_text)[0] == 0 || path_export_snapshot != snapshot || picked) {
        ExportPathText(path, path_export_format);
        path_export_snapshot = snapshot;
    }
    ExportTextBox(&path_export_text);
    if (PopupButton("Copy to Clipboard", 1.0f)) {
        ImGui::SetClipboardText(PathText(&path_export_text));
        PushNotification(IconText(kPathNoticeIcon), "Copied to clipboard", "%s", "");
    }
    ImGui::EndPopup();
}

void Editor::DrawImportPathPopup(fyr_emitter_path *path) {
    if (!ImGui::BeginPopup("import_path_popup")) return;
    ImGui::PushItemWidth(400.0f);
    ImGui::TextUnformatted("Paste a flat JSON array of floats (x, y, z triplets):");
    TextBox("##path_import_text", &path_import_text, false);
    if (path_import_error.data[0]) {
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 0.4f, 0.4f, 1.0f));
        ImGui::TextWrapped("%s", path_import_error.data);
        ImGui::PopStyleColor();
    }
    ImGui::BeginDisabled(PathText(&path_import_text)[0] == 0);
    if (PopupButton("Import Path", 16.0f) && ImportPathFromText(path)) {
        PushNotification(IconText(kPathNoticeIcon), "Path imported", "%d nodes", (int)path->path_node_count);
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (PopupButton("Copy AI Prompt to Clipboard", 16.0f)) {
        ImGui::SetClipboardText(kPathAiPrompt);
        PushNotification(IconText(kPathNoticeIcon), "AI prompt copied to clipboard", "%s", "");
    }
    ImGui::PopItemWidth();
    ImGui::EndPopup();
}

}  // namespace fyr_editor
