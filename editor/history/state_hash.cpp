// The state hash of an effect: XXH64 over everything an undo restores, fed
// incrementally (graph node text one graph at a time, fixed records as they
// are stored), so that the history can tell an edit that changed nothing.
// Nothing of the editor's own records, the selection, uids, positions or tree
// links is hashed.
// The state record on the stack needs its full definition.
#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

#include <cstddef>
#include <cstring>

#include "editor/history/history.h"
#include "editor/shell/editor.h"

namespace fyr_editor {

namespace {

template <class T> void Feed(XXH64_state_t *state, const T &value) { XXH64_update(state, &value, sizeof(T)); }

// The text's bytes without its terminator.
void FeedText(XXH64_state_t *state, const fyr_stream *text) {
    u64 size = text->size;
    if (size > 0 && text->data[size - 1] == 0) --size;
    if (size > 0) XXH64_update(state, text->data, size);
}

// One graph: its node lines without names, then its settings. The graph's
// range kind stands in the place of the word before the oscillator; the next
// node id is left out, since a restore does not bring it back as it was.
void FeedGraph(XXH64_state_t *state, const fyr_graph *graph, fyr_stream *scratch) {
    scratch->size = 0;  // the next line written starts the text again
    fyr__write_graph_nodes_text(scratch, graph, false);
    FeedText(state, scratch);
    Feed(state, graph->easing_type);
    Feed(state, graph->flags);
    Feed(state, graph->oscillator_frequency);
    Feed(state, graph->oscillator_amplitude);
    Feed(state, graph->oscillator_offset_x);
    Feed(state, graph->oscillator_offset_y);
    Feed(state, graph->oscillator_type);
    Feed(state, graph->range_kind);
}

// Every graph of a set, then the set's colour interpolation mode (an edited
// property that a restore brings back with the set).
void FeedGraphSet(XXH64_state_t *state, fyr_effect_library *library, u32 index, fyr_stream *scratch) {
    if (index == FYR_INVALID_INDEX || index >= library->graph_sets.count) return;
    fyr_graph_set *set = fyr__get_graph_set(library, index);
    for (u32 g = 0; g < fyr__get_set_graph_count(set); ++g) FeedGraph(state, fyr__get_set_graph(set, g), scratch);
    Feed(state, set->color_interpolation_mode);
}

template <class T> void FeedRecord(XXH64_state_t *state, const fyr_vector *array, u32 index) {
    if (index == FYR_INVALID_INDEX || index >= array->count) return;
    XXH64_update(state, fyr__vector_at<T>(array, index), sizeof(T));
}

void FeedRecords(XXH64_state_t *state, fyr_effect_descriptor *item) {
    fyr_effect_library *library = item->library;
    FeedRecord<fyr_emitter_properties>(state, &library->emitter_properties, item->properties_index);
    if (item->type == FYR_DESCRIPTOR_PARTICLE_EMITTER) {
        FeedRecord<fyr_emitter_settings>(state, &library->emitter_settings, item->settings_index);
        FeedRecord<fyr_emitter_gpu_data>(state, &library->emitter_gpu_data, item->gpu_data_index);
    } else if (item->type == FYR_DESCRIPTOR_RIBBON_EMITTER) {
        FeedRecord<fyr_ribbon_settings>(state, &library->ribbon_settings, item->settings_index);
    }
}

void FeedDescriptor(XXH64_state_t *state, const fyr_effect_descriptor *item) {
    Feed(state, item->effect_flags);
    Feed(state, item->ribbon_flags);
    Feed(state, item->warmup_time);
    Feed(state, item->noise_base_offset_range);
    Feed(state, item->sort_passes);
    Feed(state, item->emitter_handle_x);
    Feed(state, item->emitter_handle_y);
    Feed(state, item->emitter_handle_z);
    XXH64_update(state, item->name.data, fyr__str_text_length(&item->name));
    // The block as stored, hidden and enabled flags included.
    XXH64_update(state, (const u8 *)item + kDescriptorBlockOffset, kDescriptorBlockSize);
}

void FeedPath(XXH64_state_t *state, fyr_effect_descriptor *item) {
    const fyr_emitter_path *path = fyr__get_emitter_path(item);
    if (!path) return;
    XXH64_update(state, path, offsetof(fyr_emitter_path, nodes));
    if (path->nodes.count) XXH64_update(state, path->nodes.data, (u64)path->nodes.count * sizeof(fyr_path_node));
}

// The item, then its children in order, leaving out the listed children
// with their subtrees (compared as pointers, never read).
void FeedItem(XXH64_state_t *state, fyr_effect_descriptor *item, fyr_stream *scratch, const fyr_vector *left_out) {
    FeedGraphSet(state, item->library, item->graph_set_index, scratch);
    FeedGraphSet(state, item->library, item->transform_graph_set_index, scratch);
    FeedRecords(state, item);
    FeedDescriptor(state, item);
    FeedPath(state, item);
    for (u32 i = 0; i < item->children.count; ++i) {
        fyr_effect_descriptor *child = fyr__descriptor_at(&item->children, i);
        if (!left_out || !ListHasDescriptor(left_out, child)) FeedItem(state, child, scratch, left_out);
    }
}

void FeedTree(XXH64_state_t *state, fyr_effect_descriptor *item, const fyr_vector *left_out) {
    // One node-text buffer serves every graph of the tree.
    fyr_stream scratch = {};
    FeedItem(state, item, &scratch, left_out);
    fyr__stream_free(&scratch);
}

}  // namespace

void Editor::HashEffectState(fyr_effect_descriptor *item, XXH64_state_s *state) {
    if (IsLiveItem(item) && state) FeedTree(state, item, nullptr);
}

u64 EffectStateHash(Editor *editor, fyr_effect_descriptor *item, const fyr_vector *left_out) {
    XXH64_state_t state;
    XXH64_reset(&state, 0);
    if (!left_out)
        editor->HashEffectState(item, &state);
    else if (IsLiveItem(item))
        FeedTree(&state, item, left_out);
    return XXH64_digest(&state);
}

}  // namespace fyr_editor
