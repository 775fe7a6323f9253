// A fixture for the tests of the editor's per-item records and undo history:
// an editor with its graph index tables over a library in memory (empty
// unless a derived fixture makes another), with helpers that build effect
// trees the way the library window does and read the records and histories.
#pragma once

#include <string>

#include "../../sparkweave/effect_tree.h"
#include "editor/history/history.h"
#include "editor/library/effect_records.h"
#include "editor/library/unique_names.h"
#include "editor_test.h"

namespace fyr_editor_test {

class RecordsTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        editor->InitGraphLookupTables();
        library = MakeLibrary();
        ASSERT_NE(library, nullptr);
        editor->library = library;
    }
    void TearDown() override {
        editor->FreeEffectRecords();
        fyr__storage_map_free(&editor->effect_records);
        editor->FreeGraphTables();
        fyr_FreeLibrary(library);
    }
    // The library the test starts with.
    virtual fyr_effect_library *MakeLibrary() { return fyr_CreateLibrary(); }

    fyr_effect_descriptor *AddEffect(const char *name) { return fyr__add_effect(library, name); }
    fyr_effect_descriptor *AddEmitter(fyr_effect_descriptor *parent, const char *name) {
        return fyr_test::add_particle_emitter(parent, name);
    }
    // A bare effect below an emitter, an effect or a folder.
    fyr_effect_descriptor *AddSubEffect(fyr_effect_descriptor *parent, const char *name) {
        fyr_effect_descriptor *d = fyr_CreateEffectDescriptor(FYR_DESCRIPTOR_EFFECT);
        fyr__set_descriptor_name(d, name);
        return fyr__add_sub_effect(parent, d);
    }
    static fyr_effect_descriptor *Child(fyr_effect_descriptor *item, u32 i) {
        return fyr__descriptor_at(&item->children, i);
    }
    fyr_editor::EffectEditorRecord *Record(fyr_effect_descriptor *item) {
        return editor->GetEffectRecord(fyr__get_descriptor_user_data(item));
    }
    std::string Breadcrumb(fyr_effect_descriptor *item) {
        fyr_editor::EffectEditorRecord *record = Record(item);
        return record ? record->breadcrumb.data : "<no record>";
    }
    fyr_editor::HistoryEntry *Entry(fyr_effect_descriptor *root, u32 i) {
        return fyr__vector_at<fyr_editor::HistoryEntry>(&Record(root)->history, i);
    }
    u32 EntryCount(fyr_effect_descriptor *root) { return Record(root)->history.count; }

    // Appends a value entry about `item` to the root's history, as the
    // recording code does after changing the item.
    fyr_editor::HistoryEntry *Commit(fyr_effect_descriptor *root, fyr_effect_descriptor *item, const char *line) {
        fyr_editor::HistoryEntry entry = fyr_editor::NewHistoryEntry(item, fyr_editor::kHistoryValues);
        fyr__stream_appendf(&entry.change_text, "%s", line);
        fyr__str_setf(&entry.description, "%s###", line);
        return editor->AddHistoryEntry(root, &entry, false);
    }

    fyr_effect_library *library = nullptr;
};

// Fixed strings as the property rows pass them.
inline fyr_str256 Str256(const char *text) {
    fyr_str256 out;
    fyr__str_init(&out, text);
    return out;
}
inline fyr_str32 Str32(const char *text) {
    fyr_str32 out;
    fyr__str_init(&out, text);
    return out;
}

}  // namespace fyr_editor_test
