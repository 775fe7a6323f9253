// Stand-alone graphs for the graph tests: made on the heap, their nodes and
// records freed when the test ends.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include <sparkweave/sparkweave.h>

namespace fyr_test {

// A node of a test graph: x and value.
struct Point {
    f32 x, value;
};

class OwnGraphsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { fyr_InitialiseMemory(64ull << 20); }

    void TearDown() override {
        for (fyr_graph *graph : graphs_) {
            fyr__free_graph_nodes(graph);
            delete graph;
        }
    }

    // An empty graph of the given type, freed by the fixture.
    fyr_graph *new_graph(u32 type) {
        fyr_graph *graph = new fyr_graph;
        fyr__init_graph(graph, FYR_GRAPH_NODES_PER_BUCKET);
        graph->graph_type = type;
        graphs_.push_back(graph);
        return graph;
    }

    std::vector<fyr_graph *> graphs_;
};

}  // namespace fyr_test
