// The built-in paths of the toolbar's preset menu: each a fixed node count
// and a shape computed from its parameter u = k / (count - 1).
#include <algorithm>
#include <cmath>

#include "editor/paths/path_nodes.h"

namespace fyr_editor {

namespace {

constexpr f32 kTau = 6.28318531f;

using Shape = fyr_path_node (*)(i32 k, i32 count);

// Maps node k to 0 at the first node and exactly 1 at the last. It divides by count - 1, so count
// must be at least 2.
f32 U(i32 k, i32 count) { return (f32)k / (f32)(count - 1); }

fyr_path_node VerticalLine(i32 k, i32) { return {0.0f, 0.25f * (f32)k, 0.0f}; }
fyr_path_node HorizontalLine(i32 k, i32) { return {0.25f * (f32)k, 0.0f, 0.0f}; }
// A loop whose node 1 and node count - 3 lie at the origin, so the curve
// (which runs from node 1 to node count - 2) closes there.
f32 LoopAngle(i32 k, i32 count) { return kTau * (f32)(k - 1) / (f32)(count - 3); }
// With 34 nodes the divisor in LoopAngle is 31: node 1 has angle 0 and node 32 a full turn, so
// both sit at the origin. Nodes 0 and 33 lie one step outside that span and give the curve its
// tangents at the join.
fyr_path_node Ring(i32 k, i32 count) {
    const f32 a = LoopAngle(k, count);
    return {0.0f, 2.46f * std::sin(a), 2.46f * (1.0f - std::cos(a))};
}
fyr_path_node FlatRing(i32 k, i32 count) {
    const f32 a = LoopAngle(k, count);
    return {2.46f * std::sin(a), 0.5f, 0.05f + 2.46f * (1.0f - std::cos(a))};
}
fyr_path_node Spiral(i32 k, i32 count) {
    const f32 u = U(k, count), a = 2.0f * kTau * u;
    return {2.0f * std::cos(a), 8.0f * u, 2.0f * std::sin(a)};
}
// Five turns whose radius is 0 at both ends and 4 halfway up. The factor (1 - cos a) / 2 keeps z
// between 0 and r, while x swings between -r and r.
fyr_path_node SpiralSphere(i32 k, i32 count) {
    const f32 u = U(k, count), a = 5.0f * kTau * u, r = 4.0f * std::sin(0.5f * kTau * u);
    return {r * std::sin(a), 8.0f * u, r * (1.0f - std::cos(a)) * 0.5f};
}
fyr_path_node Whirlpool(i32 k, i32 count) {
    const f32 u = U(k, count), a = 4.0f * kTau * u, r = 0.2f + 3.0f * u;
    return {r * std::cos(a), 8.0f * u, r * std::sin(a)};
}
// Walks the three sides at an even pace; the fourth corner repeats the first so that the outline
// closes. With 51 nodes, k = 25 gives side 1.5, so s = 1 and t = 0.5: the middle of the second
// side, (2, 1.73, 1).
fyr_path_node Triangle(i32 k, i32 count) {
    const fyr_path_node corners[4] = {{2.0f, 0.0f, -2.0f}, {2.0f, 0.0f, 2.0f}, {2.0f, 3.46f, 0.0f}, {2.0f, 0.0f, -2.0f}};
    const f32 side = 3.0f * U(k, count);
    // The last node has side = 3, which would index past the corners; holding s at 2 makes t = 1
    // and lands it on the closing corner.
    const i32 s = side >= 3.0f ? 2 : (i32)side;
    const f32 t = side - (f32)s;
    const fyr_path_node a = corners[s], b = corners[s + 1];
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}
fyr_path_node Loop(i32 k, i32 count) {
    const f32 u = U(k, count);
    return {8.0f * u - 1.0f * std::sin(kTau * u), 1.23f * (1.0f - std::cos(kTau * u)), 0.0f};
}
fyr_path_node WhispyLoop(i32 k, i32 count) {
    const f32 u = U(k, count), a = 1.5f * kTau * u;
    return {-17.3f + 27.4f * u + 4.0f * std::sin(a), 3.0f * (1.0f - std::cos(a)), 0.0f};
}
// Here the sine is subtracted, so x runs backward around y = 0 and the four loops hang at the
// bottom of the curve.
fyr_path_node WhispyLoops(i32 k, i32 count) {
    const f32 u = U(k, count), a = 4.0f * kTau * u;
    return {-7.5f + 21.8f * u - 1.5f * std::sin(a), 1.5f * (1.0f - std::cos(a)), 0.0f};
}
// A figure eight in the plane x = 0, crossing itself at the origin and half as high as `size` in
// y.
fyr_path_node Infinity(i32 k, i32 count, f32 size) {
    // The last node is the first again, exactly.
    const f32 a = kTau * U(k % (count - 1), count);
    return {0.0f, size * std::sin(2.0f * a) * 0.5f, size * std::sin(a)};
}
fyr_path_node InfinityLoop1(i32 k, i32 count) { return Infinity(k, count, 3.0f); }
// Passing one node less makes the figure repeat after 64 of the 66 nodes: node 64 equals node 0
// and node 65 equals node 1, an overlap of two nodes where InfinityLoop1 has one.
fyr_path_node InfinityLoop2(i32 k, i32 count) { return Infinity(k, count - 1, 2.5f); }
fyr_path_node FlyPath(i32 k, i32 count) {
    const f32 u = U(k, count);
    return {-4.65f + 13.85f * std::sin(0.75f * kTau * u), 2.0f + 1.5f * std::sin(2.0f * kTau * u),
            1.7f + 8.7f * std::sin(0.5f * kTau * u + 1.0f) * std::cos(0.25f * kTau * u)};
}
// The wiggle enters x and z with opposite signs, so it sways across the diagonal direction of
// travel while y climbs evenly.
fyr_path_node Meander(i32 k, i32 count) {
    const f32 u = U(k, count), wiggle = std::sin(3.0f * kTau * u);
    return {-1.13f + 9.98f * u + 0.8f * wiggle, 0.89f + 4.39f * u, -0.57f + 9.38f * u - 0.8f * wiggle};
}

struct Preset {
    const char *name;
    i32 count;
    Shape shape;
};

// The position in this table is the preset index the menu passes around. A new row needs
// kPresetPathCount raised with it; a count larger than the table would leave rows with a null name
// and shape.
constexpr Preset kPresets[kPresetPathCount] = {
    {"Vertical Line", 32, VerticalLine},   {"Horizontal Line", 32, HorizontalLine},
    {"Ring", 34, Ring},                    {"Flat Ring", 34, FlatRing},
    {"Spiral", 32, Spiral},                {"Spiral Sphere", 64, SpiralSphere},
    {"Whirlpool", 48, Whirlpool},          {"Triangle", 51, Triangle},
    {"Loop", 64, Loop},                    {"Whispy Loop", 96, WhispyLoop},
    {"Whispy Loops", 98, WhispyLoops},     {"Infinity Loop 1", 68, InfinityLoop1},
    {"Infinity Loop 2", 66, InfinityLoop2}, {"Fly Path", 92, FlyPath},
    {"Meander", 33, Meander},
};

}  // namespace

const char *PresetPathName(i32 index) {
    return index >= 0 && index < kPresetPathCount ? kPresets[index].name : "";
}

PathNodeList PresetPathNodes(i32 index, i32 count) {
    if (index < 0 || index >= kPresetPathCount)
        return PathNodeList((size_t)std::max(0, std::min(count, (i32)kMaxPathNodes)), fyr_path_node{0.0f, 0.0f, 0.0f});
    // A listed preset keeps its own node count; the `count` argument has no effect here.
    const Preset &preset = kPresets[index];
    PathNodeList nodes((size_t)preset.count);
    for (i32 k = 0; k < preset.count; ++k) nodes[k] = preset.shape(k, preset.count);
    return nodes;
}

}  // namespace fyr_editor
