// A library of one effect ("Effect 0") holding two particle emitters
// ("Emitter 0", "Emitter 1", each with a path) and a ribbon emitter
// ("Ribbon"), with editor records for every item, the graph index tables,
// the effect as the current effect and its initial revision taken: the state
// in which the property rows and the graph editor record edits.
#pragma once

#include <string>

#include "../../sparkweave/library_text.h"
#include "records_test.h"

namespace fyr_editor_test {

class RecordingTest : public RecordsTest {
protected:
    void SetUp() override {
        RecordsTest::SetUp();
        editor->SyncLibraryRecords(library);
        effect = fyr_GetLibraryEffect(library, 0);
        ASSERT_EQ(effect->children.count, 3u);
        emitter = Child(effect, 0);
        ribbon = Child(effect, 2);
        editor->current_effect = effect;
        editor->AddInitialRevision(effect);
        ASSERT_EQ(History()->count, 1u);
    }
    fyr_effect_library *MakeLibrary() override {
        const std::string bytes = fyr_test::package_bytes(fyr_test::generated_library_text(1, 2, false));
        return fyr_LoadEffectLibraryFromMemory(bytes.data(), (u32)bytes.size(), nullptr, nullptr, nullptr);
    }

    using RecordsTest::Entry;
    fyr_vector *History() { return &Record(effect)->history; }
    fyr_editor::HistoryEntry *Entry(u32 i) { return fyr__vector_at<fyr_editor::HistoryEntry>(History(), i); }
    fyr_editor::HistoryEntry *CurrentEntry() { return Entry((u32)Record(effect)->history_position); }
    static std::string Text(const fyr_stream &stream) { return stream.data ? std::string(stream.data) : ""; }

    // A colour graph of a particle emitter: 0 red, 1 green, 2 blue.
    static fyr_graph *Colour(fyr_effect_descriptor *item, u32 channel) {
        return fyr_test::graph_of(item, FYR_GRAPH_OVERTIME_RED + channel);
    }

    fyr_effect_descriptor *effect = nullptr;
    fyr_effect_descriptor *emitter = nullptr;
    fyr_effect_descriptor *ribbon = nullptr;
};

}  // namespace fyr_editor_test
