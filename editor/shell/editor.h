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

#include "editor/core/text.h"
#include "editor/graph/graph_selection.h"
#include "render/pipelines/pipeline_records.h"
#include "render/preview/render_sets.h"
#include "render/shapes/shape_record.h"
#include "render/ui/imgui_renderer.h"

struct ImFont;

namespace fyr_editor {

struct EffectEditorRecord;
struct PropertyItem;

// Frames in flight of the main window's context.
constexpr u32 kFramesInFlight = 2;
// Points in each of the two path scratch buffers.
constexpr u32 kPathScratchPoints = 2048;
// Slots of the tooltip table.
constexpr u32 kTooltipSlotCount = 449;
// Graph editor records: one per graph type 0-94.
constexpr u32 kGraphEditorRecordCount = FYR_GRAPH_TYPE_COUNT;
// Graph index tables: effect, particle emitter, ribbon emitter.
constexpr u32 kGraphIndexTableCount = 3;
// Value of the gizmo state words while no gizmo is active.
constexpr i32 kGizmoNone = 6;

// The record's members. Value-initialising it zero-fills every member; the
// Editor constructor then sets the start values.
struct EditorMembers {
    // Renderer objects and views
    vorn_context *context;
    vorn_device *device;
    vorn_window_handles window;
    vorn_timer tick_timer;
    vorn_camera preview_camera;
    vorn_camera animation_camera;
    vorn_camera preset_camera;
    fyr_vec3 previous_camera_position;
    vorn_buffer *ribbon_segment_buffers[kFramesInFlight];
    vorn_buffer *ribbon_instance_buffers[kFramesInFlight];
    vorn_buffer *ribbon_emitter_buffers[kFramesInFlight];
    vorn_buffer *animation_instance_buffers[kFramesInFlight];
    vorn_buffer *animation_offset_buffers[kFramesInFlight];
    vorn_buffer *ribbon_offset_buffers[kFramesInFlight];
    ParticleRenderResources preview_render;
    ParticleRenderResources preset_render;
    ParticleRenderResources animation_render;
    u8 lookup_data_dirty[kFramesInFlight];

    // Folders and files
    Text exe_folder;
    Text user_folder;
    Text imgui_ini_path;
    Text settings_path;
    fyr_vector rotated_logs;  // Text

    // Settings and their cached values
    fyr_storage_map settings;  // fyr_data_entry by key
    fyr_property_dictionary setting_types;
    f32 updates_per_second_value;
    i32 update_mode;
    i32 autoplay_effect;
    u8 resimulate_on_edit;
    f32 background_color[4];
    fyr_vec3 background_image_tint;
    fyr_vec2 background_image_scale;
    fyr_vec2 background_image_offset;
    i32 preview_texture_scale_index;  // 0 to 2

    // Libraries, stages and shapes
    fyr_effect_library *library;
    fyr_stage *preview_stage;
    fyr_stage *preset_stage;
    fyr_animation_manager *animation_manager;
    fyr_storage_map shape_records;  // ShapeRecord by image hash
    u8 import_library_loaded;
    fyr_vector graph_flags;  // u8, one per graph type

    // Selection
    fyr_effect_descriptor *current_effect;
    fyr_effect_descriptor *current_emitter;
    fyr_effect_descriptor *current_ribbon;
    fyr_effect_descriptor *selected_item;
    fyr_emitter_path *path_edit;
    i32 path_index;             // -1 none
    i32 camera_settings_index;  // -1 none
    i32 preview_effect_index;
    fyr_vec3 effect_position;

    // Timing and input
    f32 tick_ms;
    f32 tick_us;
    f32 tick_seconds;
    f32 editor_tick_accumulator;  // microseconds
    u32 editor_tick_count;
    f32 animation_accumulator;    // microseconds
    u32 frames_per_second;
    f32 play_seconds;
    f32 second_accumulator;       // milliseconds
    f32 timer_lerp;
    u8 key_repeat_armed;
    f32 key_repeat_delay;         // ticks
    f32 key_repeat_interval;
    f32 key_repeat_counter;
    fyr_random_state random_state;

    // Preview control
    u8 paused;
    u8 step_once;
    u8 scrub_pending;
    u8 stage_update_published;
    u8 animation_playing;
    u8 sprite_data_playing;
    u8 preset_preview_open;
    u8 dpi_changed;
    u8 magenta_mask;
    i32 preview_mode;  // 0 effect, 1 animation, 2 sprite data
    i32 zero_time_updates;
    f32 autoplay_counter;  // seconds
    f32 trail_timeout;     // seconds
    f32 preview_time_ms;
    f32 effect_duration_ms;
    fyr_storage_map debug_values;  // f32 by name, for display only

    // Viewport and path editing state the main loop reads
    u8 preview_hovered;
    u8 animation_view_hovered;
    u8 path_editing;
    u8 free_draw_active;
    u8 path_node_grabbed;
    u8 node_menu_pending;
    u8 node_menu_open;
    u8 dragging_effect;
    u8 emitter_gizmo_dragging;
    u8 path_gizmo_dragging;
    u8 edit_path_nodes;
    i32 drawing_plane;  // 0 XZ, 1 XY, 2 YZ
    i32 hovered_path_node;  // -1 none
    i32 node_menu_node;     // -1 none
    i32 emitter_gizmo_state[2];  // kGizmoNone while inactive
    i32 path_gizmo_state[3];
    fyr_path_node path_scratch_points[2][kPathScratchPoints];
    f32 animation_zoom;

    // Requests, threads and files
    std::atomic<i32> request_code;  // 0 none
    std::atomic<i32> request_frames;
    std::atomic<u8> library_busy;
    std::atomic<u8> close_requested;
    std::atomic<u8> auto_save_blocked;
    std::atomic<u32> last_save_time_ms;  // set by the save-as worker too
    u32 main_thread_id;
    fyr_vector move_queue;  // MoveRequest
    u8 file_op_pending;
    u8 file_op_done;
    u8 old_version_loaded;
    i32 file_op_code;
    i32 file_op_result;
    Text file_op_path;
    Text file_op_message;
    fyr_str256 file_op_progress;
    fyr_thread_handle file_op_thread;
    fyr_thread_handle recovery_thread;
    fyr_str256 recovery_file_name;
    u8 recovery_enabled;
    u8 crash_notice_pending;
    u8 crash_report_zipped;
    Text crash_report_path;
    Text crash_report_name;

    // User interface
    f32 ui_scale;
    f32 menu_bar_height;
    ImFont *title_font;
    ImFont *large_heading_font;
    fyr_str64 pending_layout;
    fyr_storage_map window_layouts;  // WindowLayout by name
    fyr_vector flat_rows;
    i32 row_cursor;
    u8 row_select_pending;
    u8 row_select_done;
    u8 escape_pressed;
    u8 effect_view_visible;
    u8 animation_view_visible;
    u8 sprite_data_view_visible;
    u8 focus_import_window;
    u8 properties_focused_once;
    u8 graphs_window_active;
    u8 shape_import_ready;
    u8 shape_import_dialog_open;
    u8 close_popup_requested;
    u8 rename_name_taken;
    u8 can_copy;
    u8 can_paste;
    u8 can_move_up;
    u8 can_move_down;
    u8 confirm_open;
    u8 error_open;
    u8 about_open;
    u8 please_wait_open;
    u8 please_wait_close;
    i32 confirm_action;
    Text confirm_text;
    Text error_text;
    Text please_wait_text;
    fyr_vector notifications;  // Notification, oldest first
    i32 next_notification_id;
    const PropertyItem *property_link_request;
    EffectEditorRecord *reveal_record;
    f64 reveal_time;  // microseconds
    u8 reveal_active;

    // Tables
    fyr_storage_map billboard_names;
    fyr_storage_map emission_type_names;
    fyr_storage_map ribbon_emission_type_names;
    fyr_storage_map emission_direction_names;
    fyr_storage_map line_behaviour_names;
    fyr_storage_map extrusion_names;
    fyr_storage_map angle_setting_names;
    fyr_storage_map interpolation_names;
    fyr_storage_map ribbon_generation_names;
    fyr_storage_map easing_names;
    fyr_storage_map noise_names;
    fyr_storage_map projection_names;
    fyr_storage_map path_shape_names;
    fyr_storage_map render_option_names;
    fyr_storage_map vector_mode_names;
    fyr_storage_map easing_curves;
    CameraSettings default_camera_settings;
    fyr_vector graph_index_tables[kGraphIndexTableCount];  // i32, 96 each
    fyr_vector graph_editor_records;                       // GraphEditorSelection, 95

    // Help, markdown and tooltips
    fyr_vector help_pages;
    fyr_vector help_groups;
    fyr_vector help_history;
    i32 help_history_position;
    u8 help_any_group_open;
    fyr_str32 help_search_text;
    fyr_storage_map help_images;
    fyr_effect_descriptor *inspected_item;
    f64 path_tools_highlight_time;  // microseconds
    fyr_vector tooltips;  // const char *, one per slot

    // Saving, recovery copies, sprite-data export, notifications and the
    // per-item records (library_save.cpp, recovery_save.cpp,
    // file_op_results.cpp, notifications.cpp, effect_records.cpp,
    // render/export/sprite_data_export.cpp)
    fyr_animation_manager *export_animation_manager;  // the running export's; null between exports
    fyr_animation_manager *bounds_animation_manager;  // whose frame boxes the main thread computes
    u8 suppress_bounds_request;  // 1: the export computes no boxes (no request 5 to the main thread)
    std::atomic<u8> recovery_done;  // set last by the recovery copy's thread
    u32 recovery_result;            // 0 saved, 1 failed, 2 not enough disk space
    u64 default_shape_key;          // key of the default shape in shape_records
    fyr_storage_map effect_records;  // EffectEditorRecord by uid (the item's user value)
    u64 next_record_uid;             // uid of the next new record; starts at 1
    u32 notifications_lock;          // spin lock word of `notifications` (pushes come from workers too)
    u32 file_op_progress_lock;       // spin lock word of `file_op_progress`
    fyr_vec2 display_size;           // size of the window's drawing area in pixels, for notifications

    // Pipeline templates (render/pipelines/)
    EditorPipelines pipelines;  // shaders, templates and repeat sampler made by CreatePipelines

    // User-interface renderer (render/ui/): Dear ImGui drawn through the
    // frame graph; `imgui_renderer.pipeline` is "pipeline_imgui"
    ImGuiRenderer imgui_renderer;
};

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
    // then unchanged).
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

    // --- Saving and exporting (library_save.cpp, recovery_save.cpp,
    // file_folders.cpp, file_op_results.cpp, notifications.cpp,
    // effect_records.cpp, render/export/sprite_data_export.cpp) -------------
    // Results: 0 done, 1 failed, 2 not enough disk space (recovery copies),
    // 3 cancelled or nothing to do. Every file is written to a temporary file
    // beside it that replaces it only once complete, and only after the
    // package has read back from memory.
    //
    // Writes the library (its top-level `items` and the shapes of `shapes`)
    // as a "*.fyr" package at `path`. On success the library's has-file flag
    // is set, its modified flag cleared and its file name taken from the
    // path. Sets the file-operation result and finished flag.
    u32 WriteLibraryPackage(const char *path, fyr_vector *items, fyr_storage_map *shapes);
    // Asks for a path with the save dialog (starting in the default save
    // folder with the library's file name, or "Untitled.fyr") and writes the
    // package there; on success the library takes the path. A cancel changes
    // nothing and gives 3. Sets the file-operation result and finished flag.
    u32 SaveLibraryAs();
    // Writes the recovery copy (text and shapes) to `recovery_file_name`;
    // stores the result in `recovery_result`, then sets `recovery_done`.
    u32 SaveRecoveryPackage(fyr_vector *items, fyr_storage_map *shapes);
    // Fills `out` with the folder save dialogs start in, ending in a
    // separator: the open library's folder when it accepts files, else the
    // documents folder when it does, else `user_folder`.
    void GetDefaultSaveFolder(Text *out);
    // The file-operation thread body of the export: asks for a "*.fyrsd"
    // path and writes the marked effects' sprite data there. 0 also when
    // cancelled (result 3).
    u32 ExportSpriteData();
    // Records the top-level effects marked for export into `manager` and
    // writes the package at `path`; frees the manager. No marked effect: a
    // notification, result 3 and return 0.
    u32 WriteSpriteDataPackage(const char *path, fyr_animation_manager *manager);
    // Hands the manager to the main thread for its frame boxes (request 5)
    // and waits until it is done; false when the editor closes first.
    bool RequestSpriteDataBounds(fyr_animation_manager *manager);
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

    // --- Pipelines and popups (render/pipelines/editor_pipelines.cpp,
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
    void ClosePopupIfRequested();
};

// Whether a library item pointer names a live effect descriptor (object tag
// of kind 4). Never reads memory that the pool has taken back in sanitizer
// builds, so a pointer to a freed item reads as dead there too.
bool IsLiveItem(const fyr_effect_descriptor *item);

}  // namespace fyr_editor
