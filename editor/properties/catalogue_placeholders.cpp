// Empty catalogue builders, replaced by the property catalogue's own
// definitions when it is linked in.
#include "editor/properties/property_registry.h"

namespace fyr_editor {

__attribute__((weak)) void AddEffectProperties(Editor *) {}
__attribute__((weak)) void AddEmitterProperties(Editor *) {}
__attribute__((weak)) void AddRibbonProperties(Editor *) {}

}  // namespace fyr_editor
