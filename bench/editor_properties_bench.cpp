// The "Properties" window's frame: one toolkit frame drawing the window for a
// particle emitter of a library in memory (one effect of two particle
// emitters and a ribbon, as the editor's tests build it), with every section
// header and every group tree node open. Its baseline, in the same run, is
// the same frame drawing the window empty. No device or window: the toolkit
// runs headless and builds its draw lists, nothing is shown.
//
// Besides the time, after 120 warm-up frames it reports per frame the
// toolkit's allocations (counted through its allocator hooks) and the net
// change of the particle library pool's used block count; zero is the goal
// for both.
#include <benchmark/benchmark.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdlib>
#include <string>

#include "../tests/editor/support/headless_toolkit.h"
#include "../tests/sparkweave/library_text.h"
#include "editor/shell/editor.h"

namespace {

constexpr int kWarmUpFrames = 120;

u64 g_toolkit_allocations = 0;

void *CountedAlloc(size_t size, void *) {
    ++g_toolkit_allocations;
    return std::malloc(size);
}
void CountedFree(void *block, void *) { std::free(block); }

struct Fixture {
    fyr_editor::Editor *editor = nullptr;
    fyr_effect_library *library = nullptr;
    ImGuiContext *context = nullptr;
};

Fixture &Shared() {
    static Fixture fixture;
    if (fixture.editor) return fixture;
    fyr_InitialiseMemory(64ull << 20);
    ImGui::SetAllocatorFunctions(CountedAlloc, CountedFree, nullptr);
    fixture.editor = new fyr_editor::Editor();
    fyr_editor::Editor *editor = fixture.editor;
    const std::string bytes = fyr_test::package_bytes(fyr_test::generated_library_text(1, 2, false));
    fixture.library = fyr_LoadEffectLibraryFromMemory(bytes.data(), (u32)bytes.size(), nullptr, nullptr, nullptr);
    editor->library = fixture.library;
    editor->InitGraphLookupTables();
    editor->InitGraphEditorRecords(&editor->graph_editor_records);
    editor->BuildPropertyRegistry();
    editor->BuildPropertyReasons();
    editor->SyncLibraryRecords(fixture.library);
    fyr_effect_descriptor *effect = fyr_GetLibraryEffect(fixture.library, 0);
    editor->current_effect = effect;
    editor->current_emitter = fyr__descriptor_at(&effect->children, 0);
    editor->selected_item = editor->current_emitter;
    fixture.context = fyr_editor_test::CreateHeadlessToolkit();
    ImGui::GetIO().DisplaySize = ImVec2(1280, 4000);
    return fixture;
}

void EmptyWindow(fyr_editor::Editor *editor) {
    editor->BeginDockedWindow("Properties", nullptr);
    editor->EndDockedWindow();
}

void PropertiesWindow(fyr_editor::Editor *editor) { editor->DrawProperties(); }

void Frame(fyr_editor::Editor *editor, void (*draw)(fyr_editor::Editor *)) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(700, 4000));
    draw(editor);
    ImGui::Render();
}

// Opens every section header and every group tree node of the window.
void OpenEverything(fyr_editor::Editor *editor) {
    ImGuiWindow *window = ImGui::FindWindowByName("Properties");
    if (!window) return;
    for (u32 s = 0; s < editor->property_sections.count; ++s) {
        auto *section = fyr__vector_at<fyr_editor::PropertySection>(&editor->property_sections, s);
        window->StateStorage.SetInt(ImHashStr(section->name.data, 0, window->ID), 1);
        for (u32 g = 0; g < section->groups.count; ++g) {
            auto *group = fyr__vector_at<fyr_editor::PropertyGroup>(&section->groups, g);
            window->StateStorage.SetInt(ImHashStr(group->name.data, 0, window->ID), 1);
        }
    }
}

void RunFrames(benchmark::State &state, void (*draw)(fyr_editor::Editor *), bool open_all) {
    Fixture &fixture = Shared();
    Frame(fixture.editor, draw);
    if (open_all) OpenEverything(fixture.editor);
    for (int i = 0; i < kWarmUpFrames; ++i) Frame(fixture.editor, draw);
    const u64 allocations_before = g_toolkit_allocations;
    const i64 blocks_before = fyr__get_allocator()->used_block_count;
    u64 frames = 0;
    for (auto _ : state) {
        Frame(fixture.editor, draw);
        ++frames;
    }
    const f64 per_frame = frames ? 1.0 / (f64)frames : 0.0;
    state.counters["toolkit_allocs_per_frame"] = (f64)(g_toolkit_allocations - allocations_before) * per_frame;
    state.counters["pool_blocks_per_frame"] = (f64)((i64)fyr__get_allocator()->used_block_count - blocks_before) * per_frame;
    state.counters["vertices"] = (f64)ImGui::GetDrawData()->TotalVtxCount;
}

void BM_PropertiesWindowFrame_Baseline(benchmark::State &state) { RunFrames(state, EmptyWindow, false); }

void BM_PropertiesWindowFrame(benchmark::State &state) { RunFrames(state, PropertiesWindow, true); }

}  // namespace

BENCHMARK(BM_PropertiesWindowFrame_Baseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PropertiesWindowFrame)->Unit(benchmark::kMicrosecond);
