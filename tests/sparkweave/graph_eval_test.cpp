// Graph evaluation, easing, compilation and bucket trimming.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include <sparkweave/sparkweave.h>

#include "graph_fixture.h"

namespace {

using fyr_test::Point;

// Builds small graphs from lists of points so that a test can evaluate or compile them and compare
// the result with hand-worked numbers. Scalar evaluation reads the nodes, while the 4-wide
// evaluation is called after the compile and oscillator steps have filled the graph's compiled
// vectors, so tests that need both run those steps first. LibraryCompileTest derives from it and
// adds a whole library of descriptors whose graphs are compiled together.
class GraphEvalTest : public fyr_test::OwnGraphsTest {
protected:
    // Inserts the points in list order with every handle argument at 0, then reindexes once at the
    // end. The graph starts with linear easing because a Constant graph would ignore the
    // oscillator. The cases use the returned pointer without freeing it.
    fyr_graph *make_graph(u32 type, u32 kind, std::initializer_list<Point> points) {
        fyr_graph *graph = new_graph(type);
        graph->range_kind = (i32)kind;
        graph->easing_type = FYR_EASING_LINEAR;
        for (Point p : points) fyr__insert_graph_node(graph, p.x, p.value, 0, 0, 0, 0, 0);
        fyr__reindex_graph_nodes(graph);
        return graph;
    }
};

// Reads the lowest lane only, so a check made through it says nothing about the other three.
f32 lane0(__m128 v) { return _mm_cvtss_f32(v); }

// A type whose nodes survive compilation: three nodes stay three. A graph of the kEasing type is
// cut or filled to two nodes instead.
const u32 kMulti = FYR_GRAPH_BASE_VELOCITY;
const u32 kEasing = FYR_GRAPH_OVERTIME_WIDTH;  // range kind 27: x 0 to 1

// Evaluation and compilation cases, one row each.
TEST_F(GraphEvalTest, EvaluationAndCompilationCases) {
    // One row of the table: the name ends up in failure messages, and run holds the checks.
    struct Case {
        const char *name;
        std::function<void()> run;
    };
    // The lambdas capture by reference and reach make_graph through the fixture, so they are valid
    // only while this test body runs. Each row builds its own graphs, which keeps the rows
    // independent of their order.
    Case cases[] = {
        {"two plain nodes: Bezier at thirds is the straight line; last value past the end",
         [&] {
             // The handles sit at thirds of the rise, 10/3 and 20/3. At x 5 the cubic gives 0.375
             // * 10/3 + 0.375 * 20/3 + 0.125 * 10 = 1.25 + 2.5 + 1.25 = 5.
             fyr_graph *g = make_graph(kMulti, 10, {{0, 0}, {10, 10}});
             EXPECT_FLOAT_EQ(fyr__evaluate_graph_curve(g, 5), 5.0f);
             EXPECT_EQ(fyr__evaluate_graph_curve(g, 10), 10.0f);
             EXPECT_EQ(fyr__evaluate_graph_curve(g, 20), 10.0f);
             EXPECT_FLOAT_EQ(fyr__evaluate_graph(g, 2.5f, 0), 2.5f);
         }},
        {"below the first node the first segment's cubic extends",
         [&] {
             fyr_graph *g = make_graph(kMulti, 10, {{0, 0}, {4, 6}});
             fyr__get_graph_node(g, 0)->frame = 2;  // a loaded graph that starts later
             // Moving a frame by hand bypasses the insert call, so the handles of both ends of the
             // segment are computed again before evaluating.
             fyr__compute_node_handles(g, 0);
             fyr__compute_node_handles(g, 1);
             // The segment now runs from 2 to 4, so x 0 is t = (0 - 2) / (4 - 2) = -1. The cubic
             // is a straight line rising by 6, which gives -6; clamping t would give 0.
             EXPECT_NEAR(fyr__evaluate_graph_curve(g, 0), -6.0f, 1e-4);
         }},
        {"handle heights shape the curve, handle x are never read",
         [&] {
             fyr_graph *g = make_graph(kMulti, 10, {{0, 0}, {10, 10}});
             fyr_graph_node *a = fyr__get_graph_node(g, 0);
             fyr_graph_node *b = fyr__get_graph_node(g, 1);
             a->right_y = 10;
             b->left_y = 10;
             // Cubic Bezier weights at t = 0.5 are 1/8, 3/8, 3/8 and 1/8. The first node's value
             // is 0 and drops out, leaving 3.75 + 3.75 + 1.25 = 8.75.
             f32 expected = 0.375f * 10 + 0.375f * 10 + 0.125f * 10;
             EXPECT_FLOAT_EQ(fyr__evaluate_graph_curve(g, 5), expected);
             // Both handle positions are moved, one of them far outside the segment, and the
             // result must stay at 8.75. The parameter t therefore comes from the node frames
             // alone.
             a->right_x = 9;
             b->left_x = -30;
             EXPECT_FLOAT_EQ(fyr__evaluate_graph_curve(g, 5), expected);
         }},
        {"multi-node search over several buckets",
         [&] {
             fyr_graph *g = make_graph(kMulti, 10, {});
             // A bucket holds 8 nodes, so 20 nodes fill two buckets and part of a third. The x
             // 17.5 below lies between nodes in the third bucket and 8.25 between nodes in the
             // second, so a search confined to the first bucket fails.
             for (u32 i = 0; i < 20; ++i) fyr__insert_graph_node(g, (f32)i, (f32)(i * 2), 0, 0, 0, 0, 0);
             fyr__reindex_graph_nodes(g);
             EXPECT_FLOAT_EQ(fyr__evaluate_graph_curve(g, 17.5f), 35.0f);
             EXPECT_FLOAT_EQ(fyr__evaluate_graph_linear(g, 8.25f), 16.5f);
             EXPECT_EQ(fyr__evaluate_graph_curve(g, 19), 38.0f);
         }},
        {"one node, oscillator by phase",
         [&] {
             fyr_graph *g = make_graph(kMulti, 0, {{0, 3}});
             EXPECT_EQ(fyr__evaluate_graph_curve(g, 1234), 3.0f);
             g->flags |= FYR_GRAPH_ENABLE_OSCILLATOR;
             g->oscillator_frequency = 1;
             g->oscillator_amplitude = 1;
             // The second argument is x and the third the phase. At a quarter phase with frequency
             // 1 the wave is at its peak, and amplitude 1 adds half of itself: 3 * (1 + 0.5) =
             // 4.5. At phase 0 the factor is 1.
             EXPECT_NEAR(fyr__evaluate_graph(g, 500, 0.25f), 4.5f, 1e-4);
             EXPECT_EQ(fyr__evaluate_graph(g, 500, 0), 3.0f);
             g->oscillator_offset_y = 1;  // the factor also applies past the last node
             EXPECT_NEAR(fyr__evaluate_graph(g, 99999, 0.25f), 3.0f * 2.5f, 1e-4);
             // Type 0 is Constant, which skips the oscillator even though its flag, amplitude and
             // offset are all still set.
             g->easing_type = 0;
             EXPECT_EQ(fyr__evaluate_graph(g, 500, 0.25f), 3.0f);
             g->easing_type = 16;
             // Zero amplitude switches off the whole oscillator, the offset included. With
             // offset_y still at 1, applying it alone would give 6 rather than 3.
             g->oscillator_amplitude = 0;
             EXPECT_EQ(fyr__evaluate_graph(g, 500, 0.25f), 3.0f);
             fyr_graph *empty = make_graph(kMulti, 0, {});
             EXPECT_EQ(fyr__evaluate_graph(empty, 1, 1), 0.0f);
         }},
        {"Constant easing yields its start and never oscillates",
         [&] {
             fyr_graph *g = make_graph(kEasing, 27, {{0, 2}, {1, 9}});
             g->easing_type = FYR_EASING_CONSTANT;
             g->flags |= FYR_GRAPH_ENABLE_OSCILLATOR;
             g->oscillator_frequency = g->oscillator_amplitude = 1;
             // Even at x 1, where the second node with value 9 lies, the result is the start value
             // 2.
             for (f32 x : {0.0f, 0.3f, 0.99f, 1.0f}) EXPECT_EQ(fyr__evaluate_easing_graph(g, x), 2.0f);
             // Compiling and then writing the oscillator data prepares the compiled vectors, so
             // both steps come before the 4-wide evaluation.
             fyr__compile_easing_graph(g);
             fyr__set_graph_oscillator_data(g);
             // The 4-wide evaluator receives the easing function as an argument, so the caller
             // must pick the one that matches the graph's easing_type.
             fyr_easing_function_x4 f = fyr__get_easing_function_x4(FYR_EASING_CONSTANT);
             EXPECT_EQ(lane0(fyr__evaluate_easing_graph_x4(g, f, _mm_set1_ps(0.7f))), 2.0f);
         }},
        {"easing graph: linear, Bezier and oscillator with a in place of the phase",
         [&] {
             fyr_graph *g = make_graph(kEasing, 27, {{0, 0}, {1, 4}});
             EXPECT_FLOAT_EQ(fyr__evaluate_easing_graph(g, 0.25f), 1.0f);
             g->easing_type = FYR_EASING_IN_QUAD;
             // Type 4 gives 0.125 at 0.5, as the table in the next case also expects, so the value
             // is 0 + 4 * 0.125 = 0.5.
             EXPECT_FLOAT_EQ(fyr__evaluate_easing_graph(g, 0.5f), 0.5f);
             g->easing_type = FYR_EASING_LINEAR;
             g->flags |= FYR_GRAPH_USE_BEZIER_SAMPLING;
             // The heights 2 and 0 are far from the straight line's 4/3 and 8/3, so at 0.5 the
             // curve gives 0.75 + 0 + 0.5 = 1.25, where linear sampling would give 2.
             fyr__get_graph_node(g, 0)->right_y = 2;
             fyr__get_graph_node(g, 1)->left_y = 0;
             EXPECT_FLOAT_EQ(fyr__evaluate_easing_graph(g, 0.5f), 0.375f * 2 + 0.125f * 4);
             // Bezier sampling is switched off again so that the oscillator acts on the plain
             // linear value: 1 at x 0.25, times the factor 1.5.
             g->flags &= ~FYR_GRAPH_USE_BEZIER_SAMPLING;
             g->flags |= FYR_GRAPH_ENABLE_OSCILLATOR;
             g->oscillator_frequency = g->oscillator_amplitude = 1;
             EXPECT_NEAR(fyr__evaluate_easing_graph(g, 0.25f), 1.5f, 1e-4);
         }},
        {"easing functions at named points",
         [&] {
             struct Point3 {
                 u32 type;
                 // Input and expected result. Types 3 and 99 have no entry and return x unchanged,
                 // while type 0 returns 0 for any position.
                 f32 x, a;
             } points[] = {
                 {0, 0.7f, 0},          {4, 0.5f, 0.125f},    {5, 0.5f, 0.875f},   {6, 0.25f, 0.0625f},
                 {6, 0.75f, 0.9375f},   {6, 0.5f, 0.5f},      {16, 0.3f, 0.3f},    {17, 0.5f, 0.5f},
                 {17, 0.25f, 0.15625f}, {18, 0.25f, 0.375f},  {18, 0.75f, 0.625f}, {18, 0.5f, 0.5f},
                 {3, 0.42f, 0.42f},     {99, 0.42f, 0.42f},
             };
             for (const Point3 &p : points)
                 EXPECT_FLOAT_EQ(fyr__get_easing_function(p.type)(p.x), p.a) << "type " << p.type << " at " << p.x;
         }},
        {"compiling one node (0, 7): a partner at x 1, Constant",
         [&] {
             fyr_graph *g = make_graph(kEasing, 27, {{0, 7}});
             // Read before compiling, because the partner node takes this id.
             u32 id = g->next_node_id;
             fyr__compile_easing_graph(g);
             // A fatal check, since the lines below dereference node 1.
             ASSERT_EQ(fyr__get_graph_node_count(g), 2u);
             EXPECT_EQ(fyr__get_graph_node(g, 1)->frame, 1.0f);
             EXPECT_EQ(fyr__get_graph_node(g, 1)->value, 7.0f);
             EXPECT_EQ(fyr__get_graph_node(g, 1)->position_index, 1u);
             EXPECT_EQ(fyr__get_graph_node(g, 1)->node_id, id);
             // Both ends hold 7, so the graph is made Constant whatever easing it had; make_graph
             // had set it to linear.
             EXPECT_EQ(g->easing_type, FYR_EASING_CONSTANT);
             EXPECT_EQ(lane0(g->compiled[FYR_GRAPH_COMPILED_START]), 7.0f);
             EXPECT_EQ(lane0(g->compiled[FYR_GRAPH_COMPILED_END]), 7.0f);
             EXPECT_EQ(g->flags & FYR_GRAPH_MULTI_NODE, 0u);
         }},
        {"compiling one node that already lies at x 1 still gives two nodes",
         [&] {
             fyr_graph *g = make_graph(kEasing, 27, {});
             // Filled by position: the first two values are frame 1 and value 5. Reordering the
             // fields of fyr_graph_node would change this case without a compile error.
             fyr_graph_node node = {1, 5, 0, 0, 0, 0, 0, 0, 0};
             fyr__add_graph_node(g, &node);
             fyr__compile_easing_graph(g);
             ASSERT_EQ(fyr__get_graph_node_count(g), 2u);
             EXPECT_EQ(fyr__evaluate_easing_graph(g, 0.5f), 5.0f);
         }},
        {"compiling four nodes keeps the first and the last",
         [&] {
             fyr_graph *g = make_graph(kEasing, 27, {{0, 1}, {0.3f, 2}, {0.6f, 3}, {1, 4}});
             g->easing_type = FYR_EASING_SMOOTH_STEP;
             // Taken before compiling, because index 3 no longer exists afterwards. The surviving
             // last node keeps its own id instead of getting a new one.
             u32 last_id = fyr__get_graph_node(g, 3)->node_id;
             fyr__compile_easing_graph(g);
             ASSERT_EQ(fyr__get_graph_node_count(g), 2u);
             EXPECT_EQ(fyr__get_graph_node(g, 0)->value, 1.0f);
             EXPECT_EQ(fyr__get_graph_node(g, 1)->value, 4.0f);
             EXPECT_EQ(fyr__get_graph_node(g, 1)->node_id, last_id);
             EXPECT_EQ(g->easing_type, FYR_EASING_SMOOTH_STEP);
             // Without Bezier sampling the compiled handles lie at thirds of the straight line
             // between the kept nodes: 1 + 3/3 = 2 and 4 - 3/3 = 3.
             EXPECT_FLOAT_EQ(lane0(g->compiled[FYR_GRAPH_COMPILED_START_HANDLE]), 2.0f);
             EXPECT_FLOAT_EQ(lane0(g->compiled[FYR_GRAPH_COMPILED_END_HANDLE]), 3.0f);
         }},
        {"compiling with Bezier sampling takes the handle heights; cutting trims buckets",
         [&] {
             fyr_graph *g = make_graph(kEasing, 27, {});
             // Twelve nodes need two buckets, so cutting to two nodes leaves the second bucket to
             // be trimmed away. Dividing by 11 puts the last node at x 1.
             for (u32 i = 0; i < 12; ++i) fyr__insert_graph_node(g, i / 11.0f, (f32)i, 0, 0, 0, 0, 0);
             g->flags |= FYR_GRAPH_USE_BEZIER_SAMPLING;
             // With values 0 and 11 at the ends, handles at thirds would be about 3.67 and 7.33.
             // The hand-set 0.5 and 0.25 show that the compiled vectors take the node heights.
             fyr__get_graph_node(g, 0)->right_y = 0.5f;
             fyr__get_graph_node(g, 11)->left_y = 0.25f;
             // The last frame is pulled in to 0.9 to check that compiling moves it back to 1.
             fyr__get_graph_node(g, 11)->frame = 0.9f;
             fyr__compile_easing_graph(g);
             EXPECT_EQ(g->nodes.buckets.count, 1u);
             EXPECT_EQ(fyr__get_graph_node(g, 1)->frame, 1.0f);
             EXPECT_EQ(lane0(g->compiled[FYR_GRAPH_COMPILED_START_HANDLE]), 0.5f);
             EXPECT_EQ(lane0(g->compiled[FYR_GRAPH_COMPILED_END_HANDLE]), 0.25f);
         }},
        {"compiling a multi-node type or an empty easing graph",
         [&] {
             fyr_graph *g = make_graph(kMulti, 10, {{0, 1}, {0.5f, 2}, {1, 3}});
             g->easing_type = 5;
             fyr__compile_easing_graph(g);
             // For this type compiling overwrites the easing with linear and sets the multi-node
             // flag, but leaves all three nodes in place.
             EXPECT_EQ(g->easing_type, FYR_EASING_LINEAR);
             EXPECT_EQ(g->flags & FYR_GRAPH_MULTI_NODE, FYR_GRAPH_MULTI_NODE);
             EXPECT_EQ(fyr__get_graph_node_count(g), 3u);
             fyr_graph *empty = make_graph(kEasing, 27, {});
             // An empty graph gains no partner node, since there is no value to copy. The flag is
             // set beforehand so that it starts out marked as multi-node.
             empty->flags = FYR_GRAPH_MULTI_NODE;
             fyr__compile_easing_graph(empty);
             EXPECT_EQ(fyr__get_graph_node_count(empty), 0u);
         }},
        {"oscillator data into the first four vectors",
         [&] {
             fyr_graph *g = make_graph(kEasing, 27, {{0, 1}});
             g->oscillator_frequency = 1;
             g->oscillator_amplitude = 2;
             g->oscillator_offset_x = 3;
             g->oscillator_offset_y = 4;
             fyr__set_graph_oscillator_data(g);
             // Vectors 0 to 3 hold frequency, amplitude, x offset and y offset, in that order. The
             // inputs are 1 to 4, so vector v must hold v + 1 in all four lanes.
             for (u32 v = 0; v < 4; ++v) {
                 // _mm_store_ps needs a 16-byte aligned address.
                 alignas(16) f32 lanes[4];
                 _mm_store_ps(lanes, g->compiled[v]);
                 for (f32 lane : lanes) EXPECT_EQ(lane, (f32)(v + 1));
             }
         }},
        {"linear and linear-light evaluation",
         [&] {
             fyr_graph *g = make_graph(FYR_GRAPH_OVERTIME_RED, 20, {{0, 0}, {0.5f, 1}});
             EXPECT_FLOAT_EQ(fyr__evaluate_graph_linear(g, 0.125f), 0.25f);
             EXPECT_EQ(fyr__evaluate_graph_linear(g, 0.75f), 1.0f);
             // The x 0.25 is midway between values 0 and 1. Those are the same in linear light, so
             // the mix is 0.5, and the sRGB encoding with exponent 1/2.4 turns it into about
             // 0.735.
             EXPECT_NEAR(fyr__evaluate_graph_linear_light(g, 0.25f), 1.055f * powf(0.5f, 0.41666666f) - 0.055f,
                         1e-6);
             EXPECT_FLOAT_EQ(fyr__evaluate_graph_linear_light(g, 0.0f), 0.0f);
             fyr_graph *h = make_graph(FYR_GRAPH_OVERTIME_RED, 20, {{0, 0.2f}, {1, 0.5f}});
             // Past the last node the stored value comes back exactly, with no rounding from a
             // conversion to linear light and back.
             EXPECT_EQ(fyr__evaluate_graph_linear_light(h, 2.0f), 0.5f);
             // Mixing 0.2 and 0.5 in linear light gives about 0.39 midway, against 0.35 for the
             // plain mix.
             f32 mid = fyr__evaluate_graph_linear_light(h, 0.5f);
             EXPECT_GT(mid, fyr__evaluate_graph_linear(h, 0.5f));  // linear light is brighter midway
         }},
        {"graph length",
         [&] {
             EXPECT_EQ(fyr__get_graph_length(make_graph(kMulti, 10, {}), 60), 0.0f);
             EXPECT_EQ(fyr__get_graph_length(make_graph(kMulti, 10, {{0, 1}}), 60), 0.0f);
             EXPECT_EQ(fyr__get_graph_length(make_graph(kMulti, 10, {{0, 1}, {2500, 1}}), 60), 2500.0f);
             // Two points at x 0 would make a length of 0, and the result is one update step
             // instead: 1000 / 60, about 16.67 milliseconds. A single node at 0 still gives 0.
             fyr_graph *zero = make_graph(kMulti, 10, {{0, 1}, {0, 2}});
             EXPECT_FLOAT_EQ(fyr__get_graph_length(zero, 60), 1000.0f / 60.0f);
         }},
        {"names",
         [&] {
             struct Name {
                 u32 type;
                 const char *text;
                 // Counts the terminating zero, so "Constant" with 8 letters has length 9. The
                 // empty name of an unknown easing type is the exception, with length 0.
                 u32 length;
             } easing[] = {{0, "Constant", 9},         {4, "Ease In Quad", 13},     {5, "Ease Out Quad", 14},
                           {6, "Ease In Out Cubic", 18}, {16, "Linear", 7},           {17, "Smooth Step", 12},
                           {18, "Ease Out In Cubic", 18}, {3, "", 0},               {19, "", 0}};
             for (const Name &n : easing) {
                 fyr_str32 s = fyr__get_easing_name(n.type);
                 EXPECT_STREQ(s.data, n.text);
                 EXPECT_EQ(s.length, n.length) << n.type;
             }
             // Modes without a name of their own give "Unknown", up to the largest u32, unlike
             // easing types, which give an empty string.
             Name modes[] = {{0, "Linear SRGB", 12}, {1, "OKLCH", 6},  {2, "HSL", 4},
                             {3, "Linear RGB", 11},  {7, "Unknown", 8}, {0xFFFFFFFFu, "Unknown", 8}};
             for (const Name &n : modes) {
                 fyr_str32 s = fyr__get_color_interpolation_name(n.type);
                 EXPECT_STREQ(s.data, n.text);
                 EXPECT_EQ(s.length, n.length);
             }
         }},
        {"trimming 9 nodes to 8 keeps an empty second bucket that takes the next node",
         [&] {
             fyr_graph *g = make_graph(kMulti, 10, {});
             for (u32 i = 0; i < 9; ++i) fyr__insert_graph_node(g, (f32)i, 0, 0, 0, 0, 0, 0);
             // The count is lowered directly, which leaves the buckets as they were; the trim then
             // brings them in line with it.
             g->nodes.count = 8;
             fyr__bucket_array_trim(&g->nodes);
             // Eight nodes fill the first bucket exactly, and the second stays as a spare. A count
             // of 0, checked further down, keeps no bucket at all.
             ASSERT_EQ(g->nodes.buckets.count, 2u);
             // This pointer to the bucket list is read again after the insert, which works only as
             // long as the insert does not grow the list. Filling the spare bucket needs no
             // growth.
             fyr_bucket **buckets = (fyr_bucket **)g->nodes.buckets.data;
             EXPECT_EQ(buckets[0]->elements.count, 8u);
             EXPECT_EQ(buckets[1]->elements.count, 0u);
             fyr_graph_node *added = fyr__insert_graph_node(g, 50, 1, 0, 0, 0, 0, 0);
             // The new node is the first element of the spare bucket, so no third bucket was added
             // in between. Index 8 must lead to the same address.
             EXPECT_EQ(added, (fyr_graph_node *)buckets[1]->elements.data);
             EXPECT_EQ(fyr__get_graph_node(g, 8), added);
             g->nodes.count = 0;
             fyr__bucket_array_trim(&g->nodes);
             EXPECT_EQ(g->nodes.buckets.count, 0u);
             EXPECT_EQ(g->nodes.capacity, 0u);
         }},
    };
    for (const Case &c : cases) {
        // Puts the row's name into every failure message from the lambda, which otherwise shows
        // only the file and line.
        SCOPED_TRACE(c.name);
        // A failed ASSERT returns from the lambda alone, so the remaining rows still run.
        c.run();
    }
}

// The 4-wide easing functions equal the scalar ones on 1001 samples of
// 0 to 1, for every type with an entry and for types without one.
TEST_F(GraphEvalTest, WideEasingEqualsScalarEasing) {
    // Types 1, 7 and 40 have no entry, so the wide fallback is compared with the scalar one too.
    for (u32 type : {0u, 4u, 5u, 6u, 16u, 17u, 18u, 1u, 7u, 40u}) {
        fyr_easing_function scalar = fyr__get_easing_function(type);
        fyr_easing_function_x4 wide = fyr__get_easing_function_x4(type);
        alignas(16) f32 in[4], out[4];
        for (u32 i = 0; i <= 1000; i += 4) {
            // The last batch starts at 1000, where i + lane reaches 1003. The clamp keeps all four
            // lanes at x 1 instead of running past it.
            for (u32 lane = 0; lane < 4; ++lane) in[lane] = (f32)std::min(i + lane, 1000u) / 1000.0f;
            _mm_store_ps(out, wide(_mm_load_ps(in)));
            // The comparison is exact, so the scalar and wide versions must round alike;
            // reordering the arithmetic in just one of them can break this.
            for (u32 lane = 0; lane < 4; ++lane)
                ASSERT_EQ(out[lane], scalar(in[lane])) << "type " << type << " x " << in[lane];
        }
    }
}

// The 4-wide evaluation of compiled easing graphs follows the scalar one.
TEST_F(GraphEvalTest, WideEasingGraphFollowsScalarEvaluation) {
    // Each easing type runs with and without Bezier sampling, on a fresh graph each time because
    // compiling changes the graph.
    for (bool bezier : {false, true})
        for (u32 type : {0u, 4u, 5u, 6u, 16u, 17u, 18u}) {
            fyr_graph *g = make_graph(kEasing, 27, {{0, 2}, {1, 7}});
            g->easing_type = type;
            if (bezier) {
                g->flags |= FYR_GRAPH_USE_BEZIER_SAMPLING;
                // Heights 9 and 1 lie outside the node values 2 to 7, so the curve is clearly
                // different from a straight line. They are set before compiling, which copies them
                // into the vectors.
                fyr__get_graph_node(g, 0)->right_y = 9;
                fyr__get_graph_node(g, 1)->left_y = 1;
            }
            fyr__compile_easing_graph(g);
            fyr__set_graph_oscillator_data(g);
            fyr_easing_function_x4 wide = fyr__get_easing_function_x4(type);
            alignas(16) f32 in[4] = {0.0f, 0.3f, 0.5f, 1.0f}, out[4];
            _mm_store_ps(out, fyr__evaluate_easing_graph_x4(g, wide, _mm_load_ps(in)));
            for (u32 lane = 0; lane < 4; ++lane)
                EXPECT_NEAR(out[lane], fyr__evaluate_easing_graph(g, in[lane]), 1e-5)
                    << "type " << type << " bezier " << bezier << " x " << in[lane];
        }
    // With the oscillator the kernels' polynomial sine is close to the scalar one.
    fyr_graph *g = make_graph(kEasing, 27, {{0, 2}, {1, 7}});
    g->flags |= FYR_GRAPH_ENABLE_OSCILLATOR;
    // The oscillator fields must be set before fyr__set_graph_oscillator_data, which copies them;
    // the scalar evaluation reads them from the graph itself.
    g->oscillator_frequency = 2;
    g->oscillator_amplitude = 0.5f;
    g->oscillator_offset_y = 0.25f;
    fyr__compile_easing_graph(g);
    fyr__set_graph_oscillator_data(g);
    alignas(16) f32 in[4] = {0.1f, 0.3f, 0.6f, 0.9f}, out[4];
    // Type 16 is linear, the easing that make_graph gave this graph. The wider tolerance of 0.02
    // covers the difference between the two sines.
    _mm_store_ps(out, fyr__evaluate_easing_graph_x4(g, fyr__get_easing_function_x4(16), _mm_load_ps(in)));
    for (u32 lane = 0; lane < 4; ++lane) EXPECT_NEAR(out[lane], fyr__evaluate_easing_graph(g, in[lane]), 0.02f);
}

// Compiling a hand-built library: every set compiled, ramps rebuilt and each
// particle emitter's GPU record given its row.
class LibraryCompileTest : public GraphEvalTest {
protected:
    void SetUp() override {
        library_ = (fyr_effect_library *)fyr__allocate_aligned(sizeof(fyr_effect_library), 16);
        // No constructor runs on this memory, so zeroing is what makes the vectors empty and their
        // counts 0. The helper make relies on that when it uses a count as the next index.
        memset((void *)library_, 0, sizeof(*library_));
    }
    void TearDown() override {
        // Teardown runs from the inside out: contents first, then the vectors that lead to them,
        // then the library block that holds the vectors.
        fyr__free_color_ramp_registry(&library_->color_ramps);
        // Sets are freed by their index in the library, not through the descriptors, because two
        // descriptors can share one set and it would then be freed twice.
        for (u32 i = 0; i < library_->graph_sets.count; ++i) fyr__free_graph_set(fyr__get_graph_set(library_, i));
        for (fyr_effect_descriptor *d : descriptors_) fyr__vector_free(&d->children);
        fyr__vector_free(&library_->graph_sets);
        fyr__vector_free(&library_->free_graph_sets);
        fyr__vector_free(&library_->effects);
        fyr__vector_free(&library_->emitter_gpu_data);
        fyr_FreeMemory(fyr__get_allocator(), library_);
        for (fyr_effect_descriptor *d : descriptors_) delete d;
        GraphEvalTest::TearDown();
    }

    // Adds a descriptor to the tree, under parent or as a root when parent is null. A negative
    // set_kind leaves it without a graph set; otherwise each graph of a new set gets one node at x
    // 0, with value red in the red graph and 1 in the others.
    fyr_effect_descriptor *make(u32 type, fyr_effect_descriptor *parent, i32 set_kind, f32 red) {
        fyr_effect_descriptor *d = new fyr_effect_descriptor;
        memset((void *)d, 0, sizeof(*d));
        d->type = type;
        d->library = library_;
        d->parent = parent;
        d->graph_set_index = d->transform_graph_set_index = FYR_INVALID_INDEX;
        if (set_kind >= 0) {
            d->graph_set_index = fyr__allocate_graph_set(library_, set_kind);
            fyr_graph_set *set = fyr__get_graph_set(library_, d->graph_set_index);
            u32 count = 0;
            const u8 *layout = fyr__get_graph_set_layout((u32)set_kind, &count);
            for (u32 i = 0; i < count; ++i) {
                fyr_graph *graph = fyr__get_set_graph(set, i);
                graph->graph_type = layout[i];
                graph->range_kind = fyr__get_graph_type_info(layout[i])->range_kind;
                // Type 5 is neither Constant nor linear, so a test can tell whether compiling
                // replaced the easing or kept it.
                graph->easing_type = 5;
                fyr__add_graph_node_at(graph, 0, layout[i] == FYR_GRAPH_OVERTIME_RED ? red : 1, 0, 0, 0, 0, 0);
            }
        }
        if (type == FYR_DESCRIPTOR_PARTICLE_EMITTER) {
            // Taken before the push, so the index is the slot that the new record will get.
            d->gpu_data_index = library_->emitter_gpu_data.count;
            fyr_emitter_gpu_data record;
            memset(&record, 0, sizeof(record));
            // A marker that matches none of the expected rows, so a record that compilation skips
            // fails the test, even where row 0 is expected.
            record.color_ramp_position = 0xDEAD;
            fyr__vector_push_back<fyr_emitter_gpu_data>(&library_->emitter_gpu_data, record);
        }
        if (parent)
            fyr__vector_push_back<fyr_effect_descriptor *>(&parent->children, d);
        else
            fyr__vector_push_back<fyr_effect_descriptor *>(&library_->effects, d);
        // Keeps roots and nested descriptors in one flat list, so teardown can delete them without
        // walking the tree.
        descriptors_.push_back(d);
        return d;
    }

    // Looks the record up by index on each call, so no pointer into the vector is held while it
    // may still grow.
    u32 ramp_word(const fyr_effect_descriptor *d) {
        return fyr__vector_at<fyr_emitter_gpu_data>(&library_->emitter_gpu_data, d->gpu_data_index)->color_ramp_position;
    }

    fyr_effect_library *library_ = nullptr;
    std::vector<fyr_effect_descriptor *> descriptors_;
};

// The folder holds an effect with two emitters, and the second emitter has a sub-effect with a
// nested emitter. A separate root effect holds a ribbon. Red values 0.5, 0.25, 0.25 and 0.75 make
// the nested emitter's colours equal to the second's, which gives three distinct ramps for four
// colour sets.
TEST_F(LibraryCompileTest, CompilesSetsAndWritesRampRows) {
    fyr_effect_descriptor *folder = make(FYR_DESCRIPTOR_FOLDER, nullptr, -1, 0);
    fyr_effect_descriptor *effect = make(FYR_DESCRIPTOR_EFFECT, folder, 0, 0);
    fyr_effect_descriptor *first = make(FYR_DESCRIPTOR_PARTICLE_EMITTER, effect, 1, 0.5f);
    fyr_effect_descriptor *second = make(FYR_DESCRIPTOR_PARTICLE_EMITTER, effect, 1, 0.25f);
    fyr_effect_descriptor *sub = make(FYR_DESCRIPTOR_EFFECT, second, -1, 0);
    // The sub-effect shares its ancestor's set, so one set is reached through two descriptors.
    sub->graph_set_index = effect->graph_set_index;
    fyr_effect_descriptor *nested = make(FYR_DESCRIPTOR_PARTICLE_EMITTER, sub, 1, 0.25f);
    fyr_effect_descriptor *top = make(FYR_DESCRIPTOR_EFFECT, nullptr, 0, 0);
    fyr_effect_descriptor *ribbon = make(FYR_DESCRIPTOR_RIBBON_EMITTER, top, 2, 0.75f);
    (void)ribbon;

    fyr_graph *intensity = fyr__get_descriptor_graph(first, 38);  // easing
    // Together with the node from make this gives values 1, 2 and 3, so compiling must drop the
    // middle one and end at 3.
    fyr__add_graph_node_at(intensity, 0.5f, 2, 0, 0, 0, 0, 0);
    fyr__add_graph_node_at(intensity, 0.8f, 3, 0, 0, 0, 0, 0);
    intensity->oscillator_amplitude = 0.75f;

    fyr__compile_library_graphs(library_);

    EXPECT_EQ(fyr__get_graph_node_count(intensity), 2u);
    EXPECT_EQ(intensity->flags & FYR_GRAPH_MULTI_NODE, 0u);
    EXPECT_EQ(intensity->easing_type, 5u);  // kept
    // Compiling the library also copies the oscillator settings; no separate call to
    // fyr__set_graph_oscillator_data is made here.
    EXPECT_EQ(lane0(intensity->compiled[FYR_GRAPH_COMPILED_AMPLITUDE]), 0.75f);
    EXPECT_EQ(lane0(intensity->compiled[FYR_GRAPH_COMPILED_END]), 3.0f);
    fyr_graph *blend = fyr__get_descriptor_graph(first, 36);
    EXPECT_EQ(blend->easing_type, FYR_EASING_LINEAR);
    EXPECT_EQ(blend->flags & FYR_GRAPH_MULTI_NODE, FYR_GRAPH_MULTI_NODE);
    fyr_graph *life = fyr__get_descriptor_graph(first, 10);
    EXPECT_EQ(life->easing_type, 5u);  // multi-node graphs keep theirs here
    EXPECT_EQ(life->flags & FYR_GRAPH_MULTI_NODE, FYR_GRAPH_MULTI_NODE);

    // Sets in index order: the first emitter's ramp takes row 0, the second
    // row 1; the nested emitter shares the second's colours and row.
    EXPECT_EQ(ramp_word(first), 0u);
    EXPECT_EQ(ramp_word(second), 1u);
    EXPECT_EQ(ramp_word(nested), 1u);
    // A ribbon has no GPU record in this library, so its row is read from the graph set. Red 0.75
    // is a third distinct ramp, hence row 2.
    EXPECT_EQ(fyr__get_graph_set(library_, ribbon->graph_set_index)->color_ramp_position, 2);

    // Descriptor compilation: a folder compiles its children.
    fyr_graph *global = fyr__get_descriptor_graph(effect, 3);
    // The library has already been compiled, so easing and flags are spoiled by hand to show that
    // the next call does the work again.
    global->easing_type = 4;
    global->flags = 0;
    // This emitter is two levels below the folder, so the checks on its width graph pass only if
    // compilation descends through the effect to the emitter.
    fyr_graph *width = fyr__get_descriptor_graph(second, 44);
    fyr__add_graph_node_at(width, 0.5f, 2, 0, 0, 0, 0, 0);
    fyr__compile_descriptor_graphs(folder, false);
    EXPECT_EQ(global->easing_type, FYR_EASING_LINEAR);
    EXPECT_EQ(fyr__get_graph_node_count(width), 2u);
    EXPECT_EQ(fyr__get_graph_node(width, 1)->frame, 1.0f);
}

}  // namespace
