// The codes of the editor's request slot (`request_code`): work that a
// background thread hands to the main thread, which acts on it inside a
// user-interface tick and then writes the slot back to 0.
#pragma once

#include <sparkweave/sparkweave.h>

namespace fyr_editor {

// Make a new, empty library.
constexpr i32 kRequestNewLibrary = 1;
// Let go of the library a load replaces: clear the preview and the
// selection, the shape records and the animation manager.
constexpr i32 kRequestDiscardLoading = 2;
// Nothing to do: the poster only waits for two displayed frames.
constexpr i32 kRequestTwoFrameWait = 3;
// Upload the sprite-data export's tables and measure the bounding boxes of
// its recorded frames (`bounds_animation_manager`).
constexpr i32 kRequestUploadSpriteData = 5;
// Remove every effect and particle from the preview stage (for the sprite-data
// export and baking, before they record from it).
constexpr i32 kRequestClearPreview = 6;

// Requests that drop or replace data the frames in flight may still use are
// acted on only once this many displayed frames have passed since the post.
constexpr i32 kRequestFramesToWait = 2;

}  // namespace fyr_editor
