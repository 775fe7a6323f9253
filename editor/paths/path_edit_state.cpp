// The containers of the path editing state (path_edit_state.h).
#include "editor/paths/path_edit_state.h"

#include <cstring>

namespace fyr_editor {

const char *PathText(const fyr_vector *text) {
    return text->count > 0 && text->data ? static_cast<const char *>(text->data) : "";
}

void SetPathText(fyr_vector *text, const std::string &value) {
    if (!fyr__vector_resize<char>(text, (u32)value.size() + 1)) {
        text->count = 0;
        return;
    }
    memcpy(text->data, value.c_str(), value.size() + 1);
}

PathNodes PathNodesOf(const fyr_vector *nodes) {
    const fyr_path_node *data = fyr__vector_data<fyr_path_node>(nodes);
    return data ? PathNodes(data, data + nodes->count) : PathNodes();
}

void SetPathNodes(fyr_vector *nodes, const PathNodes &value) {
    if (!fyr__vector_resize<fyr_path_node>(nodes, (u32)value.size())) {
        nodes->count = 0;
        return;
    }
    if (!value.empty()) memcpy(nodes->data, value.data(), value.size() * sizeof(fyr_path_node));
}

void FreePathEditState(PathEditState *state) {
    fyr__vector_free(&state->path_clipboard);
    fyr__vector_free(&state->path_work_nodes);
    fyr__vector_free(&state->path_export_text);
    fyr__vector_free(&state->path_import_text);
}

}  // namespace fyr_editor
