// The graph lookup upload over real frames of the shared headless context on
// lavapipe with validation on: an edit marks both frame-in-flight copies out
// of date and the next two frames upload once each (the device buffer then
// holds the table's bytes), the third uploads nothing; a table beyond the
// buffers' 1000 records grows only the slot being uploaded and gives it a new
// index; a pending request, a running file operation or an empty table
// postpone the upload with the dirty bytes left set.
#include <gtest/gtest.h>

#include <vorn_vulkan/backend/platform_table.h>

#include <functional>
#include <vector>

#include "../sparkweave/effect_tree.h"
#include "editor/preview/preview_uploads.h"
#include "support/render_set_test.h"

namespace {

using fyr_editor::UploadLookupData;
using fyr_editor_test::BytesOf;
using fyr_editor_test::ReadBuffer;

// One-time buffer copies recorded on the device, counted on their way to
// the back end.
i32 (*real_imm_copy_buffer)(vorn_imm_recorder *, vorn_buffer *, vorn_buffer *, u64, u64, u64) = nullptr;
u32 imm_copies = 0;
i32 CountingImmCopyBuffer(vorn_imm_recorder *recorder, vorn_buffer *source, vorn_buffer *destination, u64 size,
                          u64 source_offset, u64 destination_offset) {
    imm_copies += 1;
    return real_imm_copy_buffer(recorder, source, destination, size, source_offset, destination_offset);
}

class LookupUploadTest : public fyr_editor_test::GpuEditorTest {
protected:
    void SetUp() override {
        GpuEditorTest::SetUp();
        if (HasFatalFailure()) return;
        FreeAllLibraries();  // the table holds only what the test builds
        fyr_editor::CreateGraphLookupBuffers(editor->context, &editor->lookup_buffers);
        ASSERT_NE(editor->lookup_buffers.buffers[0], nullptr);
        ASSERT_NE(editor->lookup_buffers.buffers[1], nullptr);
        real_imm_copy_buffer = device->platform->imm_copy_buffer;
        device->platform->imm_copy_buffer = CountingImmCopyBuffer;
    }
    void TearDown() override {
        if (real_imm_copy_buffer) device->platform->imm_copy_buffer = real_imm_copy_buffer;
        real_imm_copy_buffer = nullptr;
        if (device) vorn_WaitForIdleDevice(device);
        fyr_editor::FreeGraphLookupBuffers(device, &editor->lookup_buffers);
        if (editor->lookup_staging_buffer) vorn_FreeBufferNow(editor->lookup_staging_buffer);
        FreeAllLibraries();
        GpuEditorTest::TearDown();
    }

    static void FreeAllLibraries() {
        fyr_global_store *store = fyr__get_global_store();
        while (fyr__storage_map_size(&store->library_registry) > 0) {
            const u32 last = fyr__storage_map_size(&store->library_registry) - 1;
            fyr_FreeLibrary(*fyr__storage_map_at<fyr_effect_library *>(&store->library_registry, last));
        }
        fyr__rebuild_graph_lookup_data();
    }

    // A library of one effect with `emitters` particle emitters, the table
    // rebuilt and both copies marked out of date, as an edit leaves them.
    void Edit(u32 emitters) {
        fyr_effect_library *library = fyr_CreateLibrary();
        ASSERT_NE(library, nullptr);
        fyr_effect_descriptor *effect = fyr__add_effect(library, "Fx");
        for (u32 i = 0; i < emitters; ++i) fyr_test::add_particle_emitter(effect, "Emitter");
        fyr__rebuild_graph_lookup_data();
        ASSERT_EQ(fyr_GetGraphLookupDataSize(), emitters * FYR_LOOKUP_RECORDS_PER_EMITTER * 48);
        editor->lookup_data_dirty[0] = editor->lookup_data_dirty[1] = 1;
    }

    std::vector<u8> Table() const { return BytesOf(fyr_GetGraphLookupData(), fyr_GetGraphLookupDataSize()); }

    // One frame of the context with the upload where the main loop has it;
    // the frame in flight it used and the copies it made.
    struct Frame {
        u32 fif;
        u32 copies;
    };
    Frame RunFrame() {
        EXPECT_EQ(vorn_BeginFrame(editor->context), 1);
        const u32 fif = vorn_CurrentFIF(editor->context);
        const u32 before = imm_copies;
        UploadLookupData(editor.get());
        const u32 copies = imm_copies - before;
        vorn_EndFrame(editor->context, nullptr);
        return {fif, copies};
    }
};

TEST_F(LookupUploadTest, AnEditUploadsOnceInEachOfTheNextTwoFramesAndNotInTheThird) {
    Edit(2);
    const Frame first = RunFrame();
    const Frame second = RunFrame();
    const Frame third = RunFrame();
    EXPECT_EQ(first.copies, 1u);
    EXPECT_EQ(second.copies, 1u);
    EXPECT_EQ(third.copies, 0u);
    EXPECT_NE(first.fif, second.fif);
    EXPECT_EQ(editor->lookup_data_dirty[0], 0u);
    EXPECT_EQ(editor->lookup_data_dirty[1], 0u);
    for (u32 fif = 0; fif < 2; ++fif)
        EXPECT_EQ(ReadBuffer(device, editor->lookup_buffers.buffers[fif], Table().size()), Table()) << "slot " << fif;
}

TEST_F(LookupUploadTest, ATableBeyondTheBufferGrowsOnlyTheSlotBeingUploadedAndGivesItANewIndex) {
    fyr_editor::GraphLookupBuffers *lookup = &editor->lookup_buffers;
    const u64 record_bytes = FYR_LOOKUP_RECORDS_PER_EMITTER * 48;
    const u32 emitters = (u32)(vorn_BufferSize(lookup->buffers[0]) / record_bytes) + 1;
    Edit(emitters);
    ASSERT_GT(fyr_GetGraphLookupDataSize(), 1000u * 48);
    vorn_buffer *buffers[2] = {lookup->buffers[0], lookup->buffers[1]};
    const u32 indices[2] = {lookup->indices[0], lookup->indices[1]};

    const Frame first = RunFrame();
    const u32 f = first.fif, other = f ^ 1u;
    EXPECT_EQ(first.copies, 1u);
    EXPECT_NE(lookup->buffers[f], buffers[f]);
    EXPECT_NE(lookup->indices[f], indices[f]);
    EXPECT_GE(vorn_BufferSize(lookup->buffers[f]), Table().size());
    EXPECT_EQ(ReadBuffer(device, lookup->buffers[f], Table().size()), Table());
    // The other slot waits for its own frame.
    EXPECT_EQ(lookup->buffers[other], buffers[other]);
    EXPECT_EQ(lookup->indices[other], indices[other]);
    EXPECT_EQ(editor->lookup_data_dirty[other], 1u);

    const Frame second = RunFrame();
    EXPECT_EQ(second.fif, other);
    EXPECT_NE(lookup->buffers[other], buffers[other]);
    EXPECT_NE(lookup->indices[other], indices[other]);
    EXPECT_EQ(ReadBuffer(device, lookup->buffers[other], Table().size()), Table());
}

struct Postponement {
    const char *name;
    std::function<void(fyr_editor::Editor *)> hold;
    std::function<void(fyr_editor::Editor *)> release;
};

TEST_F(LookupUploadTest, ARequestAFileOperationOrAnEmptyTablePostponesTheUpload) {
    const Postponement cases[] = {
        {"request pending", [](fyr_editor::Editor *e) { e->request_code = 3; },
         [](fyr_editor::Editor *e) { e->request_code = 0; }},
        {"request being acted on", [](fyr_editor::Editor *e) { e->request_code = -3; },
         [](fyr_editor::Editor *e) { e->request_code = 0; }},
        {"file operation", [](fyr_editor::Editor *e) { e->file_op_pending = 1; },
         [](fyr_editor::Editor *e) { e->file_op_pending = 0; }},
        {"empty table", [](fyr_editor::Editor *) { FreeAllLibraries(); }, nullptr},
    };
    for (const Postponement &c : cases) {
        SCOPED_TRACE(c.name);
        Edit(1);
        c.hold(editor.get());
        EXPECT_EQ(RunFrame().copies, 0u);
        EXPECT_EQ(RunFrame().copies, 0u);
        EXPECT_EQ(editor->lookup_data_dirty[0], 1u);
        EXPECT_EQ(editor->lookup_data_dirty[1], 1u);
        if (c.release) {
            c.release(editor.get());
            const Frame next = RunFrame();
            EXPECT_EQ(next.copies, 1u);
            EXPECT_EQ(editor->lookup_data_dirty[next.fif], 0u);
            EXPECT_EQ(ReadBuffer(device, editor->lookup_buffers.buffers[next.fif], Table().size()), Table());
        }
        FreeAllLibraries();
    }
}

}  // namespace
