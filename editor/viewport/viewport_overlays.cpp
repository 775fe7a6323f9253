// The overlay pass: every displayed frame the preview's overlay geometry is
// built from scratch into this frame's widget buffers: the effect and
// emitter offset markers, the emitter offset gizmo, the emitter's shape box,
// the current path with its node points and transform gizmos, and the
// bounds of the recorded sprite data being played. The pass also computes
// the displayed path node positions that node picking uses.
#include "editor/viewport/viewport_overlays.h"

#include <algorithm>
#include <cmath>

#include "editor/library/effect_records.h"
#include "editor/preview/preview_instances.h"
#include "editor/preview/preview_state.h"
#include "editor/properties/emitter_row_support.h"
#include "editor/shell/main_loop_steps.h"
#include "editor/viewport/path_overlay.h"
#include "editor/viewport/viewport_input.h"
#include "render/preview/camera_maths.h"

namespace fyr_editor {

namespace {

// Builds one displayed frame's overlay lines, instances and meshes. DrawViewportOverlays waits for
// the stage update, opens the widget lists, has BuildViewportOverlays fill them and closes them
// again. The builders read graph first values, or the live emitter instance where there is one,
// and turn them into world positions around the effect's position. UpdatePathDisplayNodes has to
// run before the path overlay is assembled, because it refills the scratch buffer and
// `path_display_count` that the overlay input reads. The sprite data box takes a separate route,
// from the playback manager's first active instance to a blend of two recorded frames.
f32 FirstValue(Editor *editor, fyr_effect_descriptor *item, i32 graph_type) {
    const fyr_graph *graph = RowGraphOf(editor, item, graph_type);
    return graph ? fyr__get_graph_first_value(graph) : 0.0f;
}

// The graph's curve at x (no oscillator); 0 without the graph.
f32 CurveValue(Editor *editor, fyr_effect_descriptor *item, i32 graph_type, f32 x) {
    const fyr_graph *graph = RowGraphOf(editor, item, graph_type);
    return graph ? fyr__evaluate_graph_curve(graph, x) : 0.0f;
}

// The playing effect an emitter state belongs to; null when its index is
// not one of the stage's.
const fyr_effect_state *EffectStateOf(const fyr_stage *stage, u32 index) {
    return stage && index < stage->effect_states.count ? fyr__get_effect_state(stage, index) : nullptr;
}

// Reads the rotation graphs at their first value only, so the result does not follow the graphs
// over time. A null item or one without a transform graph set gives the identity quaternion (w
// comes first), which callers can multiply by without a check.
fyr_quaternion ItemRotation(Editor *editor, fyr_effect_descriptor *item) {
    if (!item || item->transform_graph_set_index == FYR_INVALID_INDEX) return {1.0f, 0.0f, 0.0f, 0.0f};
    return fyr__euler_to_quaternion(FirstValue(editor, item, FYR_GRAPH_TRANSFORM_PITCH),
                                    FirstValue(editor, item, FYR_GRAPH_TRANSFORM_YAW),
                                    FirstValue(editor, item, FYR_GRAPH_TRANSFORM_ROLL));
}

// The emitter rotation followed by the effect's.
fyr_quaternion EmitterRotation(Editor *editor, fyr_effect_descriptor *emitter) {
    return fyr__quaternion_multiply(ItemRotation(editor, emitter), ItemRotation(editor, editor->current_effect));
}

// The path's own rotation as a quaternion, by one of three ways: identity when both angles are
// zero, a plain yaw and pitch product under the yaw-only flag, and otherwise a tilt away from +Y
// whose axis is taken from the direction the angles point in.
fyr_quaternion PathRotation(const fyr_emitter_path *path) {
    const f32 pitch = path->path_rotation_pitch, yaw = path->path_rotation_yaw;
    if (pitch == 0.0f && yaw == 0.0f) return {1.0f, 0.0f, 0.0f, 0.0f};
    if (path->path_flags & FYR_PATH_ROTATION_RANGE_YAW_ONLY) {
        const fyr_quaternion ry = {std::cos(yaw / 2), 0.0f, std::sin(yaw / 2), 0.0f};
        const fyr_quaternion rx = {std::cos(pitch / 2), std::sin(pitch / 2), 0.0f, 0.0f};
        return fyr__quaternion_multiply(ry, rx);
    }
    // The quarter turn subtracted here makes pitch 0 point along +Y. Pitch 1.5708 with yaw 0 gives
    // a = 0, d = (1, 0, 0), theta = 1.5708 and axis (1, 0, 0), so the quaternion is about (0.707,
    // 0.707, 0, 0). With pitch 0, theta is 0 and the result is the identity whatever the yaw.
    const f32 a = pitch - 1.5708f;
    const vorn_vec3 d = {std::cos(yaw) * std::cos(a), -std::sin(a), std::sin(yaw) * std::cos(a)};
    // Rounding can carry d.y just past 1, where acos would return NaN.
    const f32 theta = std::acos(std::clamp(d.y, -1.0f, 1.0f));
    vorn_vec3 axis = {d.x, 0.0f, -d.z};
    // A direction along the vertical has almost no horizontal part, and normalising it would
    // divide by nearly zero.
    if (Length3(axis) > 1e-6f) axis = axis * (1.0f / Length3(axis));
    fyr_quaternion p = {std::cos(theta / 2), std::sin(theta / 2) * axis.x, std::sin(theta / 2) * axis.y,
                        std::sin(theta / 2) * axis.z};
    // Brings the quaternion back to unit length, which it lacks when the axis above was too short
    // to be normalised.
    const f32 length = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z + p.w * p.w);
    if (length > 1e-6f) p = {p.w / length, p.x / length, p.y / length, p.z / length};
    return p;
}

// The emitter's scale and offset as it plays: from its live preview instance
// (its scale kept in `emitter_display_scale` for the frames without one)
// unless its nodes are being edited, which happens in the path's own size.
PathPlacement PlacementOf(Editor *editor, fyr_effect_descriptor *item, const fyr_emitter_path *path) {
    const bool particle = item->type == FYR_DESCRIPTOR_PARTICLE_EMITTER;
    const bool live = !editor->edit_path_nodes;
    // The descriptor's offset is the fallback; a live instance found below replaces it.
    vorn_vec3 offset = {item->emitter_handle_x, item->emitter_handle_y, item->emitter_handle_z};
    if (particle && live) {
        if (const fyr_emitter_state *state = editor->FindPreviewEmitterInstance(item)) {
            editor->emitter_display_scale = V3(state->emitter_size.x, state->emitter_size.y, state->emitter_size.z);
            offset = V3(state->emitter_handle.x, state->emitter_handle.y, state->emitter_handle.z);
        }
    } else if (live) {
        // A ribbon instance supplies only the offset, so the scale of a ribbon path stays at 1.
        if (const fyr_ribbon_emitter_state *state = editor->FindPreviewRibbonInstance(item))
            offset = V3(state->emitter_handle.x, state->emitter_handle.y, state->emitter_handle.z);
    }
    const vorn_vec3 scale = particle && live ? editor->emitter_display_scale : V3(1, 1, 1);
    return {scale, offset, PathRotation(path), EmitterRotation(editor, item), true, EffectPositionOf(editor)};
}

// The playback's current animation: the first live instance of the manager.
const fyr_animation_instance *PlayedInstance(fyr_animation_manager *manager) {
    // The manager keeps two active lists, and the low bit of `buffer_index` picks the one in use.
    const fyr_vector *active = &manager->active[manager->buffer_index & 1u];
    if (active->count == 0) return nullptr;
    const u32 slot = fyr__vector_data<u32>(active)[0];
    if (slot >= manager->instances.count) return nullptr;
    const fyr_animation_instance *instance = fyr__vector_at<fyr_animation_instance>(&manager->instances, slot);
    // The effect index is checked here so that SpriteDataBoundsNow can look up the recorded data
    // without testing it again.
    return instance->effect_index < fyr__storage_map_size(&manager->effects) ? instance : nullptr;
}

vorn_vec3 CornerOf(const f32 corner[3]) { return {corner[0], corner[1], corner[2]}; }

}  // namespace

vorn_vec3 EmitterShapeExtents(Editor *editor, fyr_effect_descriptor *emitter) {
    static const i32 kProperty[3] = {FYR_GRAPH_PROPERTY_EMITTER_WIDTH, FYR_GRAPH_PROPERTY_EMITTER_HEIGHT,
                                     FYR_GRAPH_PROPERTY_EMITTER_DEPTH};
    static const i32 kGlobal[3] = {FYR_GRAPH_GLOBAL_EMITTER_WIDTH, FYR_GRAPH_GLOBAL_EMITTER_HEIGHT,
                                   FYR_GRAPH_GLOBAL_EMITTER_DEPTH};
    // The graphs are read at playing ages only when the instance, its effect state and a current
    // effect all exist; otherwise the first values stand without the global factor. A width curve
    // of 2 at the emitter's age and a global width of 1.5 at the effect's age give 3. A missing
    // graph counts as 0 and flattens the box on that axis.
    const fyr_emitter_state *state = editor->FindPreviewEmitterInstance(emitter);
    const fyr_effect_state *effect = state ? EffectStateOf(editor->preview_stage, state->effect_state_index) : nullptr;
    f32 extent[3];
    for (i32 a = 0; a < 3; ++a)
        extent[a] = effect && editor->HasCurrentEffect()
                        ? CurveValue(editor, emitter, kProperty[a], state->age) *
                              CurveValue(editor, editor->current_effect, kGlobal[a], effect->age)
                        : FirstValue(editor, emitter, kProperty[a]);
    return {extent[0], extent[1], extent[2]};
}

bool BlendSpriteDataBounds(const fyr_sprite_data_frame *frames, u32 count, f32 time, f32 duration,
                           vorn_vec3 *min_corner, vorn_vec3 *max_corner) {
    // Written as a negated comparison so that a NaN duration is refused along with zero and
    // negative ones.
    if (!frames || count == 0 || !(duration > 0.0f) || !std::isfinite(time)) return false;
    // Worked out in double precision, since a large time over a tiny duration would overflow a
    // float.
    const f64 position = (f64)time / (f64)duration * (f64)count;
    if (!std::isfinite(position)) return false;
    // The frame the playback draws now (the one after the position's whole
    // part, frame 0 again for the last part and past either end), blended
    // towards the frame it draws next.
    const u32 i = fyr__animation_current_frame(time, duration, count);
    // With 4 frames over 2 seconds, time 0.75 is position 1.5: frame 2 is blended halfway towards
    // frame 3. Time 1.75 is position 3.5, where i is 0, j is 1 and the blend is again 0.5. A
    // single frame is blended with itself.
    const u32 j = i + 1 < count ? i + 1 : 0;
    const bool inside = position >= 0.0 && position < (f64)count;
    // Outside the playback the fraction has no meaning, so frame i is used unblended.
    const f32 blend = inside ? std::clamp((f32)(position - std::floor(position)), 0.0f, 1.0f) : 0.0f;
    const fyr_sprite_data_frame &a = frames[i], &b = frames[j];
    *min_corner = CornerOf(a.min_corner) + (CornerOf(b.min_corner) - CornerOf(a.min_corner)) * blend;
    *max_corner = CornerOf(a.max_corner) + (CornerOf(b.max_corner) - CornerOf(a.max_corner)) * blend;
    return true;
}

// Every false return comes before the first write, so the three outputs hold values only after
// true.
bool SpriteDataBoundsNow(Editor *editor, vorn_vec3 *min_corner, vorn_vec3 *max_corner, vorn_vec3 *position) {
    // A bake records into the manager's tables; nothing of them is read.
    if (!editor->HasLiveAnimationManager() || editor->sprite_data_ready.load() != 1 || editor->bake_thread)
        return false;
    fyr_animation_manager *manager = editor->animation_manager;
    const fyr_animation_instance *instance = PlayedInstance(manager);
    if (!instance) return false;
    const fyr_sprite_data_info *entry =
        fyr__storage_map_at<fyr_sprite_data_info>(&manager->effects, instance->effect_index);
    // The recorded count and the stored vector may differ; the smaller one keeps the blend within
    // the stored frames.
    const u32 count = std::min(entry->frame_count, entry->frames.count);
    if (!BlendSpriteDataBounds(fyr__vector_data<fyr_sprite_data_frame>(&entry->frames), count, instance->clock,
                               instance->length, min_corner, max_corner))
        return false;
    *position = CornerOf(instance->position);
    *min_corner = *min_corner + *position;
    *max_corner = *max_corner + *position;
    return true;
}

void Editor::DrawViewportOverlays() {
    if (!effect_view_visible && !sprite_data_view_visible) {
        // With both views hidden, the counts are zeroed so that the geometry of an earlier frame
        // is not left to be drawn.
        widget_geometry.vertex_count = widget_geometry.index_count = 0;
        widget_geometry.instance_count = widget_geometry.segment_count = 0;
        return;
    }
    // The placements and the shape box read live emitter states, so the stage update has to finish
    // first.
    if (preview_stage) fyr_WaitForStageUpdate(preview_stage);
    // The lists write to the buffers of the current frame in flight; slot 0 serves when there is
    // no context.
    WidgetLists lists = BeginWidgetLists(&widget_geometry, context ? vorn_CurrentFIF(context) : 0);
    BuildViewportOverlays(&lists);
    EndWidgetLists(lists, &widget_geometry);
    overlay_dropped = lists.lines.dropped + lists.instances.dropped + lists.meshes.dropped;
}

void Editor::BuildViewportOverlays(WidgetLists *lists) {
    const vorn_vec3 camera = preview_camera.position, effect = EffectPositionOf(this);
    if (HasCurrentEffect()) {
        // Scaling with distance keeps the marker at a similar size on screen. A camera 10 units
        // away gives 0.8; the limits take over below 0.625 and above 37.5 units.
        const f32 s = std::clamp(0.08f * Length3(camera - effect), 0.05f, 3.0f);
        if (effect_offset_dragging) {
            const fyr_effect_descriptor *e = current_effect;
            AddOffsetMarker(&lists->lines, &lists->meshes, effect,
                            effect + V3(e->emitter_handle_x, e->emitter_handle_y, e->emitter_handle_z), s, 0.02f * s);
        }
        // An automatically centred emitter gets neither marker nor gizmo.
        if (show_emitter_handles && HasCurrentEmitter() &&
            !(current_emitter->option_flags & FYR_OPTION_EMITTER_HANDLE_AUTO_CENTER)) {
            const fyr_effect_descriptor *e = current_emitter;
            const vorn_vec3 handle = effect + V3(e->emitter_handle_x, e->emitter_handle_y, e->emitter_handle_z);
            AddOffsetMarker(&lists->lines, &lists->meshes, effect, handle, s, 0.02f * s);
            const f32 size = std::clamp(0.15f * Length3(camera - handle), 0.1f, 5.0f);
            AddTranslateGizmo(&lists->meshes, handle, size, emitter_gizmo_hover_axis, emitter_gizmo_drag_axis);
        }
        if (draw_outlines && HasCurrentEmitter()) DrawEmitterShapeBox(lists, camera);
    }
    // Called outside the effect check because DrawPathOverlay tests for a current effect itself.
    DrawPathOverlay(lists, camera);
    vorn_vec3 low, high, position;
    // The three vectors start uninitialised, so they may be read only inside this branch, after
    // SpriteDataBoundsNow has returned true.
    if (preview_mode == 2 && draw_outlines && SpriteDataBoundsNow(this, &low, &high, &position)) {
        const f32 size = std::clamp(0.5f * Length3(camera - position), 0.1f, 5.0f);
        AddBoundsBoxLines(&lists->lines, low, high, size, 0x64ffffff);
    }
}

void Editor::DrawEmitterShapeBox(WidgetLists *lists, vorn_vec3 camera) {
    fyr_effect_descriptor *emitter = current_emitter;
    // Only these four emission types have a box; the others draw nothing.
    const i32 type = fyr__get_emitter_properties(emitter)->emission_type;
    if (type != EmissionType_Area && type != EmissionType_Ellipse && type != EmissionType_Cylinder &&
        type != EmissionType_Icosphere)
        return;
    // The box is drawn from half extents around its centre, hence the halving.
    const vorn_vec3 h = EmitterShapeExtents(this, emitter) * 0.5f;
    const fyr_quaternion q = EmitterRotation(this, emitter);
    vorn_vec3 offset = {emitter->emitter_handle_x, emitter->emitter_handle_y, emitter->emitter_handle_z};
    // Stands the cylinder on its offset instead of centring it there: a height of 4 raises the
    // centre by 2. It is added before the rotation, so the lift follows the emitter's own up axis.
    if (type == EmissionType_Cylinder) offset.y += h.y;
    const vorn_vec3 effect = EffectPositionOf(this);
    const f32 size = std::clamp(0.5f * Length3(camera - effect), 0.1f, 5.0f);
    AddOrientedBoxLines(&lists->lines, h, CurrentViewMode(this) == kViewModeFlat, size,
                        effect + RotateByQuaternion(q, offset), q);
}

i32 Editor::UpdatePathDisplayNodes(fyr_emitter_path *path) {
    fyr_effect_descriptor *item = PathEditItem();
    const NodeArrays display = PathScratch(this, 0);
    const i32 count = UsablePathCount(path);
    // A zero count marks the scratch positions as unusable when there is no edited item or no
    // buffer.
    if (!item || !display.x) return path_display_count = 0;
    const PathPlacement placement = PlacementOf(this, item, path);
    const NodeArrays points = PathPoints(path);
    for (i32 i = 0; i < count; ++i) {
        const vorn_vec3 p = points.At(i), s = placement.scale;
        // Scale comes first, then the path's rotation, the offset and the emitter and effect
        // rotation. With no rotation, point (1, 0, 0) at scale 2 and offset (0, 3, 0) becomes (2,
        // 3, 0). The effect position is left out, so the stored nodes are relative to it.
        const vorn_vec3 local = RotateByQuaternion(placement.first_rotation, V3(p.x * s.x, p.y * s.y, p.z * s.z));
        display.Set(i, RotateByQuaternion(placement.second_rotation, local + placement.local_offset));
    }
    return path_display_count = count;
}

void Editor::DrawPathOverlay(WidgetLists *lists, vorn_vec3 camera) {
    EffectEditorRecord *record = PathEditRecord();
    // Returning here leaves the display nodes and their count as the last update left them.
    if (path_index < 0 || !(draw_outlines || edit_path_nodes) || preview_mode != 0 || !record) return;
    fyr_emitter_path *path = GetCurrentPath();
    // This call refreshes the display nodes that the input below points to, so it must stay ahead
    // of it. Fewer than four nodes draw nothing.
    if (!path || !HasCurrentEffect() || UpdatePathDisplayNodes(path) < 4) return;
    fyr_effect_descriptor *item = PathEditItem();
    PathOverlayInput in = {};
    in.display = PathScratch(this, 0);
    in.points = PathPoints(path);
    in.count = path_display_count;
    // The tool preview is read with the path's node count, so work nodes of another count are not
    // passed on.
    if (record->path_edit_flags[kPathFlagToolPreview] && path_work_nodes.count == (u32)in.count) {
        in.preview = fyr__vector_data<fyr_path_node>(&path_work_nodes);
        in.preview_count = in.count;
    }
    in.effect = EffectPositionOf(this);
    in.camera = camera;
    in.outlines = draw_outlines;
    in.node_editing = edit_path_nodes;
    in.transform_open = record->path_edit_flags[kPathFlagTransformOpen];
    in.first = selected_node_first;
    in.last = selected_node_last;
    in.hovered = hovered_path_node;
    in.menu_node = node_menu_node;
    in.gizmo_mode = path_gizmo_mode;
    in.translation_type = path_translation_type;
    in.rotation_type = path_rotation_type;
    in.scale_type = path_scale_type;
    in.influence = path_influence_nodes;
    in.pivot = {path_pivot[0].x, path_pivot[0].y, path_pivot[0].z};
    in.hover_axis = path_gizmo_hover_axis;
    in.drag_axis = path_gizmo_drag_axis;
    in.frame = path_node_frame;
    in.extrusion_type = path->path_extrusion_type;
    in.arc_size = FirstValue(this, item, FYR_GRAPH_PROPERTY_ARC_SIZE);
    in.arc_offset = FirstValue(this, item, FYR_GRAPH_PROPERTY_ARC_OFFSET);
    in.extrusion = FirstValue(this, item, FYR_GRAPH_PROPERTY_EXTRUSION);
    // Derived again with the same inputs as in UpdatePathDisplayNodes, so the overlay's placement
    // agrees with the displayed nodes.
    in.placement = PlacementOf(this, item, path);
    AddPathOverlay(lists, in);
}

}  // namespace fyr_editor
