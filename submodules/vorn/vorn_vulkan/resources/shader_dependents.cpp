// The lists a shader keeps of the pipeline templates and compute objects
// built with it.
#include "shader.h"

#include "../device/device.h"

// The tag test is needed because a handle can name an object of another kind.
vorn_shader *vorn__shader_of(vorn_handle handle) {
    void *object = vorn_GetByHandle(&handle);
    return vorn__has_tag(object, VORN_KIND_SHADER) ? (vorn_shader *)object : nullptr;
}

// Needs a shader with a store; add_once checks for that before calling.
static vorn_allocator *allocator_of(const vorn_shader *shader) {
    return ((vorn_device *)shader->handle.store->owner)->allocator;
}

// Takes the list by address because a push may move the array. An object already listed counts as
// success and is not added again.
template <class T> static i32 add_once(vorn_shader *shader, vorn_vector<T *> *list, T *object) {
    if (!vorn__has_tag(shader, VORN_KIND_SHADER) || !shader->handle.store || !object) return 0;
    for (u32 i = 0; i < vorn__vector_count(*list); ++i)
        if ((*list)[i] == object) return 1;
    return vorn__vector_push_value(allocator_of(shader), list, object) != nullptr;
}

i32 vorn__add_shader_dependent(vorn_shader *shader, vorn_pipeline_template *pipeline_template) {
    // The null test must come before the member's address is taken, so add_once's own tag check
    // would be too late.
    return shader ? add_once(shader, &shader->templates, pipeline_template) : 0;
}

i32 vorn__add_shader_compute_dependent(vorn_shader *shader, vorn_compute *compute) {
    return shader ? add_once(shader, &shader->computes, compute) : 0;
}

// Takes `object` off the list, keeping the order of the others.
template <class T> static void remove_once(vorn_vector<T *> list, T *object) {
    u32 count = vorn__vector_count(list);
    for (u32 i = 0; i < count; ++i) {
        if (list[i] != object) continue;
        // Shifts the tail down by one: removing B from A, B, C, D gives A, C, D with a count of 3.
        // The array is not reallocated, so passing the list by value is enough.
        for (u32 j = i + 1; j < count; ++j) list[j - 1] = list[j];
        vorn__vector_header(list)->count = count - 1;
        // Stopping at the first match suffices, as add_once lists an object once.
        return;
    }
}

void vorn__remove_shader_dependent(vorn_handle handle, vorn_pipeline_template *pipeline_template) {
    if (vorn_shader *shader = vorn__shader_of(handle)) remove_once(shader->templates, pipeline_template);
}

void vorn__remove_shader_compute_dependent(vorn_handle handle, vorn_compute *compute) {
    if (vorn_shader *shader = vorn__shader_of(handle)) remove_once(shader->computes, compute);
}
