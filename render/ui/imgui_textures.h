// The user-interface renderer's textures. Dear ImGui 1.86 has one texture of
// its own, the font atlas; every other texture id is an atlas region the
// editor binds to its own images, which needs nothing here.
#pragma once

#include "render/ui/imgui_renderer.h"

namespace fyr_editor {

// Brings the font atlas image up to date: builds the atlas (FreeType) when
// its fonts changed, and uploads it as RGBA32 into a new image when the
// atlas's texture id is not the renderer's (every build clears it), freeing
// the old image through the renderer's deferred destruction. Dear ImGui
// cannot build its atlas between NewFrame and Render (it is locked then, and
// this waits for the next call): call it after adding or replacing fonts and
// before the next NewFrame; the main loop also calls it once per frame after
// the user-interface frame. Makes the renderer's Dear ImGui context current.
void UpdateImGuiTextures(ImGuiRenderer *renderer);
// Frees the font texture (image, deferred, and record) and clears the
// atlas's texture id, so that the next UpdateImGuiTextures makes it again.
void DestroyImGuiTexture(ImGuiRenderer *renderer);

}  // namespace fyr_editor
