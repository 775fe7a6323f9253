// The picking ray, the camera eye and the path scratch buffers
// (viewport_input.h).
#include "editor/viewport/viewport_input.h"

#include <imgui.h>

#include <algorithm>
#include <cstring>

#include "render/preview/camera_maths.h"

namespace fyr_editor {

// Turns the mouse position into a picking ray and gives the gizmos and node picking access to path
// points as plain arrays. BuildPickingRay takes the cursor relative to the preview and shapes the
// ray by the view mode, which is perspective when there are no camera settings. PathScratch lays
// its buffers out on demand, and UsablePathCount never exceeds their capacity, so that many points
// fit a buffer that was laid out.
i32 CurrentViewMode(Editor *editor) {
    const CameraSettings *settings = editor->HasCurrentEffect() ? editor->GetCurrentCameraSettings() : nullptr;
    return settings ? settings->view_mode : kViewModePerspective;
}

vorn_vec3 EffectPositionOf(const Editor *editor) {
    return {editor->effect_position.x, editor->effect_position.y, editor->effect_position.z};
}

PickingRay BuildPickingRay(Editor *editor) {
    FyrUniform uniform = {};
    if (const void *data = vorn_GetUniformBufferData(vorn_GetUniformBuffer(editor->preview_render.uniform_buffer)))
        memcpy(&uniform, data, sizeof uniform);
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    const f32 x = mouse.x - editor->preview_screen_origin.x, y = mouse.y - editor->preview_screen_origin.y;
    const vorn_vec3 camera = editor->preview_camera.position;
    const vorn_vec3 under = camera + ScreenPointRay(x, y, editor->preview_size.x, editor->preview_size.y, uniform, camera);
    const i32 mode = CurrentViewMode(editor);
    // The flat view looks straight down -Z, so only x and y of the point under the mouse matter.
    if (mode == kViewModeFlat) return {{under.x, under.y, 10.0f}, {0.0f, 0.0f, -1.0f}};
    if (mode == kViewModeIsometric) {
        // An orthographic view: every ray runs along the view direction, from
        // the camera towards the origin.
        const f32 length = Length3(camera);
        if (length > 1e-8f) {
            const vorn_vec3 d = camera * (-1.0f / length);
            // The origin is moved far back, 1020 units for a camera at distance 10, because the
            // ring and node tests drop hits behind the origin.
            return {under - d * (2.0f * length + 1000.0f), d};
        }
    }
    vorn_vec3 d = under - camera;
    const f32 length = Length3(d);
    if (length > 1e-8f) d = d * (1.0f / length);
    return {camera, d};
}

NodeArrays PathScratch(Editor *editor, i32 i) {
    fyr_soa_buffer *buffer = &editor->path_scratch_points[i];
    if (buffer->capacity < kPathScratchPoints || !editor->path_scratch_arrays[i].x) {
        // The old block is released before the new layout replaces the buffer and its array
        // pointers.
        fyr__soa_buffer_free(buffer);
        fyr__soa_layout_path_points(buffer, &editor->path_scratch_arrays[i], kPathScratchPoints);
    }
    const fyr_path_point_arrays &a = editor->path_scratch_arrays[i];
    if (buffer->capacity < kPathScratchPoints) return {nullptr, nullptr, nullptr};
    return {a.x, a.y, a.z};
}

NodeArrays PathPoints(fyr_emitter_path *path) {
    return {path->point_arrays.x, path->point_arrays.y, path->point_arrays.z};
}

i32 UsablePathCount(const fyr_emitter_path *path) {
    if (!path || !path->point_arrays.x) return 0;
    // The smaller of the two counts is used: 12 nodes with 10 stored points give 10. A path too
    // long for the scratch buffers gives 0, not a shortened path.
    const u32 count = std::min(path->path_node_count, path->points.count);
    return count > kPathScratchPoints ? 0 : (i32)count;
}

}  // namespace fyr_editor
