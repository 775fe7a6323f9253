// The editor record: all of the editor's state in one object with static
// storage duration. The windows of every editor subsystem read and write its
// members directly; its methods are split over the files of those subsystems.
//
// Every member starts zero, empty or null except the start values that the
// constructor gives (editor.cpp). Containers take their memory from the
// particle library's allocator, which exists only once start-up has created
// it, so the constructor allocates nothing.
#pragma once

#include <sparkweave/sparkweave.h>
#include <vorn_vulkan/vorn.h>

#include <atomic>

#include "editor/commands/command_state.h"
#include "editor/commands/library_edit_state.h"
#include "editor/commands/move_request.h"
#include "editor/commands/preset_state.h"
#include "editor/core/text.h"
#include "editor/files/file_op_state.h"
#include "editor/files/file_state.h"
#include "editor/graph/graph_editor_state.h"
#include "editor/graph/graph_selection.h"
#include "editor/help/help_state.h"
#include "editor/history/history_records.h"
#include "editor/history/history_state.h"
#include "editor/history/link_state.h"
#include "editor/paths/path_edit_state.h"
#include "editor/library/library_state.h"
#include "editor/library/library_window_state.h"
#include "editor/preview/pipeline_state.h"
#include "editor/preview/post_process_state.h"
#include "editor/preview/preview_camera_state.h"
#include "editor/preview/preview_control_state.h"
#include "editor/preview/preview_render_state.h"
#include "editor/preview/preview_state.h"
#include "editor/preview/sprite_data_state.h"
#include "editor/preview/animation_state.h"
#include "editor/properties/property_availability.h"
#include "editor/properties/property_registry.h"
#include "editor/properties/properties_window_state.h"
#include "editor/properties/property_rows_state.h"
#include "editor/shapes/shape_record.h"
#include "editor/shapes/import_shape_logic.h"
#include "editor/shapes/shape_state.h"
#include "editor/shell/crash_notice_state.h"
#include "editor/shell/folder_state.h"
#include "editor/shell/init_state.h"
#include "editor/shell/interface_state.h"
#include "editor/shell/main_loop_state.h"
#include "editor/shell/renderer_state.h"
#include "editor/shell/request_state.h"
#include "editor/shell/selection_state.h"
#include "editor/shell/settings_state.h"
#include "editor/shell/startup_state.h"
#include "editor/shell/table_state.h"
#include "editor/shell/timing_state.h"
#include "editor/shell/ui_renderer_state.h"
#include "editor/viewport/viewport_state.h"
#include "render/frame/main_frame_graph.h"
#include "render/pipelines/pipeline_records.h"
#include "render/preview/render_sets.h"
#include "render/ui/imgui_renderer.h"

struct ImFont;
struct XXH64_state_s;

namespace fyr_editor {

struct EffectEditorRecord;

// The record's members, grouped by the subsystem that owns them: each group
// is a plain struct in a header of its subsystem's folder, and a base of
// this one. Value-initialising it zero-fills every member; the Editor
// constructor then sets the start values.
struct EditorMembers : RendererState,
                       FolderState,
                       SettingsState,
                       LibraryState,
                       SelectionState,
                       TimingState,
                       PreviewControlState,
                       ViewportState,
                       RequestState,
                       InterfaceState,
                       TableState,
                       HelpState,
                       FileState,
                       PreviewRenderState,
                       HistoryState,
                       PipelineState,
                       UiRendererState,
                       StartupState,
                       InitState,
                       MainLoopState,
                       LinkState,
                       CrashNoticeState,
                       PresetLibraryState,
                       CommandState,
                       PropertyRegistryState,
                       PropertyAvailabilityState,
                       PreviewState,
                       PreviewCameraState,
                       FileOpState,
                       LibraryEditState,
                       GraphSelectionState,
                       PropertiesWindowState,
                       PostProcessState,
                       ShapeState,
                       GraphEditorState,
                       PropertyRowsState,
                       LibraryWindowState,
                       SpriteDataState,
                       PathEditState,
                       AnimationState {};

class Editor : public EditorMembers {
public:
    Editor();
    Editor(const Editor &) = delete;
    Editor &operator=(const Editor &) = delete;

    // --- Selection (selection.cpp) ---------------------------------------
    fyr_effect_descriptor *GetCurrentEffect() const { return current_effect; }
    fyr_effect_descriptor *GetCurrentEmitter() const { return current_emitter; }
    fyr_effect_descriptor *GetCurrentRibbon() const { return current_ribbon; }
    fyr_effect_descriptor *GetSelectedItem() const { return selected_item; }
    // Liveness tests: a pointer that no longer names a live library item is
    // cleared.
    bool HasCurrentEffect();
    bool HasSelectedItem();
    bool HasCurrentEmitter();
    // Whether `animation_manager` names a live animation manager.
    bool HasLiveAnimationManager() const {
        return fyr__has_object_tag(animation_manager, fyr_object_kind_animation_manager);
    }
    // The emitter's instance in the preview stage, or null.
    fyr_emitter_state *FindPreviewEmitterInstance(fyr_effect_descriptor *emitter);
    fyr_ribbon_emitter_state *FindPreviewRibbonInstance(fyr_effect_descriptor *ribbon);
    // The flag byte of a graph type below 96.
    u8 GetGraphFlags(u32 graph_type) const;
    // Points the emitter at the shape's image record and copies its frames.
    void SetEmitterShape(fyr_effect_descriptor *emitter, const ShapeRecord *shape);

    // --- Settings (settings.cpp) -------------------------------------------
    // Sets every settings key to its default, in table order (the keys and
    // defaults are in settings.h).
    void SetDefaultSettings();
    // Adds the types of the keys the editor types itself to `setting_types`.
    void RegisterSettingTypes();
    // Fills `setting_types` with the particle library's property keys unless
    // it is filled already, adds the editor's types, and reads
    // `settings_path` over the map: only known keys whose value parses by
    // type replace an entry. False when the file cannot be read (the map is
    // then unchanged); a file that does not exist yet (the first start) is
    // passed over without a message.
    bool LoadSettings();
    // Writes the map to `settings_path`, replacing the file only when all of
    // it was written. False on failure (the previous file stays as it was).
    bool SaveSettings();
    // Frees the settings map and the key-type dictionary.
    void FreeSettings();

    // --- Tables (graph_tables.cpp, tooltips.cpp) ----------------------------
    void InitGraphLookupTables();
    i32 InitGraphEditorRecords(fyr_vector *records);
    void InitGraphFlagTable();
    // Frees the graph editor records (with their snapshot graphs' nodes), the
    // graph index tables and the flag table.
    void FreeGraphTables();
    void BuildTooltipTable();
    void FreeTooltipTable();

    // --- Saving and exporting (editor/files/, file_folders.cpp,
    // notifications.cpp, effect_records.cpp) --------------------------------
    // Results: 0 done, 1 failed, 2 not enough disk space (recovery copies),
    // 3 cancelled or nothing to do. Every file is written to a temporary file
    // beside it that replaces it only once complete, and only after the
    // package has read back from memory.
    //
    // A save runs in three steps, so that its thread never reads the
    // library that the user goes on editing:
    // 1. Main thread, before the save's thread starts: PrepareLibrarySave
    //    builds the package of the library (its top-level items and the
    //    saved shapes) in memory, notes the edit count and chooses where a
    //    save dialog starts (`save_dialog_path`: the default save folder with
    //    the library's file name, a recovery copy's under the extension
    //    "fyr", or "Untitled.fyr"); false when memory ran out.
    // 2. The save's thread: WriteLibraryPackage writes that package as a
    //    "*.fyr" file at `path`, SaveLibraryAs first asks for the path with
    //    the save dialog (a cancel gives 3). Both set the file-operation
    //    result and finished flag and change nothing of the library.
    // 3. Main thread, once the thread is done: CollectLibrarySave frees the
    //    package; after a successful write the library takes the path as its
    //    file and name (and its recovery copies go beside it), and is marked
    //    unmodified unless it was edited after step 1.
    bool PrepareLibrarySave();
    u32 WriteLibraryPackage(const char *path);
    u32 SaveLibraryAs();
    void CollectLibrarySave();
    // Marks the library modified and counts the edit.
    void MarkLibraryModified();
    // The recovery copy, likewise in two steps. Main thread, before the
    // recovery thread starts: PrepareRecoveryCopy builds the copy's package
    // (text and shapes) for `recovery_file_name`; false when there is no
    // library or name, or memory ran out. The recovery thread:
    // SaveRecoveryPackage writes it and frees it, stores the result in
    // `recovery_result`, then sets `recovery_done`.
    bool PrepareRecoveryCopy();
    u32 SaveRecoveryPackage();
    // Both steps at once on the main thread, for a program that has to close:
    // the result of SaveRecoveryPackage, or kFileOpNothingDone when there is
    // no library or a file operation's thread may be replacing it.
    u32 WriteRecoveryCopyNow();
    // Fills `out` with the folder save dialogs start in, ending in a
    // separator: the open library's folder when it accepts files, else the
    // documents folder when it does, else `user_folder`.
    void GetDefaultSaveFolder(Text *out);
    // The sprite-data export, in three steps as a save, so that its thread
    // never reads the library that the user goes on editing:
    // 1. Main thread, before the export's thread starts:
    //    PrepareSpriteDataExport builds `export_job` (export_job.h): copies
    //    of the top-level effects marked for export with their sprite data
    //    and shapes, the preview stage and its camera; false when memory ran
    //    out.
    // 2. The export's thread: ExportSpriteData asks for a "*.fyrsd" path and
    //    writes the job's sprite data there (0 also when cancelled, result
    //    3). It changes nothing of the library.
    // 3. Main thread, once the thread is done: CollectSpriteDataExport
    //    pushes the job's notice ("Error exporting"), gives the library's
    //    effects the sprite data recorded for their copies and frees the job.
    bool PrepareSpriteDataExport();
    u32 ExportSpriteData();
    void CollectSpriteDataExport();
    // Records the job's effects into `manager` and writes the package at
    // `path`; frees the manager. No effect in the job: its notice, result 3
    // and return 0. Boxes the main thread could not measure: its notice, no
    // file and result 3.
    u32 WriteSpriteDataPackage(const char *path, fyr_animation_manager *manager);
    // Records the job's effects that have no sprite data yet into the
    // manager, on the job's stage; false when one cannot be recorded.
    bool RecordExportedEffects(fyr_animation_manager *manager);
    // Ends the export without a file: the job's notice becomes `reason`
    // (none when null), the manager is freed and `result` stored and
    // returned.
    u32 AbandonExport(fyr_animation_manager *manager, const char *reason, u32 result);
    // Hands the manager to the main thread for its frame boxes (request 5)
    // and waits until it is done; false when the editor closes first. Then
    // `bounds_measured` tells whether the boxes were measured.
    bool RequestSpriteDataBounds(fyr_animation_manager *manager);
    // Main thread, request 5: measures the frame boxes of
    // `bounds_animation_manager` and sets `bounds_measured` when it did.
    void MeasureExportBounds();
    // Frees the manager and clears the pointers that name it.
    void FreeExportAnimationManager(fyr_animation_manager *manager);
    // A worker's last step: stores the result, then sets `file_op_done`
    // (release); the main thread tests it with IsFileOperationFinished.
    void FinishFileOperation(u32 result);
    bool IsFileOperationFinished();
    // The progress line under a file operation's message.
    void SetFileOpProgress(const char *format, ...) __attribute__((format(printf, 2, 3)));
    fyr_str256 GetFileOpProgress();
    // Notifications: the body is printf-formatted; a null format gives an
    // empty body (a "" format would trip the format checks). A plain push
    // shows for max(2500, 1000 + 50 n) ms, a timed one for duration + 1000 +
    // 50 n ms (n the body's length). PushNotificationOnce pushes only while
    // no listed notification has the remembered id (-1 for none) and returns
    // the id to remember.
    void PushNotification(const char *icon, const char *title, const char *format, ...)
        __attribute__((format(printf, 4, 5)));
    void PushTimedNotification(u32 duration_ms, const char *icon, const char *title, const char *format, ...)
        __attribute__((format(printf, 5, 6)));
    i32 PushNotificationOnce(const char *icon, i32 remembered_id, const char *title, const char *format, ...)
        __attribute__((format(printf, 5, 6)));
    // The record of a uid; null for uid 0 and for a uid without a record.
    EffectEditorRecord *GetEffectRecord(u64 uid);
    // Frees the buffers of every record and empties the map (its arrays keep
    // their capacity; the uid counter goes on).
    void FreeEffectRecords();

    // --- Pipelines and popups (editor/preview/preview_uploads.cpp,
    // editor/shell/popups.cpp) ----------------------------------------------
    // Loads the pipeline shaders and makes the pipeline templates and the
    // repeat sampler into `pipelines` (see CreateEditorPipelines);
    // `imgui_template` is the user-interface renderer's "pipeline_imgui",
    // copied for "ImGui Sprite Blend". Once, at start-up, after the
    // render-resource sets and the user-interface renderer exist.
    void CreatePipelines(vorn_pipeline_template *imgui_template);
    // Called inside a popup before it ends: when Escape asked popups to close
    // (`escape_pressed`), clears the request and the editor's popup flags,
    // cancels the Import Shape dialog and closes the current popup; a popup
    // that checks later in the same frame stays open. Otherwise nothing.
    // Without a toolkit context only the editor's flags change.
    void ClosePopupIfRequested();

    // --- Render resources, uploads and particle rendering (editor/preview/
    // preview_uploads.cpp, preview_layers.cpp, particle_rendering.cpp) -------
    // The preview's and the preset preview's ribbon staging buffers.
    void CreateParticleBuffers();
    // The default shape image, the animation camera, the billboard layers,
    // the four atlas regions, the export context, the widget buffers, the
    // widget mesh layer and the bloom computes, with the start values of the
    // sprite-sheet members.
    void CreateLayers();
    // Frees what the two functions above, CreateParticleRenderResources and
    // CreateGraphLookupBuffers made, and the lookup staging buffer; for
    // shut-down, before the context goes. Safe on a record that start-up left
    // half made.
    void FreeRenderResources();
    // Rebuilds the library's GPU shape list (one frame record per frame of
    // every image, image after image; each image record gets its first-frame
    // index) and copies it into the set's image-data buffer, grown as needed.
    void UploadImageData(ParticleRenderResources *set, fyr_effect_library *library);
    // Copies a GPU shape list into the set's image-data buffer.
    void UploadSpriteImageData(vorn_context *ctx, ParticleRenderResources *set, fyr_gpu_shapes *shapes);
    // Copies the library's per-emitter GPU records into the set's
    // emitter-data buffer.
    void UploadEmitterGpuProperties(vorn_context *ctx, ParticleRenderResources *set, fyr_effect_library *library);
    // Rebuilds the preview set's colour-ramp texture array from the current
    // library.
    void UploadColorRamps();
    // Copies the preview stage's sprites of its last update into `layer`
    // (reset by the caller), one instanced draw per sprite layer, 0 to 3;
    // nothing while a recording thread holds the stage.
    void RenderParticles(vorn_layer *layer);
    // Fills the preset preview set's layer from the preset stage, 256 x 256.
    void RenderPresetParticles();
    // The current effect's preview camera settings; without a live current
    // effect, the record at `camera_settings_index` of the previewed
    // library; null when there is none.
    CameraSettings *GetCurrentCameraSettings();

    // --- Effect records and the undo history (editor/library/,
    // editor/history/) ------------------------------------------------------
    // Records: one per library item, keyed by the uid stored in the item's
    // descriptor as its user value.
    void CreateEffectEditorRecord(fyr_effect_descriptor *item, bool breadcrumb);
    void SyncLibraryRecords(fyr_effect_library *library);
    void SyncChildRecords(fyr_effect_descriptor *item, fyr_effect_descriptor *root);
    fyr_effect_descriptor *GetRecordRootEffect(fyr_effect_descriptor *item);
    void ClearClipboards();
    void EnableAncestors(fyr_effect_descriptor *item);
    void EnableItemTree(fyr_effect_descriptor *item);
    // Entries, snapshots and the append rule.
    HistoryEntry *AddHistoryEntry(fyr_effect_descriptor *root, HistoryEntry *entry, bool initial);
    void AddInitialRevision(fyr_effect_descriptor *effect);
    void AddInitialRevisions(fyr_effect_library *library);
    void SnapshotItem(fyr_effect_descriptor *item, ItemSnapshot *snapshot);
    bool AddItemSnapshot(fyr_effect_descriptor *item, fyr_effect_descriptor *root);
    void HashEffectState(fyr_effect_descriptor *item, XXH64_state_s *state);
    bool RemoveSnapshotItem(fyr_effect_descriptor *item, EffectEditorRecord *record);
    void DeleteHistory(fyr_effect_descriptor *effect);
    // Recording of edits: each builds an entry describing a change already
    // made and appends it to the history.
    HistoryEntry *RecordPropertyChange(fyr_effect_descriptor *item, const fyr_str256 *key, const fyr_str256 *label,
                                       const fyr_str32 *value_label);
    HistoryEntry *RecordPropertyChangeInEffect(fyr_effect_descriptor *root, fyr_effect_descriptor *item,
                                               const fyr_str256 *key, const fyr_str256 *label,
                                               const fyr_str32 *value_label);
    bool HistoryCheckboxFlags(fyr_effect_descriptor *item, const fyr_str256 *key, const char *widget_label,
                              u32 *flags, u32 flag, i32 refresh_kind, const fyr_str256 *label);
    bool HistoryDragFloat(fyr_effect_descriptor *item, const fyr_str256 *key, const char *widget_label, f32 *value,
                          f32 speed, f32 minimum, f32 maximum, const char *format, i32 refresh_kind,
                          const fyr_str256 *label);
    bool HistoryDragUInt(fyr_effect_descriptor *item, const fyr_str256 *key, const char *widget_label, u32 *value,
                         f32 speed, u32 minimum, u32 maximum, i32 refresh_kind, const fyr_str256 *label);
    HistoryEntry *BeginValueHistoryEntry(HistoryEntry *entry, fyr_effect_descriptor *item);
    void AddValueToHistoryEntry(fyr_effect_descriptor *item, HistoryEntry *entry, const fyr_str256 *key);
    HistoryEntry *CommitValueHistoryEntry(fyr_effect_descriptor *item, HistoryEntry *entry, const char *label,
                                          const char *format, ...) __attribute__((format(printf, 5, 6)));
    HistoryEntry *BeginGraphHistoryEntry(HistoryEntry *entry, fyr_effect_descriptor *item);
    void AddGraphToHistoryEntry(HistoryEntry *entry, fyr_graph *graph);
    void CommitHistoryEntryText(HistoryEntry *entry, const char *text);
    void RecordPendingChange(fyr_effect_descriptor *item, const PendingChange *change);
    void RecordGraphSettingChange(fyr_effect_descriptor *item, fyr_graph *graph, const fyr_str256 *key,
                                  const fyr_str256 *label, const fyr_str32 *value_label);
    void RecordColorGradientChange(fyr_effect_descriptor *item, const char *text, bool colours_changed);
    HistoryEntry *RecordPathChange(fyr_effect_descriptor *item, fyr_emitter_path *path);
    HistoryEntry *RecordItemMoved(fyr_effect_descriptor *item);
    void BeginCollectedChange(fyr_effect_descriptor *item);
    void CollectValueChange(fyr_effect_descriptor *item, const fyr_str256 *key);
    void CollectGraphChange(fyr_effect_descriptor *item, fyr_graph *graph);
    void CollectPathChange();
    void FinishCollectedChange(fyr_effect_descriptor *item, const char *format, ...)
        __attribute__((format(printf, 3, 4)));
    // Commits a property or graph edit by mode (0 edited this frame, 1
    // deactivated after an edit, 2 always): commits the graph
    // (CommitGraphEdit), refreshes the preview by `refresh_kind`
    // (RefreshPreview), marks the library modified and returns true when it
    // commits.
    bool CommitPropertyEdit(i32 refresh_kind, i32 mode, fyr_graph *graph);
    // The description of a queued graph change.
    void DescribeGraphNodeChange(fyr_effect_descriptor *item, const PendingChange *change, fyr_str512 *out);
    // Hue shift of colour graphs.
    void ApplyHueShift(fyr_effect_descriptor *item, f32 hue, f32 factor);
    void ResetHueBase(fyr_effect_descriptor *item);
    HistoryEntry *RecordHueChange(fyr_effect_descriptor *effect, f32 hue, f32 factor);
    // Undo and redo: restoring an entry.
    void RestoreHistoryEntry(HistoryEntry *entry, fyr_effect_descriptor *effect);
    void RestoreSnapshot(const ItemSnapshot *snapshot);
    void ReplayHistoryEntries(const HistoryEntry *target, EffectEditorRecord *record);
    void ReorderChildren(fyr_effect_descriptor *item, fyr_effect_descriptor *const *order, u32 count);
    void UpdateLookupDataTree(fyr_effect_descriptor *item);
    void MarkPairedEmittersTree(fyr_effect_descriptor *item);

    // --- Window callbacks, closing and teardown
    // (editor/shell/window_callbacks.cpp, editor/shell/teardown.cpp) -------
    // GLFW's callbacks of the main window. They find the editor through the
    // window's user pointer and do nothing without one.
    //
    // Close: while the file-operation thread or the recovery thread exists,
    // sets `close_requested` and keeps the window open (the user interface
    // retries once both are gone). Otherwise dismisses the popups, stores
    // the window's geometry and "draw_outlines" in the settings (every
    // setting back to its default while F10 is held), writes the settings
    // file and either lets the window close or, when the library has unsaved
    // changes, keeps it open and raises the close confirmation (action 0).
    // "try_autorecover" is cleared only when the window really closes.
    static void OnWindowClose(GLFWwindow *window);
    // Size: scales the user interface's windows, x by the new width over the
    // width before this event and y by the heights; a transient size (a
    // side below 100, minimised windows among them) changes nothing.
    static void OnWindowSize(GLFWwindow *window, int width, int height);
    // Keys, mouse buttons and typed characters: queued in `input_queue`
    // for the next toolkit frames (each reaches the interface, however
    // short; DrawUI feeds them). Installed after the toolkit's window back
    // end, in place of its own three.
    static void OnKey(GLFWwindow *window, int key, int scancode, int action, int mods);
    static void OnMouseButton(GLFWwindow *window, int button, int action, int mods);
    static void OnCharacter(GLFWwindow *window, unsigned int character);
    static void InstallInputCallbacks(GLFWwindow *window);
    // The close decision itself, for the record's own window.
    void CloseMainWindow(GLFWwindow *window);
    void ResizeMainWindow(int width, int height);
    // Frees every container the record owns, with the particle library's
    // allocator (so before fyr_Shutdown); each is left empty. Safe on a
    // record that start-up left half made, and a second call does nothing.
    void EditorTeardown();

    // --- Initialisation, fonts and theme (editor/shell/init.cpp,
    // name_tables.cpp, fonts.cpp, theme.cpp, new_library.cpp) --------------
    // Once on the main thread, after the device, the window, its context and
    // the particle library exist and the settings are loaded: render
    // resources, stages, tables, the user-interface toolkit and its theme,
    // fonts, the first (empty) library, the crash-report notice and the
    // first library load posted as a file operation.
    void Init();
    // Posts the load of the library start-up opens first: the recovery copy
    // (operation 4) when "try_autorecover" is set and "autorecovery_file"
    // names a file, else the last library (operation 1) when
    // "load_last_file" is set and "load_last_file_path" names one. The
    // current library takes the file's name. False when nothing was posted.
    bool PostFirstLibraryLoad();
    // Fills the enumeration name tables, `easing_curves` and
    // `vector_mode_names` (name_tables.h).
    void InitNameTables();
    // Frees the name tables, the easing curves (each curve's points, then
    // the map) and the two path scratch buffers; for teardown.
    void FreeInitTables();
    // Replaces the current library by a new empty one named
    // "UnsavedEffects": the preview and the selection are cleared, the old
    // library and its shape records freed.
    void NewLibrary();
    // Loads the four fonts from the resources package into the toolkit's
    // atlas (the icon font merged into the default font) and applies the
    // DPI factor as UpdateDpi does. A font missing from the package is
    // replaced by the toolkit's built-in font, logged and notified.
    void LoadFonts();
    // Re-applies the theme at the "dpi_factor" setting: theme, scaled sizes,
    // font scale, menu bar height 0, notifications laid out again.
    void UpdateDpi();
    // Sends every notification to the column of the current DPI factor and
    // makes the drawer measure it again.
    void ResetNotificationLayout();
    // Frees the four font data streams (teardown, after the toolkit context
    // is destroyed; LoadFonts after clearing the atlas).
    void FreeFontData();

    // --- Main loop, requests, the per-frame interface and the main frame
    // graph (editor/shell/main_loop*.cpp, requests.cpp, draw_ui.cpp,
    // selection.cpp, editor/frame/main_frame.cpp) --------------------------
    // Runs passes until the window's close flag is set (read once before the
    // first pass, then after each).
    void MainLoop();
    // One pass of the loop: events, frame time, the renderer's frame with the
    // fixed-step ticks that publish the preview updates and draw the
    // interface, the frame graph and the end of the frame. A frame that
    // cannot begin runs no tick and keeps the gathered time. False once the
    // window's close flag is set.
    bool RunFramePass();
    // Starts the loop's frame timing at the current time.
    void ResetFrameTiming();
    // The wait between two passes of MainLoop (frame_pacing.cpp): to the
    // refresh interval while something moves or the user works, on the
    // window's events with a long time-out once the editor is idle.
    void WaitForNextPass();
    // Something changes without input: a playing preview, an open preset
    // preview, playing animation or sprite data, file work, a request,
    // notifications, text input or a held mouse button.
    bool LoopIsAnimating() const;
    // One frame of the user interface (once per tick), and its status bar.
    // Without a window back end (headless tests) the caller fills the
    // toolkit's input; without a context `display_size` stands as set.
    void DrawUI();
    void DrawStatusBar();
    // Arrow-key navigation of the library list over `flat_rows` (library
    // item pointers in tree order) and `row_cursor`; Escape asks popups to
    // close. The editor tick drives the key repeat through
    // CountKeyRepeatTick: the first repeat after 25 ticks, then every 6.
    void HandleListKeys();
    void CountKeyRepeatTick();
    // The pulsing frame round the revealed row (`reveal_record`), inside the
    // library window after its rows are drawn, while `reveal_active` is set.
    void DrawRevealHighlight();
    // Draws, moves and removes the notifications (at most one removal per
    // frame). A crash notice that leaves the list, or whose folder button is
    // clicked, marks its report as seen.
    void DrawNotifications();
    // As PushNotificationOnce; when the help index knows the property key,
    // the notification links to it with "Show Related Property".
    i32 PushPropertyNotification(const char *icon, i32 remembered_id, const char *property_key, const char *title,
                                 const char *format, ...) __attribute__((format(printf, 6, 7)));
    // Stores the announced crash report's name as "last_crash_report_seen"
    // and writes the settings file; nothing when no report waits for it.
    void MarkCrashReportSeen();

    // --- Windows: every editor window begins and ends through this pair, so
    // that the workspace layer places and docks them in one place
    // (docked_windows.cpp). `flags` are the toolkit's window flags.
    bool BeginDockedWindow(const char *name, bool *open, int flags = 0);
    void EndDockedWindow();
    // The dock space of the host window, under id `dock_id`.
    void DockSpace(unsigned dock_id);
    // Brings the named window to the front (its tab, once docked).
    void FocusWindow(const char *name);

    // --- Window layouts (window_layouts.cpp) -----------------------------
    // Reads the named arrangements of "window_layouts.dat" from the
    // resources package into `window_layouts` (a missing or damaged package
    // leaves it empty); without a saved "imgui.ini" the first becomes
    // pending.
    void LoadWindowLayouts();
    // Asks for the named arrangement at the start of the next frame.
    void SetPendingLayout(const char *name);
    // Before the toolkit frame begins: loads the pending arrangement into the toolkit and
    // saves the toolkit's settings to `imgui_ini_path` at once. An unknown
    // name or a text that does not parse changes nothing. The request is
    // cleared in every case.
    void ApplyPendingLayout();
    void FreeWindowLayouts();

    // --- Tooltips (tooltip_show.cpp) --------------------------------------
    // The text of slot `slot` beside the last control while it is hovered,
    // when "show_tool_tips" is on or `force` is set.
    void ShowTooltip(u32 slot, bool force = false);
    // The same over a disabled control, when `flag` is set and
    // "show_tool_tips" is on.
    void ShowTooltipWhenDisabled(u32 slot, bool flag);
    // The names of the effects an export of sprite data writes, while the
    // last item is hovered and "show_tool_tips" is on.
    void ShowExportListTooltip();

    // --- Icon bar, popups, About window, adding items and the preset
    // library (editor/shell/icon_bar.cpp, confirm_popup.cpp,
    // about_window.cpp, editor/core/disabled_look.cpp,
    // editor/commands/add_items.cpp, preset_menus.cpp, preset_library.cpp) --
    // The strip of icon buttons under the main menu bar.
    void DrawIconBar();
    // The modal "Are you sure?##confirm" and "Error" popups; each shows
    // nothing unless requested (`confirm_open`, `error_open`).
    void DrawConfirmPopup();
    void DrawErrorPopup();
    // The About window; `about_open` asks for it once. It opens once no
    // other popup is asked for or up (a file operation's "Please wait...",
    // an error, a question), and a window that took the focus from it (as
    // start-up does) does not dismiss it: only the user does, with a click
    // outside it.
    void DrawAboutWindow();
    // Raises the unsaved-changes confirmation for `action` (ConfirmAction,
    // confirm_popup.h) with its question. For kConfirmOpenPath the caller
    // stores the path in `file_op_path` first.
    void AskToConfirm(i32 action);
    // Why the current library cannot be replaced or a request posted now (a
    // file operation or a sprite-data bake runs), for a disabled control's
    // tooltip; null when it can.
    const char *LibraryReplaceBlockedReason() const;
    // The New command of the icon bar, the menu and the shortcut: nothing
    // while LibraryReplaceBlockedReason gives a reason; the confirmation
    // when the library has unsaved changes; otherwise request 1.
    void NewLibraryCommand();
    // Shows `text` in the "Error" popup.
    void ShowErrorPopup(const char *text);
    // Adding items. NewFolder and NewRibbon do not look at the command
    // latch: their callers guard them.
    void NewFolder();
    void NewRibbon();
    // A new effect holding a copy of the preset emitter: inside the selected
    // folder when `into_folder` is set and a folder is selected, else at the
    // end of the top level. `shape` (may be null) becomes the copy's shape.
    void AddEffectFromPresetEmitter(fyr_effect_descriptor *preset, bool into_folder, const ShapeRecord *shape);
    // A copy of the preset placed into the current effect; nothing without a
    // current effect.
    void AddEmitterFromPreset(fyr_effect_descriptor *preset, const ShapeRecord *shape);
    // The preset menus: one sub-menu per category of the preset library,
    // one item per preset; hovering an item previews it in the preset view.
    void DrawAddEffectMenu(const char *label, bool enabled, bool new_effect, bool into_folder,
                           const ShapeRecord *shape);
    void DrawAddEmitterMenu(const char *label, bool enabled, bool new_effect, const ShapeRecord *shape);
    void DrawPresetMenuItems(fyr_effect_descriptor *preset_effect, bool enabled, bool new_effect, bool into_folder,
                             const ShapeRecord *shape);
    // Loads "preset_emitters.fyr" of the resources package as
    // `preset_library` with its shapes and GPU records in `preset_render`;
    // false when the entry cannot be read.
    bool LoadPresetLibraries();
    // Places effect instance `index` of the preset stage in front of the
    // preset camera, by its effect's category name.
    void PositionPresetEffect(u32 index);
    // --- Main menu bar and keyboard shortcuts (editor/commands/) ----------
    // The menu bar of this pass: the enable state first, then File, Edit,
    // Settings and Help; the first-run layout request after it.
    void DrawMainMenuBar();
    // The key chords of the commands, polled after the menu bar; a held
    // chord acts once (the command latch).
    void HandleShortcuts();
    // Recomputes the enable state of this pass (CommandState, can_paste,
    // can_move_up, can_move_down) from the selection.
    void UpdateCommandState();
    // Whether the command's subsystem is there (command_state.cpp).
    bool CommandAvailable(EditorCommand command) const;
    // The commands both the menu and the shortcuts run (with
    // NewLibraryCommand).
    void OpenLibraryCommand();
    void OpenRecentCommand(const char *path);
    void ImportLibraryCommand();
    void SaveAsCommand();
    void ExportSpriteDataCommand();
    void QuitCommand();
    void UndoCommand();
    // Latched: the selected item goes to the item clipboard.
    void CopyItem();
    void SetPaused(bool paused_now, bool always_notice);
    void SetPreviewZoom(f32 zoom);
    void ChooseUpdateMode(i32 mode);
    void ChooseOnlyPlaySelectedEmitter();
    // Restores the deleted top-level item at `index` of `deleted_items`.
    void RestoreDeletedItem(u32 index);
    // The preview's fixed step: tick lengths for `frequency` updates per
    // second; returns 1 / frequency.
    f32 SetUpdateFrequency(f32 frequency);
    // Latched: inverts "preview_trail_mode" and the preview's trail flag.
    void TogglePreviewTrailMode();
    // --- Property registry and availability (editor/properties/
    // property_registry.cpp, property_reasons.cpp, open_property.cpp) ------
    // Runs the three catalogue builders (effect, particle emitter, ribbon
    // emitter), then indexes every indexed item by the hash of its id.
    void BuildPropertyRegistry();
    // Fills `property_reasons` with its kPropertyReasonCount entries.
    void BuildPropertyReasons();
    // Frees the registry, its id index and the reason table.
    void FreePropertyTables();
    // Position of the property with this id in `property_id_index`'s values;
    // -1 for an id no indexed item has.
    i32 FindPropertyIndex(const char *id) const;
    // The index entry of the property with this id; null when there is none.
    const PropertyIndexEntry *FindPropertyEntry(const char *id) const;
    // Leads the user to a property by id: focuses the "Properties" window
    // and sets `open_property_request` when the property is available for
    // the current selection; otherwise tells why in a notification. An
    // unknown id does nothing at all.
    void OpenProperty(const char *id);
    // --- Preview camera and Preview tab (editor/preview/preview_camera*.cpp,
    // editor/preview/preview_tab*.cpp) -------------------------------------
    // "fyr uniform" of the preview set from `preview_camera` and the current
    // camera settings (nothing without settings); of the preset preview set
    // from `preset_camera` at 256 x 256.
    void UploadPreviewCameraUniforms();
    void UploadPresetCameraUniforms();
    FyrUniform MakePreviewCameraUniform(const CameraSettings *settings);
    // Recomputes `pick_ray` through a world point with the view and
    // projection the preview set's uniform holds, and returns it.
    fyr_vec3 RayToWorldPoint(fyr_vec3 point, f32 width, f32 height, const vorn_camera *camera, bool flat);
    // Mouse look, once per displayed frame before the ticks; true while the
    // right button turns the camera (the cursor is then hidden).
    bool UpdateMouseMode(MouseLook *look, vorn_camera *camera);
    // A left-button drag over the preview places the effect.
    void UpdatePreviewInteraction();
    void PlaceEffectUnderCursor(const CameraSettings *settings);
    // The restart of a drag's first frame: at the start bookmark when
    // resimulating on edit, else at 0.
    void RestartPreviewAfterDrag();
    // The popup "camera_controls" for these settings, applied to the camera.
    void DrawCameraControls(CameraSettings *settings, vorn_camera *camera);
    void DrawViewToggles();
    void DrawPreviewTab();

    // --- Preview state (editor/preview/preview_restart.cpp, preview_sync.cpp,
    // preview_graph_edit.cpp, preview_paths.cpp, preview_idle.cpp) ----------
    // A current effect is set and the current ribbon emitter is live; a
    // stale ribbon pointer is cleared.
    bool HasCurrentRibbon();
    // Clears the selection pointers (effect, emitters, path edit, selected
    // item) and empties the preview stage.
    void ClearSelection();
    // Replaces the stage's contents by a fresh instance of the current
    // effect at `preview_effect_index`, run ahead by `advance_ms` (on top of
    // the effect's warm-up, less one update step) and, while
    // "resimulate_on_edit" is on, seeded with `preview_seed`, so that two
    // restarts with the same seed and advance give the same picture. Resets
    // the preview timers. Nothing without a live current effect.
    void RestartPreviewEffect(f32 advance_ms);
    // Shows an edit of the current emitter in the preview by kind
    // (PreviewRefreshKind). Nothing while the stage plays no effect.
    void RefreshPreview(i32 kind);
    // Copies the particle emitter's current values into its live instances;
    // when a change cannot be shown that way (noise or path switched off) and
    // `restart_allowed`, restarts instead. A paused preview is advanced by a
    // zero-time update and rendered again so that the change shows.
    void SetUpPreviewForEmitter(fyr_effect_descriptor *emitter, bool restart_allowed);
    // The same for a ribbon emitter's live instances.
    void SyncPreviewEmitter(fyr_effect_descriptor *ribbon);
    // Copies the particle emitter's longest particle life into its first live
    // instance.
    void SyncPreviewEmitterLife(fyr_effect_descriptor *emitter);
    // Brings up to date what depends on an edited graph (null: nothing): its
    // compiled form, the lookup data of the current emitter or ribbon, the
    // emitters' longest life and the live instances.
    void CommitGraphEdit(fyr_graph *graph);
    // Rewrites the segments of the current ribbon's first live ribbon from
    // the path and the ribbon's over-length graphs.
    void RefreshPreviewRibbons(fyr_emitter_path *path);
    // Rebuilds the path's points; refreshes the live ribbon when the path is
    // the current ribbon's.
    void RebuildPath(fyr_emitter_path *path);
    // Ends a free-draw stroke on the path (null: only the stroke ends): a
    // stroke of one to three nodes is padded with copies of its last node to
    // four, then the path is rebuilt.
    void FinishFreeDraw(fyr_emitter_path *path);

    // --- Windows and actions of the subsystems, called by DrawUI.
    void MoveThings();
    bool DrawGraphsWindow();
    void DrawEffectLibrary();
    void DrawImportLibrary();
    void DrawAnimationTab();
    void DrawHistoryTab();
    void DrawBakingProgress();
    void RunFileOperations();
    void DrawHelpWindow();
    void RecoveryAutoSave();
    // Commands and helpers of later subsystems that the icon bar, the
    // confirmation and the add-item commands call. Until their subsystem
    // comes, the commands say in a notification that they are not
    // available, and the helpers do nothing (InsertItem inserts nothing).
    void OpenLibrary();
    bool SaveLibrary();
    void CutItem();
    void PasteItem();
    void MoveItemUp();
    void MoveItemDown();
    void UpdateLibraryTabTitle();
    bool SelectEffect(fyr_effect_descriptor *effect);
    void SelectEmitter(fyr_effect_descriptor *emitter, fyr_effect_descriptor *parent);
    fyr_effect_descriptor *InsertItem(fyr_effect_descriptor *item, bool *record, fyr_effect_descriptor *reference);
    // Commands of later subsystems that the menu and the shortcuts call;
    // until their subsystem comes, CommandAvailable says so and each does
    // nothing.
    void AddRecentFile(const char *path);
    bool CanRedo();
    void Redo(bool path_redo);
    void CloneItem();
    void DeleteItem();
    void RelinkMissingImages(fyr_effect_descriptor *item);
    // Rebuilds `flat_rows` from the library tree (the library window's).
    void FlattenLibraryTree();
    // Selects the item of row `row` of `flat_rows` (none when out of range).
    void SelectFlatRow(i32 row);
    // Fills the status members from the preview stage, once its running
    // update is done; keeps them while a recording thread holds the stage.
    void TakePreviewStatus();
    // The request slot (request_code, request_frames). A post takes the slot
    // only while it is empty, with the frame count reset first. A worker
    // thread waits for the slot; the main thread, which alone empties it,
    // cannot, so its post is dropped while another request is pending.
    void RequestNewLibrary();      // code 1
    void RequestDiscardLoading();  // code 2
    void RequestTwoFrameWait();    // code 3
    // Returns once the main thread has written back the calling thread's
    // last post (for a thread that posted nothing: once the slot is empty).
    // Yields, then sleeps a millisecond at a time.
    void WaitForNoRequest();
    // Code 5, posted by the sprite-data export; and whether the calling
    // thread's last post has been written back.
    void RequestSpriteDataUpload();
    bool OwnRequestDone() const;
    // WaitForNoRequest, but a request not yet taken when the editor starts
    // closing is withdrawn instead (false).
    bool WaitForRequestUnlessClosing(i32 code);
    // Removes every effect and particle from the preview stage: at once on
    // the main thread; from another thread through code 6, waiting for the
    // main thread (false when the editor closes first), since the main
    // thread may be updating the stage on its own thread.
    bool ClearPreviewStage();
    // Empties the slot when it still holds `code` and the main thread has
    // not taken it (a worker withdrawing its own request); false otherwise.
    bool WithdrawRequest(i32 code);
    // Main thread: counts a displayed frame while a request is pending, and
    // acts on the pending request (codes 1, 2 and 3 two frames after their
    // post, 5 and 6 at once), then writes the slot back to 0.
    void CountRequestFrames();
    void ProcessRequests();
    // Clears the preview stage and the selection (effect, emitters, selected
    // item, path edit; path index -1).
    void ResetPreviewAndSelection();
    // The frame's render graph, from the renderer's cache when this frame's
    // view was built before; null when no graph can begin.
    vorn_frame_graph *BuildMainFrameGraph();

    // --- Opening, saving and recovering libraries (editor/files/
    // file_operations.cpp, library_load.cpp, library_shape_hooks.cpp,
    // recovery_auto_save.cpp). OpenLibrary, SaveLibrary, AddRecentFile,
    // RunFileOperations and RecoveryAutoSave are declared above. ----------
    // The dispatcher (RunFileOperations), once per frame on the main thread:
    // starts a posted operation on `file_op_thread` (a save's package is
    // built first, here), and once the worker is done joins it, takes its
    // result over (CollectLibrarySave, CollectLibraryLoad,
    // CollectImportLibrary) and reports it.
    //
    // Load workers (operations 1 and 4, and 5): ask for the file when `path`
    // is shorter than three characters, read it into `loaded`
    // (ReadLibraryPackage) and, on a worker, hand request 2 (3 for an
    // import) to the main thread and wait for it. They set the result (0,
    // 3 cancelled, or the load-status bits) and `file_op_done` last. True.
    bool LoadLibraryThread(const char *path, bool on_worker);
    bool ImportLibraryThread(const char *path, bool on_worker);
    // Checks and reads the package at `path` into `loaded`, its shapes
    // through the shape hook and its author notes; nothing of the open
    // libraries changes. 0, or the load-status bits (also in `loaded.status`).
    u32 ReadLibraryPackage(const char *path);
    // Frees whatever `loaded` holds.
    void FreeLoadedLibrary();
    // Main thread, after a load's join: without a loaded library nothing
    // changes (false). Otherwise the open library goes with its records,
    // shapes, clipboards and selection, and the loaded one takes its place,
    // named after its file, unmodified, with its records, notes, initial
    // revisions and recovery name; its first effect is selected (true).
    bool CollectLibraryLoad();
    // Main thread, after an import's join: the loaded library becomes the
    // import library (the previous one is freed).
    void CollectImportLibrary();
    // Frees the open library and everything that points into it; `library`
    // is null afterwards.
    void DropOpenLibrary();
    // Frees the library (ignores null and freed ones); the preview forgets it.
    void FreeLibraryAndScratchEffect(fyr_effect_library *freed);
    // The shape hook's main-thread half (library_shape_hooks.cpp): makes the
    // loaded `shapes` the images `set` draws `target` with (and, for the
    // `current` library, its shape records), then uploads the library's
    // image and emitter data. `shapes` is left empty.
    void InstallLoadedShapes(ParticleRenderResources *set, fyr_effect_library *target, fyr_storage_map *shapes,
                             bool current);
    // The recovery copy's path for a library at `library_path`: the path
    // with the extension "fyr_r"; copies are turned off (`recovery_enabled`)
    // while that folder takes no new file or the path is empty.
    void SetRecoveryFileName(const char *library_path);
    // For a library that has no file: "UnsavedEffects.fyr_r" in the
    // per-user folder (copies off without one).
    void NameUnsavedRecoveryFile();
    // The recovery note in the settings ("try_autorecover" and
    // "autorecovery_file") names the last recovery copy of the open library,
    // which the next start reloads. Once that library is saved or replaced,
    // the note is withdrawn and the settings file written at once, so that
    // a start after a crash opens what was saved or opened last; a recovery
    // copy still being written then notes nothing when it ends.
    void WithdrawRecoveryNote();
    // After the library was opened from its file or saved to it: the file
    // heads the recent files and the recovery note is withdrawn, except for
    // a recovery copy just reloaded (`recovered`), which the note names.
    void NoteLibraryFile(bool recovered);

    // --- Shapes (editor/shapes/shape_editor.cpp, shape_import.cpp,
    // import_shape_dialog.cpp, shapes_tab.cpp) ------------------------------
    // The default shape's record in `shape_records` with `region`: inserted
    // when the map has none under the default key. Returns the key.
    u64 EnsureDefaultShape(vorn_atlas_region *region);
    // A record of `shape_records` has exactly this name.
    bool ShapeNameExists(const char *name);
    // Some particle or ribbon emitter of the list (hidden items and their
    // trees skipped) uses the shape.
    bool IsShapeUsed(const ShapeRecord *shape, const fyr_vector *descriptors);
    // Packs `collection` into a new atlas (the preview set's sampler); the
    // library is not used.
    void CreateShapeAtlasImage(vorn_handle *atlas, fyr_effect_library *library, vorn_image_collection *collection,
                               u32 *atlas_index);
    // Frees the preview set's atlas, makes it again, uploads the open
    // library's image data and relinks its emitters.
    void RebuildShapeAtlas();
    // Gives a library just loaded or made into `set` its default shape when
    // it lacks one (pixels into the set's collection, the image record, and a
    // record in `map` when given), then the set's atlas (the previous one
    // freed), the image data and the emitters' links. The default region and
    // key are written back.
    void SetUpLibraryShapes(ParticleRenderResources *set, fyr_effect_library *target, fyr_storage_map *map,
                            vorn_atlas_region **default_region, u64 *default_key);
    // The open library's shapes after a new library was made: an empty
    // collection of the preview set with the default shape, and its atlas.
    void SetUpNewLibraryShapes();
    // kLoadStatusShapeRefused when a load callback refused a shape since the
    // last call, else 0; the count starts again.
    u32 TakeShapeLoadStatus();
    // Runs the queued deletions of `deleted_shapes` (the default shape is
    // never removed); once per tick at the start of DrawUI.
    void RemoveDeletedShapes();
    // Copies a shape of `import_shape_records` into the open library; false
    // when a shape of its name is there already or it cannot be added.
    bool ImportShapeRecord(const ShapeRecord *shape);
    // Brings an emitter copied from the import library its shape; with
    // `rebuild` the atlas is made again when a shape was added.
    bool ImportEmitterShape(fyr_effect_descriptor *emitter, bool rebuild);
    bool ImportEffectShapes(fyr_effect_descriptor *effect);
    // Move types 11 (every shape of the import library) and 12 (the one
    // under `key`): the atlas is rebuilt when a shape was added; a refused
    // single shape is notified.
    bool ImportAllShapes();
    bool ImportOneShape(u64 key);
    // The Import Shape dialog: choose a file (the dialog when `path` is
    // null), load it and open the dialog; the dialog each tick; the finish
    // at the start of the tick after "OK".
    void ImportShapeFromFile(bool assign_to_emitter = false, const char *path = nullptr);
    void DrawImportShapeDialog();
    void FinishShapeImport();
    // The dialog's two preview images (as loaded, converted to alpha) from
    // the pending image; the previous ones go.
    void MakeShapePreviewImages();
    // "Scale": resizes the pending image by its scale (refused with a
    // notification when a side would be 0 or too large for the atlas).
    void ScalePendingShape();
    // The Shapes tab (in picker mode: the property panel's
    // "available_shapes" popup) and the import library's shape grid.
    void DrawShapesTab(bool picker = false);
    void DrawImportShapes(bool picker, fyr_storage_map *shapes);
    // The Shapes tab's parts: the emitter a click gives a shape to (the
    // current particle emitter, else the current ribbon emitter); giving it
    // with one undo entry; whether a shape other than the default one is
    // unused; a tile with its tooltip and context menu; the rename popup.
    fyr_effect_descriptor *ShapeTarget();
    void GiveShapeToEmitter(ShapeRecord *shape);
    bool HasUnusedShapes();
    void ShapeContextMenu(ShapeRecord *shape);
    void DrawShapeTile(ShapeRecord *shape, bool picker, u64 current_key, f32 grid_width);
    void DrawRenameShapePopup();
    // Frees the shape share of the record (teardown), and the Import Shape
    // dialog's preview images (with the render resources, before the device
    // goes).
    void FreeShapeState();
    void FreeShapePreviewImages();

    // --- Selection and library editing (editor/shell/select_items.cpp,
    // editor/commands/library_edits.cpp, library_paste.cpp,
    // library_delete.cpp, property_clipboard.cpp, move_queue.cpp,
    // move_imports.cpp, edit_refresh.cpp) ----------------------------------
    // SelectEffect, SelectEmitter, SelectFlatRow, InsertItem, CloneItem,
    // CutItem, PasteItem, DeleteItem, MoveItemUp, MoveItemDown, Redo, CanRedo
    // and RelinkMissingImages, declared with the later windows above, are
    // defined in these files:
    // - SelectEffect makes the effect current, restarts the preview with it
    //   and points the camera at it; false (nothing selected) when the effect
    //   has no record. SelectEmitter selects the emitter's root effect, then
    //   the emitter (solo and only-selected narrow the preview to it).
    //   SelectFlatRow selects the row of `flat_rows` at `row`, clamped to the
    //   last row (stored in `row_cursor`).
    // - The edit commands are latched (nothing while `command_latch` is set,
    //   which they set) and do nothing without a live selection. InsertItem
    //   places a new item next to the selection and returns it (null: the
    //   caller still owns it); `record` becomes false when the item went to
    //   the top level or into a folder, where no effect's history records it.
    // The record of the top-level effect that holds `item`; null when the
    // item is not live or has no record.
    EffectEditorRecord *GetRootEffectRecord(fyr_effect_descriptor *item);
    // Clears the selection pointers only (effect, emitters, selected item).
    void ClearSelectionPointers();
    // Asks the library window to open the rows of the item's ancestors.
    void RevealItem(fyr_effect_descriptor *item);
    // Appends to `pairs` (descriptor pointers, two per link: the emitter,
    // then the emitter it spawns on) every spawn link below `item` whose
    // source is in the library's path index.
    void CollectEmitterLinks(fyr_effect_descriptor *item, fyr_vector *pairs);
    // Latched: the selected sub-effect copied to the end of the top level,
    // with copies of the current effect's camera and animation settings.
    void CopyIntoLibrary();
    // Hides a top-level item and lists it last in `deleted_items`.
    void MoveToDeletedItems(fyr_effect_descriptor *item);
    // The bodies of Clone and Paste without the latch, for the move queue.
    void CloneSelectedItem();
    void PasteClipboardItem();
    // The property clipboard: Copy Properties remembers the selected emitter
    // (not latched, and nothing while the latch is set); Paste Properties
    // copies its settings onto the selected emitter in one history entry.
    void CopyProperties();
    void SetPropertyClipboard();
    void PasteProperties();
    void ApplyCopiedProperties();
    // Appends a request to `move_queue` (MoveRequestType, move_request.h).
    void QueueMove(u64 source, u64 destination, u32 placement, u32 type);
    // After an import: the preview stage cleared and the colour ramps
    // uploaded; when shapes came along, the shape atlas rebuilt and the
    // emitters relinked to their images.
    void RefreshAfterImport(bool shapes_added);
    // After a graph edit of the graph editor's record: a colour graph's ramp
    // baked and uploaded; an easing graph's lookup data (and a ribbon's
    // preview); a path rebuilt once its widget edit ends, or at once with
    // `force`.
    void RefreshColorRamps(GraphEditorSelection *graph);
    void RefreshEmitterAfterEdit(GraphEditorSelection *graph, fyr_emitter_path *path, bool force);
    // What the move queue asks of the shapes subsystem: import shapes for request types
    // 11 and 12; bring the shapes of an item or emitter copied from the
    // import library (true when shapes were added); rebuild the shape atlas
    // and upload the image data after shapes were added.
    bool ImportMovedShapes(const MoveRequest &request);
    bool BringImportedItemShapes(fyr_effect_descriptor *copy);
    void BringImportedEmitterShape(fyr_effect_descriptor *emitter);
    void RebuildShapesAfterImport();
    // --- Graph selection (editor/graph/graph_selection.cpp) ----------------
    // Opens a graph of the selected item in the graph editor: the record of
    // `graph_type` becomes current, its slots are filled (effect global
    // graphs 0-16 show the current effect's), its labels set by the uniform
    // flag, and the item remembers the graph type. `graph_set_index` is the
    // owner's attribute set for types below 89, its transform set above.
    // With `focus` the window "###graphs1" comes to the front. Nothing
    // without a selected item.
    void SelectGraph(u32 graph_type, i32 graph_set_index, u8 uniform_size, u8 focus);
    // SelectGraph with uniform 0 and focus on, then stores the owner kind (0
    // effect, 1 emitter) that the angle rows compare.
    void SelectAngleGraph(u32 graph_type, i32 graph_set_index, i32 owner_kind);
    // Another graph type of the same item (the graph editor's X, Y and Z
    // buttons); keeps the uniform flag, angle display and item.
    void SwitchSelectedGraph(u32 graph_type);
    // The graph editor shows nothing: the current record's first slot is
    // emptied and the current pointer cleared.
    void DeselectGraph();

    // --- Properties window (editor/properties/properties_window.cpp,
    // property_search.cpp, property_sections.cpp) ---------------------------
    // The dockable "Properties" window: the search, then every section of
    // the registry that applies to the selection, with their rows.
    void DrawProperties();
    // Empties the results, then (for three characters or more) searches the
    // keywords of every item of the sections that apply to the selection.
    void RunPropertySearch();
    // Frees the window's results, payload, pending list and scroll map.
    void FreePropertiesWindow();
    // --- Post-processing controls (editor/preview/post_process_controls.cpp)
    // The popup "post_processing_controls" editing `settings` (an effect
    // record's `preview_post` or `animation_post`) when the popup is open; the
    // caller opens it with its toolbar button.
    void DrawPostProcessingControls(PostProcessSettings *settings);

    // --- Graph editor (editor/graph/graph_editor_window.cpp,
    // graph_context_menu.cpp) -------------------------------------------
    // The body of the Graphs window: the header of controls, then the plot of
    // the current selection's graphs with its node tools; true.
    bool DrawGraphEditor();
    // The popup "oscillator_popup" over the oscillator of `graph`.
    void DrawOscillatorPopup(fyr_graph *graph);
    // The plot's context popup: node commands, adding and clearing, loop
    // scaling; `mouse_x`, `mouse_y` are the plot position of the mouse.
    void DrawGraphContextMenu(GraphEditorSelection *selection, f64 mouse_x, f64 mouse_y);
    // Frees the graph editor's lists, clipboard and plot context.
    void FreeGraphEditor();

    // --- Colour gradient editor (editor/graph/color_gradient.cpp) ----------
    // Fills `gradient_presets` with the 15 built-in gradients.
    void CreateGradientPresets();
    // The gradient bar of an emitter's red, green and blue graphs with its
    // popup; the event of this frame (GradientEvent). `rect` receives the
    // bar item's corners.
    i32 DrawColorGradient(const char *bar_id, fyr_effect_descriptor *emitter, fyr_graph *red, fyr_graph *green,
                          fyr_graph *blue, ImVec2 rect[2]);
    // Copy and paste buttons of the popup: 9 when a gradient was pasted.
    i32 DrawGradientCopyPaste(fyr_effect_descriptor *emitter, fyr_graph *red, fyr_graph *green, fyr_graph *blue);
    // The presets popup: true when a preset was applied.
    bool DrawGradientPresetsPopup(fyr_effect_descriptor *emitter, fyr_graph *red, fyr_graph *green, fyr_graph *blue);

    // --- Library window, import window and history tab (editor/library/
    // library_window.cpp, library_rows.cpp, library_selection.cpp,
    // library_drag_drop.cpp, library_copy_drops.cpp, library_menus.cpp,
    // import_window.cpp, editor/history/history_tab.cpp). DrawEffectLibrary,
    // DrawImportLibrary, DrawHistoryTab, FlattenLibraryTree and
    // UpdateLibraryTabTitle are declared with the later windows above. ----
    // The rows of the library window; each draws the rows below it while
    // its node is open. `parent_rect` is the parent row's rectangle.
    void DrawLibraryFolder(fyr_effect_descriptor *folder, bool force_scroll);
    void DrawLibraryEffect(fyr_effect_descriptor *effect, fyr_effect_descriptor *parent, const f32 *parent_rect,
                           bool force_scroll);
    void DrawLibraryEmitter(fyr_effect_descriptor *emitter, fyr_effect_descriptor *parent, const f32 *parent_rect,
                            bool force_scroll);
    // One frame of the emitter's shape at the start of its row (both
    // library windows), `row_start` being the cursor (window coordinates)
    // before the row's node. Drawn after the node, so that the highlight of
    // a selected or hovered row does not cover it; the cursor is left where
    // it was.
    void DrawEmitterThumbnail(fyr_effect_descriptor *emitter, ImVec2 row_start);
    // What a click on a row selects; false when the item already is the
    // selected item.
    bool SelectLibraryItem(fyr_effect_descriptor *item, EffectEditorRecord *record);
    // The solo marks of the current effect's emitters after a selection.
    void ApplySoloSelection();
    // Shows again the graph last shown for the item (none: the graph editor
    // closes, or an emitter shows its counterpart of the open graph).
    void ReopenItemGraph(fyr_effect_descriptor *item);
    // The filter marks: cleared on every top-level item and every item in a
    // top-level folder; set from `library_filter` (3 characters or more).
    void ClearLibraryFilter();
    void FilterLibrary();
    // The drag tooltip's text back to its start value.
    void ResetDragHint();
    // Drag and drop on the rows: the drag source, the thin insertion targets
    // before (placement 0) and after (1) a row, and the row's own target.
    // `accepted` is RowAcceptance's mask for the payload being dragged.
    void LibraryRowDragSource(fyr_effect_descriptor *item);
    void LibraryInsertionTarget(fyr_effect_descriptor *row, u32 placement, u32 accepted, const f32 *parent_rect);
    void LibraryRowDropTarget(fyr_effect_descriptor *row, u32 accepted);
    // Drops that copy at once, each one history entry with a notification.
    void CopyGradientOnto(fyr_effect_descriptor *emitter, u64 source_hash);
    // The context menus of the window and of the selected row.
    void DrawLibraryWindowMenu();
    void DrawEffectContextMenu(fyr_effect_descriptor *effect);
    void DrawEmitterContextMenu(fyr_effect_descriptor *emitter);
    void DrawFolderContextMenu(fyr_effect_descriptor *folder);
    // Renames an item; refuses an empty name and one its list already has
    // (the menu's name-exists flag is then set). Links between emitters
    // follow the new path hashes; effect and emitter renames are recorded.
    bool RenameLibraryItem(fyr_effect_descriptor *item, const char *name);
    // The import window's rows, the preview of an import effect, and
    // finishing the import: the import library and its shapes are freed and
    // nothing points at them any more.
    void DrawImportFolder(fyr_effect_descriptor *folder);
    void DrawImportEffect(fyr_effect_descriptor *effect, fyr_effect_descriptor *row);
    void DrawImportEmitters(fyr_effect_descriptor *emitter);
    void PreviewImportEffect(fyr_effect_descriptor *effect);
    void FinishImport();
    // The world-space ray (not normalised) through the screen point of a
    // view of the given size, from `origin` (from (0, 0, 10) when `flat`),
    // with the preview set's uniform matrices; also stored in `pick_ray`.
    fyr_vec3 ScreenToWorldRay(f32 x, f32 y, f32 width, f32 height, fyr_vec3 origin, bool flat);
    // The history tab's buttons on entry `row` of the effect's history:
    // play the effect as it was there (the effect keeps its state), add it
    // to the library as a new effect, select the item the entry changed.
    void PreviewHistoryEntry(fyr_effect_descriptor *effect, u32 row);
    void SnapshotHistoryEntry(fyr_effect_descriptor *effect, u32 row);
    void GoToHistoryEntry(fyr_effect_descriptor *effect, u32 row);
    // --- Sprite data (editor/preview/sprite_data_playback.cpp,
    // sprite_data_tab.cpp, sprite_data_baking.cpp) --------------------------
    // The playback's device buffers, staging and computes (the main loop's
    // staging points into them); once, right after CreateLayers. Freed with
    // the render resources.
    void CreateSpriteDataObjects();
    void FreeSpriteDataObjects();
    // Sets `animation_manager` up to play the effect's recorded sprite data
    // (`record`, else the library's): one instance at `effect_position`, the
    // tables uploaded and the boxes of `frames` frames measured. Nothing is
    // recorded here. True when there is something to play.
    bool SetUpSpriteDataPlayback(fyr_effect_descriptor *effect, fyr_sprite_data *record, u32 frames);
    // The manager's tables into the playback's device buffers.
    bool UploadSpriteData(fyr_animation_manager *manager);
    // Measures the boxes of the effect's first `frames` recorded frames in
    // the manager on the export context; the number measured.
    u32 ComputeSpriteDataBounds(fyr_animation_manager *manager, fyr_effect_descriptor *effect, u32 frames);
    // The playback chain's record of this frame.
    void FillSpriteDataPass();
    // The sprite-data view inside the Preview window (above the preview
    // image): a bake request while the effect needs one, else the playback,
    // its toolbar and options popup.
    void DrawSpriteDataTab();
    // Asks for a bake of the current effect (its first bake gets the
    // defaults); nothing while one is requested.
    void RequestBake(fyr_sprite_data_settings *s);
    // DrawBakingProgress's steps: start the thread for the current effect
    // (a thread that cannot start drops the request with a notification);
    // join it once done and hand the recording to the view.
    void StartBake();
    void CollectBake();
    // The baking thread's work: the preview stage cleared through the main
    // thread, the effect recorded, `bake_done` set last.
    void BakeSpriteData();
    // The animation tab's synchronous recording of the current effect into
    // `animation_sprite_data` at its playback speed x 60 updates per second.
    void RecordAnimationSpriteData(fyr_stage *stage, u32 frames, u32 frame_offset, u32 extra_frames);
    // --- Path editing (editor/paths/path_undo.cpp, path_free_draw.cpp,
    // path_toolbar.cpp, path_window.cpp, path_node_menu.cpp, path_tools.cpp,
    // path_shaping_tools.cpp, path_transform_panel.cpp, path_exchange.cpp)
    // ------------------------------------------------------------------
    // Node indices of the selection count along the path as shown; every
    // node edit goes through the shown order (path_nodes.h).
    // The live particle emitter, else the live ribbon emitter, being edited.
    fyr_effect_descriptor *PathEditItem();
    EffectEditorRecord *PathEditRecord();
    // The path of the current emitter or ribbon while the preview plays an
    // effect and emission type Path is chosen; stale selection pointers are
    // cleared on the way.
    fyr_emitter_path *GetCurrentPath();
    // Ctrl+Z and redo go to the path's undo list: the path toolbar is
    // expanded and a path is being edited.
    bool PathUndoActive();
    // The undo list: a copy of the nodes after each change; a change after
    // an undo drops the entries past it.
    void PushPathSnapshot(fyr_emitter_path *path);
    void UndoPathChange(fyr_emitter_path *path);
    void RedoPathChange(fyr_emitter_path *path);
    // One history entry with the path when it changed since last recorded.
    void RecordPathEdits(fyr_emitter_path *path);
    // Replaces the nodes by `shown` (in shown order), rebuilds, and
    // optionally snapshots; false (nothing changed) past kMaxPathNodes.
    bool ApplyPathNodes(fyr_emitter_path *path, const PathNodeList &shown, bool snapshot);
    void CopyPathNodes(fyr_emitter_path *path);
    void PastePathNodes(fyr_emitter_path *path);
    void ClearPathSelectionPastEnd(const fyr_emitter_path *path);
    // The node the gizmos sit on (-1: the middle of the selection) and the
    // pivot in world and path space.
    void SetActivePathNode(fyr_emitter_path *path, i32 index);
    // Free drawing, once per displayed frame from the main loop.
    void UpdatePathDrawing();
    void HandlePathMouse(fyr_emitter_path *path);
    bool CursorDrawPlaneHit(fyr_emitter_path *path, fyr_path_node *hit);
    void AddFreeDrawNode(fyr_emitter_path *path, fyr_path_node hit);
    // The toolbar over the preview and its popups.
    void DrawPathToolbar();
    void TogglePathNodeEditing(fyr_emitter_path *path);
    bool DrawPathToolbarButtons(fyr_emitter_path *path, EffectEditorRecord *record, ImVec2 *last_corner);
    void DrawPathPresetPopup(fyr_emitter_path *path);
    void LoadPresetPath(fyr_emitter_path *path, i32 count, i32 index);
    void DrawPathToolsHint(ImVec2 min, ImVec2 max);
    void DrawExportPathPopup(fyr_emitter_path *path);
    void DrawImportPathPopup(fyr_emitter_path *path);
    void ExportPathText(fyr_emitter_path *path, i32 format);
    bool ImportPathFromText(fyr_emitter_path *path);
    // The right-click menu of a node and its operations.
    void DrawPathNodeContextMenu();
    void DrawPathNodeMenuItems(fyr_emitter_path *path);
    bool StraightenSelection(fyr_emitter_path *path);
    bool CurveFitSelection(fyr_emitter_path *path);
    bool SubdivideSelection(fyr_emitter_path *path);
    bool DecimateSelection(fyr_emitter_path *path);
    bool TrimPathEnd(fyr_emitter_path *path, i32 node);
    bool TrimPathStart(fyr_emitter_path *path, i32 node);
    void SetPathOffsetToNode(fyr_emitter_path *path, i32 node);
    void SpacePathNodesEvenly(fyr_emitter_path *path);
    // The "Edit Path" window and its tool sections.
    void DrawEditPathWindow(fyr_emitter_path *path, ImVec2 position);
    void DrawNodeRangeDrags(fyr_emitter_path *path);
    void DrawPathToolHeaders(fyr_emitter_path *path);
    bool DrawPathToolSection(fyr_emitter_path *path, i32 tool, bool becoming);
    void CloseOpenPathTool();
    void DrawPathLengthTool(fyr_emitter_path *path);
    void ExtendPath(fyr_emitter_path *path, bool at_end);
    void DrawPathLoopingTool(fyr_emitter_path *path);
    bool ClosePathWithExtraNodes(fyr_emitter_path *path);
    bool ClosePathWithExistingNodes(fyr_emitter_path *path, i32 budget);
    void DrawRelaxNodesTool(fyr_emitter_path *path);
    bool DrawPathEasingCombo(i32 *type);
    bool DrawBendTool(fyr_emitter_path *path);
    bool DrawSpiralTool(fyr_emitter_path *path);
    bool DrawWaveTool(fyr_emitter_path *path);
    void DrawFreeDrawTool(fyr_emitter_path *path);
    void ClearPathNodes(fyr_emitter_path *path);
    void SnapCameraToDrawPlane(fyr_emitter_path *path);
    void DrawPathTransformTool(fyr_emitter_path *path);
    void DrawTransformModeButtons();
    void CentrePathPivot(fyr_emitter_path *path);
    void DrawTransformValues(fyr_emitter_path *path);
    void DrawTranslateValues(fyr_emitter_path *path);
    void DrawRotateValues(fyr_emitter_path *path);
    void DrawScaleValues(fyr_emitter_path *path);
    void PathValueField(fyr_emitter_path *path, const char *label, f32 *value, f32 speed, const char *format, i32 axis,
                        const char *tooltip);
    void FlattenPathAxis(fyr_emitter_path *path, i32 axis);
    // Solo rendering of the selected emitter: marks the current effect's
    // other children solo-muted (or clears the marks) and refreshes them in
    // the preview.

    // --- Viewport gizmos, node picking and overlays (editor/viewport/) ------
    // In each tick before the interface is drawn, in this order: the emitter
    // offset gizmo and the path move, rotate and scale gizmos, then the node
    // picking (viewport_gizmos.cpp, path_gizmos.cpp, path_rotate_gizmo.cpp);
    // the overlay pass runs once per displayed frame (viewport_overlays.cpp).
    void UpdateViewportGizmos();
    void UpdateEmitterGizmo();
    void UpdatePathMoveGizmo();
    void UpdatePathRotateGizmo();
    void UpdatePathScaleGizmo();
    void PickPathNode();
    // The path the transform gizmo of `mode` edits, or null (its state reset
    // when the mode is its own but a precondition fails).
    fyr_emitter_path *PathGizmoPath(i32 mode);
    // Ends a path gizmo drag: the nodes written back, the path rebuilt and
    // one path snapshot pushed.
    void FinishPathGizmoDrag(fyr_emitter_path *path);
    // Writes the points back into the path's nodes and rebuilds it.
    void WriteBackPathPoints(fyr_emitter_path *path);
    void ApplyPathMoveValues(fyr_emitter_path *path);
    void ApplyPathRotateValues(fyr_emitter_path *path);
    void ApplyPathScaleValues(fyr_emitter_path *path);
    // Zeroes the typed transform values and what of them was applied.
    void ResetPathToolValues();
    // The overlay pass over this frame's widget buffers; the lists are
    // filled by BuildViewportOverlays, which also runs over plain memory.
    void DrawViewportOverlays();
    void BuildViewportOverlays(WidgetLists *lists);
    void DrawEmitterShapeBox(WidgetLists *lists, vorn_vec3 camera);
    void DrawPathOverlay(WidgetLists *lists, vorn_vec3 camera);
    // The path's displayed node positions (relative to the effect
    // position) into the first path scratch buffer; their count.
    i32 UpdatePathDisplayNodes(fyr_emitter_path *path);
    // --- Help pages, the Help window and markdown (editor/help/*.cpp) -----
    // Appends the help groups in index order and loads each group's pages
    // from "docs/" in the resources package; pages that are missing or empty
    // are left out. Also loads the About page.
    void BuildHelpIndex();
    // Loads one page into `help_pages` and lists it in group `group`; false
    // (nothing recorded) when its entry is missing or empty.
    bool LoadHelpPage(const char *title, const char *key, i32 group, const char *keywords, const char *file);
    // A navigation step to the page with key hash `key` (0: home): forward
    // entries are dropped, a repeat of the last entry adds nothing.
    void AddToHelpHistory(u64 key);
    // Collapses every group and every listed page.
    void ResetHelpTreeFlags();
    // Opens the page (and its group) and scrolls to it; 0 collapses all.
    void OpenHelpPage(u64 key);
    // Opens the pages whose keywords hold the search text (more than two
    // characters, case-blind), after collapsing all.
    void SearchHelp();
    // Frees the pages, groups, history and the markdown image records.
    void FreeHelp();
    // Frees the markdown images' renderer images (the device idle, before
    // it goes).
    void FreeHelpImages();
    // Fills `markdown_config` with the editor's callbacks and colours.
    void InitMarkdownConfig();
    // Points the heading formats at the current fonts (after LoadFonts).
    void SetMarkdownHeadingFonts();
    // What a followed link does (page, property, library item,
    // "path_tools", web address, key=value on the current emitter).
    void FollowMarkdownLink(const char *link, size_t length, bool is_image);
    // Applies "key=value" (or a graph-node line) to the current emitter
    // through the history's commit path; false when nothing applies.
    bool ApplyMarkdownPropertyLink(const char *link, size_t length);
    ui::MarkdownImageData MarkdownImage(const char *link, size_t length);
    static void MarkdownLinkCallback(ui::MarkdownLinkData data);
    static ui::MarkdownImageData MarkdownImageCallback(ui::MarkdownLinkData data);
    static void MarkdownFormatCallback(const ui::MarkdownFormatInfo &info, bool start);
    // --- Animation tab and sprite-sheet export (editor/preview/
    // animation_tab.cpp, animation_popups.cpp, animation_export.cpp) ------
    // Sets `sprite_sheet_size` for the current effect's export settings.
    void ComputeSpriteSheetSize();
    // Renders every frame to export on the export context and writes the
    // sheet, strip or numbered frames as PNG files to `path` (empty: asks
    // with the save dialog). Ends with the export state 3 and the "Please
    // wait..." dialog closed, whatever happened; true when files were written.
    bool ExportSpriteSheet(const char *path);
    // Frames the recorded animation: the orthographic scale in Isometric and
    // 2D Flat, the camera position in Perspective.
    void AutoFitAnimationCamera();
    // The animation camera's matrices into the preview set's uniform block.
    void SetUpAnimationCamera();
    void DrawAnimationCameraControls(fyr_animation_settings *a, vorn_camera *camera);
    void DrawAnimationRecordOptions(fyr_animation_settings *a);
    void DrawAnimationMainOptions(fyr_animation_settings *a);
    void DrawAnimationCanvas(fyr_animation_settings *a);
    void RerecordAnimation(fyr_animation_settings *a);

    // --- Insights and author notes (editor/insights/) ----------------------
    // The "Insights" window: the markdown report of `inspected_item`, made
    // again (and drawn from the next frame) when it is empty or its item
    // changed; or, while the item's notes are edited, the report's source.
    void DrawInsightsTab();
    // The "Author Notes" window of `inspected_item` when it has notes:
    // rendered, or edited in place until the save button is pressed.
    void DrawAuthorNotesTab();
    // Writes the report of an effect, particle emitter or ribbon emitter
    // into `out` (emptied first); nothing for folders and other items.
    void WriteInsights(fyr_stream *out, fyr_effect_descriptor *item);
    // A markdown list line "  * [name](path)" for every shown child of the
    // item, indented two spaces per level of `depth`, each followed by its
    // own descendants one level deeper.
    void WriteDescendantLinks(fyr_stream *out, fyr_effect_descriptor *item, i32 depth);
    // Appends the notes an effect or emitter starts with: a line asking for
    // notes and links to its emitters or sub-effects and all below them.
    void WriteDefaultAuthorNotes(fyr_stream *out, fyr_effect_descriptor *item);
    // "Create Author Notes": gives the item its default notes and shows
    // them; false (nothing changes) when the item has no record or already
    // had notes.
    bool CreateAuthorNotes(fyr_effect_descriptor *item);
};

// Whether a library item pointer names a live effect descriptor (object tag
// of kind 4). Never reads memory that the pool has taken back in sanitizer
// builds, so a pointer to a freed item reads as dead there too.
bool IsLiveItem(const fyr_effect_descriptor *item);

}  // namespace fyr_editor
