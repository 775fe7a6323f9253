// The node arithmetic of the path tools (path_nodes.h).
#include "editor/paths/path_nodes.h"

#include <algorithm>
#include <cmath>

#include "editor/paths/path_vectors.h"

namespace fyr_editor {

// A null path counts as not reversed.
bool PathReversed(const fyr_emitter_path *path) { return path && (path->path_flags & FYR_PATH_REVERSE_DIRECTION); }

i32 NodeIndexOfShown(const fyr_emitter_path *path, i32 shown, i32 count) {
    // The mapping is its own inverse, so it also turns a stored index into a shown one: with 10
    // nodes, 2 becomes 7 and 7 becomes 2.
    return PathReversed(path) ? count - 1 - shown : shown;
}

// Returns a copy in shown order. Edits reach the path only through StoreShownNodes, which undoes
// the reversal.
PathNodeList ShownNodes(const fyr_emitter_path *path) {
    if (!path) return {};
    const fyr_path_node *data = fyr__vector_data<fyr_path_node>(&path->nodes);
    PathNodeList nodes(data, data + path->nodes.count);
    if (PathReversed(path)) std::reverse(nodes.begin(), nodes.end());
    return nodes;
}

bool StoreShownNodes(fyr_emitter_path *path, const PathNodeList &shown) {
    const u32 count = (u32)shown.size();
    // Reserve first and fetch the data pointer afterwards, since growing may move the storage. On
    // failure nothing has been copied and the counts are unchanged.
    if (!fyr__vector_reserve<fyr_path_node>(&path->nodes, count)) return false;
    fyr_path_node *data = fyr__vector_data<fyr_path_node>(&path->nodes);
    if (PathReversed(path)) std::reverse_copy(shown.begin(), shown.end(), data);
    else std::copy(shown.begin(), shown.end(), data);
    // The three counts are set together so that they agree on the new length.
    path->nodes.count = count;
    path->path_node_count = count;
    path->edit_node_count = count;
    return true;
}

fyr_path_node PathOffsetNode(const fyr_emitter_path *path) {
    return {path->path_handle_x, path->path_handle_y, path->path_handle_z};
}

fyr_vec3 PathGradientAt(const f32 *x, const f32 *y, const f32 *z, i32 count, i32 i, f32 t) {
    if (i < 0 || i >= count) return {0.0f, 1.0f, 0.0f};
    auto at = [&](i32 k) {
        // Neighbours beyond an end repeat the end point: at i = 0 the curve uses points 0, 0, 1
        // and 2.
        k = std::clamp(k, 0, count - 1);
        return fyr_vec3{x[k], y[k], z[k]};
    };
    return fyr__catmull_rom_gradient_3d(at(i - 1), at(i), at(i + 1), at(i + 2), t);
}

fyr_vec3 NodesGradientAt(const PathNodeList &nodes, i32 i, f32 t) {
    const i32 count = (i32)nodes.size();
    // An index outside the list, and so also an empty list, gives straight up instead of reading a
    // node.
    if (i < 0 || i >= count) return {0.0f, 1.0f, 0.0f};
    auto at = [&](i32 k) { return ToVec(nodes[std::clamp(k, 0, count - 1)]); };
    return fyr__catmull_rom_gradient_3d(at(i - 1), at(i), at(i + 1), at(i + 2), t);
}

// Returns the point at t on the segment from node i to node i + 1. Unlike the gradient there is no
// index check, so the list must not be empty.
fyr_path_node NodesCurvePoint(const PathNodeList &nodes, i32 i, f32 t) {
    const i32 count = (i32)nodes.size();
    auto at = [&](i32 k) { return ToVec(nodes[std::clamp(k, 0, count - 1)]); };
    return ToNode(fyr__catmull_rom_3d(at(i - 1), at(i), at(i + 1), at(i + 2), t));
}

namespace {

// first >= 0, last - first >= `span` and last inside the list.
bool RangeInside(const PathNodeList &nodes, NodeRange range, i32 span) {
    return range.first >= 0 && range.last - range.first >= span && range.last < (i32)nodes.size();
}

// Gives p0 at s = 0 and p1 at s = 1. The tangents apply to the whole span, so callers multiply a
// per-node tangent by the number of steps.
fyr_path_node Hermite(fyr_path_node p0, fyr_path_node t0, fyr_path_node p1, fyr_path_node t1, f32 s) {
    const f32 s2 = s * s, s3 = s2 * s;
    return p0 * (2 * s3 - 3 * s2 + 1) + t0 * (s3 - 2 * s2 + s) + p1 * (-2 * s3 + 3 * s2) + t1 * (s3 - s2);
}

// Mean distance between consecutive nodes.
f32 MeanSegment(const PathNodeList &nodes) {
    // Zero also stands for "no length known", and the close operations test for it before
    // dividing.
    if (nodes.size() < 2) return 0.0f;
    f32 sum = 0.0f;
    for (size_t i = 1; i < nodes.size(); ++i) sum += Length(nodes[i] - nodes[i - 1]);
    return sum / (f32)(nodes.size() - 1);
}

// The common end of both close operations: the curve returns to node 1 and
// continues smoothly.
void JoinLoopEnds(PathNodeList *nodes) {
    PathNodeList &n = *nodes;
    const size_t count = n.size();
    // Overlaps the ends by three nodes: with 10 nodes, 8 takes node 1, 9 takes node 2 and 0 takes
    // node 7. Node 0 is written last, after nodes 1 and 2 have been copied.
    n[count - 2] = n[1];
    n[count - 1] = n[2];
    n[0] = n[count - 3];
}

}  // namespace

bool StraightenNodes(PathNodeList *nodes, NodeRange r) {
    if (!RangeInside(*nodes, r, 2)) return false;
    PathNodeList &n = *nodes;
    const fyr_path_node a = n[r.first], v = n[r.last] - n[r.first];
    // The end nodes stay, and those between are spaced evenly: in the range 2 to 6, node 3 lands a
    // quarter of the way along.
    for (i32 i = r.first + 1; i < r.last; ++i) n[i] = a + v * ((f32)(i - r.first) / (f32)(r.last - r.first));
    return true;
}

bool CurveFitNodes(PathNodeList *nodes, NodeRange r) {
    if (!RangeInside(*nodes, r, 2)) return false;
    PathNodeList &n = *nodes;
    const i32 count = (i32)n.size();
    // Both tangents are taken before the loop, which overwrites the neighbours they are read from.
    // At an end of the path only the one existing segment is used.
    const fyr_path_node t0 = r.first == 0 ? n[1] - n[0] : (n[r.first + 1] - n[r.first - 1]) * 0.5f;
    const fyr_path_node t1 = r.last == count - 1 ? n[r.last] - n[r.last - 1] : (n[r.last + 1] - n[r.last - 1]) * 0.5f;
    const f32 d = (f32)(r.last - r.first);
    const fyr_path_node p0 = n[r.first], p1 = n[r.last];
    for (i32 i = r.first + 1; i < r.last; ++i) n[i] = Hermite(p0, t0 * d, p1, t1 * d, (f32)(i - r.first) / d);
    return true;
}

bool SubdivideNodes(PathNodeList *nodes, NodeRange *r) {
    if (!RangeInside(*nodes, *r, 1)) return false;
    const PathNodeList &n = *nodes;
    const i32 added = r->last - r->first;
    // Refused as a whole when the result would exceed the limit; no part of the range is
    // subdivided.
    if (n.size() + (size_t)added > kMaxPathNodes) return false;
    // Built in a separate list so that each midpoint is computed from the old nodes, not from ones
    // just inserted.
    PathNodeList out(n.begin(), n.begin() + r->first);
    for (i32 k = r->first; k < r->last; ++k) {
        out.push_back(n[k]);
        out.push_back(NodesCurvePoint(n, k, 0.5f));
    }
    out.insert(out.end(), n.begin() + r->last, n.end());
    *nodes = std::move(out);
    // Each segment gained one node: a selection of 2 to 4 becomes 2 to 6.
    r->last = r->first + 2 * added;
    return true;
}

bool DecimateNodes(PathNodeList *nodes, NodeRange *r) {
    if (!RangeInside(*nodes, *r, 2)) return false;
    const PathNodeList &n = *nodes;
    PathNodeList out(n.begin(), n.begin() + r->first);
    for (i32 i = r->first; i <= r->last; i += 2) out.push_back(n[i]);
    // With an odd span, steps of two miss the last node: 2 to 5 keeps 2 and 4, and 5 is added
    // here.
    if ((r->last - r->first) % 2 == 1) out.push_back(n[r->last]);
    // Taken before the tail is appended, while the last selected node is still the last one in the
    // list.
    const i32 new_last = (i32)out.size() - 1;
    out.insert(out.end(), n.begin() + r->last + 1, n.end());
    *nodes = std::move(out);
    r->last = new_last;
    return true;
}

bool TrimNodesEnd(PathNodeList *nodes, i32 c, NodeRange *r) {
    if (c <= 2 || c >= (i32)nodes->size() - 1) return false;
    nodes->resize((size_t)c + 1);
    // A selection wholly behind the cut is cleared, and one that reaches across it is shortened to
    // end at the cut.
    if (c < r->first) *r = {-1, -1};
    else if (c < r->last) r->last = c;
    return true;
}

bool TrimNodesStart(PathNodeList *nodes, i32 c, NodeRange *r) {
    const i32 count = (i32)nodes->size();
    if (c <= 0 || c >= count - 3) return false;
    nodes->erase(nodes->begin(), nodes->begin() + c);
    r->first -= c;
    r->last -= c;
    // A selection that began before the cut is cleared, not shortened: 2 to 6 trimmed at 4 becomes
    // -2 to 2. No selection also ends up as -1, -1 again.
    if (r->first < 0 || r->last < 0) *r = {-1, -1};
    else if (r->last > count - c - 1) r->last = count - c - 1;
    return true;
}

u32 ExtendNodesEnd(PathNodeList *nodes, i32 count, NodeRange *r) {
    PathNodeList &n = *nodes;
    if (n.empty() || count <= 0) return 0;
    // The request is cut down to the room left, so the returned number can be smaller than
    // `count`.
    const i32 k = std::min(count, (i32)kMaxPathNodes - (i32)n.size());
    if (k <= 0) return 0;
    const fyr_path_node p = n.back(), q = n.size() > 1 ? n[n.size() - 2] : p;
    f32 step = Length(p - q);
    fyr_path_node u = step > 0.0f ? (p - q) * (1.0f / step) : fyr_path_node{0.0f, 1.0f, 0.0f};
    // A single node, or two equal ones at the end, gives no direction or length, so the path grows
    // upwards in steps of 0.25.
    if (step <= 0.0f) step = 0.25f;
    // The new selection starts at the old last node: 10 nodes extended by 3 select 9 to 12.
    const i32 old_last = (i32)n.size() - 1;
    for (i32 j = 1; j <= k; ++j) n.push_back(p + u * (step * (f32)j));
    *r = {old_last, (i32)n.size() - 1};
    return (u32)k;
}

u32 ExtendNodesStart(PathNodeList *nodes, i32 count, NodeRange *r) {
    PathNodeList &n = *nodes;
    if (n.empty() || count <= 0) return 0;
    const i32 k = std::min(count, (i32)kMaxPathNodes - (i32)n.size());
    if (k <= 0) return 0;
    const fyr_path_node p = n[0], q = n.size() > 1 ? n[1] : p;
    f32 step = Length(p - q);
    fyr_path_node u = step > 0.0f ? (p - q) * (1.0f / step) : fyr_path_node{0.0f, -1.0f, 0.0f};
    if (step <= 0.0f) step = 0.25f;
    PathNodeList front((size_t)k);
    // The farthest node comes first: for k = 3 the distances are 3, 2 and 1 steps. The old first
    // node then has index k, where the selection ends.
    for (i32 j = 0; j < k; ++j) front[j] = p + u * (step * (f32)(k - j));
    n.insert(n.begin(), front.begin(), front.end());
    *r = {0, k};
    return (u32)k;
}

bool CloseWithExtraNodes(PathNodeList *nodes) {
    PathNodeList &n = *nodes;
    const i32 count = (i32)n.size();
    const f32 a = MeanSegment(n);
    if (count < 4 || !(a > 0.0f)) return false;
    // The gap to bridge runs from the last node to node 1, not node 0, because JoinLoopEnds
    // replaces node 0. With a gap of 4 and a mean segment of 1, m is 6.
    const f32 g = Length(n[1] - n[count - 1]);
    // At least two new nodes, so that the last node is kept and the Hermite
    // steps are defined when the end already lies near node 1.
    const i32 m = std::max(2, (i32)std::ceil(g * 1.4f / a));
    if (count + m > (i32)kMaxPathNodes) return false;
    const fyr_path_node last = n[count - 1];
    const fyr_path_node t0 = (last - n[count - 2]) * (f32)(m - 1);
    const fyr_path_node t1 = (n[2] - n[0]) * (0.5f * (f32)(m - 1));
    const fyr_path_node target = n[1];
    n.resize((size_t)(count + m));
    // Fills all new nodes but the last, which JoinLoopEnds sets. With 10 nodes and m = 6 these are
    // 10 to 14, and 14 lands on node 1.
    for (i32 j = 1; j <= m - 1; ++j) n[count + j - 1] = Hermite(last, t0, target, t1, (f32)j / (f32)(m - 1));
    JoinLoopEnds(&n);
    return true;
}

bool CloseWithExistingNodes(PathNodeList *nodes, i32 budget) {
    PathNodeList &n = *nodes;
    const i32 count = (i32)n.size();
    if (count < 8) return false;
    const f32 a = MeanSegment(n);
    i32 b = budget;
    if (a > 0.0f) {
        const f32 g = Length(n[1] - n[count - 1]);
        // The budget is an upper limit: a gap of 4 at a mean segment of 1 needs only 6 + 2 = 8
        // nodes, even if more are allowed.
        b = std::min(b, std::max(3, (i32)std::ceil(g * 1.4f / a) + 2));
    }
    // At least 3 keeps `s` at 1 or more for the division, and at most count - 4 leaves the first
    // four nodes out of the rewritten part.
    const i32 r = std::min(std::max(3, b), count - 4);
    const i32 e = count - r, s = r - 2;
    const fyr_path_node t0 = (n[e + 1] - n[e - 1]) * (0.5f * (f32)s);
    const fyr_path_node t1 = (n[2] - n[0]) * (0.5f * (f32)s);
    const fyr_path_node start = n[e], target = n[1];
    // With 20 nodes and r = 8, node 12 stays and nodes 13 to 18 are rewritten. Node 18 reaches
    // node 1, and JoinLoopEnds sets 19 and 0.
    for (i32 j = 1; j <= s; ++j) n[e + j] = Hermite(start, t0, target, t1, (f32)j / (f32)s);
    JoinLoopEnds(&n);
    return true;
}

bool RelaxNodes(PathNodeList *nodes, NodeRange range, i32 iterations, f32 strength) {
    PathNodeList &n = *nodes;
    const i32 count = (i32)n.size();
    // A selection is relaxed on its own, even when too short to change;
    // without one the whole path is.
    NodeRange r = range.first >= 0 ? range : NodeRange{0, count - 1};
    r.last = std::min(r.last, count - 1);
    if (r.last - r.first <= 1 || count <= 3) return false;
    for (i32 pass = 0; pass < iterations; ++pass) {
        // Each pass reads the state of the pass before it, so the result does not depend on the
        // order in which nodes are visited.
        const PathNodeList copy = n;
        // The end nodes of the range stay fixed. At strength 1 a node moves to the midpoint of its
        // neighbours, at 0.5 half of the way.
        for (i32 i = r.first + 1; i < r.last; ++i)
            n[i] = copy[i] + ((copy[i - 1] + copy[i + 1]) * 0.5f - copy[i]) * strength;
    }
    return true;
}

void FlattenNodes(PathNodeList *nodes, i32 axis, f32 target, NodeRange r, i32 influence) {
    PathNodeList &n = *nodes;
    const i32 count = (i32)n.size();
    if (axis < 0 || axis > 2 || count == 0) return;
    // Without an influence or a selection the whole path is flattened, so an influence of 0
    // ignores the selection.
    if (influence <= 0 || r.first < 0 || r.last < 0) {
        for (fyr_path_node &node : n) Component(&node, axis) = target;
        return;
    }
    const i32 from = std::max(0, r.first - influence), to = std::min(count - 1, r.last + influence);
    for (i32 i = from; i <= to; ++i) {
        f32 &value = Component(&n[i], axis);
        if (i >= r.first && i <= r.last) {
            value = target;
            continue;
        }
        const i32 distance = i < r.first ? r.first - i : i - r.last;
        const f32 w = 1.0f - (f32)distance / (f32)influence;
        if (w <= 0.0f) continue;
        // A smoothstep falloff outside the selection: with an influence of 4, a node 1 away has w
        // = 0.75 and moves about 84% of the way, one 2 away 50%.
        value += (target - value) * (3.0f - 2.0f * w) * w * w;
    }
}

// The listed types run from 0 at u = 0 to 1 at u = 1, while any other type gives 0 throughout.
f32 PathEasing(i32 type, f32 u) {
    switch (type) {
    case 4: return u * u * u;
    case 5: return 1.0f - (1.0f - u) * (1.0f - u) * (1.0f - u);
    case 6: return u < 0.5f ? 4.0f * u * u * u : 1.0f - std::pow(2.0f - 2.0f * u, 3.0f) * 0.5f;
    case 16: return u;
    case 17: return u * u * (3.0f - 2.0f * u);
    // Quick at both ends and level in the middle: u = 0.25 gives 0.375, and both halves meet at
    // 0.5.
    case 18: return u < 0.5f ? (2.0f - 2.0f * u) * u : 0.5f + 2.0f * (u - 0.5f) * (u - 0.5f);
    default: return 0.0f;
    }
}

}  // namespace fyr_editor
