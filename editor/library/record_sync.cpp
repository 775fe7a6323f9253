// Giving every library item its editor record and linking the records to the
// library tree (root effect, parent, breadcrumb), and the small tree
// operations of the library commands built on the records.
#include <cstdio>

#include "editor/history/history.h"
#include "editor/history/hue_shift.h"
#include "editor/library/effect_records.h"
#include "editor/shell/editor.h"

namespace fyr_editor {

namespace {

// Breadcrumbs are cut at this many bytes, terminator included.
constexpr u32 kBreadcrumbLimit = 256;

// Copies an emitter's colour graphs into the record's hue base.
void TakeHueBase(fyr_effect_descriptor *item, EffectEditorRecord *record) {
    fyr_graph *colours[3];
    if (!fyr__is_emitter(item) || !EmitterColorGraphs(ItemGraphSet(item, false), colours)) return;
    for (u32 c = 0; c < 3; ++c) {
        fyr__init_graph(&record->hue_base_graphs[c], FYR_GRAPH_NODES_PER_BUCKET);
        fyr__copy_graph(colours[c], &record->hue_base_graphs[c], true);
    }
}

void LinkRecord(Editor *editor, fyr_effect_descriptor *item, fyr_effect_descriptor *root,
                fyr_effect_descriptor *parent) {
    if (EffectEditorRecord *record = editor->GetEffectRecord(fyr__get_descriptor_user_data(item))) {
        record->root_effect = root;
        record->parent = parent;
    }
}

// A top-level effect (or an effect in a folder) and everything below it.
void SyncRootEffect(Editor *editor, fyr_effect_descriptor *effect) {
    editor->CreateEffectEditorRecord(effect, true);
    LinkRecord(editor, effect, effect, nullptr);
    editor->SyncChildRecords(effect, effect);
}

void SetEnabled(fyr_effect_descriptor *item) { item->option_flags |= FYR_OPTION_ENABLED; }

}  // namespace

void Editor::CreateEffectEditorRecord(fyr_effect_descriptor *item, bool breadcrumb) {
    if (!IsLiveItem(item)) return;
    // A uid that still has its record is kept; one whose record went with an
    // earlier library gets a new record, so the item is never left without.
    const u64 uid = fyr__get_descriptor_user_data(item);
    if (uid != 0 && GetEffectRecord(uid)) return;
    EffectEditorRecord *record =
        fyr__storage_map_insert<EffectEditorRecord>(&effect_records, next_record_uid, NewEffectEditorRecord());
    if (!record) return;
    record->history_position = -1;
    record->last_graph_type = kNoLastGraphType;
    record->row_open_request = 0;
    record->row_close_request = 1;
    record->animation_post.bloom_mip_levels = kAnimationBloomMipLevels;
    TakeHueBase(item, record);
    fyr__set_descriptor_user_data(item, next_record_uid);
    ++next_record_uid;
    if (breadcrumb) fyr__str_set(&record->breadcrumb, item->name.data);
}

void Editor::SyncLibraryRecords(fyr_effect_library *library) {
    if (!library) return;
    for (u32 i = 0; i < library->effects.count; ++i) {
        fyr_effect_descriptor *item = fyr__descriptor_at(&library->effects, i);
        if (item->type != FYR_DESCRIPTOR_FOLDER) {
            SyncRootEffect(this, item);
            continue;
        }
        CreateEffectEditorRecord(item, true);
        LinkRecord(this, item, item, nullptr);
        for (u32 k = 0; k < item->children.count; ++k) {
            fyr_effect_descriptor *effect = fyr__descriptor_at(&item->children, k);
            if (effect->type == FYR_DESCRIPTOR_EFFECT) SyncRootEffect(this, effect);
        }
    }
}

void Editor::SyncChildRecords(fyr_effect_descriptor *item, fyr_effect_descriptor *root) {
    if (!IsLiveItem(item)) return;
    for (u32 i = 0; i < item->children.count; ++i) {
        fyr_effect_descriptor *child = fyr__descriptor_at(&item->children, i);
        CreateEffectEditorRecord(child, false);
        // Looked up after the insert, which may have moved the records.
        EffectEditorRecord *record = GetEffectRecord(fyr__get_descriptor_user_data(child));
        if (!record) continue;
        record->root_effect = root;
        record->parent = item;
        const EffectEditorRecord *parent = GetEffectRecord(fyr__get_descriptor_user_data(item));
        char text[kBreadcrumbLimit];
        fyr__snprintf(text, sizeof(text), "%s > %s", parent ? parent->breadcrumb.data : item->name.data,
                      child->name.data);
        fyr__str_set(&record->breadcrumb, text);
        SyncChildRecords(child, root);
    }
}

fyr_effect_descriptor *Editor::GetRecordRootEffect(fyr_effect_descriptor *item) {
    if (!item) return nullptr;
    const EffectEditorRecord *record = GetEffectRecord(fyr__get_descriptor_user_data(item));
    return record ? record->root_effect : nullptr;
}

void Editor::ClearClipboards() {
    clipboard_item = nullptr;
    property_clipboard_item = nullptr;
    clipboard_filled = 0;
    property_clipboard_filled = 0;
}

void Editor::EnableAncestors(fyr_effect_descriptor *item) {
    if (!item) return;
    const EffectEditorRecord *record = GetEffectRecord(fyr__get_descriptor_user_data(item));
    while (record && record->parent) {
        fyr_effect_descriptor *parent = record->parent;
        if (!IsLiveItem(parent)) return;
        SetEnabled(parent);
        record = GetEffectRecord(fyr__get_descriptor_user_data(parent));
    }
}

void Editor::EnableItemTree(fyr_effect_descriptor *item) { ForEachInSubtree(item, SetEnabled); }

}  // namespace fyr_editor
