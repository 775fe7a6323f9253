// The editor record's start values and its selection accessors over a real
// library and preview stage.
#include <cstring>
#include <string>

#include "../sparkweave/library_text.h"
#include "support/editor_test.h"

namespace {

using fyr_editor::Editor;
using fyr_editor_test::EditorTest;

// Several fields start at values other than zero, so clearing the record's memory is not enough to
// reset it.
TEST_F(EditorTest, RecordStartsWithItsStartValues) {
    EXPECT_EQ(editor->key_repeat_delay, 25);
    EXPECT_EQ(editor->key_repeat_interval, 5);
    EXPECT_EQ(editor->key_repeat_counter, 6);
    for (i32 marker : {editor->hovered_path_node, editor->node_menu_node, editor->path_index,
                       editor->camera_settings_index})
        EXPECT_EQ(marker, -1);
    // The axis fields start at 6 and not at -1 like the indices above, so the two groups cannot
    // share one check for their start value.
    for (i32 state : {editor->emitter_gizmo_hover_axis, editor->emitter_gizmo_drag_axis,
                      editor->path_gizmo_hover_axis, editor->path_gizmo_drag_axis})
        EXPECT_EQ(state, 6);
    EXPECT_EQ(editor->ui_scale, 1.0f);
    EXPECT_STREQ(editor->confirm_text.CStr(), "You have unsaved changes...");
    EXPECT_STREQ(editor->error_text.CStr(), "Something went wrong");
    EXPECT_STREQ(editor->please_wait_text.CStr(), "Please wait...");
    EXPECT_STREQ(editor->file_op_message.CStr(), "Please wait...");
    EXPECT_EQ(editor->file_op_code, 1);
    EXPECT_STREQ(editor->recovery_file_name.data, "");
    EXPECT_EQ(editor->recovery_enabled, 0);
    // The camera defaults of an effect's preview camera.
    const CameraSettings &camera = editor->default_camera_settings;
    EXPECT_EQ(camera.position_y, 3.5f);
    EXPECT_EQ(camera.position_z, 7.5f);
    // In radians the pitch is -30 degrees, the yaw -90 and the field of view 60. These are rounded
    // values, so they are compared with a small tolerance, while the numbers around them are exact
    // in a float.
    EXPECT_FLOAT_EQ(camera.pitch, -0.5235988f);
    EXPECT_FLOAT_EQ(camera.yaw, -1.5707964f);
    EXPECT_FLOAT_EQ(camera.fov, 1.0471976f);
    EXPECT_EQ(camera.floor_height, -10.0f);
    // Everything else starts empty.
    EXPECT_EQ(editor->library, nullptr);
    // The request code is an atomic, hence the explicit load.
    EXPECT_EQ(editor->request_code.load(), 0);
    EXPECT_EQ(editor->tooltips.count, 0u);
    EXPECT_STREQ(editor->user_folder.CStr(), "");
}

TEST(EditorTextTest, SetCopiesAppendsAndFrees) {
    // This test does not use the editor fixture, so it sets up the library's memory itself, with
    // 64 MiB, before the first text is made.
    fyr_InitialiseMemory(64ull << 20);
    fyr_editor::Text text = fyr_editor::TextLiteral("start");
    EXPECT_STREQ(text.CStr(), "start");
    // The source lies inside the text being replaced: from "start", offset 2 gives "art". Set must
    // not release or overwrite the old characters before it has taken them.
    ASSERT_TRUE(text.Set(text.CStr() + 2));  // from its own storage
    EXPECT_STREQ(text.CStr(), "art");
    // Appending starts at the terminator, so "art" and the formatted "x-7" give "artx-7".
    ASSERT_TRUE(text.Appendf("%s-%d", "x", 7));
    EXPECT_STREQ(text.CStr(), "artx-7");
    // Takes the first two characters, again out of the text's own storage, and ends them with a
    // terminator that Length does not count.
    ASSERT_TRUE(text.SetRange(text.CStr(), 2));
    EXPECT_STREQ(text.CStr(), "ar");
    EXPECT_EQ(text.Length(), 2u);
    // Appending nothing counts as success and leaves the text alone.
    ASSERT_TRUE(text.Appendf("%s", ""));
    EXPECT_STREQ(text.CStr(), "ar");
    text.Free();
    // A freed text still reads as an empty string and not as null, so callers may go on using
    // CStr.
    EXPECT_STREQ(text.CStr(), "");
    EXPECT_TRUE(text.Empty());
}

// A library of two effects, each with two particle emitters and a ribbon.
class SelectionTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        const std::string bytes = fyr_test::package_bytes(fyr_test::generated_library_text(2, 2, false));
        library = fyr_LoadEffectLibraryFromMemory(bytes.data(), (u32)bytes.size(), nullptr, nullptr, nullptr);
        ASSERT_NE(library, nullptr);
        ASSERT_EQ(fyr_GetLibraryEffectCount(library), 2u);
        editor->library = library;
    }
    void TearDown() override {
        // The stage is freed before the library because it plays effects that belong to the
        // library.
        if (editor->preview_stage) fyr_FreeStage(editor->preview_stage);
        fyr_FreeLibrary(library);
    }
    fyr_effect_descriptor *Effect(u32 i) { return fyr_GetLibraryEffect(library, i); }
    // The index is not checked. In these effects 0 and 1 are the particle emitters and 2 is the
    // ribbon.
    fyr_effect_descriptor *Child(fyr_effect_descriptor *d, u32 i) {
        return fyr__vector_data<fyr_effect_descriptor *>(&d->children)[i];
    }
    // Takes the child out of its effect and frees it, as deleting it does.
    void FreeChild(fyr_effect_descriptor *effect, u32 i) {
        fyr_effect_descriptor *child = Child(effect, i);
        fyr_effect_descriptor **children = fyr__vector_data<fyr_effect_descriptor *>(&effect->children);
        // Closes the gap in the pointer array. With three children and i = 0, two pointers move
        // down by one; for the last child nothing moves. The ranges overlap, which memmove allows
        // and memcpy does not.
        memmove(children + i, children + i + 1, (effect->children.count - i - 1) * sizeof(*children));
        --effect->children.count;
        // Freed only after it has left the array, so the effect never lists a freed child.
        // Pointers the editor holds to the child are not touched here.
        fyr__free_effect_descriptor(child);
    }
    // Overwrites the editor's stage pointer without freeing the old stage, so a test that made one
    // must free it first. The stage is updated once so that the caller can look up playing
    // instances.
    void PlayInPreview(fyr_effect_descriptor *effect) {
        fyr_stage_info info;
        fyr_CreateStageInfo(&info, 0);
        editor->preview_stage = fyr_CreateStage(&info);
        editor->preview_stage->flags |= FYR_STAGE_SINGLE_THREADED;
        ASSERT_GE(fyr_AddEffectToStage(editor->preview_stage, effect), 0);
        fyr_UpdateStage(editor->preview_stage, 16.0);
    }
    fyr_effect_library *library = nullptr;
};

TEST_F(SelectionTest, LivenessClearsWhatNoLongerNamesALiveItem) {
    fyr_effect_descriptor *effect = Effect(0);
    fyr_effect_descriptor *emitter = Child(effect, 0);
    // Only the address is used, as a non-null value whose clearing can be observed.
    static fyr_emitter_path path;

    // No current effect: no current emitter, whatever the pointer holds.
    editor->current_emitter = emitter;
    EXPECT_FALSE(editor->HasCurrentEmitter());
    // Without a current effect the answer is no before the emitter is examined, so the pointer is
    // left as it was. Below, a pointer that was examined and rejected is cleared.
    EXPECT_EQ(editor->current_emitter, emitter);

    editor->current_effect = effect;
    editor->selected_item = emitter;
    editor->path_edit = &path;
    EXPECT_TRUE(editor->HasCurrentEffect());
    EXPECT_TRUE(editor->HasSelectedItem());
    EXPECT_TRUE(editor->HasCurrentEmitter());

    // An object of another kind is not a library item.
    editor->selected_item = (fyr_effect_descriptor *)library;
    EXPECT_FALSE(editor->HasSelectedItem());
    EXPECT_EQ(editor->selected_item, nullptr);
    editor->current_emitter = (fyr_effect_descriptor *)library;
    EXPECT_FALSE(editor->HasCurrentEmitter());
    EXPECT_EQ(editor->current_emitter, nullptr);
    // Losing the current emitter also drops the path being edited, while the current effect stays.
    EXPECT_EQ(editor->path_edit, nullptr);
    EXPECT_TRUE(editor->HasCurrentEffect());

    editor->current_effect = nullptr;
    EXPECT_FALSE(editor->HasCurrentEffect());
}

// Freeing an item clears the editor's pointers to it, so the liveness check
// never meets a freed item; when one is passed all the same, the sanitizer
// build reports the read instead of taking the item for dead.
TEST_F(SelectionTest, LivenessCheckOfAFreedItemIsReported) {
#if !defined(FYR_POOL_POISONING)
    GTEST_SKIP() << "pool poisoning is built only with AddressSanitizer";
#else
    fyr_effect_descriptor *effect = Effect(0);
    // The effect must be set, or HasCurrentEmitter would answer without reading the emitter and
    // the test would prove nothing.
    editor->current_effect = effect;
    editor->current_emitter = Child(effect, 0);
    FreeChild(effect, 0);
    // The statement runs in a child process that is expected to die, so this process carries on to
    // its teardown. The pattern also asks for IsLiveItem in the report, so a crash elsewhere does
    // not pass.
    EXPECT_DEATH(editor->HasCurrentEmitter(), "use-after-poison.*READ of size.*IsLiveItem");
#endif
}

// Replacing the library lets go of the preview's pointer to it; a pointer
// to a freed library that is read all the same is reported by the sanitizer
// build, like a freed item.
TEST_F(SelectionTest, ThePreviewedLibraryIsLetGoWhenTheLibraryIsReplaced) {
    // The camera settings need both a valid index and a library to look it up in, so the two are
    // set together.
    editor->camera_settings_index = (i32)fyr__add_preview_camera(library);
    editor->preview_library = library;
    EXPECT_NE(editor->GetCurrentCameraSettings(), nullptr);
    editor->NewLibrary();
    // NewLibrary has replaced the library, so the fixture takes over the new pointer; TearDown
    // would otherwise free the old one.
    library = editor->library;
    EXPECT_EQ(editor->preview_library, nullptr);
    EXPECT_EQ(editor->GetCurrentCameraSettings(), nullptr);
#if defined(FYR_POOL_POISONING)
    fyr_effect_library *gone = fyr_CreateLibrary();
    fyr_FreeLibrary(gone);
    editor->preview_library = gone;
    EXPECT_DEATH(editor->GetCurrentCameraSettings(), "use-after-poison.*READ of size.*IsLiveLibrary");
    // Only the child process died; here the pointer still names the freed library, so it is
    // cleared before anything else can read it.
    editor->preview_library = nullptr;
#endif
}

TEST_F(SelectionTest, PreviewInstancesAreFoundOnlyWhileTheStageShowsTheirEffect) {
    // The second emitter is used, so a lookup that simply returned the first instance would fail
    // the index comparison below.
    fyr_effect_descriptor *emitter = Child(Effect(0), 1);
    fyr_effect_descriptor *ribbon = Child(Effect(0), 2);
    ASSERT_EQ(ribbon->type, (u32)FYR_DESCRIPTOR_RIBBON_EMITTER);

    // No stage, then a stage that shows nothing.
    EXPECT_EQ(editor->FindPreviewEmitterInstance(emitter), nullptr);
    fyr_stage_info info;
    fyr_CreateStageInfo(&info, 0);
    editor->preview_stage = fyr_CreateStage(&info);
    EXPECT_EQ(editor->FindPreviewEmitterInstance(emitter), nullptr);
    EXPECT_EQ(editor->FindPreviewRibbonInstance(ribbon), nullptr);
    // PlayInPreview puts a new stage in this pointer, so the empty one is freed first.
    fyr_FreeStage(editor->preview_stage);

    PlayInPreview(Effect(0));
    fyr_emitter_state *state = editor->FindPreviewEmitterInstance(emitter);
    ASSERT_NE(state, nullptr);
    // The properties index ties an instance to the descriptor it was made from.
    EXPECT_EQ(state->properties_index, emitter->properties_index);
    fyr_ribbon_emitter_state *ribbon_state = editor->FindPreviewRibbonInstance(ribbon);
    ASSERT_NE(ribbon_state, nullptr);
    EXPECT_EQ(ribbon_state->properties_index, ribbon->properties_index);
    // The other effect's items do not play.
    EXPECT_EQ(editor->FindPreviewEmitterInstance(Child(Effect(1), 0)), nullptr);
    EXPECT_EQ(editor->FindPreviewRibbonInstance(Child(Effect(1), 2)), nullptr);
}

TEST_F(SelectionTest, SetEmitterShapeLinksTheImageAndAsksForALookupUpload) {
    // Only its address matters: it gives the image record a non-null image.
    static int pixels;
    fyr_image_record image;
    memset(&image, 0, sizeof(image));
    image.image = &pixels;
    image.image_hash = 0x5eed;
    image.frame_count = 1;
    // A value that neither case expects, so the test can tell that SetEmitterShape has written the
    // field.
    image.animation_value = 7;
    ASSERT_TRUE(fyr__add_library_image(library, &image));
    fyr_effect_descriptor *emitter = Child(Effect(0), 0);

    struct Case {
        u32 frames;
        f32 image_value;
        f32 expected_value;
    } cases[] = {{1, 0.25f, 0.0f}, {16, 0.25f, 0.25f}};
    // A shape with one frame gets the animation value 0 even though it carries 0.25; with 16
    // frames the 0.25 is taken over.
    for (const Case &c : cases) {
        // Cleared for each case, or the marks left by the first would let the second pass without
        // an upload being asked for.
        editor->lookup_data_dirty[0] = editor->lookup_data_dirty[1] = 0;
        fyr_editor::ShapeRecord shape;
        memset(&shape, 0, sizeof(shape));
        shape.key = 0x5eed;
        shape.frame_count = c.frames;
        shape.image_value = c.image_value;
        editor->SetEmitterShape(emitter, &shape);
        // The shape's key is the image hash, and it is the only link between the shape and the
        // library's image record.
        fyr_image_record *linked = fyr__get_library_image(library, 0x5eed);
        EXPECT_EQ(emitter->image, linked);
        EXPECT_EQ(linked->frame_count, (f32)c.frames);
        EXPECT_EQ(linked->animation_value, c.expected_value);
        EXPECT_EQ(fyr__get_emitter_properties(emitter)->image_hash, 0x5eedu);
        EXPECT_EQ(editor->lookup_data_dirty[0], 1);
        EXPECT_EQ(editor->lookup_data_dirty[1], 1);
    }

    // A shape whose image record is missing leaves the emitter as it was.
    fyr_editor::ShapeRecord missing;
    memset(&missing, 0, sizeof(missing));
    missing.key = 0xdead;
    missing.frame_count = 1;
    editor->lookup_data_dirty[0] = 0;
    // No image has the key 0xdead, so the emitter keeps the hash 0x5eed from the loop above and no
    // upload is requested.
    editor->SetEmitterShape(emitter, &missing);
    EXPECT_EQ(fyr__get_emitter_properties(emitter)->image_hash, 0x5eedu);
    EXPECT_EQ(editor->lookup_data_dirty[0], 0);
}

}  // namespace
