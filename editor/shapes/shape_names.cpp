#include "editor/shapes/shape_names.h"

#include <cstring>

namespace fyr_editor {

void MakeShapeName(fyr_str256 *out, const char *path) {
    memset(out, 0, sizeof(*out));
    if (!path || !path[0]) return;
    // A separator at the very start counts too: "/name" is named "name".
    const char *name = path;
    for (const char *c = path; *c; ++c)
        if (*c == '/' || *c == '\\') name = c + 1;
    if (*name) fyr__str_set(out, name);
}

}  // namespace fyr_editor
