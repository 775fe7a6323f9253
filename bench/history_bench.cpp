// Undo and redo: restoring an entry of an effect's history in a library of
// 100 effects of four particle emitters each, one of which has 1,010 recorded
// edits (four value edits, then one two-graph edit of six nodes a graph, over
// and over). A restore rebuilds the effect from its base snapshot and replays
// every entry from the first up to the target, so its cost follows the
// target's place in the history, not how far back it lies from the newest
// entry: an entry 1,000 steps back (entry 10) replays 10 entries, one 10 steps
// back (entry 1,000) replays 1,000.
//
// BM_RestoreHistoryEntry/N restores the entry N steps back from the newest;
// its baseline, in the same run, the entry 10 steps back. Every restore also
// pays for what does not depend on the history: the snapshot written back,
// the graphs compiled, the library's path index rebuilt (500 items) and the
// records relinked. No device: the GPU uploads do nothing.
#include <benchmark/benchmark.h>

#include <cstdio>

#include <sparkweave/sparkweave.h>

#include "../tests/sparkweave/effect_tree.h"
#include "editor/history/history.h"
#include "editor/library/effect_records.h"
#include "editor/shell/editor.h"

namespace {

constexpr u32 kEffects = 100;
constexpr u32 kEmittersPerEffect = 4;
constexpr u32 kEdits = 1010;

struct HistoryFixture {
    fyr_editor::Editor *editor = nullptr;
    fyr_effect_library *library = nullptr;
    fyr_effect_descriptor *effect = nullptr;
};

void RecordValue(fyr_editor::Editor *editor, fyr_effect_descriptor *item, const char *key) {
    fyr_str256 key_text, label;
    fyr__str_init(&key_text, key);
    fyr__str_init(&label, "");
    fyr_str32 value_label;
    fyr__str_init(&value_label, "");
    editor->RecordPropertyChange(item, &key_text, &label, &value_label);
}

// Edit i of the effect: a value of one emitter, or every fifth edit the base
// width and height graphs of one emitter.
void Edit(fyr_editor::Editor *editor, fyr_effect_descriptor *effect, u32 i) {
    fyr_effect_descriptor *emitter = fyr__descriptor_at(&effect->children, i % kEmittersPerEffect);
    if (i % 5 != 4) {
        emitter->loop_length = 100.0f + (f32)i;
        RecordValue(editor, emitter, "loop_length");
        return;
    }
    fyr_graph *width = fyr_test::graph_of(emitter, FYR_GRAPH_BASE_WIDTH);
    fyr_graph *height = fyr_test::graph_of(emitter, FYR_GRAPH_BASE_HEIGHT);
    for (fyr_graph *graph : {width, height}) {
        fyr__clear_graph_nodes(graph);
        for (u32 n = 0; n < 6; ++n)
            fyr__insert_graph_node(graph, 200.0f * (f32)n, 1.0f + 0.01f * (f32)((i + n) % 97), 0, 0, 0, 0, 0);
        fyr__reindex_graph_nodes(graph);
    }
    fyr__compile_descriptor_graphs(effect, true);
    fyr_editor::HistoryEntry entry;
    editor->BeginGraphHistoryEntry(&entry, emitter);
    editor->AddGraphToHistoryEntry(&entry, width);
    editor->AddGraphToHistoryEntry(&entry, height);
    editor->CommitHistoryEntryText(&entry, "Graph preset applied");
}

// Built once for the whole run.
const HistoryFixture &Fixture() {
    static HistoryFixture fixture;
    if (fixture.editor) return fixture;
    fyr_InitialiseMemory(512ull << 20);
    fyr__init_graph_names();
    fixture.editor = new fyr_editor::Editor();
    fyr_editor::Editor *editor = fixture.editor;
    editor->InitGraphLookupTables();
    fixture.library = editor->library = fyr_CreateLibrary();
    char name[32];
    for (u32 e = 0; e < kEffects; ++e) {
        snprintf(name, sizeof(name), "Effect%u", e);
        fyr_effect_descriptor *effect = fyr__add_effect(fixture.library, name);
        for (u32 k = 0; k < kEmittersPerEffect; ++k) {
            snprintf(name, sizeof(name), "E%u", k);
            fyr_test::add_particle_emitter(effect, name);
        }
    }
    fyr__compile_library_graphs(fixture.library);
    fyr__rebuild_library_index(fixture.library);
    fyr__update_library_emitter_flags(fixture.library);
    fyr__rebuild_graph_lookup_data();
    editor->SyncLibraryRecords(fixture.library);
    editor->AddInitialRevisions(fixture.library);
    fixture.effect = fyr_GetLibraryEffect(fixture.library, 0);
    editor->current_effect = editor->selected_item = fixture.effect;
    for (u32 i = 0; i < kEdits; ++i) Edit(editor, fixture.effect, i);
    return fixture;
}

fyr_editor::HistoryEntry *EntryStepsBack(const HistoryFixture &fixture, u32 steps) {
    fyr_editor::EffectEditorRecord *record =
        fixture.editor->GetEffectRecord(fyr__get_descriptor_user_data(fixture.effect));
    const u32 newest = record->history.count - 1;
    return fyr__vector_at<fyr_editor::HistoryEntry>(&record->history, steps <= newest ? newest - steps : 0);
}

void RestoreLoop(benchmark::State &state, u32 steps) {
    const HistoryFixture &fixture = Fixture();
    fyr_editor::HistoryEntry *entry = EntryStepsBack(fixture, steps);
    for (auto _ : state) {
        fixture.editor->RestoreHistoryEntry(entry, fixture.effect);
        benchmark::DoNotOptimize(fixture.effect->children.data);
    }
    state.counters["entries_replayed"] = (double)entry->entry_index;
    // Leave the effect at its newest entry for the next benchmark.
    fixture.editor->RestoreHistoryEntry(EntryStepsBack(fixture, 0), fixture.effect);
}

void BM_RestoreHistoryEntry(benchmark::State &state) { RestoreLoop(state, (u32)state.range(0)); }
void BM_RestoreHistoryEntry_Baseline(benchmark::State &state) { RestoreLoop(state, 10); }

BENCHMARK(BM_RestoreHistoryEntry)->Arg(1000)->Arg(10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RestoreHistoryEntry_Baseline)->Arg(1000)->Arg(10)->Unit(benchmark::kMicrosecond);

}  // namespace
