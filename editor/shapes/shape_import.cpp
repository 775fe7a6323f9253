// Importing a PNG or JPEG file as a shape: reading it into the pending
// image of the Import Shape dialog, and finishing the import once the dialog
// was confirmed.
#include <stb_image.h>
#include <xxhash.h>

#include <cstring>

#include "editor/platform/file_dialog.h"
#include "editor/shapes/import_shape_logic.h"
#include "editor/shapes/shape_library.h"
#include "editor/shapes/shape_names.h"
#include "editor/shell/editor.h"
#include "render/preview/gpu_uploads.h"
#include "render/preview/shape_atlas.h"

namespace fyr_editor {

namespace {

constexpr const char *kNameTakenText = "A shape by that name already exists in the library.";

// Reads the file into `out` (RGBA8); a message for the error popup when it
// cannot be used.
bool ReadShapeFile(const char *path, u32 max_image_size, vorn_bitmap *out, Text *message) {
    int width = 0, height = 0, channels = 0;
    if (!stbi_info(path, &width, &height, &channels)) {
        message->Set("");
        message->Appendf("Could not read the image file %s", path);
        return false;
    }
    if (!ShapeSizeFits((u64)width, (u64)height, max_image_size)) {
        message->Set("");
        message->Appendf("The image %s is %i x %i pixels, too large for a particle shape.", path, width, height);
        return false;
    }
    stbi_uc *pixels = stbi_load(path, &width, &height, &channels, 4);
    if (!pixels) {
        message->Set("");
        message->Appendf("Could not read the image file %s", path);
        return false;
    }
    *out = ShapeBitmap(pixels, (u32)width, (u32)height);
    return true;
}

// The pending pixels (frames cut when there are several) into the preview
// set's shape collection, with a record of the open library's shapes under
// the key of their PNG bytes; `image` is the library's image record of it.
// False when the pixels could not be written as PNG, or the collection or
// the records refused them.
bool AddPendingShape(Editor *editor, const ShapeFrames &frames, i32 alpha_map, fyr_image_record *image) {
    PendingShape *pending = &editor->pending_shape;
    fyr_stream png;
    memset(&png, 0, sizeof(png));
    if (!WriteBitmapAsPng(&pending->image, &png)) {
        fyr__stream_free(&png);
        return false;
    }
    memset(image, 0, sizeof(*image));
    MakeShapeName(&image->name, pending->path.CStr());
    image->image_hash = XXH64(png.data, (size_t)png.size, 0);
    image->width = (f32)frames.frame_width;
    image->height = (f32)frames.frame_height;
    image->frame_count = (f32)frames.frame_count;
    image->alpha_map = (u32)alpha_map;
    // The collection copies the pixels; the pending image stays the dialog's.
    vorn_bitmap pixels = pending->image;
    pixels.borrowed = 1;
    const bool added = AddLoadedShape(pending->path.CStr(), &editor->shape_records,
                                      &editor->preview_render.shape_collection, image, &pixels, png.data, png.size);
    fyr__stream_free(&png);
    return added && fyr__storage_map_get<ShapeRecord>(&editor->shape_records, image->image_hash);
}

}  // namespace

void Editor::MakeShapePreviewImages() {
    PendingShape *pending = &pending_shape;
    for (u32 i = 0; i < 2; ++i) {
        if (pending->preview_images[i].value) vorn_FreeImage(pending->preview_images[i]);
        pending->preview_images[i] = vorn_handle{};
        pending->preview_regions[i] = vorn_atlas_region{};
    }
    if (!device || !pending->image.pixels) return;
    vorn_bitmap alpha = {};
    if (!vorn_CopyToBitmap(&pending->image, &alpha)) return;
    vorn_ConvertBitmapToAlpha(&alpha);
    const vorn_bitmap *sources[2] = {&pending->image, &alpha};
    for (u32 i = 0; i < 2; ++i)
        CreateRegionImage(device, sources[i]->pixels, sources[i]->width, sources[i]->height,
                          imgui_renderer.sampler_index, &pending->preview_images[i], &pending->preview_regions[i]);
    vorn_FreeBitmap(&alpha);
}

void Editor::ImportShapeFromFile(bool assign_to_emitter, const char *path) {
    std::string chosen = path ? path : "";
    if (!path) {
        const FileDialogResult answer =
            OpenFileDialog("Load Particle Shape", "", "*.png *.jpg *.jpeg", "Image Files (*.png; *.jpg)");
        chosen = answer.path;
    }
    if (chosen.empty()) return;
    fyr_str256 name;
    MakeShapeName(&name, chosen.c_str());
    if (ShapeNameExists(name.data)) {
        ShowErrorPopup(kNameTakenText);
        return;
    }
    vorn_bitmap image;
    Text message = {};
    if (!ReadShapeFile(chosen.c_str(), context ? vorn_GetMaxImageSize(context) : 0, &image, &message)) {
        ShowErrorPopup(message.CStr());
        message.Free();
        return;
    }
    PendingShape *pending = &pending_shape;
    vorn_FreeBitmap(&pending->image);
    pending->image = image;
    pending->image_is_white = IsWhiteImage(&image) ? 1 : 0;
    pending->path.Set(chosen.c_str());
    MakeShapePreviewImages();
    pending->frame_width = (i32)image.width;
    pending->frame_height = (i32)image.height;
    pending->frame_count = 1;
    pending->scale = 1.0f;
    pending->placed = 0;
    pending->assign_to_emitter = assign_to_emitter ? 1 : 0;
    shape_import_dialog_open = 1;
}

void Editor::FinishShapeImport() {
    shape_import_ready = 0;
    shape_import_dialog_open = 0;
    PendingShape *pending = &pending_shape;
    if (!pending->image.pixels || !library) return;
    const i32 alpha_map = pending->convert_to_white ? 1 : 0;
    if (alpha_map) vorn_ConvertBitmapToAlpha(&pending->image);
    const ShapeFrames frames = LimitShapeFrames({pending->frame_width, pending->frame_height, pending->frame_count});
    fyr_image_record image;
    if (!AddPendingShape(this, frames, alpha_map, &image)) {
        ShowErrorPopup("The shape could not be added to the library.");
        return;
    }
    const u64 key = image.image_hash;
    fyr__add_library_image(library, &image);
    RebuildShapeAtlas();
    if (pending->assign_to_emitter && HasCurrentEmitter())
        SetEmitterShape(current_emitter, fyr__storage_map_get<ShapeRecord>(&shape_records, key));
    pending->assign_to_emitter = 0;
    MarkLibraryModified();
    UpdateLibraryTabTitle();
    if (HasCurrentEffect() && current_effect->type == FYR_DESCRIPTOR_EFFECT)
        fyr__get_animation_settings(current_effect)->animation_flags |= FYR_ANIMATION_REFRESH;
}

}  // namespace fyr_editor
