// The node arithmetic of the path tools, free of the editor record and the
// toolkit: the node cap, the order in which a path is shown, the node
// operations of the toolbar and the context menu, the extend and close
// operations, relaxing, the curve generators (bend, spiral, wave) and the
// preset paths.
//
// Every operation works on the nodes in the order the path is shown (the
// rebuilt points' order), so that a reversed path is edited as the user sees
// it; ShownNodes and StoreShownNodes convert from and back to the order of
// the path's node list, which thus keeps its direction through every edit.
#pragma once

#include <sparkweave/sparkweave.h>

#include <vector>

namespace fyr_editor {

// The most nodes a path may have: every tool that adds nodes stops or
// refuses there, and an import of more is rejected.
constexpr u32 kMaxPathNodes = 1024;

using PathNodeList = std::vector<fyr_path_node>;

// The selected node range, both ends included; -1 for no selection.
struct NodeRange {
    i32 first;
    i32 last;
};

bool PathReversed(const fyr_emitter_path *path);
// The node list index of shown index `shown` (and back: the map is its own
// inverse) for a list of `count` nodes.
i32 NodeIndexOfShown(const fyr_emitter_path *path, i32 shown, i32 count);
// The path's nodes in the order they are shown.
PathNodeList ShownNodes(const fyr_emitter_path *path);
// Replaces the path's node list by `shown` (given in shown order) and sets
// both node counts; false (the path untouched) when memory runs out.
bool StoreShownNodes(fyr_emitter_path *path, const PathNodeList &shown);
// The path offset as a node.
fyr_path_node PathOffsetNode(const fyr_emitter_path *path);

// The derivative of the Catmull-Rom curve of segment `i` at `t` through the
// points i - 1 .. i + 2 (indices clamped); (0, 1, 0) for i outside the list.
fyr_vec3 PathGradientAt(const f32 *x, const f32 *y, const f32 *z, i32 count, i32 i, f32 t);
fyr_vec3 NodesGradientAt(const PathNodeList &nodes, i32 i, f32 t);
// The Catmull-Rom point of segment `i` at `t` (indices clamped).
fyr_path_node NodesCurvePoint(const PathNodeList &nodes, i32 i, f32 t);

// Node operations of the context menu; each returns false and changes
// nothing outside its guard. `range` is updated as the selection must be.
bool StraightenNodes(PathNodeList *nodes, NodeRange range);
bool CurveFitNodes(PathNodeList *nodes, NodeRange range);
bool SubdivideNodes(PathNodeList *nodes, NodeRange *range);
bool DecimateNodes(PathNodeList *nodes, NodeRange *range);
bool TrimNodesEnd(PathNodeList *nodes, i32 node, NodeRange *range);
bool TrimNodesStart(PathNodeList *nodes, i32 node, NodeRange *range);

// The Path Length tool: adds up to `count` nodes (never past the cap) after
// the last or before the first shown node and selects the new ones with the
// old end; the number added.
u32 ExtendNodesEnd(PathNodeList *nodes, i32 count, NodeRange *range);
u32 ExtendNodesStart(PathNodeList *nodes, i32 count, NodeRange *range);
// The Path Looping tool.
bool CloseWithExtraNodes(PathNodeList *nodes);
bool CloseWithExistingNodes(PathNodeList *nodes, i32 budget);
// The Relax Nodes tool over the selected range, or over all nodes without a
// selection; a range of one segment or less changes nothing.
bool RelaxNodes(PathNodeList *nodes, NodeRange range, i32 iterations, f32 strength);

// Flattens one axis (0 x, 1 y, 2 z) to `target`: every node, or with
// `influence` > 0 and a selection, the selection and a smooth falloff over
// `influence` nodes either side.
void FlattenNodes(PathNodeList *nodes, i32 axis, f32 target, NodeRange range, i32 influence);

// Where the ray from `origin` along `direction` meets the free-draw plane
// (0 XZ, 1 XY, 2 YZ) through `effect_position` + `offset`, in path space
// with the coordinate along the plane's normal exactly 0. False for another
// plane, a ray parallel to the plane or a plane behind the origin.
bool DrawPlaneHit(fyr_path_node origin, fyr_path_node direction, i32 plane, fyr_path_node effect_position,
                  fyr_path_node offset, fyr_path_node *hit);

// The easing curves of the generators (0 Constant, 4, 5, 6, 16, 17, 18).
f32 PathEasing(i32 type, f32 u);

struct BendParameters {
    f32 normal;    // radians
    f32 binormal;  // radians
};
struct SpiralParameters {
    f32 revolutions;  // radians
    f32 start_radius;
    f32 end_radius;
    i32 easing;
    f32 radius_offset[2];
    f32 height;
    bool spherical;
    bool orientate;
};
struct WaveParameters {
    f32 start_frequency;
    f32 end_frequency;
    i32 frequency_easing;
    f32 start_amplitude;
    f32 end_amplitude;
    i32 amplitude_easing;
    f32 zigzag;
};

// The generators' previews of the whole path, one point per shown node, in
// path space (node plus `offset`); false (no preview) when the range spans
// fewer than two segments or lies outside the list.
bool BendPreview(const PathNodeList &nodes, fyr_path_node offset, NodeRange range, const BendParameters &p,
                 PathNodeList *preview);
bool SpiralPreview(const PathNodeList &nodes, fyr_path_node offset, NodeRange range, const SpiralParameters &p,
                   PathNodeList *preview);
bool WavePreview(const PathNodeList &nodes, fyr_path_node offset, NodeRange range, const WaveParameters &p,
                 PathNodeList *preview);

// The built-in paths.
constexpr i32 kPresetPathCount = 15;
const char *PresetPathName(i32 index);
// The nodes of preset `index`; `count` nodes at the origin for any other
// index.
PathNodeList PresetPathNodes(i32 index, i32 count);

}  // namespace fyr_editor
