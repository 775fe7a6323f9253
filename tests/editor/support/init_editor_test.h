// An editor made by its own Init on a real window (an X server is started
// when none is named) with validation on, its user folder a temporary one
// (XDG_DATA_HOME names it) and the resources package the one this build
// made. The tear-down takes down what Init made in the order the program's
// shut-down does; the window, device and context stay the fixture's.
#pragma once

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "../../sparkweave/test_files.h"
#include "../../vorn/support/window_device.h"
#include "editor/shell/startup.h"
#include "editor_test.h"
#include "render/resources/resource_package.h"

namespace fyr_editor_test {

class InitEditorTest : public vorn_test::WindowContextTest {
protected:
    explicit InitEditorTest(const char *title) : WindowContextTest(320, 200, title) {}
    void SetUp() override {
        WindowContextTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_FALSE(folder.Path().empty());
        setenv("XDG_DATA_HOME", folder.Path().c_str(), 1);
        fyr_InitialiseMemory(64ull << 20);
        fyr_editor::CloseResourcePackage();
        fyr_editor::SetResourcePackageName(FYR_RESOURCES_PKG);
    }
    void TearDown() override {
        if (editor) Finish();
        fyr_editor::CloseResourcePackage();
        unsetenv("XDG_DATA_HOME");
        WindowContextTest::TearDown();
    }

    // A record over the fixture's window, device and context with its
    // default settings (and, when `load_settings`, those of "config.cfg" in
    // the user folder), made ready by Init.
    void StartEditor(bool load_settings) {
        editor = std::make_unique<fyr_editor::Editor>();
        editor->context = context;
        editor->device = device;
        editor->window = handles;
        editor->user_folder.Set(folder.Path().c_str());
        editor->settings_path.Set(folder.File("config.cfg").c_str());
        editor->SetDefaultSettings();
        if (load_settings) {
            ASSERT_TRUE(editor->LoadSettings());
        }
        editor->Init();
        ImGui::GetIO().IniFilename = nullptr;
    }

    // Takes down what Init made, then the libraries in `libraries` (after
    // the stages that may play their effects).
    void Finish() {
        fyr_editor::ShutDownEditorInterface(editor.get());
        glfwSetWindowUserPointer(handles.window, nullptr);
        glfwSetWindowCloseCallback(handles.window, nullptr);
        glfwSetWindowSizeCallback(handles.window, nullptr);
        fyr_FreeStage(editor->preview_stage);
        fyr_FreeStage(editor->preset_stage);
        for (fyr_effect_library *library : libraries) fyr_FreeLibrary(library);
        libraries.clear();
        editor->EditorTeardown();
        editor.reset();
    }

    TempFolder folder;
    std::unique_ptr<fyr_editor::Editor> editor;
    std::vector<fyr_effect_library *> libraries;
};

}  // namespace fyr_editor_test
