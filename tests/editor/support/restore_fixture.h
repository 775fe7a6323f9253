// Undo and redo over real libraries: a fixture that builds effects, gives
// them the derived data a loaded library has and their initial revisions,
// and records edits the way the property rows and library commands do.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "../../sparkweave/library_text.h"
#include "records_test.h"

namespace fyr_editor_test {

using fyr_editor::HistoryEntry;
using Nodes = std::vector<std::pair<f32, f32>>;

inline Nodes NodesOf(const fyr_graph *graph) {
    Nodes nodes;
    for (u32 i = 0; i < fyr__get_graph_node_count(graph); ++i) {
        const fyr_graph_node *node = fyr__get_graph_node(graph, i);
        nodes.emplace_back(node->frame, node->value);
    }
    return nodes;
}

class HistoryRestoreTest : public RecordsTest {
protected:
    void SetUp() override {
        RecordsTest::SetUp();
        fyr__init_graph_names();
    }

    // A top-level effect with particle emitters of the given names.
    fyr_effect_descriptor *MakeEffect(const char *name, std::initializer_list<const char *> emitters) {
        fyr_effect_descriptor *effect = AddEffect(name);
        for (const char *emitter : emitters) AddEmitter(effect, emitter);
        return effect;
    }
    // A sub-effect as the editor makes one: it shares the attribute graph set
    // of the topmost effect above it.
    fyr_effect_descriptor *AddSharingSubEffect(fyr_effect_descriptor *parent, const char *name) {
        fyr_effect_descriptor *d = fyr_CreateEffectDescriptor(FYR_DESCRIPTOR_EFFECT);
        d->library = library;
        d->parent = parent;
        d->settings_index = fyr__allocate_effect_attributes(library);
        d->properties_index = fyr__allocate_emitter_properties(library);
        fyr__assign_effect_graphs(library, d);
        d->transform_graph_set_index = fyr__allocate_transform_graph_set(library);
        fyr__reset_transform_graphs(d, true);
        fyr__set_descriptor_name(d, name);
        return fyr__add_sub_effect(parent, d);
    }
    static std::vector<std::string> ChildNames(fyr_effect_descriptor *item) {
        std::vector<std::string> names;
        for (u32 i = 0; i < item->children.count; ++i) names.push_back(Child(item, i)->name.data);
        return names;
    }
    // Emitter links: `from` spawns on `to` ("Other emitter"), by its path hash.
    void Link(fyr_effect_descriptor *from, fyr_effect_descriptor *to) {
        fyr_emitter_properties *properties = fyr__get_emitter_properties(from);
        properties->emission_type = EmissionType_OtherEmitter;
        properties->paired_emitter_hash = to->path_hash;
    }
    // Whether `from` names `to` through the library's path index.
    bool Linked(fyr_effect_descriptor *from, fyr_effect_descriptor *to) {
        const u64 hash = fyr__get_emitter_properties(from)->paired_emitter_hash;
        return hash == to->path_hash && fyr__get_library_effect_by_hash(library, hash) == to;
    }

    // The derived data a loaded library has, records for every item, the
    // initial revisions, and the effect current and selected, as selecting
    // it in the library window leaves it.
    void StartHistory(fyr_effect_descriptor *effect) {
        fyr__compile_library_graphs(library);
        fyr__rebuild_library_index(library);
        fyr__update_library_emitter_flags(library);
        for (u32 i = 0; i < library->effects.count; ++i) MarkLinks(fyr__descriptor_at(&library->effects, i));
        fyr__rebuild_graph_lookup_data();
        editor->SyncLibraryRecords(library);
        editor->AddInitialRevisions(library);
        // Selected as the user selects it before editing: a restore selects
        // it the same way, with the same play flags.
        editor->selected_item = effect;
        editor->SelectEffect(effect);
    }
    // Links marked and colour ramps in rows of their own, as the editor
    // leaves an effect it has edited.
    static void MarkLinks(fyr_effect_descriptor *item) {
        if (item->type == FYR_DESCRIPTOR_EFFECT) {
            fyr__mark_paired_emitters(item);
            fyr__update_effect_color_ramps(item);
            fyr__update_children_color_ramp_indices(item);
        }
        for (u32 i = 0; i < item->children.count; ++i) MarkLinks(Child(item, i));
    }
    // What the editor does to an effect after an edit and before recording
    // it: graphs compiled, colour ramps baked, derived flags.
    static void AfterEdit(fyr_effect_descriptor *effect) {
        fyr__compile_descriptor_graphs(effect, true);
        fyr__update_effect_color_ramps(effect);
        fyr__update_children_color_ramp_indices(effect);
        fyr__update_child_emitter_flags(effect);
    }
    void Restore(fyr_effect_descriptor *effect, u32 i) { editor->RestoreHistoryEntry(Entry(effect, i), effect); }
    u64 Hash(fyr_effect_descriptor *effect) { return fyr_editor::EffectStateHash(editor.get(), effect); }

    // The value of `key` as it is now, recorded in the current effect's
    // history (or `root`'s); true when an entry was appended.
    bool RecordValue(fyr_effect_descriptor *item, const char *key, fyr_effect_descriptor *root = nullptr) {
        // An append always moves the history to a new entry.
        const i32 before = Record(root ? root : editor->current_effect)->history_position;
        const fyr_str256 key_text = Str256(key), label = Str256("");
        const fyr_str32 value_label = Str32("");
        if (root)
            editor->RecordPropertyChangeInEffect(root, item, &key_text, &label, &value_label);
        else
            editor->RecordPropertyChange(item, &key_text, &label, &value_label);
        return Record(root ? root : editor->current_effect)->history_position != before;
    }
    // Several graphs of an item in one entry, as a graph preset records them.
    void RecordGraphs(fyr_effect_descriptor *item, std::initializer_list<fyr_graph *> graphs) {
        HistoryEntry entry;
        editor->BeginGraphHistoryEntry(&entry, item);
        for (fyr_graph *graph : graphs) editor->AddGraphToHistoryEntry(&entry, graph);
        editor->CommitHistoryEntryText(&entry, "Graph preset applied");
    }
    // Adds a particle emitter after the initial revision, as the library
    // commands do: its record, its hidden place in the base, and an entry.
    // `prepare` sets the new emitter up before any of that.
    fyr_effect_descriptor *AddEmitterLater(fyr_effect_descriptor *effect, const char *name,
                                           const std::function<void(fyr_effect_descriptor *)> &prepare = {}) {
        fyr_effect_descriptor *emitter = fyr_test::add_particle_emitter(effect, name);
        if (prepare) prepare(emitter);
        editor->SyncLibraryRecords(library);
        EXPECT_TRUE(editor->AddItemSnapshot(emitter, effect));
        EXPECT_TRUE(RecordValue(emitter, "hidden"));
        return emitter;
    }
    // Deletes an item inside an effect: hidden and recorded.
    void DeleteItem(fyr_effect_descriptor *item) {
        fyr__hide_descriptor(item);
        EXPECT_TRUE(RecordValue(item, "hidden"));
    }
    // Shifts the effect's colours, as the effect's hue row does.
    void ShiftHue(fyr_effect_descriptor *effect, f32 hue) {
        Record(effect)->hue = hue;
        editor->ApplyHueShift(effect, hue, 1.0f);
        editor->RecordHueChange(effect, hue, 1.0f);
    }
};

// Gives an emitter's red, green and blue colour graphs distinct values, so
// that a hue shift shows.
inline void PaintEmitter(fyr_effect_descriptor *emitter, f32 red, f32 green, f32 blue) {
    fyr_test::set_raw_nodes(fyr_test::graph_of(emitter, FYR_GRAPH_OVERTIME_RED), {{0.0f, red}, {1.0f, red * 0.5f}});
    fyr_test::set_raw_nodes(fyr_test::graph_of(emitter, FYR_GRAPH_OVERTIME_GREEN), {{0.0f, green}, {1.0f, green}});
    fyr_test::set_raw_nodes(fyr_test::graph_of(emitter, FYR_GRAPH_OVERTIME_BLUE), {{0.0f, blue}, {1.0f, blue}});
}

}  // namespace fyr_editor_test
