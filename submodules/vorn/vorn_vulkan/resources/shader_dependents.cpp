// The lists a shader keeps of the pipeline templates and compute objects
// built with it.
#include "shader.h"

#include "../device/device.h"

static vorn_allocator *allocator_of(const vorn_shader *shader) {
    return ((vorn_device *)shader->handle.store->owner)->allocator;
}

template <class T> static i32 add_once(vorn_shader *shader, vorn_vector<T *> *list, T *object) {
    if (!vorn__has_tag(shader, VORN_KIND_SHADER) || !shader->handle.store || !object) return 0;
    for (u32 i = 0; i < vorn__vector_count(*list); ++i)
        if ((*list)[i] == object) return 1;
    return vorn__vector_push_value(allocator_of(shader), list, object) != nullptr;
}

i32 vorn__add_shader_dependent(vorn_shader *shader, vorn_pipeline_template *pipeline_template) {
    return shader ? add_once(shader, &shader->templates, pipeline_template) : 0;
}

i32 vorn__add_shader_compute_dependent(vorn_shader *shader, vorn_compute *compute) {
    return shader ? add_once(shader, &shader->computes, compute) : 0;
}

void vorn__remove_shader_dependent(vorn_handle handle, vorn_pipeline_template *pipeline_template) {
    void *object = vorn_GetByHandle(&handle);
    if (!vorn__has_tag(object, VORN_KIND_SHADER)) return;
    vorn_shader *shader = (vorn_shader *)object;
    u32 count = vorn__vector_count(shader->templates);
    for (u32 i = 0; i < count; ++i) {
        if (shader->templates[i] != pipeline_template) continue;
        for (u32 j = i + 1; j < count; ++j) shader->templates[j - 1] = shader->templates[j];
        vorn__vector_header(shader->templates)->count = count - 1;
        return;
    }
}
