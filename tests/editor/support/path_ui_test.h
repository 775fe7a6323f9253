// The headless fixture of the path toolbar and "Edit Path" window tests: a
// toolkit frame test whose library holds the path emitter of path_emitter.h
// with eight nodes up the y axis, edited by the preview's path tools, and
// the emitter's editor record.
#pragma once

#include "editor/library/effect_records.h"
#include "support/path_emitter.h"
#include "support/ui_frame_test.h"

namespace fyr_editor_test {

class PathUiTest : public UiFrameTest {
protected:
    void SetUp() override {
        UiFrameTest::SetUp();
        editor->InitGraphLookupTables();
        editor->library = fyr_CreateLibrary();
        fyr_editor::PathNodeList nodes;
        for (int i = 0; i < 8; ++i) nodes.push_back({0.0f, (f32)i, 0.0f});
        const PathEmitter made = AddPathEmitter(editor.get(), editor->library, nodes);
        emitter = made.emitter;
        path = made.path;
        record = editor->PathEditRecord();
        ASSERT_NE(record, nullptr);
    }

    fyr_effect_descriptor *emitter = nullptr;
    fyr_emitter_path *path = nullptr;
    fyr_editor::EffectEditorRecord *record = nullptr;
};

}  // namespace fyr_editor_test
