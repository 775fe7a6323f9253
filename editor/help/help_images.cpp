#include "editor/help/help_images.h"

#include <stb_image.h>

#include <string>

#include "editor/shell/editor.h"
#include "render/preview/shape_atlas.h"
#include "render/resources/resource_package.h"

namespace fyr_editor {

namespace {

ui::MarkdownImageData ImageOf(const HelpImage *image) {
    ui::MarkdownImageData data;
    data.is_valid = true;
    data.user_texture_id = (ImTextureID)&image->region;
    data.size = FitImageSize((f32)image->region.width, (f32)image->region.height,
                             ImGui::GetCurrentContext() ? ImGui::GetContentRegionAvail().x : 0.0f);
    data.uv0 = ImVec2(image->region.u_min, image->region.v_min);
    data.uv1 = ImVec2(image->region.u_max, image->region.v_max);
    return data;
}

}  // namespace

ImVec2 FitImageSize(f32 width, f32 height, f32 available_width) {
    if (width > available_width && width > 0.0f && available_width > 0.0f)
        return ImVec2(available_width, height * available_width / width);
    return ImVec2(width, height);
}

// A new image is drawn from the next frame on; a missing, empty or
// undecodable entry draws nothing and is looked up again next time.
ui::MarkdownImageData Editor::MarkdownImage(const char *link, size_t length) {
    const std::string name(link, length);
    const u64 key = fyr__storage_map_key(name.c_str(), (u32)length);
    if (HelpImage **found = fyr__storage_map_get<HelpImage *>(&help_images, key))
        return (*found)->unusable ? ui::MarkdownImageData{} : ImageOf(*found);
    fyr_stream bytes = {};
    if (!ReadResourceFile(name.c_str(), nullptr, &bytes) || bytes.size == 0 || bytes.size > 0x7FFFFFFF) {
        fyr__stream_free(&bytes);
        return ui::MarkdownImageData{};
    }
    // A corrupt or oversized image is remembered as unusable, so that it is
    // not decoded again every frame.
    auto *image = new HelpImage{};
    int width = 0, height = 0, channels = 0;
    const bool fits = stbi_info_from_memory((const stbi_uc *)bytes.data, (int)bytes.size, &width, &height, &channels) &&
                      width > 0 && height > 0 && width <= kLargestHelpImageSide && height <= kLargestHelpImageSide;
    stbi_uc *pixels =
        fits ? stbi_load_from_memory((const stbi_uc *)bytes.data, (int)bytes.size, &width, &height, &channels, 4) : nullptr;
    fyr__stream_free(&bytes);
    image->unusable = !pixels || !CreateRegionImage(device, pixels, (u32)width, (u32)height,
                                                    imgui_renderer.sampler_index, &image->image, &image->region);
    if (pixels) stbi_image_free(pixels);
    fyr__storage_map_insert<HelpImage *>(&help_images, key, image);
    return ui::MarkdownImageData{};
}

// The device must be idle; the records stay (their images gone) until
// FreeHelp.
void Editor::FreeHelpImages() {
    for (u32 i = 0; i < fyr__storage_map_size(&help_images); ++i) {
        HelpImage *image = *fyr__storage_map_at<HelpImage *>(&help_images, i);
        if (image->image.value) vorn_FreeImageNow(image->image);
        image->image = vorn_handle{};
    }
}

}  // namespace fyr_editor
