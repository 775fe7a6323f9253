// Default graphs of new sets and of graphs that a load left empty, checked
// against tests/data/graph_defaults.txt (generated from the default tables by
// tests/data/make_graph_defaults.py).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <sparkweave/sparkweave.h>

#include "library_text.h"

namespace {

// One node as the data file lists it. A curve node in a new graph must carry flag 0x8 and fixed
// handles, which is why the file needs no handle columns.
struct ExpectedNode {
    f32 x;
    f32 value;
    bool curve;
};

// One row of the data file, describing the same graph twice: nodes and kind after a reset that
// writes nodes, fill_nodes and fill_kind after fyr__fill_empty_graphs has run on it while empty.
// index is the graph's place in its set.
struct ExpectedGraph {
    u32 index;
    u32 type;
    std::string name;
    std::vector<ExpectedNode> nodes;
    u32 kind;
    std::vector<ExpectedNode> fill_nodes;
    u32 fill_kind;
};

// Splits on ';' into nodes and each node on ',' into fields, so "0,0;1,1,curve" gives {0, 0,
// false} and {1, 1, true}. Empty text gives no nodes.
std::vector<ExpectedNode> ParseNodes(const std::string &text) {
    std::vector<ExpectedNode> nodes;
    std::stringstream pairs(text);
    std::string pair;
    while (std::getline(pairs, pair, ';')) {
        std::stringstream fields(pair);
        std::string x, value, curve;
        std::getline(fields, x, ',');
        std::getline(fields, value, ',');
        std::getline(fields, curve, ',');
        // A node without a third field leaves curve empty and so counts as a plain node; nothing
        // but the exact word "curve" sets the flag.
        nodes.push_back({strtof(x.c_str(), nullptr), strtof(value.c_str(), nullptr), curve == "curve"});
    }
    return nodes;
}

// Set kind -> its graphs in index order.
std::map<u32, std::vector<ExpectedGraph>> LoadExpected() {
    // The tests look these sets up by descriptor type as well, so the kinds for effect, emitter
    // and ribbon have to equal the types 0, 1 and 2.
    std::map<u32, std::vector<ExpectedGraph>> sets;
    const std::map<std::string, u32> kinds = {{"effect", FYR_GRAPH_SET_EFFECT},
                                              {"emitter", FYR_GRAPH_SET_PARTICLE_EMITTER},
                                              {"ribbon", FYR_GRAPH_SET_RIBBON_EMITTER},
                                              {"transform", FYR_GRAPH_SET_TRANSFORM}};
    // A file that cannot be opened yields no lines and so an empty map, which the fixture's SetUp
    // reports.
    std::ifstream file(FYR_TEST_DATA_DIR "/graph_defaults.txt");
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::stringstream fields(line);
        std::string set, nodes, fill_nodes;
        ExpectedGraph g;
        // Columns are separated by white space, so neither a name nor a node list may contain a
        // space. The order here must match the one the generator script writes.
        fields >> set >> g.index >> g.type >> g.name >> nodes >> g.kind >> fill_nodes >> g.fill_kind;
        g.nodes = ParseNodes(nodes);
        g.fill_nodes = ParseNodes(fill_nodes);
        // at() throws on an unknown set name instead of filing the row under a wrong kind. Rows
        // keep the file's order, and DataFileAgreesWithTheSetLayouts checks that this is index
        // order.
        sets[kinds.at(set)].push_back(g);
    }
    return sets;
}

// The file is read on the first call and the map is shared by every test after that, so the
// references handed out stay valid until the program ends.
const std::map<u32, std::vector<ExpectedGraph>> &Expected() {
    static const std::map<u32, std::vector<ExpectedGraph>> sets = LoadExpected();
    return sets;
}

// Both ends are included. The answer decides whether a filled graph of one node is expected to
// gain an end node, so it has to agree with the types the library treats as easing graphs.
bool IsEasingType(u32 type) { return type >= 57 && type <= 88; }

// A graph as a new set holds it: the table's nodes, Linear, a multi-node
// graph (a fresh graph is compiled before its type is stored).
void ExpectNewGraph(const fyr_graph *graph, const ExpectedGraph &e) {
    SCOPED_TRACE(e.name);
    EXPECT_EQ(graph->graph_type, e.type);
    EXPECT_EQ((u32)graph->range_kind, e.kind);
    // This holds for the easing types too, unlike in ExpectFilledGraph, where an easing graph of
    // one node must end up with 0.
    EXPECT_EQ(graph->easing_type, 16u);
    // A fatal failure leaves this helper before the loop can ask for a node that is not there; the
    // caller still goes on to the next graph.
    ASSERT_EQ(fyr__get_graph_node_count(graph), e.nodes.size());
    for (u32 i = 0; i < e.nodes.size(); ++i) {
        const fyr_graph_node *node = fyr__get_graph_node(graph, i);
        EXPECT_EQ(node->frame, e.nodes[i].x) << "node " << i;
        EXPECT_EQ(node->value, e.nodes[i].value) << "node " << i;
        EXPECT_EQ(node->position_index, i);
        if (e.nodes[i].curve) {
            // The handles are the same for every curve node: left at (0, 1) and right at (1, 1).
            EXPECT_TRUE(node->flags & 0x8u);
            EXPECT_EQ(node->left_x, 0.0f);
            EXPECT_EQ(node->left_y, 1.0f);
            EXPECT_EQ(node->right_x, 1.0f);
            EXPECT_EQ(node->right_y, 1.0f);
        } else {
            // A plain node must have no flag at all, while a curve node may have others beside
            // 0x8.
            EXPECT_EQ(node->flags, 0u);
        }
    }
}

// A graph filled after loading: the fill column's nodes and kind, compiled
// with its type in place, so an easing graph of one node gains its end node
// at x 1 and becomes Constant.
void ExpectFilledGraph(const fyr_graph *graph, const ExpectedGraph &e) {
    SCOPED_TRACE(e.name);
    EXPECT_EQ(graph->graph_type, e.type);
    EXPECT_EQ((u32)graph->range_kind, e.fill_kind);
    // A copy, because the end node added below must not reach the table that all tests share.
    std::vector<ExpectedNode> nodes = e.fill_nodes;
    u32 easing = 16;
    // A fill column with the single node (0, 0.5) is expected as (0, 0.5), (1, 0.5) with easing 0.
    // An easing graph that already has two nodes stays as listed, with easing 16.
    if (IsEasingType(e.type) && nodes.size() == 1) {
        nodes.push_back({1.0f, nodes[0].value, false});
        easing = 0;
    }
    EXPECT_EQ(graph->easing_type, easing);
    ASSERT_EQ(fyr__get_graph_node_count(graph), nodes.size());
    for (u32 i = 0; i < nodes.size(); ++i) {
        const fyr_graph_node *node = fyr__get_graph_node(graph, i);
        EXPECT_EQ(node->frame, nodes[i].x) << "node " << i;
        EXPECT_EQ(node->value, nodes[i].value) << "node " << i;
        // The flag alone is compared here; the handles of curve nodes are checked for new graphs.
        if (nodes[i].curve) {
            EXPECT_TRUE(node->flags & 0x8u);
        }
    }
    if (IsEasingType(e.type)) {
        f32 start[4], end[4];
        // The compiled start and end are four-float vectors, copied out to reach their first lane,
        // which must hold the value of the first and of the last node. For a graph that had one
        // node both are the same value.
        _mm_storeu_ps(start, graph->compiled[FYR_GRAPH_COMPILED_START]);
        _mm_storeu_ps(end, graph->compiled[FYR_GRAPH_COMPILED_END]);
        EXPECT_EQ(start[0], nodes.front().value);
        EXPECT_EQ(end[0], nodes.back().value);
    }
}

// Gives each test its own library, plus a list of the descriptors that a test made outside the
// library's tree.
class GraphDefaultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        fyr_InitialiseMemory(64ull << 20);
        library = fyr_CreateLibrary();
        ASSERT_NE(library, nullptr);
        // The four sets are effect, emitter, ribbon and transform. Failing here skips the test
        // body, whose lookups with at() would otherwise throw.
        ASSERT_EQ(Expected().size(), 4u) << "graph_defaults.txt is missing or incomplete";
    }
    void TearDown() override {
        // These are in no tree, so they are freed one by one, and before the library because they
        // point to it and their graph sets were allocated from it.
        for (fyr_effect_descriptor *d : loose) fyr__free_effect_descriptor(d);
        fyr_FreeLibrary(library);
    }

    // A descriptor of the type with fresh sets, not in any tree.
    fyr_effect_descriptor *MakeDescriptor(u32 type) {
        fyr_effect_descriptor *d = fyr_CreateEffectDescriptor(type);
        d->library = library;
        // The descriptor type doubles as the kind of the attribute set. Both set indices must be
        // in place before Reset, which works on the graphs of these sets.
        d->graph_set_index = fyr__allocate_graph_set(library, (i32)type);
        d->transform_graph_set_index = fyr__allocate_transform_graph_set(library);
        loose.push_back(d);
        return d;
    }
    // With nodes true each graph gets its default nodes, as a new item does; with false it gets
    // kind, easing and type but is left empty, as before a load. Transform graphs are reset for
    // every type, the attribute graphs by the function for the type. Any type other than 0 and 1
    // is taken as a ribbon emitter, so pass nothing but 0, 1 or 2.
    static void Reset(fyr_effect_descriptor *d, bool nodes) {
        fyr__reset_transform_graphs(d, nodes);
        switch (d->type) {
        case 0: fyr__reset_effect_graphs(d, nodes); break;
        case 1: fyr__reset_emitter_graphs(d, nodes); break;
        default: fyr__reset_ribbon_emitter_graphs(d, nodes); break;
        }
    }
    // Looks in the fixture's library, so an index taken from a loaded library must not be passed
    // here.
    fyr_graph_set *Set(u32 index) { return fyr__get_graph_set(library, index); }

    // Picks the expected attributes by the descriptor's own type, so it works for types 0, 1 and
    // 2; at() throws for a folder or another type without a table.
    void ExpectNewSets(fyr_effect_descriptor *d) {
        const std::vector<ExpectedGraph> &attributes = Expected().at(d->type);
        const std::vector<ExpectedGraph> &transforms = Expected().at(FYR_GRAPH_SET_TRANSFORM);
        // The loops below visit the graphs the file lists, so without this count an extra graph in
        // the set would go unnoticed.
        ASSERT_EQ(fyr__get_set_graph_count(Set(d->graph_set_index)), attributes.size());
        for (const ExpectedGraph &e : attributes) ExpectNewGraph(fyr__get_set_graph(Set(d->graph_set_index), e.index), e);
        for (const ExpectedGraph &e : transforms) {
            ExpectNewGraph(fyr__get_set_graph(Set(d->transform_graph_set_index), e.index), e);
        }
    }

    fyr_effect_library *library = nullptr;
    std::vector<fyr_effect_descriptor *> loose;
};

TEST_F(GraphDefaultsTest, DataFileAgreesWithTheSetLayouts) {
    for (const auto &[kind, graphs] : Expected()) {
        u32 count = 0;
        // The layout is one graph type per entry, in index order. The other tests address graphs
        // by the file's index and rely on the match proved here.
        const u8 *layout = fyr__get_graph_set_layout(kind, &count);
        ASSERT_NE(layout, nullptr);
        ASSERT_EQ(count, graphs.size());
        for (u32 i = 0; i < count; ++i) {
            // Rows must be listed without gaps or swaps, since i addresses the row and the layout
            // entry alike.
            EXPECT_EQ(graphs[i].index, i);
            EXPECT_EQ(layout[i], graphs[i].type) << graphs[i].name;
            EXPECT_EQ(fyr__get_graph_name(graphs[i].type).data, graphs[i].name);
        }
    }
}

TEST_F(GraphDefaultsTest, NewSetsHoldEveryDefault) {
    for (u32 type : {0u, 1u, 2u}) {
        SCOPED_TRACE(type);
        fyr_effect_descriptor *d = MakeDescriptor(type);
        Reset(d, true);
        ExpectNewSets(d);
    }
}

TEST_F(GraphDefaultsTest, NewEffectsAndRibbonEmittersGetTheDefaults) {
    // These items are made by the library's own add functions and sit in its tree, so they are not
    // put in loose. No Reset call is needed: adding must already have written the defaults.
    fyr_effect_descriptor *effect = fyr__add_effect(library, "Effect");
    ASSERT_NE(effect, nullptr);
    ExpectNewSets(effect);
    fyr_effect_descriptor *ribbon = fyr__add_emitter(effect, "Ribbon");
    ASSERT_NE(ribbon, nullptr);
    ExpectNewSets(ribbon);
}

TEST_F(GraphDefaultsTest, ResetWithoutNodesSetsKindEasingAndType) {
    for (u32 type : {0u, 1u, 2u}) {
        SCOPED_TRACE(type);
        fyr_effect_descriptor *d = MakeDescriptor(type);
        Reset(d, true);  // nodes that the reset must remove
        Reset(d, false);
        // Runs over the attribute set and then the transform set. The comparison with type tells
        // them apart, as the transform kind is a separate key in the expected map.
        for (u32 set : {type, (u32)FYR_GRAPH_SET_TRANSFORM}) {
            u32 index = set == type ? d->graph_set_index : d->transform_graph_set_index;
            for (const ExpectedGraph &e : Expected().at(set)) {
                const fyr_graph *graph = fyr__get_set_graph(Set(index), e.index);
                SCOPED_TRACE(e.name);
                EXPECT_EQ(fyr__get_graph_node_count(graph), 0u);
                // The new graph's kind is expected here, not fill_kind, because nothing has been
                // filled yet.
                EXPECT_EQ((u32)graph->range_kind, e.kind);
                EXPECT_EQ(graph->graph_type, e.type);
                EXPECT_EQ(graph->easing_type, 16u);
            }
        }
    }
}

// The way a load builds an item: reset without nodes, read the file's nodes,
// then fill every graph that got none.
TEST_F(GraphDefaultsTest, LoadedItemsFillEmptyGraphsWithTheFillDefaults) {
    for (u32 type : {0u, 1u, 2u}) {
        SCOPED_TRACE(type);
        fyr_effect_descriptor *d = MakeDescriptor(type);
        Reset(d, false);
        // The reset has to come first: it stores each graph's type, and the fill compiles with
        // that type to give easing graphs their end node.
        fyr__fill_empty_graphs(d);
        for (const ExpectedGraph &e : Expected().at(type)) {
            ExpectFilledGraph(fyr__get_set_graph(Set(d->graph_set_index), e.index), e);
        }
        for (const ExpectedGraph &e : Expected().at(FYR_GRAPH_SET_TRANSFORM)) {
            ExpectFilledGraph(fyr__get_set_graph(Set(d->transform_graph_set_index), e.index), e);
        }
    }
}

TEST_F(GraphDefaultsTest, FillLeavesGraphsWithNodesAlone) {
    fyr_effect_descriptor *d = MakeDescriptor(FYR_DESCRIPTOR_PARTICLE_EMITTER);
    Reset(d, false);
    // The file gave "base_life" (index 10) two nodes and "transform_yaw" one.
    fyr_graph *life = fyr__get_set_graph(Set(d->graph_set_index), 10);
    fyr_graph_node node = {};
    node.frame = 0;
    node.value = 250;
    // The same node variable is changed and added again below, so each add must keep its own copy;
    // the checks for 250 and 750 would show it if one did not.
    fyr__add_graph_node(life, &node);
    node.frame = 500;
    node.value = 750;
    fyr__add_graph_node(life, &node);
    fyr_graph *yaw = fyr__get_set_graph(Set(d->transform_graph_set_index), 2);
    node.frame = 0;
    node.value = -3;
    fyr__add_graph_node(yaw, &node);

    // Filling goes graph by graph: life and yaw keep their nodes although other graphs of the same
    // two sets are still empty.
    fyr__fill_empty_graphs(d);
    ASSERT_EQ(fyr__get_graph_node_count(life), 2u);
    EXPECT_EQ(fyr__get_graph_node(life, 0)->value, 250.0f);
    EXPECT_EQ(fyr__get_graph_node(life, 1)->value, 750.0f);
    ASSERT_EQ(fyr__get_graph_node_count(yaw), 1u);
    EXPECT_EQ(fyr__get_graph_node(yaw, 0)->value, -3.0f);
    // Its neighbours were filled.
    EXPECT_EQ(fyr__get_graph_node_count(fyr__get_set_graph(Set(d->graph_set_index), 11)), 1u);
    EXPECT_EQ(fyr__get_graph_node_count(fyr__get_set_graph(Set(d->transform_graph_set_index), 1)), 1u);
}

TEST_F(GraphDefaultsTest, FillingAFolderChangesNothing) {
    fyr_effect_descriptor *folder = fyr__add_folder(library, "Folder");
    ASSERT_NE(folder, nullptr);
    // Counted after the folder was added, so that whatever adding it allocates is not blamed on
    // the fill.
    u32 sets = library->graph_sets.count;
    fyr__fill_empty_graphs(folder);
    EXPECT_EQ(library->graph_sets.count, sets);
}

// Every node of every default, for a new graph and for one filled after a
// load, lies inside the range of the graph's kind (handles too), and a new
// graph has its type's kind: a load cuts every node to that range, so a
// saved default comes back as it was.
TEST_F(GraphDefaultsTest, EveryDefaultLiesInsideItsRange) {
    for (u32 type : {0u, 1u, 2u}) {
        for (bool filled : {false, true}) {
            SCOPED_TRACE(std::to_string(type) + (filled ? " filled" : " new"));
            fyr_effect_descriptor *d = MakeDescriptor(type);
            // The new variant gets its nodes from the reset; the filled one is left empty here and
            // gets them from the fill on the next line.
            Reset(d, !filled);
            if (filled) fyr__fill_empty_graphs(d);
            for (u32 index : {d->graph_set_index, d->transform_graph_set_index}) {
                fyr_graph_set *set = Set(index);
                for (u32 g = 0; g < fyr__get_set_graph_count(set); ++g) {
                    const fyr_graph *graph = fyr__get_set_graph(set, g);
                    SCOPED_TRACE(fyr__get_graph_name(graph->graph_type).data);
                    // Skipped for filled graphs, since a fill may give a graph another kind than
                    // its type's, as the file's separate fill_kind column allows.
                    if (!filled)
                        EXPECT_EQ((u32)graph->range_kind, (u32)fyr__get_graph_type_info(graph->graph_type)->range_kind);
                    // Taken from the kind the graph holds now, so a filled graph is measured
                    // against the range of its fill kind.
                    const fyr_graph_range r = fyr__get_graph_range((u32)graph->range_kind);
                    // Both limits belong to the range, so a default may lie exactly on one.
                    auto inside = [&](f32 x, f32 y) {
                        return x >= r.x_min && x <= r.x_max && y >= r.value_min && y <= r.value_max;
                    };
                    // An empty graph would pass the loop below without a single check.
                    ASSERT_GT(fyr__get_graph_node_count(graph), 0u);
                    for (u32 i = 0; i < fyr__get_graph_node_count(graph); ++i) {
                        const fyr_graph_node *n = fyr__get_graph_node(graph, i);
                        EXPECT_TRUE(inside(n->frame, n->value)) << "node " << i << ": " << n->frame << ", " << n->value
                                                                << " in kind " << graph->range_kind;
                        // Handles are checked on plain nodes too, so the values these hold must
                        // also lie within the range.
                        EXPECT_TRUE(inside(n->left_x, n->left_y) && inside(n->right_x, n->right_y)) << "node " << i;
                    }
                }
            }
        }
    }
}

// New items written and loaded again keep every default node: each node of
// a new graph is in the loaded graph at its frame with its value (a loaded
// easing graph of one node also gains its end node at x 1).
TEST_F(GraphDefaultsTest, NewDefaultsSurviveASaveAndLoad) {
    fyr_effect_descriptor *effect = fyr__add_effect(library, "Effect");
    ASSERT_NE(fyr__add_particle_emitter(effect, "Emitter"), nullptr);
    ASSERT_NE(fyr__add_emitter(effect, "Ribbon"), nullptr);
    // The library is written as text and wrapped as a package in memory, so the test needs no file
    // on disk.
    const std::string bytes = fyr_test::package_bytes(fyr_test::library_text(library));
    fyr_effect_library *loaded =
        fyr_LoadEffectLibraryFromMemory(bytes.data(), (u32)bytes.size(), nullptr, nullptr, nullptr);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->effects.count, 1u);
    fyr_effect_descriptor *copy = fyr__descriptor_at(&loaded->effects, 0);
    // Children are paired by position below, which needs equal counts and the same order on both
    // sides.
    ASSERT_EQ(copy->children.count, effect->children.count);
    std::vector<std::pair<fyr_effect_descriptor *, fyr_effect_descriptor *>> items = {{effect, copy}};
    for (u32 i = 0; i < effect->children.count; ++i)
        items.push_back({fyr__descriptor_at(&effect->children, i), fyr__descriptor_at(&copy->children, i)});
    for (const auto &[made, read] : items) {
        for (bool transform : {false, true}) {
            // Set indices belong to their own library: the made item's set comes from the
            // fixture's library, the read item's from the loaded one.
            fyr_graph_set *a = Set(transform ? made->transform_graph_set_index : made->graph_set_index);
            fyr_graph_set *b =
                fyr__get_graph_set(loaded, transform ? read->transform_graph_set_index : read->graph_set_index);
            ASSERT_EQ(fyr__get_set_graph_count(a), fyr__get_set_graph_count(b));
            for (u32 g = 0; g < fyr__get_set_graph_count(a); ++g) {
                const fyr_graph *before = fyr__get_set_graph(a, g), *after = fyr__get_set_graph(b, g);
                SCOPED_TRACE(std::string(made->name.data) + " " + fyr__get_graph_name(before->graph_type).data);
                // Walks the nodes of the graph before saving, so extra nodes after loading are
                // accepted: an easing graph saved as (0, v) may come back as (0, v), (1, v).
                for (u32 i = 0; i < fyr__get_graph_node_count(before); ++i) {
                    const fyr_graph_node *node = fyr__get_graph_node(before, i);
                    const fyr_graph_node *kept = nullptr;
                    // Frames are matched exactly, without a tolerance, so the written text has to
                    // keep enough digits to give back the same float.
                    for (u32 j = 0; j < fyr__get_graph_node_count(after) && !kept; ++j)
                        if (fyr__get_graph_node(after, j)->frame == node->frame) kept = fyr__get_graph_node(after, j);
                    ASSERT_NE(kept, nullptr) << "node at " << node->frame;
                    EXPECT_EQ(kept->value, node->value) << "node at " << node->frame;
                }
            }
        }
    }
    // TearDown frees the fixture's library and knows nothing of this one.
    fyr_FreeLibrary(loaded);
}

// Single-graph resets. Nodes are (x, value) pairs in order.
TEST_F(GraphDefaultsTest, SingleGraphResets) {
    // value is the wanted default and kind decides whether it is used: 0.5 with kind 29 gives the
    // node (0, 0.5) from fyr__reset_graph_nodes, but the ramp (0, 0), (1, 1) from
    // fyr__reset_graph_to_default. Kind 23 gives the ramp from both, and nodes false leaves the
    // graph empty.
    struct Case {
        const char *what;
        bool to_default;  // fyr__reset_graph_to_default, else fyr__reset_graph_nodes
        f32 value;
        u32 kind;
        bool nodes;
        std::vector<std::pair<f32, f32>> expected;
    } cases[] = {
        {"nodes, kind 29: one node", false, 0.5f, 29, true, {{0, 0.5f}}},
        {"default, kind 29: two nodes", true, 0.5f, 29, true, {{0, 0}, {1, 1}}},
        {"nodes, kind 23: two nodes", false, 0.5f, 23, true, {{0, 0}, {1, 1}}},
        {"default, kind 23: two nodes", true, 0.5f, 23, true, {{0, 0}, {1, 1}}},
        {"default, kind 14 keeps 300", true, 300, 14, true, {{0, 300}}},
        {"default, kind 8 keeps 1000", true, 1000, 8, true, {{0, 1000}}},
        {"default, kind 19 keeps 30", true, 30, 19, true, {{0, 30}}},
        {"default without nodes", true, 5, 6, false, {}},
        {"nodes without nodes", false, 5, 6, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fyr_graph graph;
        fyr__init_graph(&graph, 8);
        graph.graph_type = 44;  // a multi-node type
        fyr__set_graph_range_kind(&graph, 0);
        // Kind 0 and easing 4 are results that no default reset in the table expects, so a field
        // left alone can be told from one that was set.
        graph.easing_type = 4;
        // Old nodes that the reset must remove.
        fyr__add_graph_node_at(&graph, 0, 2, 0, 0, 0, 0, 0);
        // With three old nodes, more than any case expects, a reset that keeps them fails on the
        // count.
        fyr__add_graph_node_at(&graph, 100, 3, 0, 0, 0, 0, 0);
        fyr__add_graph_node_at(&graph, 200, 4, 0, 0, 0, 0, 0);

        if (c.to_default) {
            fyr__reset_graph_to_default(&graph, c.value, c.kind, c.nodes);
            EXPECT_EQ((u32)graph.range_kind, c.kind);
            EXPECT_EQ(graph.easing_type, 16u);
            // Expected in the case without nodes as well, so an empty graph is compiled too.
            EXPECT_TRUE(graph.flags & FYR_GRAPH_MULTI_NODE);  // compiled
        } else {
            // The kind passed here shapes the nodes but is not stored: kind 23 yields the ramp
            // while range_kind stays 0.
            fyr__reset_graph_nodes(&graph, c.value, c.kind, c.nodes);
            EXPECT_EQ(graph.range_kind, 0);   // kind unchanged
            EXPECT_EQ(graph.easing_type, 4u);  // easing unchanged
            EXPECT_FALSE(graph.flags & FYR_GRAPH_MULTI_NODE);  // not compiled
        }
        EXPECT_EQ(graph.graph_type, 44u);
        ASSERT_EQ(fyr__get_graph_node_count(&graph), c.expected.size());
        for (u32 i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(fyr__get_graph_node(&graph, i)->frame, c.expected[i].first);
            EXPECT_EQ(fyr__get_graph_node(&graph, i)->value, c.expected[i].second);
        }
        // This graph is a local variable outside any library, so its nodes must be freed by hand.
        fyr__free_graph_nodes(&graph);
    }
}

// A default does not depend on the kind the graph held before the reset.
TEST_F(GraphDefaultsTest, DefaultsDoNotDependOnThePreviousKind) {
    for (u32 previous : {0u, 1u, 26u}) {
        SCOPED_TRACE(previous);
        fyr_graph graph;
        fyr__init_graph(&graph, 8);
        fyr__set_graph_range_kind(&graph, previous);
        // The value 300 must be judged by the range of kind 14. If the node were cut to the range
        // of the previous kind first, the result could differ between the three rounds.
        fyr__reset_graph_to_default(&graph, 300, 14, true);
        ASSERT_EQ(fyr__get_graph_node_count(&graph), 1u);
        EXPECT_EQ(fyr__get_graph_node(&graph, 0)->value, 300.0f);
        fyr__free_graph_nodes(&graph);
    }
}

TEST_F(GraphDefaultsTest, ResettingAnEasingGraphToDefaultCompilesIt) {
    fyr_graph graph;
    fyr__init_graph(&graph, 8);
    // Set before the reset so that the compile inside it sees an easing type: the value 1 then
    // becomes (0, 1), (1, 1) with easing 0. In a new set the type is stored after compiling, and
    // the graph keeps easing 16.
    graph.graph_type = 57;  // overtime_intensity
    fyr__reset_graph_to_default(&graph, 1, 28, true);
    ASSERT_EQ(fyr__get_graph_node_count(&graph), 2u);
    EXPECT_EQ(fyr__get_graph_node(&graph, 1)->frame, 1.0f);
    EXPECT_EQ(fyr__get_graph_node(&graph, 1)->value, 1.0f);
    EXPECT_EQ(graph.easing_type, 0u);
    EXPECT_EQ(graph.graph_type, 57u);
    fyr__free_graph_nodes(&graph);
}

TEST_F(GraphDefaultsTest, DefaultTables) {
    // Starts at a value that is wrong on purpose, so the check for 0 proves that the call writes
    // the count even when it finds no table.
    u32 count = 99;
    EXPECT_EQ(fyr__get_graph_default_table(7, &count), nullptr);
    EXPECT_EQ(count, 0u);
    for (const auto &[kind, graphs] : Expected()) {
        // Each of the four kinds must have a table with as many entries as the file has rows, so a
        // default added to one and not to the other shows up here.
        const fyr_graph_default *table = fyr__get_graph_default_table(kind, &count);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(count, graphs.size());
    }
}

}  // namespace
