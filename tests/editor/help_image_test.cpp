// Images of markdown text on the lavapipe device: an image is uploaded the
// first frame it is laid out and drawn from the next, scaled down to the
// available width (never up); a missing entry draws nothing and is looked
// up again; a corrupt one draws nothing and is not decoded again.
#include <gtest/gtest.h>
#include <imgui.h>
#include <stb_image_write.h>

#include <cstring>
#include <string>
#include <vector>

#include "editor/help/help_images.h"
#include "support/gpu_editor_test.h"
#include "support/headless_toolkit.h"

namespace fyr_editor_test {
namespace {

using namespace fyr_editor;

std::string Png(int width, int height) {
    std::vector<unsigned char> pixels((size_t)width * height * 4, 200);
    std::string bytes;
    stbi_write_png_to_func([](void *out, void *data, int size) { static_cast<std::string *>(out)->append((const char *)data, size); },
                           &bytes, width, height, 4, pixels.data(), width * 4);
    return bytes;
}

class HelpImageTest : public GpuEditorTest {
protected:
    void SetUp() override {
        GpuEditorTest::SetUp();
        toolkit_ = CreateHeadlessToolkit();
        const std::string path = folder.File("images.pkg");
        fyr_package *package = fyr__create_package(path.c_str());
        const std::pair<std::string, std::string> entries[] = {
            {"docs/images/wide.png", Png(800, 100)},
            {"docs/images/small.png", Png(64, 32)},
            {"docs/images/bad.png", "\x89PNG not really an image"},
        };
        for (const auto &[name, bytes] : entries) {
            fyr_package_entry entry;
            memset(&entry, 0, sizeof(entry));
            fyr__str_set(&entry.name, name.c_str());
            fyr__stream_copy_data(&entry.data, bytes.data(), bytes.size());
            fyr__add_package_entry(package, &entry);
        }
        ASSERT_TRUE(fyr__save_package(package));
        fyr_FreePackage(package);
        CloseResourcePackage();
        SetResourcePackageName(path.c_str());
    }
    void TearDown() override {
        vorn_WaitForIdleDevice(device);
        editor->FreeHelpImages();
        editor->FreeHelp();
        ImGui::DestroyContext(toolkit_);
        GpuEditorTest::TearDown();
        SetResourcePackageName(FYR_RESOURCES_PKG);
    }
    // The image callback's answer inside a 600-pixel host window.
    ui::MarkdownImageData Ask(const char *link) {
        BeginHostFrame();
        const ui::MarkdownImageData image = editor->MarkdownImage(link, strlen(link));
        available = ImGui::GetContentRegionAvail().x;
        EndHostFrame();
        return image;
    }

    TempFolder folder;
    float available = 0.0f;
    ImGuiContext *toolkit_ = nullptr;
};

TEST_F(HelpImageTest, ImagesAreDrawnFromTheFrameAfterTheirUpload) {
    EXPECT_FALSE(Ask("docs/images/small.png").is_valid);
    const ui::MarkdownImageData small = Ask("docs/images/small.png");
    ASSERT_TRUE(small.is_valid);
    EXPECT_EQ(small.size.x, 64.0f);  // not scaled up
    EXPECT_EQ(small.size.y, 32.0f);
    EXPECT_EQ(small.uv1.x, 1.0f);
    HelpImage *record = *fyr__storage_map_get<HelpImage *>(&editor->help_images, fyr__storage_map_key("docs/images/small.png"));
    EXPECT_EQ(small.user_texture_id, (ImTextureID)&record->region);

    EXPECT_FALSE(Ask("docs/images/wide.png").is_valid);
    const ui::MarkdownImageData wide = Ask("docs/images/wide.png");
    ASSERT_TRUE(wide.is_valid);
    ASSERT_LT(available, 800.0f);
    EXPECT_FLOAT_EQ(wide.size.x, available);
    EXPECT_FLOAT_EQ(wide.size.y, 100.0f * available / 800.0f);
    // The first record has not moved with the second insert.
    EXPECT_EQ(Ask("docs/images/small.png").user_texture_id, (ImTextureID)&record->region);
}

TEST_F(HelpImageTest, MissingAndCorruptImagesDrawNothing) {
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_FALSE(Ask("docs/images/none.png").is_valid);
        EXPECT_FALSE(Ask("docs/images/bad.png").is_valid);
    }
    // The miss is not remembered; the corrupt entry is, as unusable.
    EXPECT_EQ(fyr__storage_map_get<HelpImage *>(&editor->help_images, fyr__storage_map_key("docs/images/none.png")),
              nullptr);
    HelpImage **bad = fyr__storage_map_get<HelpImage *>(&editor->help_images, fyr__storage_map_key("docs/images/bad.png"));
    ASSERT_NE(bad, nullptr);
    EXPECT_EQ((*bad)->unusable, 1);
    EXPECT_EQ(fyr__storage_map_size(&editor->help_images), 1u);
}

TEST(FitImageSize, ScalesDownToTheWidthNeverUp) {
    struct Case {
        float width, height, available, fit_width, fit_height;
    };
    const Case cases[] = {{100, 50, 400, 100, 50}, {400, 200, 400, 400, 200}, {800, 200, 400, 400, 100}};
    for (const Case &c : cases) {
        const ImVec2 fit = FitImageSize(c.width, c.height, c.available);
        EXPECT_EQ(fit.x, c.fit_width);
        EXPECT_EQ(fit.y, c.fit_height);
    }
}

}  // namespace
}  // namespace fyr_editor_test
