// Pipeline layouts: the set layouts a pipeline binds, in set order (set 0 the
// device's global bindless set), and one push-constant range.
#include "descriptors.h"

#include "../backend/platform_table.h"
#include "../debug/log.h"
#include "../device/device.h"

// Collects set layouts in a builder and turns them into one pipeline layout record with a platform
// back end. The builder is set up first, then vorn_AddSetLayout is called in set order, then
// vorn_CreatePipelineLayout, which also releases the builder's vector. Trouble while adding is
// only noted in the builder, so the final result is the one to check.
vorn_pipeline_layout_builder *vorn_NewPipelineLayoutBuilder(vorn_pipeline_layout_builder *builder,
                                                            vorn_device *device) {
    *builder = vorn_pipeline_layout_builder{};
    builder->device = device;
    builder->push_constant_stages = VORN_STAGE_ALL;
    builder->push_constant_size = VORN_PUSH_CONSTANT_SIZE;
    vorn_AddSetLayout(builder, device ? device->global_layout : nullptr);
    return builder;
}

void vorn_AddSetLayout(vorn_pipeline_layout_builder *builder, vorn_set_layout *layout) {
    if (!builder) return;
    // A layout that cannot be added fails the whole builder, since leaving it out would shift the
    // later ones to lower set numbers.
    if (!builder->device || !layout || !vorn__vector_push_value(builder->device->allocator, &builder->set_layouts, layout))
        builder->failed = 1;
}

vorn_pipeline_layout *vorn_CreatePipelineLayout(vorn_pipeline_layout_builder *builder) {
    vorn_device *device = builder ? builder->device : nullptr;
    if (!device) return nullptr;
    vorn_pipeline_layout *layout =
        (vorn_pipeline_layout *)vorn__allocate_zeroed(device->allocator, sizeof(vorn_pipeline_layout));
    if (layout) {
        layout->tag = vorn__make_tag(VORN_KIND_PIPELINE_LAYOUT);
        layout->device = device;
        layout->push_constant_stages = builder->push_constant_stages;
        layout->push_constant_size = builder->push_constant_size;
        layout->backend = device->platform->new_pipeline_layout_backend(device);
        // The half-made record is undone by the ordinary destroy function, so
        // cleanup_pipeline_layout can be handed a layout whose backend is null.
        if (builder->failed || !layout->backend || !device->platform->create_pipeline_layout(builder, layout)) {
            vorn__console_warning("Error: Could not create a pipeline layout. Check for validation errors.\n");
            vorn__destroy_pipeline_layout(layout);
            layout = nullptr;
        }
    }
    vorn__vector_release(device->allocator, &builder->set_layouts);
    return layout;
}

void vorn__destroy_pipeline_layout(vorn_pipeline_layout *layout) {
    if (!vorn__has_tag(layout, VORN_KIND_PIPELINE_LAYOUT)) return;
    vorn_device *device = layout->device;
    device->platform->cleanup_pipeline_layout(layout);
    layout->tag = 0;
    vorn__allocator_free(device->allocator, layout);
}
