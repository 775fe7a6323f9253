// The context menus of the effect library window (the window's own, and
// those of effect, emitter and folder rows) and renaming library items.
#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>

#include "editor/commands/move_request.h"
#include "editor/library/effect_records.h"
#include "editor/shell/editor.h"

namespace fyr_editor {

namespace {

// The result can be null, so callers here test it before they touch a field.
EffectEditorRecord *RecordOf(Editor *editor, fyr_effect_descriptor *item) {
    return editor->GetEffectRecord(fyr__get_descriptor_user_data(item));
}

// Every emitter link of the library, as (emitter, source) pairs: a rename
// changes the path hashes of the item and everything below it, and links
// from anywhere in the library may name them.
void CollectAllLinks(Editor *editor, fyr_vector *pairs) {
    // A null library leaves the vector empty, because the loop condition tests it on each pass.
    fyr_effect_library *library = editor->library;
    for (u32 i = 0; library && i < library->effects.count; ++i) {
        fyr_effect_descriptor *item = fyr__descriptor_at(&library->effects, i);
        if (item->type != FYR_DESCRIPTOR_FOLDER) {
            editor->CollectEmitterLinks(item, pairs);
            continue;
        }
        // Folders are opened one level deep: each effect directly inside is handed over whole,
        // just like a top-level effect.
        for (u32 k = 0; k < item->children.count; ++k) editor->CollectEmitterLinks(fyr__descriptor_at(&item->children, k), pairs);
    }
}

// The vector is flat, with an emitter at every even index and its source right after it: a count
// of 4 gives the pairs (0, 1) and (2, 3). Testing i + 1 keeps an empty vector, or an odd last
// entry, from being read past the end. The pairs hold descriptors rather than hashes, so this has
// to run after the rename, when source->path_hash already has its new value.
void RewriteLinks(const fyr_vector *pairs) {
    for (u32 i = 0; i + 1 < pairs->count; i += 2) {
        fyr_effect_descriptor *emitter = fyr__descriptor_at(pairs, i);
        fyr_effect_descriptor *source = fyr__descriptor_at(pairs, i + 1);
        if (fyr_emitter_properties *properties = fyr__get_emitter_properties(emitter))
            properties->paired_emitter_hash = source->path_hash;
    }
}

// Reports the rename as a change of the property "name", with empty label and value strings, once
// the item already has its new name.
void RecordRename(Editor *editor, fyr_effect_descriptor *item) {
    fyr_str256 key = {}, label = {};
    fyr_str32 value = {};
    fyr__str_set(&key, "name");
    editor->RecordPropertyChange(item, &key, &label, &value);
}

// The record's root and the records below the item follow the item.
void RelinkToRoot(Editor *editor, fyr_effect_descriptor *item, fyr_effect_descriptor *root) {
    // Only a folder, a top-level item or a direct child of a folder writes its own name as
    // breadcrumb; an effect nested under an emitter keeps the one it has.
    if (EffectEditorRecord *record = RecordOf(editor, item)) {
        record->root_effect = root;
        if (item->type == FYR_DESCRIPTOR_FOLDER || !item->parent || item->parent->type == FYR_DESCRIPTOR_FOLDER)
            fyr__str_set(&record->breadcrumb, item->name.data);
    }
    // Runs even if the item has no record, so the records below still learn their root.
    editor->SyncChildRecords(item, root);
}

// An effect without a parent needs a name that is free in the library; one inside a folder or
// under an emitter is checked against its siblings. The links must have been collected by the
// caller before this runs. On failure only effect_name_exists changes, and the menu stays open to
// show the message.
bool RenameEffect(Editor *editor, fyr_effect_descriptor *effect, const char *name, const fyr_vector *links) {
    fyr_effect_descriptor *parent = effect->parent;
    const bool top_level = !parent;
    const bool free = top_level ? !fyr__is_effect_name_taken(editor->library, effect, name)
                                : !fyr__sub_effector_name_exists(parent, effect, name);
    // The name is checked ahead of the rename so that a refused or empty one leaves the preview
    // alone. The removal comes first because the effect still has its old name and path hash at
    // this point.
    if (free && name[0] && editor->preview_stage) {
        if (top_level) fyr_RemoveChildrenFromStage(editor->preview_stage, effect);
        else fyr_RemoveEffectFromStage(editor->preview_stage, effect);
    }
    // The library's own answer decides; the check above only guards the preview stage.
    const bool renamed = top_level ? fyr__rename_effect(editor->library, effect, name) : fyr__rename_child(effect, name);
    if (!renamed) {
        editor->effect_name_exists = 1;
        return false;
    }
    RewriteLinks(links);
    editor->effect_name_exists = 0;
    editor->selected_item = effect;
    if (!top_level) editor->current_effect = effect;
    editor->DeselectGraph();
    fyr_effect_descriptor *root = fyr__get_root_effect(effect);
    // If no live root is found, the effect stands in as its own root, so the calls below get a
    // usable item.
    if (!IsLiveItem(root)) root = effect;
    RelinkToRoot(editor, effect, root);
    editor->SelectEffect(root);
    // SelectEffect was given the root, which for a nested effect is another item, so the selection
    // is put back on the renamed one. ReopenItemGraph below relies on the earlier DeselectGraph
    // having let go of the old graph.
    editor->selected_item = effect;
    RecordRename(editor, effect);
    editor->ReopenItemGraph(effect);
    return true;
}

// Follows the same order as RenameEffect: clear the preview, rename, rewrite links, then select
// again. Emitter names need to be unique only under their parent, and the parent must be live
// before its children are searched for a clash.
bool RenameEmitter(Editor *editor, fyr_effect_descriptor *emitter, const char *name, const fyr_vector *links) {
    fyr_effect_descriptor *parent = emitter->parent;
    if (name[0] && IsLiveItem(parent) && !fyr__sub_effector_name_exists(parent, emitter, name) && editor->preview_stage)
        fyr_RemoveEffectFromStage(editor->preview_stage, emitter);
    if (!fyr__rename_child(emitter, name)) {
        editor->emitter_name_exists = 1;
        return false;
    }
    RewriteLinks(links);
    editor->emitter_name_exists = 0;
    editor->selected_item = emitter;
    editor->DeselectGraph();
    const EffectEditorRecord *record = RecordOf(editor, emitter);
    // The root stored in the record is preferred while it is live; otherwise it is looked up from
    // the emitter.
    fyr_effect_descriptor *root = record && IsLiveItem(record->root_effect) ? record->root_effect : fyr__get_root_effect(emitter);
    editor->SyncChildRecords(emitter, root);
    editor->SelectEmitter(emitter, parent);
    editor->ReopenItemGraph(emitter);
    RecordRename(editor, emitter);
    return true;
}

// Folder names go through the same library-wide check as top-level effects. The stage is cleared
// of the folder's children, since a folder is not itself an effect that plays. Links into the
// folder are repaired too, because the pairs cover the whole library.
bool RenameFolder(Editor *editor, fyr_effect_descriptor *folder, const char *name, const fyr_vector *links) {
    if (name[0] && !fyr__is_effect_name_taken(editor->library, folder, name) && editor->preview_stage)
        fyr_RemoveChildrenFromStage(editor->preview_stage, folder);
    if (!fyr__rename_effect(editor->library, folder, name)) {
        editor->folder_name_exists = 1;
        return false;
    }
    RewriteLinks(links);
    editor->folder_name_exists = 0;
    if (EffectEditorRecord *record = RecordOf(editor, folder)) record->root_effect = folder;
    editor->selected_item = folder;
    // The records are synced after the reindexing, so they are matched against the updated
    // library.
    fyr__reindex_library(editor->library);
    editor->SyncLibraryRecords(editor->library);
    return true;
}

// The rename field, OK and Cancel, and the clash message of a menu; a
// successful rename closes the popup.
void RenameHead(Editor *editor, fyr_effect_descriptor *item, const char *field, const char *ok, fyr_str64 *text,
                u8 *name_exists, bool can_rename) {
    // Puts the keyboard in the text field as soon as the menu has focus, but not while another
    // item is active, which would take the input away from it.
    if (ImGui::IsWindowFocused() && !ImGui::IsAnyItemActive()) ImGui::SetKeyboardFocusHere();
    const bool entered = ImGui::InputText(field, text->data, kRenameBufferSize, ImGuiInputTextFlags_EnterReturnsTrue);
    // ImGui writes into the buffer without touching the length, which here counts the closing
    // zero: "Spark" gives 6.
    text->length = (u32)strlen(text->data) + 1;
    if (strcmp(field, "##NewName") == 0) ImGui::SetItemDefaultFocus();
    const bool confirmed = ImGui::Button(ok) || entered;
    // A refused rename leaves the popup open with the typed text. With can_rename false, OK and
    // Enter do nothing.
    if (confirmed && can_rename && editor->RenameLibraryItem(item, text->data)) ImGui::CloseCurrentPopup();
    ImGui::SameLine();
    if (ImGui::Button("Cancel")) {
        *name_exists = 0;
        ImGui::CloseCurrentPopup();
    }
    // Tested after the buttons, so a clash shows in the same frame and Cancel hides it at once.
    if (*name_exists) ImGui::TextUnformatted("Name already Exists");
}

// Paste depends on can_paste alone, so it works with nothing selected; the other entries need a
// selection.
void EditEntries(Editor *editor, bool selected) {
    if (ImGui::MenuItem("Cut", "CTRL+X", false, selected)) editor->CutItem();
    if (ImGui::MenuItem("Copy", "CTRL+C", false, selected)) editor->CopyItem();
    if (ImGui::MenuItem("Paste", "CTRL+V", false, editor->can_paste != 0)) editor->QueueMove(0, 0, 0, kPaste);
    if (ImGui::MenuItem("Clone", "CTRL+SHIFT+C", false, selected)) editor->QueueMove(0, 0, 0, kCloneSelected);
}

// "Create Author Notes": the default notes of an effect or emitter, which
// link its children; offered until the item has notes.
void AuthorNotesEntry(Editor *editor, fyr_effect_descriptor *item) {
    EffectEditorRecord *record = RecordOf(editor, item);
    // A non-zero capacity counts as having notes. The separator comes after this test, so no stray
    // line is left when the entry is missing.
    if (!record || record->notes.capacity != 0) return;
    ImGui::Separator();
    if (ImGui::MenuItem("Create Author Notes")) editor->CreateAuthorNotes(item);
}

// Closed menus forget their failed renames.
void ForgetClosedMenu(u8 open, u8 *name_exists) {
    if (!open) *name_exists = 0;
}

}  // namespace

bool Editor::RenameLibraryItem(fyr_effect_descriptor *item, const char *name) {
    if (!IsLiveItem(item) || !library) return false;
    fyr_vector links = {};
    // Collected before the rename changes any path hash; the same pairs then serve whichever
    // rename runs, and are freed whether it succeeds or not.
    CollectAllLinks(this, &links);
    bool renamed = false;
    if (item->type == FYR_DESCRIPTOR_FOLDER) renamed = RenameFolder(this, item, name, &links);
    else if (fyr__is_emitter(item)) renamed = RenameEmitter(this, item, name, &links);
    else renamed = RenameEffect(this, item, name, &links);
    fyr__vector_free(&links);
    if (renamed) {
        MarkLibraryModified();
        UpdateLibraryTabTitle();
    }
    return renamed;
}

void Editor::DrawLibraryWindowMenu() {
    // NoOpenOverItems leaves right clicks on rows to the rows' own menus.
    if (!ImGui::BeginPopupContextWindow(nullptr, ImGuiPopupFlags_MouseButtonRight | ImGuiPopupFlags_NoOpenOverItems))
        return;
    if (ImGui::MenuItem("Add Folder")) NewFolder();
    DrawAddEffectMenu("Add Effect", true, false, false, nullptr);
    ImGui::EndPopup();
}

void Editor::DrawEffectContextMenu(fyr_effect_descriptor *effect) {
    const bool open = ImGui::BeginPopupContextItem("Effect Context");
    effect_menu_open = open;
    // Runs before the early return, so closing the menu by clicking elsewhere clears the clash
    // message just as Cancel does.
    ForgetClosedMenu(open, &effect_name_exists);
    if (!open) return;
    const bool selected = HasSelectedItem();
    RenameHead(this, effect, "##NewName", "OK##confirm_rename_effect", &effect_rename_text, &effect_name_exists, true);
    ImGui::Separator();
    DrawAddEmitterMenu("Add Emitter", true, false, nullptr);
    ImGui::Separator();
    EditEntries(this, selected);
    if (effect->parent) {
        ImGui::Separator();
        if (ImGui::MenuItem("Copy Into Library", nullptr, false, selected)) CopyIntoLibrary();
    }
    ImGui::Separator();
    if (ImGui::MenuItem("Delete", "CTRL+D", false, selected)) DeleteItem();
    AuthorNotesEntry(this, effect);
    // Has to come before EndPopup, while this popup is still the current one.
    ClosePopupIfRequested();
    ImGui::EndPopup();
}

void Editor::DrawEmitterContextMenu(fyr_effect_descriptor *emitter) {
    const bool open = ImGui::BeginPopupContextItem("###Emitter Context");
    emitter_menu_open = open;
    ForgetClosedMenu(open, &emitter_name_exists);
    if (!open) return;
    const bool selected = HasSelectedItem();
    const bool live = HasCurrentEmitter() || HasCurrentRibbon();
    RenameHead(this, emitter, "##NewNameEmitter", "OK##confirm_rename_emitter", &current_emitter_name,
               &emitter_name_exists, live);
    ImGui::Dummy(ImVec2(1, 1));
    ImGui::Separator();
    EditEntries(this, selected);
    ImGui::Separator();
    if (ImGui::MenuItem("Copy Properties", nullptr, false, selected)) CopyProperties();
    // Depends on a filled property clipboard, not on the selection.
    if (ImGui::MenuItem("Paste Properties", nullptr, false, property_clipboard_filled != 0)) PasteProperties();
    ImGui::Separator();
    if (ImGui::MenuItem("Delete", "CTRL+D", false, selected)) DeleteItem();
    AuthorNotesEntry(this, emitter);
    ClosePopupIfRequested();
    ImGui::EndPopup();
}

void Editor::DrawFolderContextMenu(fyr_effect_descriptor *folder) {
    const bool open = ImGui::BeginPopupContextItem("###Folder Context");
    folder_menu_open = open;
    ForgetClosedMenu(open, &folder_name_exists);
    if (!open) return;
    const bool selected = HasSelectedItem();
    RenameHead(this, folder, "##NewNameFolder", "OK##confirm_rename_folder", &folder_rename_text, &folder_name_exists,
               true);
    ImGui::Dummy(ImVec2(1, 1));
    ImGui::Separator();
    EditEntries(this, selected);
    ImGui::Separator();
    if (ImGui::MenuItem("Delete", "CTRL+D", false, selected)) DeleteItem();
    ImGui::Separator();
    DrawAddEffectMenu("Add Effect", true, false, true, nullptr);
    ImGui::Separator();
    ClosePopupIfRequested();
    ImGui::EndPopup();
}

}  // namespace fyr_editor
