// The editor's tests on the GPU: an editor record on the program's shared
// lavapipe device (validation on) and its headless context, with the
// resources package this build made. Each test ends with no validation
// message kept.
#pragma once

#include <utility>

#include "../../vorn/support/test_device.h"
#include "editor_test.h"
#include "render/preview/render_resources.h"
#include "render/resources/resource_entries.h"
#include "render/resources/resource_package.h"

namespace fyr_editor_test {

class GpuEditorTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        fyr_editor::CloseResourcePackage();
        fyr_editor::SetResourcePackageName(FYR_RESOURCES_PKG);
        device = editor->device = vorn_test::device();
        ASSERT_NE(device, nullptr);
        editor->context = vorn_test::context();
        ASSERT_NE(editor->context, nullptr);
    }
    void TearDown() override {
        fyr_editor::CloseResourcePackage();
        if (device) {
            EXPECT_EQ(vorn_test::validation_messages(device), "");
        }
    }

    // The five particle shaders from the package, each entry and shader
    // checked.
    static void LoadParticleShadersChecked(vorn_device *device, fyr_editor::ParticleShaders *shaders) {
        *shaders = fyr_editor::LoadParticleShaders(device);
        const std::pair<const char *, vorn_handle> loaded[5] = {
            {"fyr_vertex.spv", shaders->sprite_vertex}, {"fyr_frag.spv", shaders->sprite_fragment},
            {"fyr_ribbon_vert.spv", shaders->ribbon_vertex}, {"fyr_ribbon_frag.spv", shaders->ribbon_fragment},
            {"fyr_ribbon_comp.spv", shaders->ribbon_compute}};
        for (const auto &[entry, shader] : loaded) {
            ASSERT_NE(fyr_editor::FindResourceShaderEntry(entry), nullptr) << entry;
            ASSERT_NE(shader.value, 0u) << entry;
        }
    }

    // A render-resource set made as start-up makes it, from `shaders`.
    void MakeSet(fyr_editor::ParticleRenderResources *set, const fyr_editor::ParticleShaders &shaders) {
        fyr_editor::CreateParticleRenderResources(editor->context, set, shaders.sprite_vertex, shaders.sprite_fragment,
                                              shaders.ribbon_vertex, shaders.ribbon_fragment,
                                              shaders.ribbon_compute);
    }

    static void FreeParticleShaders(fyr_editor::ParticleShaders *shaders) {
        for (vorn_handle shader : {shaders->sprite_vertex, shaders->sprite_fragment, shaders->ribbon_vertex,
                                   shaders->ribbon_fragment, shaders->ribbon_compute})
            if (shader.value) vorn_FreeShader(shader);
        *shaders = {};
    }

    vorn_device *device = nullptr;
};

}  // namespace fyr_editor_test
