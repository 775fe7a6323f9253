// Temporary: replaced by the bindless work.
#include "bindless.h"
void vorn__release_all_image_index_records(vorn_device *) {}
