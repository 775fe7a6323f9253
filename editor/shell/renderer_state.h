// The renderer objects the editor draws with and the views of its previews: the
// contexts, cameras, timers, staging buffers and render-resource sets.
// Plain data, zero at start (start values that are not zero are set by the
// Editor constructor): a base of the editor record (editor/shell/editor.h),
// so its fields are reached as `editor->name`.
#pragma once

#include <sparkweave/sparkweave.h>
#include <vorn_vulkan/vorn.h>

#include "render/preview/render_sets.h"

namespace fyr_editor {

struct RendererState {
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
};

}  // namespace fyr_editor
