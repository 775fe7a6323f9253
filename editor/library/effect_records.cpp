// The map of per-item editor records: lookup by uid and freeing.
#include "editor/library/effect_records.h"

#include <cstring>

#include "editor/history/emitter_links.h"
#include "editor/history/history.h"
#include "editor/shell/editor.h"

namespace fyr_editor {

EffectEditorRecord NewEffectEditorRecord() {
    EffectEditorRecord record;
    memset(&record, 0, sizeof(record));
    record.path_undo_mark = -1;
    record.row_close_quietly = 1;
    record.insights_stale = 1;
    record.history_position = -1;
    record.last_graph_type = kNoLastGraphType;
    record.hue_factor = 1.0f;
    record.preview_post = DefaultPostProcessSettings();
    record.animation_post = DefaultPostProcessSettings();
    return record;
}

u64 AuthorNotesLength(const EffectEditorRecord *record) {
    const fyr_stream &notes = record->notes;
    if (!notes.data) return 0;
    u64 length = notes.size;
    // A text stream counts its terminator.
    if (length > 0 && notes.data[length - 1] == 0) --length;
    return length;
}

EffectEditorRecord *Editor::GetEffectRecord(u64 uid) {
    // Uid 0 marks an item that has no record yet.
    if (uid == 0) return nullptr;
    return fyr__storage_map_get<EffectEditorRecord>(&effect_records, uid);
}

namespace {

// Everything a record owns: the base snapshot's child lists, the history with
// each entry's buffers, the path undo stack with each snapshot's nodes, the
// notes, insights and bookmarks, and the hue base graphs' nodes.
void FreeRecordBuffers(EffectEditorRecord *record) {
    FreeSnapshotChildren(&record->root_snapshot);
    for (u32 i = 0; i < record->history.count; ++i)
        FreeHistoryEntryBuffers(fyr__vector_at<HistoryEntry>(&record->history, i));
    fyr__vector_free(&record->history);
    // Each path undo entry is a copy of the path's node vector.
    for (u32 i = 0; i < record->path_undo.count; ++i)
        fyr__vector_free(fyr__vector_at<fyr_vector>(&record->path_undo, i));
    fyr__vector_free(&record->path_undo);
    fyr__vector_free(&record->preview_bookmarks);
    fyr__stream_free(&record->notes);
    fyr__stream_free(&record->insights);
    for (fyr_graph &graph : record->hue_base_graphs) fyr__free_graph_nodes(&graph);
}

}  // namespace

void Editor::FreeEffectRecords() {
    const u32 count = fyr__storage_map_size(&effect_records);
    for (u32 i = 0; i < count; ++i) FreeRecordBuffers(fyr__storage_map_at<EffectEditorRecord>(&effect_records, i));
    // The arrays keep their capacity for the next library's records.
    effect_records.values.count = 0;
    effect_records.keys.count = 0;
    // Nothing may go on naming a record or an item of the old records.
    FreeLinkTargets(this);
    reveal_record = nullptr;
    reveal_active = 0;
}

}  // namespace fyr_editor
