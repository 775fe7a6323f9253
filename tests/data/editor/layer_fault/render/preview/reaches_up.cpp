// A render file that reaches up into the editor: the layer check must
// refuse it.
#include "editor/shell/editor.h"
