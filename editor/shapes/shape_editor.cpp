// The open library's shapes: the default shape, the atlas, the usage test,
// queued deletions and copies from the import library.
#include <cstring>

#include "editor/commands/move_request.h"
#include "editor/shapes/default_shape.h"
#include "editor/shapes/shape_library.h"
#include "editor/shell/editor.h"
#include "render/preview/gpu_uploads.h"
#include "render/preview/shape_atlas.h"

namespace fyr_editor {

namespace {

constexpr u32 kLibraryShapeCapacity = 1024;

// The default shape's record in `map`; the key.
u64 EnsureDefaultRecord(fyr_storage_map *map, vorn_atlas_region *region) {
    const u64 key = DefaultShapeKey();
    // An existing record is kept as it is, region included; code that replaces the collection must
    // clear the records first, as SetUpNewLibraryShapes does.
    if (fyr__storage_map_get<ShapeRecord>(map, key)) return key;
    ShapeRecord record;
    memset(&record, 0, sizeof(record));
    fyr__stream_copy_data(&record.data, DefaultShapeBytes(), kDefaultShapeByteCount);
    record.region = region;
    fyr__str_set(&record.name, kDefaultShapeName);
    record.name_copy = record.name;
    record.frame_count = 1;
    record.frame_width = record.frame_height = (f32)kDefaultShapeSize;
    record.key = key;
    // The bytes were allocated for this entry; after a successful insert the map's entry uses
    // them, so they are freed here only on refusal.
    if (!fyr__storage_map_insert<ShapeRecord>(map, key, record)) fyr__stream_free(&record.data);
    return key;
}

// The default shape's pixels in the set's collection and its image record in
// the library; the region (null when the collection refused it).
vorn_atlas_region *AddDefaultImage(ParticleRenderResources *set, fyr_effect_library *target) {
    vorn_atlas_region *region = vorn_AddImageCollectionPixels(&set->shape_collection, DefaultShapeBytes(),
                                                              kDefaultShapeByteCount, kDefaultShapeSize,
                                                              kDefaultShapeSize, kShapeCollectionFormat);
    // No image record without a region: the library then stays without a default image, and
    // SetUpLibraryShapes makes no shape record either.
    if (!region) return nullptr;
    fyr_image_record image;
    memset(&image, 0, sizeof(image));
    image.image = region;
    fyr__str_set(&image.name, kDefaultShapeName);
    image.image_hash = DefaultShapeKey();
    image.width = image.height = (f32)kDefaultShapeSize;
    image.frame_count = 1.0f;
    fyr__add_library_image(target, &image);
    return region;
}

bool UsedIn(const ShapeRecord *shape, fyr_effect_descriptor *item) {
    // A hidden item ends the search of its branch, so a shape used only in or below it counts as
    // unused.
    if (fyr__is_hidden(item)) return false;
    if (item->type == FYR_DESCRIPTOR_PARTICLE_EMITTER || item->type == FYR_DESCRIPTOR_RIBBON_EMITTER) {
        const fyr_emitter_properties *properties = fyr__get_emitter_properties(item);
        if (properties && properties->image_hash == shape->key) return true;
    }
    // Emitters can hold effects with emitters of their own, so the search goes down whatever the
    // item's type.
    for (u32 i = 0; i < item->children.count; ++i)
        if (UsedIn(shape, fyr__descriptor_at(&item->children, i))) return true;
    return false;
}

// The index of the record's first region in the collection; false when the
// region is not one of the collection's.
bool RegionIndex(const vorn_image_collection *collection, const vorn_atlas_region *region, u32 *index) {
    // The bounds are checked before the subtraction, which has a meaning only inside one array.
    // The end pointer already counts as outside.
    if (!region || !collection->regions || region < collection->regions ||
        region >= collection->regions + collection->count)
        return false;
    *index = (u32)(region - collection->regions);
    return true;
}

}  // namespace

u64 Editor::EnsureDefaultShape(vorn_atlas_region *region) { return EnsureDefaultRecord(&shape_records, region); }

bool Editor::ShapeNameExists(const char *name) { return FindShapeByName(&shape_records, name, 0) != nullptr; }

bool Editor::IsShapeUsed(const ShapeRecord *shape, const fyr_vector *descriptors) {
    if (!shape || !descriptors) return false;
    for (u32 i = 0; i < descriptors->count; ++i)
        if (UsedIn(shape, fyr__descriptor_at(descriptors, i))) return true;
    return false;
}

void Editor::CreateShapeAtlasImage(vorn_handle *atlas, fyr_effect_library *, vorn_image_collection *collection,
                                   u32 *atlas_index) {
    CreateShapeAtlas(context, collection, preview_render.sampler_index, atlas, atlas_index);
}

// For use after the preview collection gained shapes. The old image is freed first because its
// handle is overwritten; the image data is uploaded and the emitters are linked again once the new
// atlas exists.
void Editor::RebuildShapeAtlas() {
    if (preview_render.shape_atlas_image.value) vorn_FreeImage(preview_render.shape_atlas_image);
    CreateShapeAtlasImage(&preview_render.shape_atlas_image, library, &preview_render.shape_collection,
                          &preview_render.shape_atlas_texture_index);
    UploadImageData(&preview_render, library);
    if (library) fyr__link_emitter_images(library, default_shape_key);
}

// Finds or adds the default image, records it, builds the atlas, uploads the image data and links
// the emitters to their images, with the default key as the fallback. Both outputs stay unwritten
// when `set` or `target` is null.
void Editor::SetUpLibraryShapes(ParticleRenderResources *set, fyr_effect_library *target, fyr_storage_map *map,
                                vorn_atlas_region **default_region, u64 *default_key) {
    if (!set || !target) return;
    const u64 key = DefaultShapeKey();
    if (!target->shape_callback) target->shape_callback = FillGpuShapeFrame;
    // A library that already has an image under the default key keeps it, so the collection gets
    // no second copy.
    if (fyr_image_record *image = fyr__get_library_image(target, key)) *default_region = (vorn_atlas_region *)image->image;
    else *default_region = AddDefaultImage(set, target);
    if (map && *default_region) EnsureDefaultRecord(map, *default_region);
    *default_key = key;
    if (set->shape_atlas_image.value) vorn_FreeImage(set->shape_atlas_image);
    CreateShapeAtlas(context, &set->shape_collection, preview_render.sampler_index, &set->shape_atlas_image,
                     &set->shape_atlas_texture_index);
    UploadImageData(set, target);
    fyr__link_emitter_images(target, key);
}

void Editor::SetUpNewLibraryShapes() {
    // Without a renderer (tests of the record alone) no collection is made
    // unless one was given: there is no teardown of render resources there.
    if (context || preview_render.shape_collection.regions) {
        vorn_FreeImageCollection(&preview_render.shape_collection);
        preview_render.shape_collection = MakeShapeCollectionInfo(kLibraryShapeCapacity);
    }
    // Has to come before the setup: EnsureDefaultRecord would keep an old default record, whose
    // region lay in the collection just freed.
    ClearShapeRecords(&shape_records, false);
    SetUpLibraryShapes(&preview_render, library, &shape_records, &default_shape_region, &default_shape_key);
}

// Reads and resets in one step, so a failure is reported once and one counted meanwhile is not
// lost to a separate reset.
u32 Editor::TakeShapeLoadStatus() { return shape_load_failures.exchange(0) ? kLoadStatusShapeRefused : 0; }

void Editor::RemoveDeletedShapes() {
    if (deleted_shapes.count == 0) return;
    vorn_image_collection *collection = &preview_render.shape_collection;
    for (u32 i = 0; i < deleted_shapes.count; ++i) {
        const u64 key = *fyr__vector_at<u64>(&deleted_shapes, i);
        // Emitters whose shape is gone fall back to this one, so it stays even when its key was
        // queued.
        if (key == default_shape_key) continue;
        if (ShapeRecord *shape = fyr__storage_map_get<ShapeRecord>(&shape_records, key)) {
            fyr__stream_free(&shape->data);
            u32 first = 0;
            // Index and frame count are taken while the record is still in the map; `shape` must
            // not be read after the removal. RemoveCollectionRegions then gets a map without the
            // deleted record. A count of 0 still stands for one region.
            const bool placed = RegionIndex(collection, shape->region, &first);
            const u32 frames = shape->frame_count ? shape->frame_count : 1;
            fyr__storage_map_remove(&shape_records, key);
            if (placed) RemoveCollectionRegions(collection, first, frames, &shape_records, library);
        }
        if (library) fyr__remove_library_image(library, key);
    }
    fyr__vector_clear(&deleted_shapes);
    // Read again after the removals, so that the cached pointer agrees with the default record.
    if (const ShapeRecord *fallback = fyr__storage_map_get<ShapeRecord>(&shape_records, default_shape_key))
        default_shape_region = fallback->region;
    if (!library) return;
    UploadImageData(&preview_render, library);
    fyr__link_emitter_images(library, default_shape_key);
    MarkLibraryModified();
    UpdateLibraryTabTitle();
    RestartPreviewEffect(0.0f);
    if (HasCurrentEffect() && current_effect->type == FYR_DESCRIPTOR_EFFECT)
        fyr__get_animation_settings(current_effect)->animation_flags |= FYR_ANIMATION_REFRESH;
}

// Copies one shape of the import library under its own key. False covers null input, no open
// library, a name already taken and a failed decode; a caller that needs the difference has to
// look in shape_records, as ImportEmitterShape does. The atlas is not rebuilt here.
bool Editor::ImportShapeRecord(const ShapeRecord *shape) {
    if (!shape || !library || ShapeNameExists(shape->name.data)) return false;
    fyr_image_record image;
    memset(&image, 0, sizeof(image));
    image.name = shape->name;
    image.image_hash = shape->key;
    image.width = shape->frame_width;
    image.height = shape->frame_height;
    image.frame_count = shape->frame_count > 1 ? (f32)shape->frame_count : 1.0f;
    image.alpha_map = shape->alpha_map ? 1 : 0;
    const u32 max_size = context ? vorn_GetMaxImageSize(context) : 0;
    // The record and the library's image share the source's key: the
    // copied emitters refer to it.
    if (!DecodeAndAddShape(shape->name.data, &shape_records, &preview_render.shape_collection, &image,
                           shape->data.data, shape->data.size, max_size))
        return false;
    fyr__add_library_image(library, &image);
    return true;
}

// Brings over the shape a copied emitter draws. The result says whether a new shape was added, so
// false also covers one the library already had. With `rebuild` false, the caller has to see to
// the atlas after a shape was added.
bool Editor::ImportEmitterShape(fyr_effect_descriptor *emitter, bool rebuild) {
    if (!library || !emitter || !emitter->image) return false;
    const u64 key = ((const fyr_image_record *)emitter->image)->image_hash;
    const ShapeRecord *source = fyr__storage_map_get<ShapeRecord>(&import_shape_records, key);
    if (!source) return false;
    const bool added = ImportShapeRecord(source);
    if (!added && !fyr__storage_map_get<ShapeRecord>(&shape_records, key)) {
        // Refused (a shape of that name is there): the image record the copy
        // brought along names the import library's atlas; its emitters fall
        // back to the default shape.
        fyr__remove_library_image(library, key);
        fyr__link_emitter_images(library, default_shape_key);
        return false;
    }
    // The shape was already here under this key; the emitter may still point at the import
    // library's image record, so it is given the open library's own.
    if (!added)
        if (fyr_image_record *own = fyr__get_library_image(library, key)) emitter->image = own;
    if (fyr_effect_descriptor *counterpart = fyr__get_library_effect_by_hash(library, emitter->path_hash))
        SetEmitterShape(counterpart, fyr__storage_map_get<ShapeRecord>(&shape_records, key));
    if (added && rebuild) {
        fyr_ClearParticles(preview_stage, false);
        RebuildShapeAtlas();
    }
    return added;
}

// Walks the tree below the effect with an explicit stack instead of recursion and imports the
// shape of each emitter it reaches. The atlas is left to the caller, so one rebuild can serve many
// emitters.
bool Editor::ImportEffectShapes(fyr_effect_descriptor *effect) {
    if (!effect) return false;
    bool added = false;
    fyr_vector stack;
    memset(&stack, 0, sizeof(stack));
    const auto push_children = [&](fyr_effect_descriptor *item) {
        for (u32 i = 0; i < item->children.count; ++i)
            fyr__vector_push_back<fyr_effect_descriptor *>(&stack, fyr__descriptor_at(&item->children, i));
    };
    push_children(effect);
    while (stack.count) {
        // The pointer is copied out before the count drops, because later pushes reuse the slot.
        fyr_effect_descriptor *item = *fyr__vector_at<fyr_effect_descriptor *>(&stack, stack.count - 1);
        --stack.count;
        if (item->type == FYR_DESCRIPTOR_FOLDER) continue;
        if (item->type == FYR_DESCRIPTOR_EFFECT) {
            push_children(item);
            continue;
        }
        // The call stands left of the ||, so it runs even when an earlier emitter already added a
        // shape.
        added = ImportEmitterShape(item, false) || added;
        // An emitter's children are passed over and their own children pushed: for emitter A
        // holding effect B with emitters C and D, C and D go on the stack.
        for (u32 i = 0; i < item->children.count; ++i) push_children(fyr__descriptor_at(&item->children, i));
    }
    fyr__vector_free(&stack);
    return added;
}

bool Editor::ImportAllShapes() {
    bool added = false;
    for (u32 i = 0; i < fyr__storage_map_size(&import_shape_records); ++i) {
        const ShapeRecord *shape = fyr__storage_map_at<ShapeRecord>(&import_shape_records, i);
        // The import library's default shape is left out, since the open library has its own.
        if (shape->key != import_default_shape_key) added = ImportShapeRecord(shape) || added;
    }
    if (!added) return false;
    if (preview_stage) fyr_ClearParticles(preview_stage, false);
    RebuildShapeAtlas();
    return true;
}

bool Editor::ImportOneShape(u64 key) {
    const ShapeRecord *shape = fyr__storage_map_get<ShapeRecord>(&import_shape_records, key);
    if (!shape) return false;
    if (!ImportShapeRecord(shape)) {
        PushNotification(nullptr, "Unable to import shape", "Shape of that name already exists in the library");
        return false;
    }
    if (preview_stage) fyr_ClearParticles(preview_stage, false);
    RebuildShapeAtlas();
    return true;
}

// For a single shape the request's `source` is its key; request types other than these two give
// false.
bool Editor::ImportMovedShapes(const MoveRequest &request) {
    if (request.type == kImportAllShapes) return ImportAllShapes();
    if (request.type == kImportOneShape) return ImportOneShape(request.source);
    return false;
}

// Neither path rebuilds the atlas, so several items can be brought over before one call of
// RebuildShapesAfterImport.
bool Editor::BringImportedItemShapes(fyr_effect_descriptor *copy) {
    if (!copy) return false;
    if (copy->type == FYR_DESCRIPTOR_PARTICLE_EMITTER || copy->type == FYR_DESCRIPTOR_RIBBON_EMITTER)
        return ImportEmitterShape(copy, false);
    return ImportEffectShapes(copy);
}

void Editor::BringImportedEmitterShape(fyr_effect_descriptor *emitter) { ImportEmitterShape(emitter, true); }

void Editor::RebuildShapesAfterImport() { RebuildShapeAtlas(); }

void Editor::FreeShapeState() {
    ClearShapeRecords(&import_shape_records, true);
    fyr__vector_free(&deleted_shapes);
    vorn_FreeBitmap(&pending_shape.image);
    pending_shape.path.Free();
    // Host memory only: the render resources, freed before the device goes,
    // left them empty unless the record never had any.
    for (ParticleRenderResources *set : {&preview_render, &animation_render, &preset_render})
        vorn_FreeImageCollection(&set->shape_collection);
    // Cleared last, so that neither pointer outlives the collections freed above.
    default_shape_region = import_default_shape_region = nullptr;
}

void Editor::FreeShapePreviewImages() {
    for (u32 i = 0; i < 2; ++i) {
        if (pending_shape.preview_images[i].value) vorn_FreeImageNow(pending_shape.preview_images[i]);
        // With the handle emptied a second call frees nothing, and a region without width makes
        // Preview leave a blank area instead of drawing a freed image.
        pending_shape.preview_images[i] = vorn_handle{};
        pending_shape.preview_regions[i] = vorn_atlas_region{};
    }
}

}  // namespace fyr_editor
