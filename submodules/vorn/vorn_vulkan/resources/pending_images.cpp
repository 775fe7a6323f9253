// Temporary: replaced by the image work.
#include "image.h"
#include "sampler.h"
#include "../device/device.h"
// Both creation steps return 1 without making anything, and both cleanups leave the record they
// get untouched.
void vorn__cleanup_image(vorn_image *) {}
void vorn__cleanup_sampler(vorn_sampler *) {}
i32 vorn__create_default_images(vorn_device *, const vorn_device_builder *) { return 1; }
i32 vorn__initialise_debug_font(vorn_device *) { return 1; }
