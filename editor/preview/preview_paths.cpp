// Paths and the live ribbons that follow them: the ribbon refresh after a
// path edit, the rebuild of a path's points and the end of a free-draw
// stroke.
#include "editor/preview/preview_instances.h"
#include "editor/preview/preview_state.h"
#include "editor/shell/editor.h"
#include "editor/shell/main_loop_steps.h"

namespace fyr_editor {

namespace {

// Nodes a path needs for its curve: the first and last only shape it.
constexpr u32 kPathCurveNodes = 4;

}  // namespace

void Editor::RefreshPreviewRibbons(fyr_emitter_path *path) {
    if (!path || !StageHasEffects(preview_stage) || !HasCurrentRibbon()) return;
    fyr_ribbon_emitter_state *state = nullptr;
    fyr_ribbon_bucket *bucket = nullptr;
    ForEachPreviewRibbonState(preview_stage, [&](fyr_ribbon_emitter_state *s, fyr_ribbon_bucket *b) {
        if (!PlaysEmitter(s, current_ribbon)) return true;
        state = s;
        bucket = b;
        return false;
    });
    if (!state || state->segment_count == 0 || state->segment_block_start == FYR_INVALID_INDEX) return;
    const u64 end = (u64)state->segment_block_start + state->segment_count;
    if (end > bucket->segments.count) return;
    fyr__sample_ribbon_segments(state, path, state->segment_count,
                                fyr__vector_at<fyr_ribbon_segment>(&bucket->segments, state->segment_block_start));
}

void Editor::RebuildPath(fyr_emitter_path *path) {
    if (!path) return;
    fyr__rebuild_path_nodes(path);
    if (!HasCurrentRibbon()) return;
    if (fyr__get_emitter_path(current_ribbon) == path) RefreshPreviewRibbons(path);
}

void Editor::FinishFreeDraw(fyr_emitter_path *path) {
    free_draw_active = 0;
    if (path && free_draw_stroke_has_nodes) {
        const u32 count = path->nodes.count;
        if (count == 0) {
            path->path_node_count = 0;
        } else {
            // A curve takes four nodes: a short stroke ends where it ended.
            if (count < kPathCurveNodes && fyr__vector_reserve<fyr_path_node>(&path->nodes, kPathCurveNodes)) {
                fyr_path_node *nodes = fyr__vector_data<fyr_path_node>(&path->nodes);
                for (u32 i = count; i < kPathCurveNodes; ++i) nodes[i] = nodes[count - 1];
                path->nodes.count = kPathCurveNodes;
            }
            path->path_node_count = path->nodes.count;
            RebuildPath(path);
        }
        path->edit_node_count = path->nodes.count;
        PushPathSnapshot(path);
    }
    free_draw_stroke_has_nodes = 0;
}

}  // namespace fyr_editor
