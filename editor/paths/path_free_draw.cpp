// Free drawing: nodes put down with the left button where the cursor's ray
// meets the draw plane, and the end of a stroke.
#include <imgui.h>

#include <cmath>

#include "editor/paths/path_vectors.h"
#include "editor/shell/editor.h"
#include "render/preview/camera_maths.h"

namespace fyr_editor {

// Intersects a ray with an axis-aligned plane through effect_position + offset: `plane` 0 has the
// normal y, 1 has z and 2 has x. The hit is stored relative to that point, so it can be used
// directly as a path node. On false, *hit is left unwritten.
bool DrawPlaneHit(fyr_path_node origin, fyr_path_node direction, i32 plane, fyr_path_node effect_position,
                  fyr_path_node offset, fyr_path_node *hit) {
    static const fyr_path_node kNormals[3] = {{0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f}};
    if (plane < 0 || plane > 2) return false;
    fyr_path_node normal = kNormals[plane];
    f32 d = Dot(normal, direction);
    if (d > 0.0f) {
        normal = normal * -1.0f;
        d = -d;
    }
    // A ray that runs along the plane would divide by nearly zero below.
    if (std::fabs(d) < 1e-8f) return false;
    const fyr_path_node plane_point = effect_position + offset;
    const f32 t = Dot(normal, plane_point - origin) / d;
    // A negative t means the plane lies behind the ray's origin.
    if (t < 0.0f) return false;
    *hit = origin + direction * t - effect_position - offset;
    // Rounding can leave a tiny value along the normal, so that component is set to exactly zero.
    Component(hit, plane == 0 ? 1 : plane == 1 ? 2 : 0) = 0.0f;
    return true;
}

namespace {

// A path of four equal nodes: what "Clear Path" leaves, which a new stroke
// replaces.
bool IsClearedPath(const fyr_emitter_path *path) {
    if (path->nodes.count != 4) return false;
    const fyr_path_node *n = fyr__vector_data<fyr_path_node>(&path->nodes);
    for (u32 i = 1; i < 4; ++i)
        if (n[i].x != n[0].x || n[i].y != n[0].y || n[i].z != n[0].z) return false;
    return true;
}

}  // namespace

bool Editor::CursorDrawPlaneHit(fyr_emitter_path *path, fyr_path_node *hit) {
    FyrUniform uniform = {};
    if (const void *data = vorn_GetUniformBufferData(vorn_GetUniformBuffer(preview_render.uniform_buffer)))
        memcpy(&uniform, data, sizeof uniform);
    const ImVec2 cursor = ImGui::GetIO().MousePos;
    const f32 x = cursor.x - preview_screen_origin.x, y = cursor.y - preview_screen_origin.y;
    const vorn_vec3 eye = preview_camera.position;
    const vorn_vec3 ray = ScreenPointRay(x, y, preview_size.x, preview_size.y, uniform, eye);
    // With a unit direction, t in DrawPlaneHit is a distance and its parallel test depends only on
    // the angle.
    const fyr_path_node direction = NormalizedOr({ray.x, ray.y, ray.z}, 1e-8f, {ray.x, ray.y, ray.z});
    const fyr_path_node position = {effect_position.x, effect_position.y, effect_position.z};
    return DrawPlaneHit({eye.x, eye.y, eye.z}, direction, drawing_plane, position, PathOffsetNode(path), hit);
}

void Editor::AddFreeDrawNode(fyr_emitter_path *path, fyr_path_node hit) {
    if (!free_draw_active) {
        free_draw_active = 1;
        free_draw_stroke_has_nodes = 0;
    }
    // Checked only until the stroke has stored its first node, so nodes of the running stroke are
    // not dropped here.
    if (free_draw_stroke_has_nodes == 0 && IsClearedPath(path)) path->nodes.count = 0;
    if (path->nodes.count >= kMaxPathNodes) return;
    if (path->nodes.count > 0) {
        const fyr_path_node last = *fyr__vector_back<fyr_path_node>(&path->nodes);
        // A held button calls this again and again, so nodes closer than the set distance are
        // skipped. The first node of a stroke is also measured against the end of the existing
        // path.
        if (Length(hit - last) < free_draw_distance) return;
    }
    if (!fyr__vector_push_back<fyr_path_node>(&path->nodes, hit)) return;
    free_draw_stroke_has_nodes += 1;
    path->edit_node_count = path->nodes.count;
    // With fewer than four nodes the node is stored but the path is not rebuilt yet.
    if (path->nodes.count >= 4) RebuildPath(path);
}

void Editor::HandlePathMouse(fyr_emitter_path *path) {
    if (!path_editing || !path || !preview_hovered) {
        if (free_draw_active) FinishFreeDraw(path);
        return;
    }
    fyr_path_node hit;
    // A miss returns before the buttons are read, so it neither adds a node nor ends a stroke.
    if (!CursorDrawPlaneHit(path, &hit)) return;
    if (ImGui::IsMouseDown(ImGuiMouseButton_Left) && !ImGui::IsMouseDown(ImGuiMouseButton_Right)) {
        AddFreeDrawNode(path, hit);
    } else if (free_draw_active) {
        FinishFreeDraw(path);
    }
}

void Editor::UpdatePathDrawing() {
    // An active stroke still gets through after editing is switched off, so that HandlePathMouse
    // can finish it.
    if (!path_editing && !free_draw_active) return;
    fyr_emitter_path *path = GetCurrentPath();
    if (path) HandlePathMouse(path);
    else if (free_draw_active) FinishFreeDraw(nullptr);
}

}  // namespace fyr_editor
