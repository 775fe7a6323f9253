// The particle library's graph lookup table on the device: the ribbon
// compute shaders read it from the lookup buffer of the current frame in
// flight, which the editor brings up to date once per frame after the ticks.
#pragma once

#include <sparkweave/sparkweave.h>
#include <vorn_vulkan/vorn.h>

#include "render/preview/render_sets.h"

namespace fyr_editor {

// Copies the lookup table into lookup buffer `fif` through `staging` (made
// on first use, only grown) and a waited one-time transfer. A buffer too
// small for the table is grown and given a new bindless index first. False,
// with nothing copied, while the table is empty or when a buffer cannot be
// had.
bool UploadLookupTable(vorn_device *device, GraphLookupBuffers *lookup, vorn_buffer **staging, u32 fif);

}  // namespace fyr_editor
