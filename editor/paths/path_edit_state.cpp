// The containers of the path editing state (path_edit_state.h).
#include "editor/paths/path_edit_state.h"

#include <cstring>

namespace fyr_editor {

// Moves texts and node lists between the path state's raw vectors and standard containers, and
// sets up and frees that state. A stored text counts its terminator, and the pointer returned for
// it lasts only until the vector is resized or freed. Setters fall back to an empty vector when
// the resize fails.
const char *PathText(const fyr_vector *text) {
    return text->count > 0 && text->data ? static_cast<const char *>(text->data) : "";
}

void SetPathText(fyr_vector *text, const std::string &value) {
    if (!fyr__vector_resize<char>(text, (u32)value.size() + 1)) {
        text->count = 0;
        return;
    }
    // Copies the terminator too, which PathText's readers rely on.
    memcpy(text->data, value.c_str(), value.size() + 1);
}

PathNodeList PathNodesOf(const fyr_vector *nodes) {
    const fyr_path_node *data = fyr__vector_data<fyr_path_node>(nodes);
    return data ? PathNodeList(data, data + nodes->count) : PathNodeList();
}

void SetPathNodes(fyr_vector *nodes, const PathNodeList &value) {
    if (!fyr__vector_resize<fyr_path_node>(nodes, (u32)value.size())) {
        nodes->count = 0;
        return;
    }
    // An empty list may have null data, which memcpy must not be given.
    if (!value.empty()) memcpy(nodes->data, value.data(), value.size() * sizeof(fyr_path_node));
}

void FreePathEditState(PathEditState *state) {
    fyr__vector_free(&state->path_clipboard);
    fyr__vector_free(&state->path_work_nodes);
    fyr__vector_free(&state->path_export_text);
    fyr__vector_free(&state->path_import_text);
}

void SetPathEditStartValues(PathEditState *state) {
    state->active_path_node = -1;
    state->path_pivot_node = -1;
    state->path_tool_changed = 1;
    // Needed because zero would mean the Length tool is open.
    state->path_tool = kPathToolNone;
    state->free_draw_distance = 0.4f;
    state->preset_path_node_count = 32;
    state->path_influence_nodes = 4;
    state->path_transform_selection = -1;
    state->path_gizmo_hover_axis = 6;
    state->path_extend_count = 16;
    state->relax_iterations = 4;
    state->relax_strength = 0.5f;
    state->spiral = {12.5663706f, 2.0f, 2.0f, 0, {0.0f, 0.0f}, 8.0f, false, false};
    state->wave = {2.0f, 2.0f, 0, 0.5f, 0.5f, 0, 0.0f};
}

}  // namespace fyr_editor
