// What the tests of the preview's GPU uploads share: an editor record on the
// shared lavapipe device and its headless context, the five particle shaders
// from the package this build made, render-resource sets made the way
// start-up makes them, the libraries a test creates, and reading a buffer
// back. Every test ends with no validation message kept.
#pragma once

#include <cstring>
#include <vector>

#include "../../vorn/support/test_device.h"
#include "editor_test.h"
#include "render/preview/gpu_uploads.h"
#include "render/preview/render_resources.h"
#include "render/resources/resource_entries.h"
#include "render/resources/resource_package.h"
#include "render/resources/shader_loading.h"

namespace fyr_editor_test {

// The first `size` bytes of a buffer, copied on a one-time transfer into a
// host-visible buffer; empty when the copy fails.
inline std::vector<u8> ReadBuffer(vorn_device *device, vorn_buffer *buffer, u64 size) {
    std::vector<u8> bytes;
    vorn_buffer *host = vorn_CreateStagingBuffer(device, size, nullptr);
    if (!host) return bytes;
    vorn_imm_recorder *recorder = vorn_imm_BeginCommandBuffer(device, 4);
    const bool recorded = recorder && vorn_imm_CopyBuffer(recorder, buffer, host, size);
    if (recorder && vorn_imm_EndCommandBuffer(recorder) && recorded)
        bytes.assign((const u8 *)vorn_BufferData(host), (const u8 *)vorn_BufferData(host) + size);
    vorn_FreeBufferNow(host);
    return bytes;
}

inline std::vector<u8> BytesOf(const void *data, u64 size) {
    return std::vector<u8>((const u8 *)data, (const u8 *)data + size);
}

class RenderSetTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        fyr_editor::CloseResourcePackage();
        fyr_editor::SetResourcePackageName(FYR_RESOURCES_PKG);
        device = editor->device = vorn_test::device();
        ASSERT_NE(device, nullptr);
        editor->context = vorn_test::context();
        ASSERT_NE(editor->context, nullptr);
        const char *const entries[5] = {"fyr_vertex.spv", "fyr_frag.spv", "fyr_ribbon_vert.spv",
                                        "fyr_ribbon_frag.spv", "fyr_ribbon_comp.spv"};
        for (u32 i = 0; i < 5; ++i) {
            const fyr_editor::ResourceShaderEntry *entry = fyr_editor::FindResourceShaderEntry(entries[i]);
            ASSERT_NE(entry, nullptr) << entries[i];
            shaders[i] = fyr_editor::LoadShaderFromResources(device, entry->source_path, entries[i], entry->stage);
            ASSERT_NE(shaders[i].value, 0u) << entries[i];
        }
    }

    void TearDown() override {
        if (device) vorn_WaitForIdleDevice(device);
        for (fyr_effect_library *library : libraries) fyr_FreeLibrary(library);
        for (fyr_editor::ParticleRenderResources *set : sets) fyr_editor::FreeParticleRenderResources(device, set);
        for (vorn_handle shader : shaders)
            if (shader.value) vorn_FreeShader(shader);
        fyr_editor::CloseResourcePackage();
        if (device) {
            EXPECT_EQ(vorn_test::validation_messages(device), "");
        }
    }

    // A set as start-up makes it, freed when the test ends.
    void MakeSet(fyr_editor::ParticleRenderResources *set) {
        editor->CreateParticleRenderResources(editor->context, set, shaders[0], shaders[1], shaders[2], shaders[3],
                                              shaders[4]);
        sets.push_back(set);
    }

    // A new library with the editor's shape callback, freed when the test ends.
    fyr_effect_library *MakeLibrary() {
        fyr_effect_library *library = fyr_CreateLibrary();
        if (!library) return nullptr;
        library->shape_callback = fyr_editor::FillGpuShapeFrame;
        libraries.push_back(library);
        return library;
    }

    vorn_device *device = nullptr;
    vorn_handle shaders[5] = {};
    std::vector<fyr_editor::ParticleRenderResources *> sets;
    std::vector<fyr_effect_library *> libraries;
};

}  // namespace fyr_editor_test
