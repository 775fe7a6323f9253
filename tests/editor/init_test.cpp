// The editor's initialisation: its name tables and easing curves, the choice
// of the library start-up opens first, a new empty library, and Init itself
// on a real window (an X server is started when none is named) with
// validation on: stages, caches of the settings, the crash report announced
// once, the toolkit with its theme and fonts, and the window's callbacks.
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <imgui.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../sparkweave/test_files.h"
#include "../vorn/support/window_device.h"
#include "editor/shell/name_tables.h"
#include "editor/shell/notifications.h"
#include "editor/shell/startup.h"
#include "render/pipelines/editor_pipelines.h"
#include "render/resources/resource_package.h"
#include "support/editor_test.h"
#include "support/init_editor_test.h"

namespace {

using fyr_editor::EasingPoint;
using fyr_editor::Editor;
using fyr_editor_test::EditorTest;
using fyr_editor_test::TempFolder;

// The tests without a window: a record over the particle library's memory.
class InitTablesTest : public EditorTest {};

// --- Name tables and easing curves ---

struct NameTable {
    const char *label;
    fyr_storage_map Editor::*table;
    std::vector<std::pair<i64, const char *>> rows;  // in insertion order
};

TEST_F(InitTablesTest, NameTablesHoldTheirTextsInOrder) {
    const NameTable tables[] = {
        {"billboard", &Editor::billboard_names,
         {{0, "Align to Camera"}, {1, "Free Align"}, {3, "Align to Vector"}, {2, "Align to Camera and Vector"}}},
        {"emission type", &Editor::emission_type_names,
         {{0, "Point"}, {1, "Area"}, {2, "Line"}, {3, "Ellipse"}, {4, "Cylinder"}, {5, "Icosphere"}, {6, "Path"},
          {7, "Other Emitter"}, {8, "Spawn on Ribbon"}}},
        {"ribbon emission type", &Editor::ribbon_emission_type_names, {{6, "Path"}}},
        {"emission direction", &Editor::emission_direction_names,
         {{0, "Inwards"}, {1, "Outwards"}, {2, "Both Ways"}, {3, "Specified"}, {4, "Surface"}, {5, "Orbital"},
          {6, "Path Gradient"}}},
        {"line behaviour", &Editor::line_behaviour_names, {{0, "Loop"}, {1, "Kill"}, {2, "Let Free"}}},
        {"extrusion", &Editor::extrusion_names, {{0, "Arc Extrusion"}, {1, "Linear Extrusion"}}},
        {"angle setting", &Editor::angle_setting_names,
         {{2, "random roll"}, {4, "specify roll"}, {1, "align roll"}, {8, "align with emission"},
          {16, "random pitch"}, {32, "random yaw"}, {64, "specify pitch"}, {128, "specify yaw"}}},
        {"interpolation", &Editor::interpolation_names, {{0, "No Interpolation"}, {1, "GPU Interpolation"}}},
        {"ribbon generation", &Editor::ribbon_generation_names,
         {{0, "Always Face Camera"}, {1, "Fixed Angle"}, {2, "Frenet Serret Frame"}}},
        {"easing", &Editor::easing_names,
         {{0, "Constant"}, {16, "Linear"}, {17, "Smooth Step"}, {18, "Out In Cubic"}, {4, "In Cubic"},
          {5, "Out Cubic"}, {6, "In Out Cubic"}}},
        {"noise", &Editor::noise_names, {{0, "None"}, {1, "White Noise"}, {2, "Simplex"}, {3, "Curl"}}},
        {"projection", &Editor::projection_names, {{1, "Perspective"}, {2, "Isometric"}, {4, "2D Flat"}}},
        {"path shape", &Editor::path_shape_names,
         {{0, "Vertical Line"}, {1, "Horizontal Line"}, {2, "Ring"}, {3, "Flat Ring"}, {4, "Spiral"},
          {5, "Spiral Sphere"}, {6, "Whirlpool"}, {7, "Triangle"}, {8, "Loop"}, {9, "Whispy Loop"},
          {10, "Whispy Loops"}, {11, "Infinity Loop 1"}, {12, "Infinity Loop 2"}, {13, "Fly Path"},
          {14, "Meander"}}},
        {"render option", &Editor::render_option_names,
         {{0, "General"}, {1, "Half Resolution"}, {2, "Depth Write"}, {3, "Distortion"}}},
        {"vector mode", &Editor::vector_mode_names,
         {{0, "Vector is Motion"}, {1, "Vector is Initial Emission"}, {2, "Vector is Emitter Rotation"},
          {3, "Vector is Path Gradient"}}},
    };
    editor->InitNameTables();
    for (const NameTable &t : tables) {
        SCOPED_TRACE(t.label);
        const fyr_storage_map *map = &(editor.get()->*t.table);
        ASSERT_EQ(fyr__storage_map_size(map), t.rows.size());
        for (u32 i = 0; i < t.rows.size(); ++i) {
            EXPECT_STREQ(*fyr__storage_map_at<const char *>(map, i), t.rows[i].second) << i;
            EXPECT_STREQ(fyr_editor::NameTableText(map, t.rows[i].first), t.rows[i].second);
        }
    }
    EXPECT_EQ(fyr_editor::NameTableText(&editor->billboard_names, 4), nullptr);
    EXPECT_EQ(fyr_editor::NameTableText(&editor->angle_setting_names, 3), nullptr);
    editor->FreeInitTables();
    EXPECT_EQ(fyr__storage_map_size(&editor->billboard_names), 0u);
    EXPECT_EQ(editor->easing_curves.values.data, nullptr);
}

TEST_F(InitTablesTest, EasingCurvesHaveTheirPointsFromEndToEnd) {
    struct Curve {
        i64 easing;
        u32 count;
        EasingPoint first, middle, last;  // middle: point 32 (point 1 of the constant curve)
        EasingPoint before_half;          // point 31, the last below x = 1/2 for the curves of 64
    } curves[] = {
        {0, 2, {0, 0.5}, {1, 0.5}, {1, 0.5}, {1, 0.5}},
        {16, 64, {0, 0}, {0.5, 0.5}, {63.0 / 64, 63.0 / 64}, {31.0 / 64, 31.0 / 64}},
        {17, 64, {0, 0}, {32.0 / 63, 0.5119037620927265}, {1, 1}, {31.0 / 63, 0.48809623790727336}},
        {18, 64, {0, 0}, {32.0 / 63, 0.5001259763164525}, {1, 1}, {31.0 / 63, 0.49987402368354744}},
        {4, 64, {0, 0}, {32.0 / 63, 0.13104736309573797}, {1, 1}, {31.0 / 63, 0.11914160137894074}},
        {5, 64, {0, 0}, {32.0 / 63, 0.8808583986210592}, {1, 1}, {31.0 / 63, 0.868952636904262}},
        {6, 64, {0, 0}, {32.0 / 63, 0.5234335944842369}, {1, 1}, {31.0 / 63, 0.47656640551576296}},
    };
    editor->InitNameTables();
    ASSERT_EQ(fyr__storage_map_size(&editor->easing_curves), std::size(curves));
    auto expect_point = [](const EasingPoint &got, const EasingPoint &want, const char *which) {
        EXPECT_DOUBLE_EQ(got.x, want.x) << which;
        EXPECT_NEAR(got.y, want.y, 1e-14) << which;
    };
    for (const Curve &c : curves) {
        SCOPED_TRACE(c.easing);
        const fyr_vector *curve = fyr_editor::EasingCurve(&editor->easing_curves, c.easing);
        ASSERT_NE(curve, nullptr);
        ASSERT_EQ(curve->count, c.count);
        EXPECT_EQ(curve->capacity, c.count);
        const EasingPoint *points = fyr__vector_data<EasingPoint>(curve);
        expect_point(points[0], c.first, "first");
        expect_point(points[c.count - 1], c.last, "last");
        if (c.count == 64) {
            expect_point(points[32], c.middle, "middle");
            expect_point(points[31], c.before_half, "before one half");
        }
    }
    EXPECT_EQ(fyr_editor::EasingCurve(&editor->easing_curves, 1), nullptr);
    editor->FreeInitTables();
}

// --- The library opened first ---

TEST_F(InitTablesTest, TheFirstLibraryIsTheRecoveryCopyThenTheLastFile) {
    struct Case {
        const char *label;
        u8 try_autorecover;
        const char *recovery_file;
        u8 load_last_file;
        const char *last_file;
        i32 code;  // 0: nothing posted
        const char *path, *message, *name;
    } cases[] = {
        {"recovery first", 1, "/work/a/rec.fyr_r", 1, "/work/b/last.fyr", 4, "/work/a/rec.fyr_r",
         "Trying to recover last open file...", "rec.fyr_r"},
        {"recovery without loading the last file", 1, "/work/a/rec.fyr_r", 0, "/work/b/last.fyr", 4,
         "/work/a/rec.fyr_r", "Trying to recover last open file...", "rec.fyr_r"},
        {"recovery asked but no file named", 1, "", 1, "/work/b/last.fyr", 1, "/work/b/last.fyr", "Loading library.",
         "last.fyr"},
        {"a recovery file without the flag", 0, "/work/a/rec.fyr_r", 1, "/work/b/last.fyr", 1, "/work/b/last.fyr",
         "Loading library.", "last.fyr"},
        {"neither", 0, "/work/a/rec.fyr_r", 0, "/work/b/last.fyr", 0, nullptr, nullptr, nullptr},
        {"last file asked but none named", 1, "", 1, "", 0, nullptr, nullptr, nullptr},
        {"a last file that is gone", 0, "", 1, "/work/b/gone.fyr", 0, nullptr, nullptr, nullptr},
    };
    // The last file exists (one that does not is not loaded at all).
    TempFolder work;
    fyr_test::write_file(work.File("last.fyr"), "");
    const std::string last = work.File("last.fyr");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const std::string last_file = strcmp(c.last_file, "/work/b/last.fyr") == 0 ? last : c.last_file;
        const std::string path = c.path && strcmp(c.path, "/work/b/last.fyr") == 0 ? last : (c.path ? c.path : "");
        Editor record;
        record.SetDefaultSettings();
        fyr__set_data_value_bool(&record.settings, "try_autorecover", c.try_autorecover);
        fyr__set_data_value_string(&record.settings, "autorecovery_file", c.recovery_file);
        fyr__set_data_value_bool(&record.settings, "load_last_file", c.load_last_file);
        fyr__set_data_value_string(&record.settings, "load_last_file_path", last_file.c_str());
        record.NewLibrary();
        EXPECT_EQ(record.PostFirstLibraryLoad(), c.code != 0);
        EXPECT_EQ(record.file_op_pending, c.code != 0 ? 1 : 0);
        if (c.code) {
            EXPECT_EQ(record.file_op_code, c.code);
            EXPECT_STREQ(record.file_op_path.CStr(), path.c_str());
            EXPECT_STREQ(record.file_op_message.CStr(), c.message);
            EXPECT_STREQ(record.library->file_name.data, c.name);
        } else {
            EXPECT_STREQ(record.file_op_path.CStr(), "");
            EXPECT_STREQ(record.library->file_name.data, "UnsavedEffects");
        }
        fyr_FreeLibrary(record.library);
        record.file_op_path.Free();
        record.file_op_message.Free();
        record.FreeSettings();
    }
}

// --- A new library ---

TEST_F(InitTablesTest, ANewLibraryReplacesTheOldOneAndFreesItsShapes) {
    fyr_stage_info info;
    editor->preview_stage = fyr_CreateStage(fyr_CreateStageInfo(&info, 0));
    editor->preset_stage = fyr_CreateStage(fyr_CreateStageInfo(&info, 0));
    // A first new library makes the registries and stage buffers grow once.
    editor->NewLibrary();
    fyr_allocator *allocator = fyr__get_allocator();
    // This thread's cached blocks go back to the pool before each count, so
    // that blocks merge the same way both times.
    fyr__flush_thread_cache();
    const u64 free_before = allocator->total_free_size;

    fyr_effect_library *old = editor->library;
    old->has_file = 1;
    old->modified = 1;
    fyr__stream_set(&old->file_path, "/somewhere/old.fyr");
    fyr_editor::ShapeRecord shape = {};
    fyr__stream_copy_data(&shape.data, std::string(4096, 's').data(), 4096);
    fyr__storage_map_insert<fyr_editor::ShapeRecord>(&editor->shape_records, 7, shape);
    editor->current_effect = editor->current_emitter = editor->selected_item =
        fyr_GetLibraryEffectByPath(old, "none");  // null: any pointer would do
    editor->current_ribbon = reinterpret_cast<fyr_effect_descriptor *>(&shape);
    editor->path_edit = reinterpret_cast<fyr_emitter_path *>(&shape);
    editor->path_index = 3;

    editor->NewLibrary();
    ASSERT_NE(editor->library, nullptr);
    EXPECT_STREQ(editor->library->file_name.data, "UnsavedEffects");
    EXPECT_EQ(editor->library->has_file, 0);
    EXPECT_EQ(editor->library->modified, 0);
    EXPECT_EQ(editor->library->file_path.size, 0u);
    ASSERT_EQ(editor->library->camera_settings.count, 1u);
    EXPECT_EQ(editor->camera_settings_index, 0);
    EXPECT_EQ(fyr_GetLibraryEffectCount(editor->library), 0u);
    EXPECT_EQ(fyr__storage_map_size(&editor->shape_records), 0u);
    EXPECT_EQ(editor->current_ribbon, nullptr);
    EXPECT_EQ(editor->path_edit, nullptr);
    EXPECT_EQ(editor->path_index, -1);

    // The old library, its path and the shape's bytes went back to the pool
    // (blocks merging on their way back may free a header's bytes more).
    fyr__storage_map_free(&editor->shape_records);
    fyr__flush_thread_cache();
    EXPECT_GE(allocator->total_free_size, free_before);

    fyr_FreeLibrary(editor->library);
    fyr_FreeStage(editor->preview_stage);
    fyr_FreeStage(editor->preset_stage);
}

// --- Init on a window ---

std::string CrashDumpName() { return "FYREditor-Alpha_33-20240102-030405.dmp"; }

class InitTest : public fyr_editor_test::InitEditorTest {
protected:
    InitTest() : InitEditorTest("Sparkweave init") {}

    // Init on a record whose "config.cfg" in the temporary user folder holds
    // `lines` (none: the file is left as it is).
    void Start(const std::string &lines) {
        if (!lines.empty()) fyr_test::write_file(folder.File("config.cfg"), lines);
        StartEditor(true);
    }

    i32 IntSetting(const char *key) { return fyr__get_data_entry(&editor->settings, key)->integer; }
};

TEST_F(InitTest, InitPreparesTheEditorAndAnnouncesACrashReportOnce) {
    const std::string crashes = folder.File("crashes/");
    std::filesystem::create_directories(crashes);
    fyr_test::write_file(crashes + CrashDumpName(), "dump");
    const std::string recovery = folder.File("recovered.fyr_r");
    Start("sprite_data_tab_use_compute=5\n"
          "try_autorecover=1\n"
          "autorecovery_file=" + recovery + "\n"
          "updates_per_second=50\n"
          "draw_outlines=1\n"
          "show_about_at_start=0\n"
          "dpi_factor=1.5\n"
          "background_image=" + folder.File("gone.png") + "\n"
          "use_background_image=1\n"
          "path_node_color=4278190335\n");  // 0xFF0000FF: opaque red
    if (HasFatalFailure()) return;

    // Stages: the preview's layers hold 100000 sprites; the preset stage
    // does not grow its sprite buffers.
    ASSERT_NE(editor->preview_stage, nullptr);
    ASSERT_NE(editor->preset_stage, nullptr);
    fyr_stage_info defaults;
    fyr_CreateStageInfo(&defaults, 0);
    EXPECT_EQ(editor->preview_stage->info.max_sprites_per_layer, 100000u);
    EXPECT_EQ(editor->preview_stage->info.grow_sprite_buffers, 1);
    EXPECT_EQ(editor->preset_stage->info.max_sprites_per_layer, defaults.max_sprites_per_layer);
    EXPECT_EQ(editor->preset_stage->info.double_buffered_sprites, 1);
    EXPECT_EQ(editor->preset_stage->info.grow_sprite_buffers, 0);

    // Cached settings, and the value the file will get back.
    EXPECT_EQ(editor->sprite_data_tab_use_compute, 5);
    EXPECT_EQ(IntSetting("sprite_data_tab_use_compute"), 1);
    EXPECT_EQ(editor->draw_outlines, 1);
    EXPECT_EQ(editor->about_open, 0);
    EXPECT_EQ(fyr__get_data_entry(&editor->settings, "use_background_image")->flag, 0);
    EXPECT_EQ(editor->path_node_color, 0xFF0000FFu);
    EXPECT_EQ(editor->path_node_color_floats[0], 1.0f);
    EXPECT_EQ(editor->path_node_color_floats[1], 0.0f);
    EXPECT_EQ(editor->path_node_color_floats[3], 1.0f);
    EXPECT_EQ(editor->path_line_color, 0xFFFF00FFu);
    EXPECT_EQ(editor->path_line_size, 3.0f);
    EXPECT_EQ(editor->updates_per_second_value, 50.0f);
    EXPECT_EQ(editor->tick_ms, 20.0f);
    EXPECT_EQ(editor->tick_us, 20000.0f);
    EXPECT_EQ(editor->tick_seconds, 0.02f);
    EXPECT_EQ(editor->tick_timer.update_rate, 50.0);
    EXPECT_EQ(editor->path_tools_highlight_time, 2147483648.0);
    EXPECT_EQ(editor->animation_zoom, 1.0f);
    for (u32 i = 0; i < 2; ++i) {
        EXPECT_GE(editor->path_scratch_points[i].capacity, 2048u);
        EXPECT_NE(editor->path_scratch_arrays[i].x, nullptr);
        EXPECT_NE(editor->path_scratch_arrays[i].w, nullptr);
    }

    // Tables, the toolkit, its theme at the DPI factor and its fonts.
    EXPECT_EQ(fyr__storage_map_size(&editor->path_shape_names), 15u);
    EXPECT_EQ(editor->graph_editor_records.count, 95u);
    EXPECT_EQ(editor->graph_flags.count, 96u);
    EXPECT_GT(editor->tooltips.count, 0u);
    EXPECT_EQ(editor->property_sections.count, 16u);
    EXPECT_EQ(fyr__storage_map_size(&editor->property_id_index), 192u);
    EXPECT_EQ(editor->property_reasons.count, 35u);
    ASSERT_NE(editor->imgui_renderer.imgui_context, nullptr);
    EXPECT_EQ(ImGui::GetCurrentContext(), editor->imgui_renderer.imgui_context);
    EXPECT_EQ(ImGui::GetStyle().WindowPadding.x, 15.0f);
    EXPECT_EQ(ImGui::GetIO().FontGlobalScale, 1.5f);
    EXPECT_EQ(ImGui::GetIO().Fonts->Fonts.Size, 7);
    EXPECT_NE(editor->imgui_renderer.font_texture, nullptr);  // uploaded before any frame
    EXPECT_NE(editor->title_font, nullptr);
    EXPECT_NE(editor->pipelines.templates.imgui_sprite_blend, nullptr);  // made from the toolkit's template

    // The window finds the editor and calls its callbacks.
    EXPECT_EQ(glfwGetWindowUserPointer(handles.window), editor.get());
    EXPECT_EQ(glfwSetWindowCloseCallback(handles.window, Editor::OnWindowClose), Editor::OnWindowClose);
    EXPECT_EQ(glfwSetWindowSizeCallback(handles.window, Editor::OnWindowSize), Editor::OnWindowSize);

    // The empty library, the cameras, and the recovery copy posted as the
    // first library to load.
    ASSERT_NE(editor->library, nullptr);
    EXPECT_EQ(fyr_GetLibraryEffectCount(editor->library), 0u);
    EXPECT_STREQ(editor->library->file_name.data, "recovered.fyr_r");
    EXPECT_EQ(editor->file_op_pending, 1);
    EXPECT_EQ(editor->file_op_code, 4);
    EXPECT_EQ(editor->file_op_path.CStr(), recovery);
    const CameraSettings &camera = *fyr__vector_at<CameraSettings>(&editor->library->camera_settings, 0);
    EXPECT_EQ(editor->preview_camera.position.y, camera.position_y);
    EXPECT_EQ(editor->preview_camera.pitch, camera.pitch);
    EXPECT_EQ(editor->preview_camera.fov, camera.fov);
    EXPECT_EQ(editor->preview_camera.projection_kind, VORN_CAMERA_PERSPECTIVE);
    EXPECT_NEAR(editor->preset_camera.fov, 1.0471976f, 1e-6f);

    // The crash report is announced; it counts as seen only once the user
    // has seen the notice, so the file does not name it yet.
    EXPECT_EQ(editor->crash_notice_pending, 1);
    EXPECT_STREQ(editor->crash_report_name.CStr(), "FYREditor-Alpha_33-20240102-030405.zip");
    EXPECT_EQ(fyr_editor_test::ReadSettings(folder.File("config.cfg"))["last_crash_report_seen"], "");
    // The arrangements are loaded; without a saved one the first applies.
    EXPECT_GE(fyr__storage_map_size(&editor->window_layouts), 1u);
    EXPECT_GT(editor->pending_layout.length, 1u);
    editor->MarkCrashReportSeen();
    const std::string written = fyr_test::read_file(folder.File("config.cfg"));
    EXPECT_NE(written.find("last_crash_report_seen=" + CrashDumpName() + "\n"), std::string::npos) << written;

    // The next start does not announce it again. Its file also asks for no
    // ticks at all, which would stop the editor's clock: the default rate
    // stands in.
    Finish();
    Start(written + "updates_per_second=0\n");
    if (HasFatalFailure()) return;
    EXPECT_EQ(editor->crash_notice_pending, 0);
    EXPECT_STREQ(editor->crash_report_name.CStr(), "");
    EXPECT_EQ(editor->updates_per_second_value, 60.0f);
    EXPECT_EQ(editor->tick_timer.update_rate, 60.0);
    EXPECT_EQ(editor->tick_seconds, 1.0f / 60.0f);
}

}  // namespace
