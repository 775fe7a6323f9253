// The preview stage's playing effects, for the walks of preview_instances.h.
#include "editor/preview/preview_instances.h"

namespace fyr_editor {

const fyr_effect_list_entry *PreviewEffectList(fyr_stage *stage, u32 *count) {
    *count = 0;
    if (!stage) return nullptr;
    // The stage's own thread rewrites its lists while it updates.
    fyr_WaitForStageUpdate(stage);
    const fyr_effect_list_entry *list = fyr_GetStageEffectList(stage, count);
    return *count ? list : nullptr;
}

}  // namespace fyr_editor
