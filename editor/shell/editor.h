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
#include "editor/history/history_records.h"
#include "editor/shapes/shape_record.h"
#include "render/frame/main_frame_graph.h"
#include "render/pipelines/pipeline_records.h"
#include "render/preview/render_sets.h"
#include "render/ui/imgui_renderer.h"

struct ImFont;
struct XXH64_state_s;

namespace fyr_editor {

struct EffectEditorRecord;
struct PropertyItem;

// What the sprite-data draw task draws and where; the main frame graph
// refreshes it each frame and the export fills it for its own graph.
struct SpriteDataDrawSettings {
    const char *target_name;  // the output to clear and draw into
    f32 clear_color[4];
    vorn_handle layer;        // whose viewport the draw uses
    u8 draw_ground;
    u8 tiled;                 // nine copies, for seamless sheets
};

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
    // The preview stage's ribbon data of each frame in flight (segments,
    // instances, emitter records), staged by the main loop.
    RibbonStagingBuffers preview_ribbon_staging;
    vorn_buffer *animation_instance_buffers[kFramesInFlight];
    vorn_buffer *animation_offset_buffers[kFramesInFlight];
    vorn_buffer *ribbon_offset_buffers[kFramesInFlight];
    ParticleRenderResources preview_render;    // the live preview and the current library's uploads
    ParticleRenderResources preset_render;     // the preset thumbnail
    ParticleRenderResources animation_render;  // the import library's uploads (draws through the preview set's layer)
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
    fyr_soa_buffer path_scratch_points[2];  // path-point buffers of kPathScratchPoints points
    f32 animation_zoom;

    // Requests, threads and files
    std::atomic<i32> request_code;  // 0 none; negated while the main thread acts on it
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
    // per-item records (editor/files/, notifications.cpp, effect_records.cpp)
    fyr_animation_manager *export_animation_manager;  // the running export's; null between exports
    fyr_animation_manager *bounds_animation_manager;  // whose frame boxes the main thread computes
    u8 suppress_bounds_request;  // 1: the export computes no boxes (no request 5 to the main thread)
    std::atomic<u8> bounds_measured;  // set by the main thread when it measured the boxes of request 5
    std::atomic<u8> recovery_done;  // set last by the recovery copy's thread
    fyr_package *save_package;      // built by the main thread for the save's thread; null when none
    fyr_package *recovery_package;  // likewise for the recovery thread, which frees it
    u64 library_edits;              // edits of the library so far (MarkLibraryModified)
    u64 save_edit_count;            // `library_edits` when `save_package` was built
    Text saved_path;                // the file the save's thread wrote, for the main thread to take over
    u32 recovery_result;            // 0 saved, 1 failed, 2 not enough disk space
    u64 default_shape_key;          // key of the default shape in shape_records
    fyr_storage_map effect_records;  // EffectEditorRecord by uid (the item's user value)
    u64 next_record_uid;             // uid of the next new record; starts at 1
    u32 notifications_lock;          // spin lock word of `notifications` (pushes come from workers too)
    u32 file_op_progress_lock;       // spin lock word of `file_op_progress`
    fyr_vec2 display_size;           // size of the window's drawing area in pixels, for notifications

    // Render resources, uploads and the preview passes (render/preview/,
    // render/frame/, editor/preview/, editor/frame/)
    fyr_effect_library *preview_library;  // the library of the effect in the preview
    fyr_effect_library *import_library;   // the library of the Import Library window; null when none
    RibbonStagingBuffers preset_ribbon_staging;
    PresetRibbonPassContext preset_ribbon_pass;
    GraphLookupBuffers lookup_buffers;
    vorn_buffer *lookup_staging_buffer;  // host-visible; made by the first lookup upload, only grown
    WidgetGeometryBuffers widget_geometry;
    WidgetMesh widget_mesh;                 // "Widget Mesh Layer" and its sphere
    vorn_handle default_shape_image;        // 16 x 16 checker
    u32 default_shape_image_index;          // its sampled-image index (2D textures)
    const char *default_shape_image_name;   // "default_shape"
    vorn_handle anim_billboard_layer;       // "Anim Billboard Layer"
    // Through these the user interface shows render targets: the image
    // callbacks of the main frame graph write the target's index into them.
    vorn_atlas_region preview_image_region;
    vorn_atlas_region preset_image_region;  // 256 x 256
    vorn_atlas_region sprite_sheet_image_region;
    vorn_atlas_region shape_image_region;
    vorn_context *export_context;        // headless, for exports and bounds measurement
    vorn_handle export_billboard_layer;  // "Export Billboard Layer", on the export context
    fyr_vec2 sprite_sheet_frame_size;    // 256 x 256 at start
    u32 sprite_data_frame_count;         // 32 at start; the baking writes its frame count here
    u32 sprite_data_frame_limit;         // 32 at start
    f32 grid_scale;       // "Grid Scale", 1 at start
    f32 grid_fade_start;  // "Grid Fade Start", 50 at start
    f32 grid_fade_end;    // "Grid Fade End", 150 at start
    u8 shape_preview_constants[56];  // the "Draw Shape Preview" push block, written by the gradient editor
    // Per-frame view flags, cleared by DrawUI before the tabs draw.
    u8 live_preview_drawn;
    u8 sprite_data_drawn;
    u8 sprite_sheet_drawn;
    std::atomic<u8> sprite_data_ready;  // 1 once the baking thread has finished
    u8 tonemap_on;              // 1 at start
    u8 bloom_enabled;           // "Enable Bloom", 1 at start
    u8 preset_preview_hovered;  // a preset menu item is hovered: its preview renders
    fyr_vec2 preview_render_size;  // pixels of the preview tab's image
    SpriteDataDrawSettings sprite_data_draw;  // refreshed by the main frame graph each frame
    MainFrameData main_frame_data;  // what the main frame graph's callbacks and passes read; refreshed each frame

    // Effect records and the undo history (editor/library/, editor/history/)
    HistoryEntry collected_entry;    // the entry of the open collected change
    u8 collecting_change;            // a collected change is open
    u8 collected_path_changed;       // the item's path changed during it
    fyr_str256 activation_value_text;  // value text of the drag box activated last
    u8 undo_restores_deleted;        // the next Undo restores the last deleted top-level item
    fyr_effect_descriptor *clipboard_item;           // copied or cut library item
    fyr_effect_descriptor *property_clipboard_item;  // item whose properties were copied
    u8 clipboard_filled;
    u8 property_clipboard_filled;

    // Pipeline templates (render/pipelines/)
    EditorPipelines pipelines;  // shaders, templates and repeat sampler made by CreatePipelines

    // User-interface renderer (render/ui/): Dear ImGui drawn through the
    // frame graph; `imgui_renderer.pipeline` is "pipeline_imgui"
    ImGuiRenderer imgui_renderer;

    // Start-up, window callbacks and shut-down (editor/shell/startup.cpp,
    // window_callbacks.cpp, teardown.cpp)
    f32 camera_mouse_sensitivity;   // "camera_mouse_sensitivity"
    f32 preview_zoom;               // "preview_zoom"
    i32 preview_texture_scale;      // 1 to 3
    u8 first_run_layout_pending;    // the main menu selects the "Modern" layout once
    i32 previous_window_width;      // the main window's width before the last size event; 0 until known
    i32 previous_window_height;     // and its height

    // Initialisation, fonts and theme (editor/shell/init.cpp,
    // name_tables.cpp, fonts.cpp, theme.cpp, new_library.cpp)
    u8 draw_outlines;                // "draw_outlines"
    u8 only_play_selected_emitter;   // "only_play_selected_emitter"
    u8 preview_trail_mode;           // "preview_trail_mode"
    i32 sprite_data_tab_use_compute; // "sprite_data_tab_use_compute" as the file had it (1: continuous time)
    u32 path_node_color;             // "path_node_color": packed RGBA, red in the lowest byte
    u32 path_line_color;             // "path_line_color"
    f32 path_node_color_floats[4];   // the same as four floats, each byte / 255
    f32 path_line_color_floats[4];
    f32 path_node_scale;             // "path_node_scale"
    f32 path_line_size;              // "path_line_size"
    fyr_path_point_arrays path_scratch_arrays[2];  // the arrays of `path_scratch_points`
    fyr_stream font_data[4];  // Lato-Regular, Lato-Italic, Lato-Black, Lucide as read; the atlas does not own them
    ImFont *italic_font;      // Lato-Italic 18 px (title_font is Lato-Black 18 px)
    ImFont *small_font;       // Lato-Regular 14 px
    ImFont *heading_fonts[3]; // Lato-Black 28, 23 and 20 px (large_heading_font is the first)

    // Main loop, requests and the per-frame interface (editor/shell/
    // main_loop*.cpp, requests.cpp, draw_ui.cpp)
    u8 frame_timing_started;     // the loop has read its first frame time
    u64 frame_last_time_us;      // clock when the last frame time was read
    u64 frame_second_us;         // frame time gathered towards the next frames_per_second
    u32 frame_second_count;      // passes counted in that time
    u64 pass_started_us;         // clock when the loop's last wait ended; 0 before the first pass
    u64 last_input_us;           // clock when a window event last cut the loop's idle wait short
    u32 refresh_interval_us;     // the monitor's refresh interval; 0 until the window is made
    u32 request_lock;            // spin lock word: posts and write-backs of the request slot
    std::atomic<u32> requests_posted;  // posts that took the slot
    std::atomic<u32> requests_done;    // value of requests_posted at the last write-back
    // What the status bar shows of the preview stage, taken once per pass
    // before the pass publishes its update (TakePreviewStatus), so that the
    // interface never waits for the stage's update thread.
    u8 status_playing;                        // the stage plays an effect
    const fyr_effect_descriptor *status_effect;  // the previewed instance's effect, or null
    i32 status_age_ms;                        // and its age
    u32 status_sprites;
    u32 status_ribbons;

    // Emitter links across renames (editor/history/emitter_links.cpp): the
    // emitter that had each path hash when the history recorded it, so that
    // a restore can point links that hold an old hash at their partner.
    // Emptied and freed with the records.
    fyr_storage_map link_targets;  // LinkTarget by path hash

    // The per-frame interface: crash notices, notifications and window
    // layouts (crash_report_files.cpp, notification_drawing.cpp,
    // window_layouts.cpp)
    Text crash_report_dump_name;  // the announced dump's file name; "last_crash_report_seen" takes it once the notice was seen
    u8 crash_report_seen_pending;  // a crash notice is listed whose report is not marked seen yet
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
    //    saved shapes) in memory and notes the edit count; false when memory
    //    ran out.
    // 2. The save's thread: WriteLibraryPackage writes that package as a
    //    "*.fyr" file at `path`, SaveLibraryAs first asks for the path with
    //    the save dialog (starting in the default save folder with the
    //    library's file name, or "Untitled.fyr"; a cancel gives 3). Both set
    //    the file-operation result and finished flag and change nothing of
    //    the library.
    // 3. Main thread, once the thread is done: CollectLibrarySave frees the
    //    package; after a successful write the library takes the path as its
    //    file and name, and is marked unmodified unless it was edited after
    //    step 1.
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
    // The file-operation thread body of the export: asks for a "*.fyrsd"
    // path and writes the marked effects' sprite data there. 0 also when
    // cancelled (result 3).
    u32 ExportSpriteData();
    // Records the top-level effects marked for export into `manager` and
    // writes the package at `path`; frees the manager. No marked effect: a
    // notification, result 3 and return 0. Boxes the main thread could not
    // measure: a notification, no file and result 3.
    u32 WriteSpriteDataPackage(const char *path, fyr_animation_manager *manager);
    // Records the marked effects that have no sprite data yet into the
    // manager, on the preview stage; false when one cannot be recorded.
    bool RecordExportedEffects(fyr_animation_manager *manager);
    // Ends the export without a file: the notification of `reason` (none
    // when null), the manager freed and `result` stored and returned.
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
    // the four atlas regions, the export context, the widget buffers and the
    // widget mesh layer, with the start values of the sprite-sheet members.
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
    // deactivated after an edit, 2 always): marks the library modified and
    // returns true when it commits.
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

    // --- Windows and actions of later subsystems, called by DrawUI
    // (later_windows.cpp). Each draws its window as an empty placeholder of
    // the right name, or does nothing, until its subsystem replaces it.
    void RemoveDeletedShapes();
    void MoveThings();
    void FinishShapeImport();
    void DrawMainMenuBar();
    void HandleShortcuts();
    bool DrawGraphsWindow();
    void DrawEffectLibrary();
    void DrawImportLibrary();
    void DrawIconBar();
    void DrawAnimationTab();
    void DrawPreviewTab();
    void DrawProperties();
    void DrawShapesTab();
    void DrawHistoryTab();
    void DrawImportShapeDialog();
    void DrawBakingProgress();
    void RunFileOperations();
    void DrawConfirmPopup();
    void DrawErrorPopup();
    void DrawHelpWindow();
    void DrawInsightsTab();
    void DrawAuthorNotesTab();
    void DrawAboutWindow();
    void RecoveryAutoSave();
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
};

// Whether a library item pointer names a live effect descriptor (object tag
// of kind 4). Never reads memory that the pool has taken back in sanitizer
// builds, so a pointer to a freed item reads as dead there too.
bool IsLiveItem(const fyr_effect_descriptor *item);

}  // namespace fyr_editor
