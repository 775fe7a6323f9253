// The user-interface renderer on a real window (an X server is started when
// none is named) with validation on: frames of Dear ImGui drawn through the
// frame graph and presented, then read back as the X server shows the window
// (the swapchain's images are colour attachments only, so the renderer cannot
// copy them; xwd reads what was presented). Also the scissor rule, the font
// atlas rebuild and the fitting rules of the image widgets.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "../vorn/support/test_device.h"
#include "../vorn/support/window_device.h"
#include "editor/shell/editor.h"
#include "render/ui/image_widgets.h"
#include "render/ui/imgui_draw.h"
#include "render/ui/imgui_textures.h"
#include "render/ui/imgui_viewport_passes.h"

using namespace fyr_editor;

namespace {

constexpr u32 kWidth = 320;
constexpr u32 kHeight = 200;
constexpr u32 kBlack = 0x000000;  // the swapchain's clear colour
constexpr u32 kRed = 0xFF0000;
constexpr u32 kGreen = 0x00FF00;

// --- Reading the presented window back ---

struct WindowPixels {
    u32 width = 0, height = 0;
    std::vector<u32> rgb;  // 0xRRGGBB, top row first
    u32 at(u32 x, u32 y) const { return rgb[(u64)y * width + x]; }
};

u32 BigEndian32(const std::vector<u8> &bytes, u64 at) {
    return (u32)bytes[at] << 24 | (u32)bytes[at + 1] << 16 | (u32)bytes[at + 2] << 8 | bytes[at + 3];
}

// The window's pixels through xwd: a big-endian header of 25 words (and the
// window name), 12-byte colour entries, then rows of 32-bit pixels in the
// byte order the header gives, with masks 0xFF0000, 0xFF00, 0xFF on a
// 24-bit screen.
bool ReadWindowPixels(u64 window, WindowPixels *out) {
    std::string command = "/usr/bin/xwd -silent -id " + std::to_string(window);
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return false;
    std::vector<u8> bytes;
    u8 chunk[1 << 16];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
    if (pclose(pipe) != 0 || bytes.size() < 100) return false;
    u32 header = BigEndian32(bytes, 0), width = BigEndian32(bytes, 16), height = BigEndian32(bytes, 20);
    u32 byte_order = BigEndian32(bytes, 28), bits = BigEndian32(bytes, 44), line = BigEndian32(bytes, 48);
    u64 start = header + (u64)BigEndian32(bytes, 76) * 12;
    if (bits != 32 || BigEndian32(bytes, 56) != 0xFF0000 || bytes.size() < start + (u64)line * height) return false;
    out->width = width;
    out->height = height;
    out->rgb.resize((u64)width * height);
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width; ++x) {
            const u8 *p = &bytes[start + (u64)y * line + x * 4];
            out->rgb[(u64)y * width + x] = byte_order == 0 ? (u32)p[0] | p[1] << 8 | p[2] << 16
                                                           : (u32)p[3] | p[2] << 8 | p[1] << 16;
        }
    return true;
}

// --- The fixture ---

// The editor's image: a 2 x 2 image bound to a region the way the editor
// binds its render targets and shapes.
struct TestImage {
    vorn_handle image;
    vorn_atlas_region region;
};

void NoPass(vorn_command_list *, void *) {}

class UiRenderer : public vorn_test::WindowContextTest {
  protected:
    UiRenderer() : WindowContextTest(kWidth, kHeight, "Sparkweave interface") {}
    void SetUp() override {
        WindowContextTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // Away from the corner where other programs' test windows open, in
        // case they share the display: the read-back needs the window
        // uncovered.
        glfwSetWindowPos(handles.window, 1280 - kWidth, 1024 - kHeight);
        ASSERT_TRUE(CreateImGuiPipeline(context, &renderer));
        ImGui::GetIO().IniFilename = nullptr;
        UpdateImGuiTextures(&renderer);  // the atlas must exist before the first NewFrame
        ASSERT_NE(renderer.font_texture, nullptr);
    }
    void TearDown() override {
        if (green.image.value) vorn_FreeImage(green.image);
        ShutdownImGuiRenderer(&renderer);
        WindowContextTest::TearDown();
    }

    // One frame as the main loop draws it: the interface, the texture
    // update, then the graph cached under whether the interface has
    // something to draw: the interface passes writing the swapchain, or
    // "Draw Nothing". The graph executed; null when the frame was skipped.
    template <class Ui> vorn_frame_graph *Frame(Ui ui) {
        vorn_UpdateDevice(device);
        ImGui::SetCurrentContext(renderer.imgui_context);
        ImGui::NewFrame();
        ui();
        ImGui::Render();
        UpdateImGuiTextures(&renderer);
        if (!vorn_BeginFrame(context)) return nullptr;
        u32 has_draw_data = HasImGuiDrawData(&renderer);
        vorn_frame_graph_cache_key key;
        vorn_InitialiseCacheKey(&key, context, &has_draw_data, sizeof has_draw_data, "Interface");
        vorn_frame_graph *graph = vorn_GetCachedFrameGraph(context, &key);
        if (!graph) graph = DeclareGraph(&key);
        EXPECT_NE(graph, nullptr);
        EXPECT_EQ(graph ? graph->status : 1u, 0u);
        vorn_EndFrame(context, graph);
        last_graph = graph;
        return graph;
    }
    vorn_frame_graph *DeclareGraph(vorn_frame_graph_cache_key *key) {
        EXPECT_EQ(vorn_BeginFrameGraph(context, "Interface", key), 1);
        vorn_ImportSwapchainResource();
        if (!AddImGuiViewportPasses(&renderer, renderer.main_viewport)) {
            vorn_BeginRenderPass("Draw Nothing");
            vorn_SetPassTask(NoPass, nullptr);
        }
        vorn_ConnectSwapchainOutput();
        vorn_EndPass();
        return vorn_EndFrameGraph();
    }
    // A few frames of the same interface, so that the last one presented
    // has reached the X server, then its pixels.
    template <class Ui> WindowPixels Present(Ui ui) {
        for (u32 frame = 0; frame < 3; ++frame) EXPECT_NE(Frame(ui), nullptr) << "frame " << frame;
        vorn_WaitForIdleDevice(device);
        WindowPixels pixels;
        EXPECT_TRUE(ReadWindowPixels(handles.native_window, &pixels)) << "xwd could not read the window";
        EXPECT_EQ(pixels.width, kWidth);
        EXPECT_EQ(pixels.height, kHeight);
        return pixels;
    }
    void MakeGreenImage() {
        const u8 texels[16] = {0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255};
        vorn_image_info info = vorn_CreateImageInfo(2, 2);
        info.flags = kImGuiTextureImageFlags;
        green.image = vorn_CreateImage(device, &info);
        ASSERT_NE(green.image.value, 0u);
        ASSERT_EQ(vorn_CopyBitmapToImage(device, texels, sizeof texels, green.image, 2, 2), 1);
        vorn_AcquireSampledImageIndex(device, green.image, VORN_GLOBAL_TEXTURE_ARRAYS);
        vorn_NewAtlasRegion(&green.region);
        green.region.width = green.region.height = 2;
        vorn_BindAtlasRegionToImage(&green.region, renderer.sampler_index, green.image, VORN_GLOBAL_TEXTURE_ARRAYS);
    }
    u32 LiveImages() { return vorn__store_live_count(&device->image_store); }

    ImGuiRenderer renderer = {};
    TestImage green = {};
    vorn_frame_graph *last_graph = nullptr;
};

// A red window at (40, 40), 160 x 100, with a line of text.
void RedWindow() {
    ImGui::SetNextWindowPos(ImVec2(40, 40));
    ImGui::SetNextWindowSize(ImVec2(160, 100));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(1, 0, 0, 1));
    ImGui::Begin("Window");
    ImGui::TextUnformatted("Hello");
    ImGui::End();
    ImGui::PopStyleColor();
}

struct CallbackSeen {
    u32 calls = 0;
    bool had_pass = false;
    bool had_own_data = false;
};
void RecordCallback(const ImDrawList *, const ImDrawCmd *command) {
    auto *context = (ImGuiCallbackContext *)command->UserCallbackData;
    auto *seen = (CallbackSeen *)context->user_data;
    seen->calls += 1;
    seen->had_pass = context->list && context->current_pipeline;
    seen->had_own_data = seen == context->user_data;
}

TEST_F(UiRenderer, AWindowIsPresentedInsideItsRectangleAndNowhereElse) {
    MakeGreenImage();
    EXPECT_FALSE(HasImGuiDrawData(&renderer)) << "nothing rendered yet";
    CallbackSeen seen;
    WindowPixels pixels = Present([&] {
        // First in the frame: a callback, then an editor image (a raw id
        // with no pipeline bound yet) at (230, 150), 40 x 30.
        ImDrawList *background = ImGui::GetBackgroundDrawList();
        background->AddCallback(RecordCallback, &seen);
        background->AddImage((ImTextureID)&green.region, ImVec2(230, 150), ImVec2(270, 180));
        RedWindow();
    });
    EXPECT_TRUE(HasImGuiDrawData(&renderer));
    ASSERT_FALSE(pixels.rgb.empty());
    for (u32 y = 40; y < 140; ++y)
        for (u32 x = 40; x < 200; ++x) ASSERT_NE(pixels.at(x, y), kBlack) << "inside the window at " << x << ", " << y;
    EXPECT_EQ(pixels.at(120, 110), kRed) << "the window's background";
    for (u32 y = 0; y < kHeight; ++y)
        for (u32 x = 0; x < kWidth; ++x) {
            bool near_window = x >= 36 && x < 204 && y >= 36 && y < 144;
            bool near_image = x >= 226 && x < 274 && y >= 146 && y < 184;
            if (near_window || near_image) continue;
            ASSERT_EQ(pixels.at(x, y), kBlack) << "outside at " << x << ", " << y;
        }
    EXPECT_EQ(pixels.at(250, 165), kGreen) << "the editor's image through its bindless index";
    EXPECT_EQ(seen.calls, 3u) << "once per frame";
    EXPECT_TRUE(seen.had_pass);
    EXPECT_TRUE(seen.had_own_data);
    const ImDrawCmd &first = ImGui::GetDrawData()->CmdLists[0]->CmdBuffer[0];
    EXPECT_EQ(first.UserCallbackData, &seen) << "the command's own data is back after the call";
    EXPECT_EQ(vorn_test::validation_messages(device), "");
}

TEST_F(UiRenderer, ADrawListBeyond65535VerticesDrawsItsLastRectangle) {
    // The cached graph made for a small interface sizes its buffers afresh
    // for a large one.
    vorn_frame_graph *small =
        Frame([] { ImGui::GetBackgroundDrawList()->AddRectFilled(ImVec2(0, 0), ImVec2(8, 8), IM_COL32_WHITE); });
    ASSERT_NE(small, nullptr);
    WindowPixels pixels = Present([] {
        ImDrawList *background = ImGui::GetBackgroundDrawList();
        // 16,400 quads (65,600 vertices) off the screen, then a green one.
        for (u32 i = 0; i < 16400; ++i) background->AddRectFilled(ImVec2(-20, -20), ImVec2(-10, -10), IM_COL32_WHITE);
        background->AddRectFilled(ImVec2(100, 60), ImVec2(180, 140), IM_COL32(0, 255, 0, 255));
    });
    const ImDrawList *list = ImGui::GetDrawData()->CmdLists[0];
    ASSERT_GT(list->VtxBuffer.Size, 65535);
    EXPECT_GT(list->CmdBuffer.back().VtxOffset, 0u) << "the list split its vertices";
    ASSERT_FALSE(pixels.rgb.empty());
    EXPECT_EQ(pixels.at(140, 100), kGreen);
    EXPECT_EQ(pixels.at(101, 61), kGreen);
    EXPECT_EQ(pixels.at(178, 138), kGreen);
    EXPECT_EQ(pixels.at(60, 100), kBlack);
    EXPECT_EQ(pixels.at(4, 4), kBlack) << "the small frame's square is gone";
    EXPECT_EQ(last_graph, small) << "one cached graph drew both";
    vorn_frame_graph *empty = Frame([] {});
    EXPECT_NE(empty, nullptr);
    EXPECT_NE(empty, small) << "an interface with nothing to draw has a graph of its own";
}

TEST_F(UiRenderer, AFontRebuildReplacesTheAtlasImageAndTheOldOneGoesWithinTwoFrames) {
    for (u32 frame = 0; frame < 2; ++frame) ASSERT_NE(Frame(RedWindow), nullptr);
    vorn_handle old_image = renderer.font_texture->image;
    u32 live = LiveImages();

    ImFontAtlas *atlas = ImGui::GetIO().Fonts;
    atlas->Clear();
    ImFontConfig config;
    config.SizePixels = 26.0f;
    atlas->AddFontDefault(&config);
    UpdateImGuiTextures(&renderer);
    vorn_handle new_image = renderer.font_texture->image;
    EXPECT_NE(new_image.value, old_image.value);
    EXPECT_EQ(atlas->TexID, (ImTextureID)&renderer.font_texture->region);
    EXPECT_EQ(renderer.font_texture->region.image_index, renderer.font_texture->bindless_index);
    EXPECT_NE(vorn_GetByHandle(&old_image), nullptr) << "frames in flight may still sample the old atlas";
    EXPECT_EQ(LiveImages(), live + 1);

    for (u32 frame = 0; frame < 2; ++frame) ASSERT_NE(Frame(RedWindow), nullptr);
    EXPECT_EQ(LiveImages(), live);
    EXPECT_EQ(vorn_GetByHandle(&old_image), nullptr);
    EXPECT_NE(vorn_GetByHandle(&new_image), nullptr);
}

// --- Without a window ---

struct ScissorCase {
    const char *name;
    f32 clip[4];
    ImGuiClipSpace space;
    bool drawn;
    vorn_scissor scissor;
};

TEST(ImGuiScissor, ClipRectanglesBecomeScissorsInsideTheScreen) {
    const ImGuiClipSpace plain = {0, 0, 1, 1, 320, 200};
    const ScissorCase cases[] = {
        {"fully inside", {10, 20, 110, 70}, plain, true, {10, 20, 100, 50}},
        {"partly left", {-30, 20, 50, 70}, plain, true, {0, 20, 50, 50}},
        {"partly above", {10, -15, 60, 35}, plain, true, {10, 0, 50, 35}},
        {"partly left and above", {-5, -5, 5, 5}, plain, true, {0, 0, 5, 5}},
        {"past the right and bottom", {300, 180, 400, 260}, plain, true, {300, 180, 20, 20}},
        {"offset and scaled", {110, 60, 160, 110}, {100, 50, 2, 2, 320, 200}, true, {20, 20, 100, 100}},
        {"fractional corners", {10.6f, 20.2f, 30.9f, 40.5f}, plain, true, {10, 20, 20, 20}},
        {"empty", {50, 50, 50, 80}, plain, false, {}},
        {"inverted", {60, 50, 50, 80}, plain, false, {}},
        {"wholly left", {-50, 0, -10, 10}, plain, false, {}},
        {"wholly right", {330, 0, 400, 10}, plain, false, {}},
        {"wholly below", {0, 210, 10, 260}, plain, false, {}},
        {"not a number", {NAN, 0, 10, 10}, plain, false, {}},
    };
    for (const ScissorCase &c : cases) {
        vorn_scissor scissor = {-1, -1, 0, 0};
        EXPECT_EQ(ImGuiScissorFromClipRect(c.clip, c.space, &scissor), c.drawn) << c.name;
        if (!c.drawn) continue;
        EXPECT_EQ(scissor.x, c.scissor.x) << c.name;
        EXPECT_EQ(scissor.y, c.scissor.y) << c.name;
        EXPECT_EQ(scissor.width, c.scissor.width) << c.name;
        EXPECT_EQ(scissor.height, c.scissor.height) << c.name;
    }
}

struct FitCase {
    u32 region_width, region_height;
    f32 box_width, box_height;
    ImageFit box_fit, button_fit;
};

TEST(ImageWidgets, RegionsFitTheirBoxesByAspect) {
    const FitCase cases[] = {
        {30, 30, 30, 30, {30, 30}, {30, 30}},      // the box itself
        {200, 100, 100, 100, {100, 50}, {100, 50}},  // wide
        {100, 200, 100, 100, {50, 100}, {50, 100}},  // tall
        {300, 100, 200, 50, {150, 50}, {200, 50.0f / 3.0f}},
        {64, 32, 100, 20, {40, 20}, {100, 10}},
        {0, 32, 100, 100, {0, 0}, {0, 0}},  // no pixels: nothing drawn
        {32, 0, 100, 100, {0, 0}, {0, 0}},
    };
    for (const FitCase &c : cases) {
        ImageFit box = FitImageInBox(c.region_width, c.region_height, c.box_width, c.box_height);
        ImageFit button = FitImageInButton(c.region_width, c.region_height, c.box_width, c.box_height);
        std::string name = std::to_string(c.region_width) + "x" + std::to_string(c.region_height);
        EXPECT_FLOAT_EQ(box.width, c.box_fit.width) << name;
        EXPECT_FLOAT_EQ(box.height, c.box_fit.height) << name;
        EXPECT_FLOAT_EQ(button.width, c.button_fit.width) << name;
        EXPECT_FLOAT_EQ(button.height, c.button_fit.height) << name;
    }
}

}  // namespace
