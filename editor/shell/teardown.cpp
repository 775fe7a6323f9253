// The end of the editor's life: freeing every container of the record, the
// record's reset, and the program's shut-down order.
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <backends/imgui_impl_glfw.h>

#include <memory>
#include <type_traits>

#include "editor/shell/notifications.h"
#include "editor/ui/plot/plot.h"
#include "editor/shell/startup.h"
#include "render/pipelines/editor_pipelines.h"
#include "render/resources/resource_package.h"

namespace fyr_editor {

namespace {

void FreeTexts(fyr_vector *texts) {
    for (u32 i = 0; i < texts->count; ++i) fyr__vector_at<Text>(texts, i)->Free();
    fyr__vector_free(texts);
}

void FreeRecordTexts(Editor *editor) {
    Text *texts[] = {
        &editor->exe_folder,   &editor->user_folder,   &editor->imgui_ini_path,   &editor->settings_path,
        &editor->file_op_path, &editor->file_op_message, &editor->crash_report_path, &editor->crash_report_name,
        &editor->confirm_text, &editor->error_text,    &editor->please_wait_text, &editor->saved_path,
        &editor->crash_report_dump_name, &editor->save_dialog_path,
    };
    for (Text *text : texts) text->Free();
    FreeTexts(&editor->rotated_logs);
}

}  // namespace

void Editor::EditorTeardown() {
    // A bake still running records on the preview stage and the library.
    if (bake_thread) fyr__platform_join_thread(bake_thread);
    bake_thread = nullptr;
    fyr__free_sprite_data(&animation_sprite_data);
    // Tables of the graph editor, the tooltips and the property panels.
    FreeGraphTables();
    FreeTooltipTable();
    FreePropertyTables();
    FreePropertiesWindow();
    FreeGraphEditor();
    // Lists of this run.
    FreeNotifications(&notifications);
    fyr__vector_free(&move_queue);
    fyr__vector_free(&deleted_items);
    fyr__vector_free(&flat_rows);
    FreeHelp();
    // Maps, the name tables and easing curves, the path scratch buffers.
    FreeInitTables();
    fyr__storage_map_free(&debug_values);
    FreeWindowLayouts();
    // The per-item records, the shapes and the library they describe.
    FreeEffectRecords();
    fyr__storage_map_free(&effect_records);
    ClearShapeRecords(&shape_records, true);
    FreeShapeState();
    fyr_FreeLibrary(library);
    library = preview_library = nullptr;
    FreeLoadedLibrary();
    FreeExportJob(&export_job);
    fyr_FreePackage(save_package);
    fyr_FreePackage(recovery_package);
    save_package = recovery_package = nullptr;
    current_effect = current_emitter = current_ribbon = selected_item = inspected_item = nullptr;
    path_edit = nullptr;
    FreePathEditState(this);
    // The stages and animation managers stay registered with the particle
    // library, which frees them when it ends.
    preview_stage = preset_stage = nullptr;
    animation_manager = export_animation_manager = bounds_animation_manager = nullptr;
    // The fonts' bytes: the toolkit's atlas read them until the
    // user-interface renderer ended the toolkit.
    FreeFontData();
    // Settings and texts last: the steps above may still name files.
    FreeSettings();
    FreeRecordTexts(this);
}

void ResetEditorRecord(Editor *editor) {
    // Every member is a plain value or an atomic: ending the record's life
    // runs no code and frees nothing, and constructing it again gives the
    // start values without allocating.
    static_assert(std::is_trivially_destructible_v<Editor>, "the record holds no member with a destructor");
    std::destroy_at(editor);
    std::construct_at(editor);
}

void ShutDownEditorInterface(Editor *editor) {
    ImGuiRenderer *ui = &editor->imgui_renderer;
    if (ui->imgui_context) {
        ImGui::SetCurrentContext(ui->imgui_context);
        if (ImGui::GetIO().BackendPlatformUserData) ImGui_ImplGlfw_Shutdown();
    }
    // Nothing may still draw with the editor's pipelines and render
    // resources when they go.
    if (editor->device) vorn_WaitForIdleDevice(editor->device);
    editor->FreeRenderResources();
    editor->FreeSpriteDataObjects();
    editor->FreeHelpImages();
    ReleaseEditorPipelines(&editor->pipelines);
    // The graph editor's plot context lives as long as the toolkit's.
    if (editor->plot_context) fyr_plot::DestroyContext(editor->plot_context);
    editor->plot_context = nullptr;
    ShutdownImGuiRenderer(ui);
}

void ShutDownEditor(Editor *editor) {
    CloseResourcePackage();
    ShutDownEditorInterface(editor);
    // The context draws into the window: it goes first.
    if (editor->context) vorn_DestroyContext(editor->context);
    editor->context = nullptr;
    vorn__window_destroy_handles(&editor->window);
    if (editor->device) vorn_DestroyDevice(editor->device);
    editor->device = nullptr;
    // Also when it never started: GLFW then does nothing.
    glfwTerminate();
    editor->EditorTeardown();
    ResetEditorRecord(editor);
    fyr_Shutdown();
}

}  // namespace fyr_editor
