// The Graphs window's frame on a toolkit context without a window: an
// emitter's three-slot graph (width, height, depth) of 64 nodes each, against
// the same window drawn empty as the baseline of the same run. Besides the
// time it reports, after a warm-up, the toolkit's allocations and the particle
// pool's block splits (each pool allocation that carves a block) per frame.
#include <benchmark/benchmark.h>

#include <imgui.h>

#include <memory>

#include "editor/shell/editor.h"

namespace {

// A running total that is never reset: each run subtracts the value it read after its warm-up.
// Frees are not subtracted, so memory allocated and released within one frame still counts.
u64 g_toolkit_allocations = 0;
u64 g_pool_splits = 0;

void *CountingAlloc(size_t size, void *) {
    ++g_toolkit_allocations;
    return malloc(size);
}
void CountingFree(void *memory, void *) { free(memory); }
void CountSplit(void *, fyr_block_header *, fyr_block_header *) { ++g_pool_splits; }

struct Session {
    std::unique_ptr<fyr_editor::Editor> editor;
    ImGuiContext *context = nullptr;
    fyr_effect_library *library = nullptr;
    fyr_effect_descriptor *emitter = nullptr;

    Session() {
        fyr_InitialiseMemory(64ull << 20);
        // Set before CreateContext so the context's own memory comes from the counting allocator
        // too, and every block is later freed by the function that matches it.
        ImGui::SetAllocatorFunctions(CountingAlloc, CountingFree);
        context = ImGui::CreateContext();
        ImGuiIO &io = ImGui::GetIO();
        // Without an ini file no saved window layout is read or written, so runs do not influence
        // each other.
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1280, 720);
        io.DeltaTime = 1.0f / 60.0f;
        // With no renderer backend to do it, the font atlas has to be built here before the first
        // NewFrame.
        io.Fonts->Build();
        editor = std::make_unique<fyr_editor::Editor>();
        editor->InitGraphLookupTables();
        library = fyr_CreateLibrary();
        editor->library = library;
        fyr_effect_descriptor *effect = fyr__add_effect(library, "Effect");
        emitter = fyr__add_particle_emitter(effect, "Emitter");
        editor->SyncLibraryRecords(library);
        editor->current_effect = effect;
        editor->current_emitter = emitter;
        editor->selected_item = emitter;
        editor->InitGraphEditorRecords(&editor->graph_editor_records);
        fyr_graph_set *set = fyr__get_graph_set(library, emitter->graph_set_index);
        // The property's value doubles as the seed, so the three curves differ. The loop relies on
        // width to depth being consecutive values.
        for (u32 type = FYR_GRAPH_PROPERTY_EMITTER_WIDTH; type <= FYR_GRAPH_PROPERTY_EMITTER_DEPTH; ++type)
            FillNodes(fyr__get_set_graph(set, fyr__get_graph_set_index_of_type((u32)set->set_kind, type)), type);
        editor->SelectGraph(FYR_GRAPH_PROPERTY_EMITTER_HEIGHT, (i32)emitter->graph_set_index, 0, 0);
        // Hooked up last, so the splits made while building the library are not counted.
        fyr__get_allocator()->split_callback = CountSplit;
    }
    static void FillNodes(fyr_graph *graph, u32 seed) {
        fyr__reset_graph_nodes(graph, 1, (u32)graph->range_kind, true);
        // The reset supplies the first node and this adds 63 more, at 60 to 3780. Values stay
        // within 1 to 5: with seed 0, nodes 1, 2 and 3 get 3, 5 and 2.
        for (u32 i = 1; i < 64; ++i) fyr__add_graph_node_at(graph, i * 60.0f, 1 + ((i * 7 + seed) % 5), 0, 0, 0, 0, 0);
    }
    void Frame(bool graphs) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1200, 700));
        if (graphs) {
            editor->DrawGraphsWindow();
        } else {
            ImGui::Begin("Graphs###graphs1");
            ImGui::End();
        }
        ImGui::Render();
    }
};

Session &GetSession() {
    // Built on the first call and shared by both benchmarks, so setup falls outside the timed
    // loop.
    static Session session;
    return session;
}

void Run(benchmark::State &state, bool graphs) {
    Session &session = GetSession();
    for (int i = 0; i < 120; ++i) session.Frame(graphs);  // warm-up: lists reach their size
    const u64 toolkit_before = g_toolkit_allocations, pool_before = g_pool_splits;
    u64 frames = 0;
    for (auto _ : state) {
        session.Frame(graphs);
        ++frames;
    }
    // Gross allocations divided by timed frames: 300 over 100 frames reports 3.
    state.counters["toolkit_allocs_per_frame"] = (double)(g_toolkit_allocations - toolkit_before) / (double)frames;
    state.counters["pool_splits_per_frame"] = (double)(g_pool_splits - pool_before) / (double)frames;
}

void BM_GraphsWindow3x64Nodes_Baseline(benchmark::State &state) { Run(state, false); }
void BM_GraphsWindow3x64Nodes(benchmark::State &state) { Run(state, true); }

BENCHMARK(BM_GraphsWindow3x64Nodes_Baseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GraphsWindow3x64Nodes)->Unit(benchmark::kMicrosecond);

}  // namespace
