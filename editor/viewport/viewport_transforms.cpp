// The path transforms over node arrays and the click selection of path
// nodes (viewport_maths.h).
#include <algorithm>

#include "editor/viewport/viewport_maths.h"

namespace fyr_editor {

// Moves, scales and rotates path nodes, and turns clicks into a node selection. The transforms
// read starting positions from `work` and write results to `points`, so a repeated call with a new
// total does not build on the previous result. InfluenceWeight decides how strongly nodes around
// the selected range follow.
void WeightedTranslateNodes(const NodeArrays &work, const NodeArrays &points, i32 count, i32 first, i32 last,
                            i32 influence, vorn_vec3 delta) {
    const i32 k = std::max(influence, 0);
    // Nodes outside the widened range are not written, unlike in the other two transforms, which
    // write every node.
    for (i32 i = std::max(0, first - k); i <= std::min(last + k, count - 1); ++i) {
        f32 weight = 0.0f;
        if (!InfluenceWeight(i, first, last, k, &weight)) continue;
        points.Set(i, work.At(i) + delta * weight);
    }
}

void ScaleNodes(const NodeArrays &work, const NodeArrays &points, i32 count, i32 first, i32 last, i32 influence,
                bool weighted, vorn_vec3 factors, vorn_vec3 pivot) {
    for (i32 i = 0; i < count; ++i) {
        vorn_vec3 f = factors;
        if (weighted) {
            f32 weight = 0.0f;
            if (!InfluenceWeight(i, first, last, influence, &weight)) {
                points.Set(i, work.At(i));
                continue;
            }
            // Weights the distance from 1, not the factor itself: factor 3 at weight 0.5 becomes
            // 2, and weight 0 leaves the size alone.
            f = {(f.x - 1.0f) * weight + 1.0f, (f.y - 1.0f) * weight + 1.0f, (f.z - 1.0f) * weight + 1.0f};
        }
        // A factor of 1 leaves its coordinate exactly as it was.
        const vorn_vec3 w = work.At(i);
        auto scaled = [](f32 v, f32 p, f32 k) { return k == 1.0f ? v : (v - p) * k + p; };
        points.Set(i, V3(scaled(w.x, pivot.x, f.x), scaled(w.y, pivot.y, f.y), scaled(w.z, pivot.z, f.z)));
    }
}

void RotateNodes(const NodeArrays &work, const NodeArrays &points, i32 count, i32 first, i32 last, i32 influence,
                 i32 type, GizmoAxis split_ring, vorn_vec3 axis, vorn_vec3 pivot, f32 angle) {
    for (i32 i = 0; i < count; ++i) {
        f32 turn = angle;
        if (type == kRotateSplit) {
            // The split node stays put: with first = 2, ring 3 turns nodes 0 and 1, other rings
            // turn node 3 onwards.
            const bool turns = split_ring == 3 ? i < first : i > first;
            if (!turns) turn = 0.0f;
        } else if (type == kRotateWeighted) {
            f32 weight = 0.0f;
            turn = InfluenceWeight(i, first, last, influence, &weight) ? angle * weight : 0.0f;
        }
        points.Set(i, turn == 0.0f ? work.At(i) : RotateAboutAxis(work.At(i), pivot, axis, turn));
    }
}

// Returns true only when the click set the pivot.
bool ApplyNodeClick(NodeSelection *s, const NodeClick &click) {
    const i32 j = click.node;
    if (j < 0) {
        s->first = s->last = -1;
        return false;
    }
    if (click.ctrl && click.pivot_allowed && s->first >= 0 && j >= s->first && j <= s->last) {
        s->pivot = j;
        return true;
    }
    // Any other click on a node drops the pivot.
    s->pivot = -1;
    if (click.shift) {
        i32 anchor = s->anchor;
        if (anchor < 0) {
            // Without an anchor, a range can only grow from a single selected node.
            if (s->first < 0 || s->first != s->last) {
                s->first = s->last = j;
                return false;
            }
            anchor = s->anchor = s->first;
        }
        const i32 other = anchor == s->first ? s->last : s->first;
        i32 target = j;
        // Clicking the range's far end again reaches the node beneath: anchor 2, range 2 to 5,
        // node 7 under 5 gives 2 to 7.
        if (other >= 0 && j == other && click.node_beneath >= 0) target = click.node_beneath;
        s->first = std::min(target, anchor);
        s->last = std::max(target, anchor);
        return false;
    }
    if (j != s->first) {
        s->first = s->last = j;
    } else if (j == s->last) {
        // Clicking the only selected node again switches to the one beneath it, if there is one.
        s->first = s->last = click.node_beneath >= 0 ? click.node_beneath : j;
    } else {
        s->first = s->last = j;
    }
    return false;
}

}  // namespace fyr_editor
