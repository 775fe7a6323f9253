// The effect library window's frame with a library of 1,000 effects of 4
// emitters each (3 particle emitters and a ribbon), every effect's row open
// (5,000 rows), against the
// same frame with the window closed (its baseline, in the same run). And the
// filter: the time per keystroke of a filter of 3 characters or more over
// that library, against a keystroke that leaves fewer than 3 (which only
// clears the marks). No device or window: the toolkit runs headless.
#include <benchmark/benchmark.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <string>

#include "../tests/editor/support/headless_toolkit.h"
#include "../tests/sparkweave/library_text.h"
#include "editor/library/effect_records.h"
#include "editor/shell/editor.h"

namespace {

constexpr u32 kEffects = 1000;
constexpr u32 kParticleEmitters = 3;  // and one ribbon
constexpr int kWarmUpFrames = 30;

struct Fixture {
    fyr_editor::Editor *editor = nullptr;
    ImGuiContext *context = nullptr;
};

Fixture &Shared() {
    static Fixture fixture;
    if (fixture.editor) return fixture;
    fyr_InitialiseMemory(512ull << 20);
    fixture.editor = new fyr_editor::Editor();
    fyr_editor::Editor *editor = fixture.editor;
    const std::string bytes = fyr_test::package_bytes(fyr_test::generated_library_text(kEffects, kParticleEmitters, false));
    editor->library = fyr_LoadEffectLibraryFromMemory(bytes.data(), (u32)bytes.size(), nullptr, nullptr, nullptr);
    editor->InitGraphLookupTables();
    editor->SyncLibraryRecords(editor->library);
    for (u32 i = 0; i < editor->library->effects.count; ++i) {
        fyr_effect_descriptor *effect = fyr__descriptor_at(&editor->library->effects, i);
        fyr_editor::EffectEditorRecord *record = editor->GetEffectRecord(fyr__get_descriptor_user_data(effect));
        record->row_close_request = 0;
        record->row_open_request = 1;
    }
    fixture.context = fyr_editor_test::CreateHeadlessToolkit();
    ImGui::GetIO().DisplaySize = ImVec2(1280, 720);
    return fixture;
}

void ClosedWindow(fyr_editor::Editor *) {}

void LibraryWindow(fyr_editor::Editor *editor) { editor->DrawEffectLibrary(); }

void Frame(fyr_editor::Editor *editor, void (*draw)(fyr_editor::Editor *)) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(500, 720));
    draw(editor);
    ImGui::Render();
}

void RunFrames(benchmark::State &state, void (*draw)(fyr_editor::Editor *)) {
    Fixture &fixture = Shared();
    for (int i = 0; i < kWarmUpFrames; ++i) Frame(fixture.editor, LibraryWindow);
    for (auto _ : state) Frame(fixture.editor, draw);
    state.counters["rows"] = (f64)fixture.editor->flat_rows.count;
}

void BM_LibraryWindowFrame_Baseline(benchmark::State &state) { RunFrames(state, ClosedWindow); }
void BM_LibraryWindowFrame(benchmark::State &state) { RunFrames(state, LibraryWindow); }

// Keystrokes that type "ffect 99" one character at a time over and over.
void RunKeystrokes(benchmark::State &state, bool filtering) {
    Fixture &fixture = Shared();
    fyr_editor::Editor *editor = fixture.editor;
    const char *text = "ffect 99";
    u32 length = 3;
    for (auto _ : state) {
        snprintf(editor->library_filter, fyr_editor::kFilterSize, "%.*s", (int)(filtering ? length : 2), text);
        if (filtering) editor->FilterLibrary();
        else editor->ClearLibraryFilter();
        length = length == 8 ? 3 : length + 1;
    }
    editor->ClearLibraryFilter();
}

void BM_LibraryFilterKeystroke_Baseline(benchmark::State &state) { RunKeystrokes(state, false); }
void BM_LibraryFilterKeystroke(benchmark::State &state) { RunKeystrokes(state, true); }

}  // namespace

BENCHMARK(BM_LibraryWindowFrame_Baseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibraryWindowFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibraryFilterKeystroke_Baseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibraryFilterKeystroke)->Unit(benchmark::kMicrosecond);
