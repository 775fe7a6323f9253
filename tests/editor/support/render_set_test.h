// What the tests of the preview's GPU uploads share: an editor record on the
// shared lavapipe device (gpu_editor_test.h), the five particle shaders from
// the package this build made, render-resource sets made the way start-up
// makes them, the libraries a test creates, and reading a buffer back.
#pragma once

#include <cstring>
#include <vector>

#include "gpu_editor_test.h"
#include "render/preview/gpu_uploads.h"
#include "render/preview/render_resources.h"

namespace fyr_editor_test {

// The first `size` bytes of a buffer, copied on a one-time transfer into a
// host-visible buffer; empty when the copy fails.
inline std::vector<u8> ReadBuffer(vorn_device *device, vorn_buffer *buffer, u64 size) {
    std::vector<u8> bytes;
    vorn_buffer *host = vorn_CreateStagingBuffer(device, size, nullptr);
    if (!host) return bytes;
    if (fyr_editor::CopyBufferNow(device, buffer, host, size))
        bytes.assign((const u8 *)vorn_BufferData(host), (const u8 *)vorn_BufferData(host) + size);
    vorn_FreeBufferNow(host);
    return bytes;
}

inline std::vector<u8> BytesOf(const void *data, u64 size) {
    return std::vector<u8>((const u8 *)data, (const u8 *)data + size);
}

class RenderSetTest : public GpuEditorTest {
protected:
    void SetUp() override {
        GpuEditorTest::SetUp();
        if (HasFatalFailure()) return;
        LoadParticleShadersChecked(device, &shaders);
    }

    void TearDown() override {
        if (device) vorn_WaitForIdleDevice(device);
        for (fyr_effect_library *library : libraries) fyr_FreeLibrary(library);
        for (fyr_editor::ParticleRenderResources *set : sets) fyr_editor::FreeParticleRenderResources(device, set);
        FreeParticleShaders(&shaders);
        GpuEditorTest::TearDown();
    }

    // A set as start-up makes it, freed when the test ends.
    void MakeSet(fyr_editor::ParticleRenderResources *set) {
        GpuEditorTest::MakeSet(set, shaders);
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

    fyr_editor::ParticleShaders shaders = {};
    std::vector<fyr_editor::ParticleRenderResources *> sets;
    std::vector<fyr_effect_library *> libraries;
};

}  // namespace fyr_editor_test
