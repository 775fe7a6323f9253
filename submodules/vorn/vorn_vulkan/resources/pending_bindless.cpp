// Temporary: replaced by the bindless work.
#include "bindless.h"
// Bindless index calls that keep no records: the releases ignore their arguments, and the acquires
// return VORN_NO_BINDLESS_INDEX whatever they are given, so a caller gets no usable index from
// them and must handle that value.
void vorn__release_all_image_index_records(vorn_device *) {}
void vorn__release_image_bindless_indices(vorn_device *, vorn_image *) {}
void vorn__release_bindless_index(vorn_set_layout *, u32, u32) {}
u32 vorn__acquire_bindless_index(vorn_set_layout *, u32) { return VORN_NO_BINDLESS_INDEX; }
u32 vorn__acquire_bindless_image_index(vorn_device *, vorn_image *, vorn_image_view *, vorn_set_layout *,
                                       vorn_descriptor_set *, u32, u32) {
    return VORN_NO_BINDLESS_INDEX;
}
u32 vorn__acquire_bindless_sampler_index(vorn_device *, vorn_sampler *, vorn_set_layout *, vorn_descriptor_set *, u32) {
    return VORN_NO_BINDLESS_INDEX;
}
u32 vorn_AcquireSampledImageIndex(vorn_device *, vorn_handle, u32) { return VORN_NO_BINDLESS_INDEX; }
u32 vorn_AcquireSamplerIndex(vorn_device *, vorn_handle) { return VORN_NO_BINDLESS_INDEX; }
