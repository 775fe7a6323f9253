// Graph evaluation speed: fyr__evaluate_graph on 2, 8 and 32-node graphs and
// the 4-wide easing path, each beside a plain linear interpolation over the
// same nodes (the _Baseline of the same arguments).
#include <benchmark/benchmark.h>

#include <vector>

#include <sparkweave/sparkweave.h>

namespace {

// Must stay a power of two, because the loops wrap their index with & (kSamples - 1), and a
// multiple of 4, because the 4-wide loops read four samples at a time.
constexpr u32 kSamples = 1024;

struct GraphFixture {
    fyr_graph graph;
    std::vector<f32> xs;      // node x
    std::vector<f32> values;  // node values
    std::vector<f32> samples;

    explicit GraphFixture(u32 nodes) {
        fyr_InitialiseMemory(64ull << 20);
        fyr__init_graph(&graph, FYR_GRAPH_NODES_PER_BUCKET);
        graph.graph_type = FYR_GRAPH_BASE_VELOCITY;
        graph.range_kind = 10;
        graph.easing_type = FYR_EASING_LINEAR;
        graph.flags = FYR_GRAPH_MULTI_NODE;
        // Spreads the nodes evenly from 0 to 20000: 2 nodes lie 20000 apart, 8 nodes about 2857.
        // The count must be at least 2, or the divisor is zero.
        f32 step = 20000.0f / (f32)(nodes - 1);
        for (u32 i = 0; i < nodes; ++i) {
            // Fixed but uneven values: 0, 919, 838, 757 and so on, so neighbouring segments differ
            // in height and runs stay comparable.
            f32 value = (f32)((i * 7919u) % 1000u);
            fyr__insert_graph_node(&graph, step * (f32)i, value, 0, 0, 0, 0, 0);
            xs.push_back(step * (f32)i);
            values.push_back(value);
        }
        fyr__reindex_graph_nodes(&graph);
        u32 state = 12345;
        for (u32 i = 0; i < kSamples; ++i) {
            state = state * 1664525u + 1013904223u;
            // Dropping the low 8 bits leaves 24, which an f32 holds exactly, so the quotient lies
            // in [0, 1) and the sample inside the node range. The fixed seed gives both benchmarks
            // the same samples.
            samples.push_back((f32)(state >> 8) / (f32)(1u << 24) * 20000.0f);
        }
    }
    ~GraphFixture() { fyr__free_graph_nodes(&graph); }
};

// The same search and straight-line interpolation over plain arrays.
inline f32 linear_baseline(const std::vector<f32> &xs, const std::vector<f32> &values, f32 x) {
    u32 count = (u32)xs.size();
    // Starting at 1 keeps xs[i - 1] valid. The samples are never below xs[0], which is 0, so the
    // first node beyond x closes the segment that holds it.
    for (u32 i = 1; i < count; ++i)
        if (xs[i] > x) {
            // With two nodes, x = 5000 gives t = 0.25 and a result of 0 + 919 * 0.25 = 229.75.
            f32 t = (x - xs[i - 1]) / (xs[i] - xs[i - 1]);
            return values[i - 1] + (values[i] - values[i - 1]) * t;
        }
    // At or past the last node the last value holds; nothing is extrapolated.
    return values[count - 1];
}

void BM_EvaluateGraph(benchmark::State &state) {
    GraphFixture f((u32)state.range(0));
    u32 i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(fyr__evaluate_graph(&f.graph, f.samples[i], 0.0f));
        i = (i + 1) & (kSamples - 1);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EvaluateGraph)->Arg(2)->Arg(8)->Arg(32);

void BM_EvaluateGraph_Baseline(benchmark::State &state) {
    GraphFixture f((u32)state.range(0));
    u32 i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(linear_baseline(f.xs, f.values, f.samples[i]));
        i = (i + 1) & (kSamples - 1);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EvaluateGraph_Baseline)->Arg(2)->Arg(8)->Arg(32);

// Four particles per call through the compiled vectors and the 4-wide easing
// function (Smooth Step, Bezier sampling on).
struct EasingFixture {
    fyr_graph graph;
    std::vector<f32> samples;
    // The two node values, kept apart from the graph so that the baseline can interpolate without
    // touching it.
    f32 start, end;

    EasingFixture() {
        fyr_InitialiseMemory(64ull << 20);
        fyr__init_graph(&graph, FYR_GRAPH_NODES_PER_BUCKET);
        graph.graph_type = FYR_GRAPH_OVERTIME_WIDTH;
        graph.range_kind = 27;
        graph.easing_type = FYR_EASING_SMOOTH_STEP;
        graph.flags = FYR_GRAPH_USE_BEZIER_SAMPLING;
        fyr__insert_graph_node(&graph, 0, 2, 0, 0, 0, 0, 3);
        fyr__insert_graph_node(&graph, 1, 7, 0, 1, 5, 1, 0);
        fyr__compile_easing_graph(&graph);
        fyr__set_graph_oscillator_data(&graph);
        start = 2;
        end = 7;
        u32 state = 777;
        for (u32 i = 0; i < kSamples; ++i) {
            state = state * 1664525u + 1013904223u;
            // No scaling here: the two nodes sit at 0 and 1, so [0, 1) already covers the curve.
            samples.push_back((f32)(state >> 8) / (f32)(1u << 24));
        }
    }
    ~EasingFixture() { fyr__free_graph_nodes(&graph); }
};

void BM_EasingX4(benchmark::State &state) {
    EasingFixture f;
    // Looked up once, outside the timed loop, so the choice of function is not part of the
    // measured cost.
    fyr_easing_function_x4 easing = fyr__get_easing_function_x4(f.graph.easing_type);
    u32 i = 0;
    for (auto _ : state) {
        // An unaligned load, since the vector promises no 16-byte alignment. The index moves in
        // fours, so the last load starts at 1020 and ends at sample 1023.
        __m128 x = _mm_loadu_ps(&f.samples[i]);
        benchmark::DoNotOptimize(fyr__evaluate_easing_graph_x4(&f.graph, easing, x));
        i = (i + 4) & (kSamples - 1);
    }
    state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_EasingX4);

void BM_EasingX4_Baseline(benchmark::State &state) {
    EasingFixture f;
    u32 i = 0;
    for (auto _ : state) {
        // Four scalar interpolations per iteration, to match the four lanes of one call in
        // BM_EasingX4.
        for (u32 lane = 0; lane < 4; ++lane)
            benchmark::DoNotOptimize(f.start + (f.end - f.start) * f.samples[i + lane]);
        i = (i + 4) & (kSamples - 1);
    }
    state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_EasingX4_Baseline);

}  // namespace
