// The sprite-data colour-ramp image (sprite_data_passes.h). The recorded
// sprites and ribbons name their colours by rows of the animation manager's
// own ramp atlas, not of the library's: the manager bakes each distinct ramp
// of the added effects once, in the order it meets them. The playback draws
// sample that atlas, uploaded here as the live preview's ramps are.
#include "render/preview/color_ramps.h"
#include "render/preview/sprite_data_passes.h"

namespace fyr_editor {

bool SetUpSpriteDataRamps(vorn_context *context, SpriteDataGpu *gpu, fyr_animation_manager *manager,
                          u32 sampler_index) {
    if (!gpu || !context || !fyr__has_object_tag(manager, fyr_object_kind_animation_manager)) return false;
    SpriteDataRampImage *ramps = &gpu->ramps;
    const vorn_handle before = ramps->image;
    CreateColorRampImage(context, sampler_index, &ramps->image, &manager->color_ramps, &ramps->collection,
                         &ramps->index);
    return ramps->image.value != 0 && ramps->image.value != before.value &&
           ramps->index != VORN_NO_BINDLESS_INDEX;
}

void FreeSpriteDataRamps(SpriteDataGpu *gpu) {
    if (!gpu) return;
    // The image gives its sampled-image index back as it goes.
    if (gpu->ramps.image.value) vorn_FreeImageNow(gpu->ramps.image);
    vorn_FreeImageCollection(&gpu->ramps.collection);
    gpu->ramps.image = vorn_handle{};
    gpu->ramps.index = VORN_NO_BINDLESS_INDEX;
}

}  // namespace fyr_editor
