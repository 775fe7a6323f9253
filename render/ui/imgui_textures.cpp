// The font atlas texture: built by Dear ImGui with the FreeType builder,
// uploaded as RGBA32 into a renderer image that shaders reach through the
// texture-array binding, and replaced whole whenever the atlas is built
// again.
#include "render/ui/imgui_textures.h"

#include <imgui.h>
#include <imgui_freetype.h>

#include <cstring>

namespace fyr_editor {

namespace {

// The record of the font texture, made on first use; null when memory
// cannot be had.
ImGuiTextureData *FontTextureRecord(ImGuiRenderer *renderer) {
    if (renderer->font_texture) return renderer->font_texture;
    auto *texture = (ImGuiTextureData *)vorn_AllocateMemory(renderer->device, sizeof(ImGuiTextureData));
    if (!texture) return nullptr;
    memset(texture, 0, sizeof *texture);
    texture->bindless_index = VORN_NO_BINDLESS_INDEX;
    renderer->font_texture = texture;
    return texture;
}

// A new image holding the pixels, with its sampled-image index in the
// texture-array binding; the empty handle when either step fails.
vorn_handle CreateTextureImage(vorn_device *device, const u8 *pixels, u32 width, u32 height) {
    vorn_image_info info = vorn_CreateImageInfo(width, height);
    info.flags = kImGuiTextureImageFlags;
    vorn_handle image = vorn_CreateImage(device, &info);
    if (!image.value) return image;
    u64 bytes = (u64)width * height * 4;
    if (!vorn_CopyBitmapToImage(device, pixels, bytes, image, width, height)) {
        vorn_FreeImageNow(image);
        return vorn_handle{};
    }
    return image;
}

// Uploads the built atlas into a new image and points the atlas at the
// texture's region; the image it replaces goes through deferred destruction.
void UploadFontAtlas(ImGuiRenderer *renderer, ImFontAtlas *atlas) {
    unsigned char *pixels = nullptr;
    int width = 0, height = 0;
    atlas->GetTexDataAsRGBA32(&pixels, &width, &height);
    ImGuiTextureData *texture = FontTextureRecord(renderer);
    if (!pixels || width <= 0 || height <= 0 || !texture) return;
    vorn_handle image = CreateTextureImage(renderer->device, pixels, (u32)width, (u32)height);
    if (!image.value) return;
    if (texture->image.value) vorn_FreeImage(texture->image);
    texture->image = image;
    texture->bindless_index = vorn_AcquireSampledImageIndex(renderer->device, image, VORN_GLOBAL_TEXTURE_ARRAYS);
    vorn_NewAtlasRegion(&texture->region);
    texture->region.width = (u32)width;
    texture->region.height = (u32)height;
    vorn_BindAtlasRegionToImage(&texture->region, renderer->sampler_index, image, VORN_GLOBAL_TEXTURE_ARRAYS);
    atlas->SetTexID(&texture->region);
}

}  // namespace

void UpdateImGuiTextures(ImGuiRenderer *renderer) {
    if (renderer->tag != kImGuiRendererTag || !renderer->imgui_context) return;
    ImGui::SetCurrentContext(renderer->imgui_context);
    ImFontAtlas *atlas = ImGui::GetIO().Fonts;
    // The atlas cannot change while a frame is being built; the next call
    // catches up.
    if (atlas->Locked) return;
    if (!atlas->IsBuilt()) {
        if (atlas->ConfigData.empty()) atlas->AddFontDefault();
        atlas->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
        atlas->Build();  // clears the texture id
    }
    ImGuiTextureData *texture = renderer->font_texture;
    bool uploaded = texture && texture->image.value && atlas->TexID == (ImTextureID)&texture->region;
    if (!uploaded) UploadFontAtlas(renderer, atlas);
}

void DestroyImGuiTexture(ImGuiRenderer *renderer) {
    ImGuiTextureData *texture = renderer->font_texture;
    if (texture) {
        if (texture->image.value) vorn_FreeImage(texture->image);
        vorn_FreeMemory(renderer->device, texture);
        renderer->font_texture = nullptr;
    }
    if (renderer->imgui_context) {
        ImGui::SetCurrentContext(renderer->imgui_context);
        ImGui::GetIO().Fonts->SetTexID(nullptr);
    }
}

}  // namespace fyr_editor
