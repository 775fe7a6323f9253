// Attribute graph records, node editing, copying and graph sets.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include <sparkweave/sparkweave.h>

#include "graph_fixture.h"

namespace {

using fyr_test::Point;

// Runs attribute graphs through node editing, copying and graph sets taken from a library. The
// helpers build a graph with a known range kind and nodes, a test changes it through library
// calls, and frames, values and expect_renumbered read the result back in slot order. The cases
// share some rules: editing calls clamp to the range kind, position_index equals the slot after
// renumbering, and handle x values sit at thirds of the gap to a neighbour. The kind must be set
// before nodes are added, and some calls leave sorting or renumbering to the caller.
class GraphsTest : public fyr_test::OwnGraphsTest {
protected:
    // A fresh graph of a type and range kind; freed by the fixture.
    fyr_graph *make_graph(u32 type, u32 kind) {
        // The kind goes in before any node, since adding a node clamps to the kind stored at that
        // moment. The flags are assigned rather than or-ed, so the multi-node flag is the one flag
        // set.
        fyr_graph *graph = new_graph(type);
        fyr__set_graph_range_kind(graph, kind);
        graph->flags = FYR_GRAPH_MULTI_NODE;
        return graph;
    }

    // Plain nodes added in order, renumbered once.
    fyr_graph *make_graph_with(u32 type, u32 kind, std::initializer_list<Point> points) {
        fyr_graph *graph = make_graph(type, kind);
        // Inserting does not sort, so points must come in rising x, and the first one lands at x
        // 0. The zero handles are placeholders: renumbering works out automatic ones, except in
        // easing graphs, which keep what they were given.
        for (Point p : points) fyr__insert_graph_node(graph, p.x, p.value, 0, 0, 0, 0, 0);
        fyr__reindex_graph_nodes(graph);
        return graph;
    }
};

std::vector<f32> frames(const fyr_graph *graph) {
    std::vector<f32> out;
    for (u32 i = 0; i < fyr__get_graph_node_count(graph); ++i) out.push_back(fyr__get_graph_node(graph, i)->frame);
    return out;
}

std::vector<f32> values(const fyr_graph *graph) {
    std::vector<f32> out;
    for (u32 i = 0; i < fyr__get_graph_node_count(graph); ++i) out.push_back(fyr__get_graph_node(graph, i)->value);
    return out;
}

// Sorting and deleting move nodes between slots, so position_index matches the slot again only
// once the graph has been renumbered.
void expect_renumbered(const fyr_graph *graph) {
    for (u32 i = 0; i < fyr__get_graph_node_count(graph); ++i)
        EXPECT_EQ(fyr__get_graph_node(graph, i)->position_index, i);
}

const u32 kMulti = FYR_GRAPH_BASE_VELOCITY;        // a multi-node type
const u32 kEasing = FYR_GRAPH_OVERTIME_INTENSITY;  // an easing type

TEST(GraphRecords, Layouts) {
    // Nine fields of 4 bytes make 36: six floats fill bytes 0 to 23, and the flags follow at 24. A
    // graph needs 16-byte alignment because its compiled array holds SSE values.
    EXPECT_EQ(sizeof(fyr_graph_node), 36u);
    EXPECT_EQ(offsetof(fyr_graph_node, flags), 24u);
    EXPECT_EQ(offsetof(fyr_graph_node, node_id), 32u);
    EXPECT_EQ(alignof(fyr_graph), 16u);
    EXPECT_EQ(offsetof(fyr_graph, range_kind), 128u);
    EXPECT_EQ(sizeof(fyr_graph_id), 8u);
}

// The node-editing edge cases, one row each.
TEST_F(GraphsTest, NodeEditingEdgeCases) {
    struct Case {
        const char *name;
        std::function<void()> run;
    };
    // The lambdas run in the loop after the table and make their own graphs, so no case depends on
    // the result of an earlier one.
    Case cases[] = {
        {"first add lands at x 0, the second where asked",
         [&] {
             fyr_graph *g = make_graph(kMulti, 10);
             // x 5 becomes 0 because the graph is empty; the same call repeated then lands at 5.
             // Ids count up from 0 in the order of adding, so the nodes get 0 and 1 and the
             // counter stands at 2.
             fyr_graph_node *first = fyr__add_graph_node_at(g, 5, 2, 0, 0, 0, 0, 0);
             EXPECT_EQ(first->frame, 0.0f);
             EXPECT_EQ(first->value, 2.0f);
             fyr_graph_node *second = fyr__add_graph_node_at(g, 5, 2, 0, 0, 0, 0, 0);
             EXPECT_EQ(second->frame, 5.0f);
             EXPECT_EQ(second->node_id, 1u);
             EXPECT_EQ(g->next_node_id, 2u);
             expect_renumbered(g);
         }},
        {"add_graph_node_at returns the last node after sorting",
         [&] {
             fyr_graph *g = make_graph_with(kMulti, 0, {{0, 1}, {10, 2}});
             // The new node is sorted in between 0 and 10, but the pointer leads to the last slot,
             // now x 10. It is the new node when its x is the largest, so a caller should look the
             // node up before changing it.
             fyr_graph_node *result = fyr__add_graph_node_at(g, 4, 3, 0, 0, 0, 0, 0);
             EXPECT_EQ(result->frame, 10.0f);
             EXPECT_EQ(frames(g), (std::vector<f32>{0, 4, 10}));
         }},
        {"adding clamps to the range kind",
         [&] {
             fyr_graph *g = make_graph(kMulti, 0);
             // Kind 0 allows x from 0 to 20000 and values from 0 to 20, so value 30 is cut to 20,
             // x 30000 to 20000, and value -5 is raised to 0. Kind 1 below has 1 as both limits,
             // so 7 becomes 1.
             fyr__add_graph_node_at(g, 0, 30, 0, 0, 0, 0, 0);
             fyr__add_graph_node_at(g, 30000, -5, 0, 0, 0, 0, 0);
             EXPECT_EQ(frames(g), (std::vector<f32>{0, 20000}));
             EXPECT_EQ(values(g), (std::vector<f32>{20, 0}));
             fyr_graph *one = make_graph(kMulti, 1);
             EXPECT_EQ(fyr__add_graph_node_at(one, 0, 7, 0, 0, 0, 0, 0)->value, 1.0f);
             fyr_graph *fresh = make_graph(kMulti, 8);  // kind stored before the node: 1000 kept
             EXPECT_EQ(fyr__add_graph_node_at(fresh, 0, 1000, 0, 0, 0, 0, 0)->value, 1000.0f);
         }},
        {"add_graph_node ignores an existing x and keeps the node id counter",
         [&] {
             fyr_graph *g = make_graph_with(kMulti, 0, {{0, 1}, {2, 3}});
             u32 next = g->next_node_id;
             fyr_graph_node node = {2, 9, 0, 0, 0, 0, FYR_GRAPH_NODE_LOADED_CURVE, 0, 0};
             // A node at x 2 exists, so this one is dropped whole: the value stays 3, not 9, and
             // the id counter stays at 2. Moved to x 1 it is accepted, sorted into the middle with
             // its flags, and the counter goes to 3.
             fyr__add_graph_node(g, &node);
             EXPECT_EQ(values(g), (std::vector<f32>{1, 3}));
             EXPECT_EQ(g->next_node_id, next);
             node.frame = 1;
             fyr__add_graph_node(g, &node);
             EXPECT_EQ(frames(g), (std::vector<f32>{0, 1, 2}));
             EXPECT_EQ(fyr__get_graph_node(g, 1)->flags, FYR_GRAPH_NODE_LOADED_CURVE);
             EXPECT_EQ(g->next_node_id, next + 1);
             expect_renumbered(g);
         }},
        {"add_graph_node does not clamp what a file gave",
         [&] {
             fyr_graph *g = make_graph(kMulti, 0);
             fyr_graph_node node = {3, 500, 0, 0, 0, 0, 0, 0, 0};
             // The editing calls would put a first node at x 0 and cut 500 to 20. This one keeps
             // both numbers, so a graph filled by it can start at x 3 and hold values outside its
             // range.
             fyr__add_graph_node(g, &node);
             EXPECT_EQ(frames(g), (std::vector<f32>{3}));
             EXPECT_EQ(values(g), (std::vector<f32>{500}));
         }},
        {"insert appends without sorting or renumbering",
         [&] {
             fyr_graph *g = make_graph(kMulti, 0);
             // The first x, 5, becomes 0 here too. Later nodes stay in the order of the calls, 3
             // before 1, so a caller must sort and renumber before relying on x order.
             fyr__insert_graph_node(g, 5, 1, 0, 7, 7, 7, 7);
             fyr_graph_node *second = fyr__insert_graph_node(g, 3, 2, 0, 7, 7, 7, 7);
             fyr_graph_node *third = fyr__insert_graph_node(g, 1, 3, 0, 7, 7, 7, 7);
             EXPECT_EQ(frames(g), (std::vector<f32>{0, 3, 1}));
             EXPECT_EQ(second->position_index, 1u);
             EXPECT_EQ(third->position_index, 2u);
             EXPECT_EQ(third->left_x, 7.0f);  // handles as given
         }},
        {"sorting is stable for equal x and reports movement",
         [&] {
             fyr_graph *g = make_graph(kMulti, 0);
             // The x values 0, 2, 1, 2, 1 get ids 0 to 4. After sorting, the pair at x 1 still has
             // id 2 before 4, and the pair at x 2 has 1 before 3. A second sort moves nothing and
             // returns false.
             for (f32 x : {0.0f, 2.0f, 1.0f, 2.0f, 1.0f}) fyr__insert_graph_node(g, x, 0, 0, 0, 0, 0, 0);
             EXPECT_TRUE(fyr__sort_graph_nodes(g));
             EXPECT_EQ(frames(g), (std::vector<f32>{0, 1, 1, 2, 2}));
             std::vector<u32> ids;
             for (u32 i = 0; i < 5; ++i) ids.push_back(fyr__get_graph_node(g, i)->node_id);
             EXPECT_EQ(ids, (std::vector<u32>{0, 2, 4, 1, 3}));
             EXPECT_FALSE(fyr__sort_graph_nodes(g));
         }},
        {"moving the first node keeps it at the x minimum",
         [&] {
             fyr_graph *g = make_graph_with(kMulti, 0, {{0, 1}, {5, 2}});
             // Both numbers are passed in and out: x 3 comes back as 0, the x that was really
             // stored, while 4 lies inside the range and is taken as given.
             f32 x = 3, value = 4;
             EXPECT_FALSE(fyr__move_graph_node(g, fyr__get_graph_node(g, 0), &x, &value));
             EXPECT_EQ(x, 0.0f);
             EXPECT_EQ(value, 4.0f);
             EXPECT_EQ(frames(g), (std::vector<f32>{0, 5}));
             EXPECT_EQ(values(g), (std::vector<f32>{4, 2}));
         }},
        {"moving the middle node past its neighbour reorders",
         [&] {
             fyr_graph *g = make_graph_with(kMulti, 0, {{0, 1}, {1, 2}, {2, 3}});
             f32 x = 2.5f, value = 2;
             // This pointer stands for a place, not a node: once the move has sorted the graph,
             // the slot holds the node from x 2.
             fyr_graph_node *slot = fyr__get_graph_node(g, 1);
             EXPECT_TRUE(fyr__move_graph_node(g, slot, &x, &value));
             EXPECT_EQ(frames(g), (std::vector<f32>{0, 2, 2.5f}));
             expect_renumbered(g);
             // The editor finds the moved node again by what came back.
             fyr_graph_node probe = {x, value, 0, 0, 0, 0, 0, 0, 0};
             // The moved node has id 1 and position 2 while the probe has 0 for both, so the match
             // cannot rest on either.
             EXPECT_EQ(fyr__find_graph_node(g, &probe), fyr__get_graph_node(g, 2));
             // The node now in the old slot has automatic handles at thirds.
             EXPECT_FLOAT_EQ(slot->left_x, 2.0f - 2.0f / 3.0f);
             // The gaps are those after the sort: 2 to the left gives 2 - 2/3 = 1.333, and 0.5 to
             // the right gives 2 + 0.5/3 = 2.167.
             EXPECT_FLOAT_EQ(slot->right_x, 2.0f + 0.5f / 3.0f);
         }},
        {"moving within the neighbours keeps the order",
         [&] {
             fyr_graph *g = make_graph_with(kMulti, 0, {{0, 1}, {1, 2}, {2, 3}});
             f32 x = 1.5f, value = 30;
             EXPECT_FALSE(fyr__move_graph_node(g, fyr__get_graph_node(g, 1), &x, &value));
             EXPECT_EQ(value, 20.0f);  // clamped and handed back
             EXPECT_EQ(frames(g), (std::vector<f32>{0, 1.5f, 2}));
             EXPECT_FLOAT_EQ(fyr__get_graph_node(g, 1)->right_x, 1.5f + 0.5f / 3.0f);
         }},
        {"moving a curve node carries its handles",
         [&] {
             fyr_graph *g = make_graph_with(kMulti, 0, {{0, 1}, {3, 2}, {6, 3}});
             fyr_graph_node *node = fyr__get_graph_node(g, 1);
             node->flags = FYR_GRAPH_NODE_LOADED_CURVE;
             node->left_y = 5;
             node->right_y = 6;
             f32 x = 4, value = 3;
             // The value rises from 2 to 3, so the handle y values rise by the same 1. The handle
             // x values are not shifted but set anew at thirds of the new gaps: 4 * 2/3 = 2.667
             // and 4 + 2/3 = 4.667.
             fyr__move_graph_node(g, node, &x, &value);
             EXPECT_EQ(node->left_y, 6.0f);
             EXPECT_EQ(node->right_y, 7.0f);
             EXPECT_FLOAT_EQ(node->left_x, 4.0f * 0.6666667f);
             EXPECT_FLOAT_EQ(node->right_x, 4.0f + 2.0f * 0.33333334f);
         }},
        {"handle rules put handle x at thirds and leave the ends alone",
         [&] {
             fyr_graph *g = make_graph_with(kMulti, 0, {{0, 1}, {3, 2}, {6, 3}});
             fyr__get_graph_node(g, 0)->left_x = -7;
             fyr__get_graph_node(g, 2)->right_x = 99;
             fyr__get_graph_node(g, 1)->left_x = 0.5f;
             fyr__get_graph_node(g, 1)->left_y = 50;
             // The first node has no left neighbour and the last no right one, so -7 and 99
             // survive. For the middle node, x 0.5 becomes 3 - 3/3 = 2 and y 50 is cut to the
             // kind's limit of 20.
             fyr__clamp_graph_handles(g);
             EXPECT_FLOAT_EQ(fyr__get_graph_node(g, 1)->left_x, 2.0f);
             EXPECT_FLOAT_EQ(fyr__get_graph_node(g, 1)->right_x, 4.0f);
             EXPECT_EQ(fyr__get_graph_node(g, 1)->left_y, 20.0f);
             EXPECT_EQ(fyr__get_graph_node(g, 0)->left_x, -7.0f);
             EXPECT_EQ(fyr__get_graph_node(g, 2)->right_x, 99.0f);
         }},
        {"setting a handle cuts it to its side, then the rule applies",
         [&] {
             fyr_graph *g = make_graph_with(kMulti, 0, {{0, 1}, {3, 2}, {6, 3}});
             fyr_graph_node *node = fyr__get_graph_node(g, 1);
             f32 x = 5, y = 100;
             // A left handle may not pass its node, so x 5 is cut to 3, and the rule of thirds
             // then puts it at 2. y 100 is cut to 20, and both results come back through the
             // pointers.
             fyr__set_graph_node_handle(g, node, true, &x, &y);
             EXPECT_FLOAT_EQ(x, 2.0f);
             EXPECT_EQ(y, 20.0f);
             EXPECT_EQ(node->left_y, 20.0f);
             fyr_graph_node *last = fyr__get_graph_node(g, 2);
             x = 1, y = 4;
             fyr__set_graph_node_handle(g, last, false, &x, &y);
             EXPECT_EQ(x, 6.0f);  // no next node: only the cut
             EXPECT_EQ(last->right_y, 4.0f);
         }},
        {"automatic handles",
         [&] {
             fyr_graph *single = make_graph_with(kMulti, 0, {{0, 4}});
             fyr_graph_node *n = fyr__get_graph_node(single, 0);
             EXPECT_EQ(n->left_x, 0.0f);
             EXPECT_EQ(n->right_x, 0.0f);
             EXPECT_EQ(n->left_y, 4.0f);
             EXPECT_EQ(n->right_y, 4.0f);
             // A curve neighbour pulls halfway to its handle.
             fyr_graph *g = make_graph_with(kMulti, 0, {{0, 0}, {3, 3}, {6, 0}});
             fyr_graph_node *curve = fyr__get_graph_node(g, 2);
             curve->flags = FYR_GRAPH_NODE_LOADED_CURVE;
             curve->left_x = 5;
             curve->left_y = 9;
             // On the right, halfway from (3, 3) to the curve node's handle at (5, 9) is (4, 6).
             // On the left the neighbour is a plain node at (0, 0), so the handle goes a third of
             // the way there, to (2, 2). The neighbour's flag and handle must be set before this
             // call, which reads them.
             fyr__compute_node_handles(g, 1);
             fyr_graph_node *middle = fyr__get_graph_node(g, 1);
             EXPECT_FLOAT_EQ(middle->right_x, 4.0f);
             EXPECT_FLOAT_EQ(middle->right_y, 6.0f);
             EXPECT_FLOAT_EQ(middle->left_x, 2.0f);
             EXPECT_FLOAT_EQ(middle->left_y, 2.0f);
             // Easing graphs keep their handles on renumbering.
             fyr_graph *easing = make_graph(kEasing, 27);
             fyr__insert_graph_node(easing, 0, 1, 0, 0.2f, 0.3f, 0.4f, 0.5f);
             fyr__reindex_graph_nodes(easing);
             EXPECT_EQ(fyr__get_graph_node(easing, 0)->right_y, 0.5f);
         }},
        {"smoothed add appends, or goes before the last node passed",
         [&] {
             fyr_graph *g = make_graph_with(kMulti, 0, {{0, 1}, {4, 2}});
             // x 2 lies before 4, yet the node takes the last slot: this call renumbers without
             // sorting. It returns the new node itself, unlike fyr__add_graph_node_at.
             fyr_graph_node *added = fyr__add_smoothed_graph_node(g, 2, 5);
             EXPECT_EQ(frames(g), (std::vector<f32>{0, 4, 2}));
             EXPECT_EQ(added, fyr__get_graph_node(g, 2));
             EXPECT_EQ(added->flags, 0u);
             expect_renumbered(g);
             fyr_graph *loaded = make_graph(kMulti, 0);
             fyr_graph_node a = {5, 1, 0, 0, 0, 0, 0, 0, 0}, b = {8, 2, 0, 0, 0, 0, 0, 0, 0};
             // fyr__add_graph_node keeps the first x at 5, where an insert would make it 0. Both
             // nodes then lie beyond x 2, and the new one takes slot 1 while the node at 8 moves
             // on to slot 2.
             fyr__add_graph_node(loaded, &a);
             fyr__add_graph_node(loaded, &b);
             fyr_graph_node *before = fyr__add_smoothed_graph_node(loaded, 2, 3);
             EXPECT_EQ(frames(loaded), (std::vector<f32>{5, 2, 8}));
             EXPECT_EQ(before, fyr__get_graph_node(loaded, 1));
             expect_renumbered(loaded);
             fyr_graph *empty = make_graph(kMulti, 0);
             EXPECT_EQ(fyr__add_smoothed_graph_node(empty, 7, 3)->frame, 0.0f);
         }},
        {"deleting across buckets keeps the order and renumbers",
         [&] {
             fyr_graph *g = make_graph(kMulti, 0);
             for (u32 i = 0; i < 10; ++i) fyr__insert_graph_node(g, (f32)i, (f32)i, 0, 0, 0, 0, 0);
             fyr__reindex_graph_nodes(g);
             // Ten nodes fill one bucket of 8 and put two in the next. Later nodes move down one
             // slot across that boundary, so the node at x 8 goes from the second bucket into the
             // last slot of the first.
             fyr__delete_graph_node(g, fyr__get_graph_node(g, 2));
             EXPECT_EQ(frames(g), (std::vector<f32>{0, 1, 3, 4, 5, 6, 7, 8, 9}));
             expect_renumbered(g);
             fyr__delete_graph_node(g, fyr__get_graph_node(g, 8));
             EXPECT_EQ(fyr__get_graph_node_count(g), 8u);
             EXPECT_EQ(g->nodes.buckets.count, 2u);  // count / 8 + 1 kept
             // The eight remaining nodes fill the first bucket, so this one goes into the second
             // bucket that was kept.
             fyr__add_graph_node_at(g, 12, 1, 0, 0, 0, 0, 0);
             EXPECT_EQ(fyr__get_graph_last_node(g)->frame, 12.0f);
         }},
        {"reverse values",
         [&] {
             fyr_graph *g = make_graph_with(kMulti, 0, {{0, 1}, {1, 2}, {2, 3}, {3, 4}});
             // Values change places end to end, 1 with 4 and 2 with 3, while the x positions stay.
             fyr__reverse_graph_values(g);
             EXPECT_EQ(values(g), (std::vector<f32>{4, 3, 2, 1}));
             EXPECT_EQ(frames(g), (std::vector<f32>{0, 1, 2, 3}));
             fyr_graph *one = make_graph_with(kMulti, 0, {{0, 7}});
             fyr__reverse_graph_values(one);
             EXPECT_EQ(values(one), (std::vector<f32>{7}));
         }},
        {"max value",
         [&] {
             EXPECT_EQ(fyr__get_graph_max_value(make_graph(kMulti, 0)), 0.0f);
             fyr_graph *easing = make_graph_with(kEasing, 27, {{0, 1}, {1, 5}});
             // With easing type 0 the result is 1 although a node holds 5; with 16 the node values
             // count and 5 is found.
             easing->easing_type = 0;
             EXPECT_EQ(fyr__get_graph_max_value(easing), 1.0f);
             easing->easing_type = 16;
             EXPECT_EQ(fyr__get_graph_max_value(easing), 5.0f);
             fyr_graph *negative = make_graph_with(kMulti, 2, {{0, -3}, {1, -2}});
             // Zero is the answer for an empty graph, not a floor: of -3 and -2 the larger is -2.
             EXPECT_EQ(fyr__get_graph_max_value(negative), -2.0f);
         }},
        {"correcting nodes",
         [&] {
             fyr_graph *g = make_graph_with(kMulti, 0, {{0, 1}, {3, 2}, {6, 3}});
             fyr_graph_node *plain = fyr__get_graph_node(g, 0);
             plain->right_x = 9;
             plain->right_y = 9;
             plain->value = 50;
             fyr_graph_node *curve = fyr__get_graph_node(g, 1);
             curve->flags = FYR_GRAPH_NODE_LOADED_CURVE;
             curve->left_x = -4;
             curve->left_y = 60;
             curve->right_x = 10;
             curve->right_y = -1;
             // The plain node's value is clamped from 50 to 20 and its handles are then put on the
             // node, so the right one goes from (9, 9) to (0, 20). The curve node keeps handles of
             // its own, with y cut to the range and x set to thirds.
             fyr__correct_graph_nodes(g);
             EXPECT_EQ(plain->value, 20.0f);
             EXPECT_EQ(plain->left_x, 0.0f);
             EXPECT_EQ(plain->right_x, 0.0f);
             EXPECT_EQ(plain->right_y, 20.0f);
             EXPECT_EQ(curve->left_y, 20.0f);
             EXPECT_EQ(curve->right_y, 0.0f);
             EXPECT_FLOAT_EQ(curve->left_x, 2.0f);
             EXPECT_FLOAT_EQ(curve->right_x, 4.0f);
         }},
        {"reset and clear",
         [&] {
             fyr_graph *g = make_graph_with(kMulti, 0, {{0, 1}, {3, 2}, {6, 3}});
             // The three nodes give way to one at x 0, with 50 clamped to 20 and the handle y
             // following the clamped value.
             fyr__reset_graph(g, 50);
             EXPECT_EQ(frames(g), (std::vector<f32>{0}));
             EXPECT_EQ(values(g), (std::vector<f32>{20}));
             EXPECT_EQ(fyr__get_graph_node(g, 0)->right_y, 20.0f);
             fyr_graph *easing = make_graph_with(kEasing, 27, {{0, 3}, {1, 4}});
             easing->flags |= FYR_GRAPH_USE_BEZIER_SAMPLING | FYR_GRAPH_ENABLE_OSCILLATOR;
             easing->oscillator_frequency = easing->oscillator_amplitude = 2;
             easing->oscillator_offset_x = easing->oscillator_offset_y = 1;
             easing->oscillator_type = 3;
             easing->easing_type = 17;
             fyr__get_graph_node(easing, 0)->right_y = 5;
             fyr__get_graph_node(easing, 1)->left_y = 5;
             // Both nodes stay, with values and handles at 0. The two flags set above and the
             // offsets are cleared, while the easing and oscillator types are kept.
             fyr__reset_graph_state(easing);
             EXPECT_EQ(values(easing), (std::vector<f32>{0, 0}));
             EXPECT_EQ(fyr__get_graph_node(easing, 0)->right_y, 0.0f);
             EXPECT_EQ(fyr__get_graph_node(easing, 1)->left_y, 0.0f);
             EXPECT_EQ(easing->flags & 3u, 0u);
             EXPECT_EQ(easing->oscillator_offset_x, 0.0f);
             EXPECT_EQ(easing->oscillator_offset_y, 0.0f);
             EXPECT_EQ(easing->easing_type, 17u);
             EXPECT_EQ(easing->oscillator_type, 3u);
             fyr__clear_graph_nodes(g);
             EXPECT_EQ(fyr__get_graph_first_node(g), nullptr);
             // Without nodes the two pointer calls give null and must be tested, whereas the last
             // value simply reads as 0.
             EXPECT_EQ(fyr__get_graph_first_value_ptr(g), nullptr);
             EXPECT_EQ(fyr__get_graph_last_value(g), 0.0f);
         }},
        {"curve flags",
         [&] {
             fyr_graph_node node = {};
             node.flags = FYR_GRAPH_NODE_CURVE;
             // The flag test and the curve test differ: FYR_GRAPH_NODE_CURVE alone passes the
             // first and fails the second. Setting the node as a curve brings the flags to 9, that
             // is 8 + 1, and then the curve test passes as well.
             EXPECT_TRUE(fyr__is_graph_node_curve_flag(&node));
             EXPECT_FALSE(fyr__is_graph_node_curve(&node));
             EXPECT_TRUE(fyr__set_graph_node_curve(&node));
             EXPECT_EQ(node.flags, 9u);
             EXPECT_TRUE(fyr__is_graph_node_curve(&node));
         }},
        {"smoothing around a node leaves curve nodes alone",
         [&] {
             fyr_graph *g = make_graph_with(kMulti, 0, {{0, 0}, {3, 3}, {6, 0}});
             fyr_graph_node *last = fyr__get_graph_node(g, 2);
             last->flags = FYR_GRAPH_NODE_LOADED_CURVE;
             last->left_x = 1;
             last->left_y = 1;
             fyr_graph_node *middle = fyr__get_graph_node(g, 1);
             middle->value = 6;
             // Writing the value directly leaves the handles around it as they were for 3. With
             // the middle now at (3, 6), the first node's right handle becomes 6/3 = 2 and the
             // middle's left one 6 - 6/3 = 4.
             fyr__smooth_around_graph_node(g, middle);
             EXPECT_EQ(last->left_x, 1.0f);
             EXPECT_FLOAT_EQ(fyr__get_graph_node(g, 0)->right_y, 2.0f);
             EXPECT_FLOAT_EQ(middle->left_y, 4.0f);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.run();
    }
}

TEST_F(GraphsTest, CopyingGraphs) {
    fyr_graph *source = make_graph_with(FYR_GRAPH_OVERTIME_RED, 20, {{0, 1}, {0.5f, 2}});
    // Replaces the multi-node flag from make_graph, so that the flag kept by the destination can
    // be told from the copied ones.
    source->flags = FYR_GRAPH_USE_BEZIER_SAMPLING | FYR_GRAPH_ENABLE_OSCILLATOR;
    source->oscillator_frequency = 3;
    source->oscillator_type = 2;
    source->easing_type = 6;
    source->compiled[5] = _mm_set1_ps(7);

    // Without identity: the destination keeps type, range kind and flag bit 2.
    fyr_graph *other = make_graph(FYR_GRAPH_BASE_LIFE, 8);
    other->flags = FYR_GRAPH_MULTI_NODE;
    for (u32 i = 0; i < 10; ++i) fyr__insert_graph_node(other, (f32)i, 1, 0, 0, 0, 0, 0);
    // Two nodes replace the ten, but the second bucket stays. The flags are merged: the
    // destination's multi-node flag remains and the source's two are taken over, along with the id
    // counter, easing, oscillator and compiled values.
    fyr__copy_graph(source, other, false);
    EXPECT_EQ(other->graph_type, (u32)FYR_GRAPH_BASE_LIFE);
    EXPECT_EQ(other->range_kind, 8);
    EXPECT_EQ(other->flags, FYR_GRAPH_MULTI_NODE | FYR_GRAPH_USE_BEZIER_SAMPLING | FYR_GRAPH_ENABLE_OSCILLATOR);
    EXPECT_EQ(frames(other), (std::vector<f32>{0, 0.5f}));
    EXPECT_EQ(other->nodes.buckets.count, 2u);  // buckets kept
    EXPECT_EQ(other->next_node_id, source->next_node_id);
    EXPECT_EQ(other->oscillator_frequency, 3.0f);
    EXPECT_EQ(other->oscillator_type, 2u);
    EXPECT_EQ(other->easing_type, 6u);
    EXPECT_EQ(_mm_cvtss_f32(other->compiled[5]), 7.0f);
    // The kept buckets take new nodes in order.
    for (u32 i = 0; i < 9; ++i) fyr__insert_graph_node(other, 1.0f + i, 1, 0, 0, 0, 0, 0);
    // Two copied nodes and nine new ones make 11. The last has x 1 + 8 = 9 and sits in the kept
    // second bucket.
    EXPECT_EQ(fyr__get_graph_node_count(other), 11u);
    EXPECT_EQ(fyr__get_graph_node(other, 10)->frame, 9.0f);

    // With identity everything comes along; onto itself nothing changes.
    fyr_graph *same = make_graph(FYR_GRAPH_BASE_LIFE, 8);
    fyr__copy_graph(source, same, true);
    EXPECT_EQ(same->graph_type, (u32)FYR_GRAPH_OVERTIME_RED);
    EXPECT_EQ(same->range_kind, 20);
    EXPECT_EQ(same->flags, source->flags);
    // Source and destination are one graph here, so emptying the destination before reading the
    // source would lose the values 1 and 2.
    fyr__copy_graph(same, same, true);
    EXPECT_EQ(values(same), (std::vector<f32>{1, 2}));

    // Only nodes: the three colour graphs.
    fyr_graph *a = make_graph_with(50, 20, {{0, 1}}), *b = make_graph_with(51, 20, {{0, 2}}),
              *c = make_graph_with(52, 20, {{0, 3}, {1, 4}});
    // Type 60 and kind 29 differ from those of the sources, so a copy that took more than the
    // nodes would show in the checks on c2.
    fyr_graph *a2 = make_graph(60, 29), *b2 = make_graph(60, 29), *c2 = make_graph(60, 29);
    fyr__copy_graphs_xyz(a, b, c, a2, b2, c2);
    EXPECT_EQ(values(a2), (std::vector<f32>{1}));
    EXPECT_EQ(values(c2), (std::vector<f32>{3, 4}));
    EXPECT_EQ(c2->graph_type, 60u);
    EXPECT_EQ(c2->range_kind, 29);

    // Freeing leaves no nodes and no buckets but the bucket capacity.
    fyr__free_graph_nodes(other);
    // The fixture frees this graph again in TearDown, so a freed graph has to stand a second call.
    EXPECT_EQ(other->nodes.count, 0u);
    EXPECT_EQ(other->nodes.capacity, 0u);
    EXPECT_EQ(other->nodes.buckets.count, 0u);
    EXPECT_EQ(other->nodes.buckets.data, nullptr);
    EXPECT_EQ(other->nodes.bucket_capacity, 8u);
}

// Graph sets in a library record (zero-filled: a valid empty library).
class GraphSetsTest : public GraphsTest {
protected:
    void SetUp() override {
        library_ = (fyr_effect_library *)fyr__allocate_aligned(sizeof(fyr_effect_library), 16);
        // The record is raw memory on which no constructor runs, so the zero fill is what makes
        // its vectors start out empty.
        memset((void *)library_, 0, sizeof(*library_));
    }
    // The graphs in the sets go first, while the vector that holds the sets still exists, then the
    // two vectors, then the record. This override replaces the base version, so that has to be
    // called explicitly, or graphs from new_graph would stay allocated.
    void TearDown() override {
        for (u32 i = 0; i < library_->graph_sets.count; ++i) fyr__free_graph_set(fyr__get_graph_set(library_, i));
        fyr__vector_free(&library_->graph_sets);
        fyr__vector_free(&library_->free_graph_sets);
        fyr_FreeMemory(fyr__get_allocator(), library_);
        GraphsTest::TearDown();
    }
    fyr_effect_library *library_ = nullptr;
};

TEST_F(GraphSetsTest, AllocationSizesKindsAndFreeList) {
    u32 effect = fyr__allocate_graph_set(library_, 0);
    u32 emitter = fyr__allocate_graph_set(library_, 1);
    u32 ribbon = fyr__allocate_graph_set(library_, 2);
    u32 transform = fyr__allocate_transform_graph_set(library_);
    // An unknown kind still takes a slot and keeps its number, but the set has no graphs.
    u32 other = fyr__allocate_graph_set(library_, 7);
    EXPECT_EQ((std::vector<u32>{effect, emitter, ribbon, transform, other}), (std::vector<u32>{0, 1, 2, 3, 4}));
    struct Want {
        u32 index, graphs;
        i32 kind;
    } wants[] = {{0, 17, 0}, {1, 60, 1}, {2, 34, 2}, {3, 6, 3}, {4, 0, 7}};
    for (const Want &w : wants) {
        fyr_graph_set *set = fyr__get_graph_set(library_, w.index);
        EXPECT_EQ(set->graphs.count, w.graphs);
        EXPECT_EQ(set->set_kind, w.kind);
        for (u32 g = 0; g < w.graphs; ++g) {
            fyr_graph *graph = fyr__get_set_graph(set, g);
            EXPECT_EQ((uintptr_t)graph % 16, 0u);
            EXPECT_EQ(graph->nodes.bucket_capacity, 8u);
            EXPECT_EQ(graph->nodes.count, 0u);
        }
    }

    // Freed sets go back last-freed-first; a reused transform set gets kind 3
    // back even where an emitter set lay before.
    fyr__free_graph_set(fyr__get_graph_set(library_, emitter));
    // Freeing empties the set without listing it as reusable; pushing its index is a separate
    // step, and without it the slot would stay unused.
    fyr__vector_push_back<u32>(&library_->free_graph_sets, emitter);
    fyr__free_graph_set(fyr__get_graph_set(library_, ribbon));
    fyr__vector_push_back<u32>(&library_->free_graph_sets, ribbon);
    EXPECT_EQ(fyr__get_graph_set(library_, ribbon)->graphs.count, 0u);
    u32 reused = fyr__allocate_transform_graph_set(library_);
    EXPECT_EQ(reused, ribbon);
    EXPECT_EQ(fyr__get_graph_set(library_, reused)->set_kind, FYR_GRAPH_SET_TRANSFORM);
    EXPECT_EQ(fyr__get_graph_set(library_, reused)->graphs.count, 6u);
    // Slot 1 held 60 emitter graphs and now takes a ribbon set of 34, so the size follows the kind
    // asked for. With the free list empty, the next set is appended at index 5.
    EXPECT_EQ(fyr__allocate_graph_set(library_, 2), emitter);
    EXPECT_EQ(fyr__get_graph_set(library_, emitter)->graphs.count, 34u);
    EXPECT_EQ(library_->free_graph_sets.count, 0u);
    EXPECT_EQ(fyr__allocate_graph_set(library_, 0), 5u);
}

TEST_F(GraphSetsTest, DescriptorLookupsSharingAndColourStops) {
    fyr_effect_descriptor folder = {}, root = {}, emitter = {}, sub = {}, in_folder = {};
    for (fyr_effect_descriptor *d : {&folder, &root, &emitter, &sub, &in_folder}) {
        d->library = library_;
        // The zero from the initialisers will not do here, since 0 is the index of a real set.
        d->graph_set_index = d->transform_graph_set_index = FYR_INVALID_INDEX;
    }
    folder.type = FYR_DESCRIPTOR_FOLDER;
    root.type = FYR_DESCRIPTOR_EFFECT;
    emitter.type = FYR_DESCRIPTOR_PARTICLE_EMITTER;
    emitter.parent = &root;
    sub.type = FYR_DESCRIPTOR_EFFECT;
    sub.parent = &emitter;
    in_folder.type = FYR_DESCRIPTOR_EFFECT;
    in_folder.parent = &folder;

    // The root needs its set before the sub-effect, which takes over the root's index. The root
    // gets 0, the emitter 1 and 2, and the sub-effect uses up none, so in_folder gets 3.
    fyr__assign_effect_graphs(library_, &root);
    emitter.graph_set_index = fyr__allocate_graph_set(library_, 1);
    emitter.transform_graph_set_index = fyr__allocate_transform_graph_set(library_);
    fyr__assign_effect_graphs(library_, &sub);
    fyr__assign_effect_graphs(library_, &in_folder);
    EXPECT_EQ(root.graph_set_index, 0u);
    EXPECT_EQ(sub.graph_set_index, root.graph_set_index);  // a sub-effect uses its root's globals
    EXPECT_EQ(in_folder.graph_set_index, 3u);               // an effect in a folder has its own

    EXPECT_EQ(fyr__get_graph_set_index(&emitter, FYR_GRAPH_OVERTIME_RED), emitter.graph_set_index);
    EXPECT_EQ(fyr__get_graph_set_index(&emitter, FYR_GRAPH_TRANSFORM_ROLL), emitter.transform_graph_set_index);
    // An id pairs the graph's index within its set with the index of the set, so the library alone
    // is enough to find the graph.
    fyr_graph_id id = {35, emitter.graph_set_index};
    EXPECT_EQ(fyr__get_graph_by_id(library_, id), fyr__get_descriptor_graph(&emitter, 35));
    EXPECT_EQ(fyr__get_transform_graph(&emitter, 5),
              fyr__get_set_graph(fyr__get_graph_set(library_, emitter.transform_graph_set_index), 5));

    // Colour stops go to the over-time red, green and blue graphs.
    fyr_color colour = {0.25f, 0.5f, 0.75f, 1.0f};
    // The first stop lands at x 0 although 0.6 was asked for, as in other empty graphs; the second
    // stays at 0.6.
    fyr__add_graph_nodes_xyz(&emitter, 0.6f, colour);
    colour = {1, 1, 1, 1};
    fyr__add_graph_nodes_xyz(&emitter, 0.6f, colour);
    EXPECT_EQ(frames(fyr__get_descriptor_graph(&emitter, 33)), (std::vector<f32>{0, 0.6f}));
    EXPECT_EQ(values(fyr__get_descriptor_graph(&emitter, 34)), (std::vector<f32>{0.5f, 1}));
    EXPECT_EQ(values(fyr__get_descriptor_graph(&emitter, 35)), (std::vector<f32>{0.75f, 1}));

    // Set copies: colour graphs by layout, whole sets with identity.
    u32 ribbon = fyr__allocate_graph_set(library_, 2);
    fyr_graph_set *emitter_set = fyr__get_graph_set(library_, emitter.graph_set_index);
    fyr_graph_set *ribbon_set = fyr__get_graph_set(library_, ribbon);
    // Emitter and ribbon layouts differ, so a graph cannot keep its index: green goes from 34 to
    // 14 and red from 33 to 13.
    fyr__copy_emitter_graphs(emitter_set, ribbon_set, 1, 2);
    EXPECT_EQ(values(fyr__get_set_graph(ribbon_set, 14)), (std::vector<f32>{0.5f, 1}));
    EXPECT_EQ(fyr__get_set_graph(ribbon_set, 33 - 20)->nodes.count, 2u);

    u32 copy = fyr__allocate_graph_set(library_, 1);
    // Fetched again because allocating a set can grow the vector and move its elements, which
    // would leave the earlier pointer dangling.
    emitter_set = fyr__get_graph_set(library_, emitter.graph_set_index);
    emitter_set->color_interpolation_mode = 2;
    emitter_set->color_ramp_position = 5;
    fyr_graph_set *copy_set = fyr__get_graph_set(library_, copy);
    // Source and copy start with different ramp positions, 5 and 9, to show that the copy keeps
    // its own while taking over the interpolation mode.
    copy_set->color_ramp_position = 9;
    fyr__copy_graph_set(emitter_set, copy_set);
    EXPECT_EQ(values(fyr__get_set_graph(copy_set, 35)), (std::vector<f32>{0.75f, 1}));
    EXPECT_EQ(copy_set->color_interpolation_mode, 2u);
    EXPECT_EQ(copy_set->color_ramp_position, 9);
    fyr__copy_graph_set(copy_set, copy_set);
    EXPECT_EQ(values(fyr__get_set_graph(copy_set, 35)), (std::vector<f32>{0.75f, 1}));

    // Unlike fyr__free_graph_set, which brings the graph count to 0, this empties the graphs and
    // leaves all 60 in the set.
    fyr__free_graph_set_nodes(copy_set);
    EXPECT_EQ(fyr__get_set_graph(copy_set, 35)->nodes.count, 0u);
    EXPECT_EQ(copy_set->graphs.count, 60u);
}

}  // namespace
