// The preview's option popups drawn headless with the editor's theme: the
// camera popup's angles show their dials and its texture scales their
// divisors, and the post-processing popup's panels are all equally wide at
// the DPI factor, with their controls at the control width and no line past
// a panel's frame.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <string>

#include "editor/preview/preview_camera.h"
#include "editor/shell/theme.h"
#include "render/preview/post_process.h"
#include "support/ui_frame_test.h"

namespace fyr_editor_test {
namespace {

class PreviewPopupsTest : public UiFrameTest {
protected:
    void SetUp() override {
        UiFrameTest::SetUp();
        fyr_editor::ApplyTheme();
        editor->ui_scale = 1.0f;
    }
    // Frames of a host window that opens the popup `name` in its first one
    // and draws it with `draw`; the popup's window.
    const ImGuiWindow *Popup(const char *name, const std::function<void()> &draw) {
        for (int frame = 0; frame < 4; ++frame) {
            Frame([&] {
                ImGui::SetNextWindowPos(ImVec2(0, 0));
                ImGui::Begin("Host");
                if (frame == 0) ImGui::OpenPopup(name);
                draw();
                ImGui::End();
            });
        }
        const ImVector<ImGuiPopupData> &stack = GImGui->OpenPopupStack;
        return stack.empty() ? nullptr : stack.back().Window;
    }
    // The vertices of a window's draw list with this colour.
    static int Vertices(const ImGuiWindow *window, ImU32 colour) {
        int count = 0;
        for (const ImDrawVert &vertex : window->DrawList->VtxBuffer) count += vertex.col == colour;
        return count;
    }
};

// Field of View shows the arc of a spread, Pitch and Yaw a pointer in a
// circle, in Perspective; in Isometric only Pitch and Yaw are angles.
TEST_F(PreviewPopupsTest, TheCameraPopupsAnglesShowTheirDials) {
    const ImU32 arc = IM_COL32(255, 255, 255, 200), circle = IM_COL32(255, 255, 255, 128);
    for (i32 mode : {1, 2}) {
        SCOPED_TRACE(mode);
        CameraSettings settings = {};
        settings.view_mode = mode;
        settings.fov = 1.0f;
        settings.pitch = -0.5f;
        settings.yaw = 1.5f;
        vorn_camera camera = {};
        const ImGuiWindow *popup = Popup("camera_controls", [&] { editor->DrawCameraControls(&settings, &camera); });
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(Vertices(popup, arc) > 0, mode == 1) << "the field of view's arc";
        EXPECT_GT(Vertices(popup, circle), 0) << "the pointers' circles";
        // Degrees on screen, radians kept.
        EXPECT_FLOAT_EQ(settings.yaw, 1.5f);
        Frame([] {});
    }
}

// Every panel is 400 pixels wide at the DPI factor however long its labels,
// and the bloom settings' separator stays inside the bloom panel's frame.
TEST_F(PreviewPopupsTest, PostProcessingPanelsAreEvenAndKeepTheirLinesInside) {
    fyr_editor::PostProcessSettings settings = fyr_editor::DefaultPostProcessSettings();
    settings.vignette_strength = 1.0f;
    settings.radial_blur = 0.2f;
    settings.use_effect_position = 0;
    editor->bloom_enabled = 1;
    for (f32 scale : {1.0f, 1.5f}) {
        SCOPED_TRACE(scale);
        editor->ui_scale = scale;
        const ImGuiWindow *popup =
            Popup("post_processing_controls", [&] { editor->DrawPostProcessingControls(&settings); });
        ASSERT_NE(popup, nullptr);
        const f32 padding = ImGui::GetStyle().WindowPadding.x, width = 400.0f * scale;
        EXPECT_NEAR(popup->ContentSize.x, width, 1.0f) << "no panel wider than the others";
        // The separator's line, in the theme's separator colour, ends inside
        // the panel, whose frame ends at its right edge.
        const ImU32 separator = ImGui::GetColorU32(ImGuiCol_Separator);
        f32 right = 0.0f;
        for (const ImDrawVert &vertex : popup->DrawList->VtxBuffer)
            if (vertex.col == separator) right = ImMax(right, vertex.pos.x);
        EXPECT_GT(right, 0.0f);
        EXPECT_LE(right, popup->Pos.x + padding + width);
        Frame([] {});
    }
}

// The third preview texture scale divides the render size by 4, and the
// combo says so.
TEST_F(PreviewPopupsTest, TheTextureScaleComboNamesItsDivisor) {
    CameraSettings settings = {};
    settings.view_mode = 1;
    vorn_camera camera = {};
    editor->preview_texture_scale_index = 2;
    editor->preview_texture_scale = 4;
    std::string text;
    Popup("camera_controls", [&] { text = Logged([&] { editor->DrawCameraControls(&settings, &camera); }); });
    EXPECT_NE(text.find("4:1"), std::string::npos) << text;
    EXPECT_EQ(text.find("3:1"), std::string::npos) << text;
}

}  // namespace
}  // namespace fyr_editor_test
