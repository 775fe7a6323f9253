// The particle render sets of the editor's previews: what each preview draws
// with. A set begins with the handle of its particle layer.
#pragma once

#include <vorn_vulkan/vorn.h>

namespace fyr_editor {

struct ParticleRenderResources {
    vorn_handle layer;  // the set's particle instance layer
};

}  // namespace fyr_editor
