// Temporary: replaced by the shader work.
#include "shader.h"
void vorn_FreeShader(vorn_handle) {}
