// The Animation window in the running editor under an X server: a library
// whose effect asks for 32 x 32 frames, three of them, saved as separate
// images, is loaded at start; the Animation tab is opened, its export popup
// opened from the toolbar and "Export Animation" pressed; the desktop's file
// chooser is answered (xdotool types a path in a folder whose name holds a
// dot) and the numbered PNG files appear there, each decoding at the frame
// size and showing the effect in its colour. The run has its own time limit.
#include <gtest/gtest.h>

#include <stb_image.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

#include "../sparkweave/library_text.h"
#include "editor/core/icons.h"
#include "editor/shapes/default_shape.h"
#include "support/preview_library.h"
#include "support/program_driver.h"
#include "support/reference_image.h"

namespace {

using fyr_editor_test::Child;
using fyr_editor_test::Rect;

constexpr const char *kConfig =
    "window_maximised=0\nwindow_width=1260\nwindow_height=720\nwindow_x=0\nwindow_y=0\nsync_refresh_rate=0\n"
    "show_about_at_start=0\n";
constexpr int kFrameSide = 32;
constexpr int kFrames = 3;
// How long the chooser and the export may take.
constexpr int kDialogSeconds = 60;

// Effect "Effect 0" with its animation settings: 32 x 32 frames, three of
// them, written as separate images (export option 2); its one emitter
// draws large orange-red discs (the default shape) at the effect's place,
// which the Animation tab's default camera looks at.
std::string AnimationLibraryText() {
    const fyr_editor_test::PreviewEmitter emitter = {"Emitter 0", 0.0f, 1.0f, 0.3f, 0.05f, 1.0f};
    return fyr_editor_test::LibraryTextStart("Effect 0") +
           "16776968\nframes=3\nexport_frame_count=3\nframe_width=32\nframe_height=32\nexport_option=2\n16776969\n" +
           fyr_editor_test::PreviewEmitterText(emitter, 0, 300.0f, 1500.0f, 2.0f) + fyr_editor_test::LibraryTextEnd();
}

// The library's package, holding the default shape's bytes.
std::string AnimationLibraryPackage() {
    const std::string shape((const char *)fyr_editor::DefaultShapeBytes(), fyr_editor::kDefaultShapeByteCount);
    return fyr_test::package_bytes(AnimationLibraryText(), {{fyr_editor::kDefaultShapeName, shape}});
}

// One "Animation: tab X Y W H shown S frame WxH frames F export O state E
// files N" report.
struct AnimationReport {
    Rect tab;
    int shown = 0, width = 0, height = 0, frames = 0, option = 0, state = 0, files = 0;
    bool Parse(const std::string &line) {
        return sscanf(line.c_str(), "Animation: tab %f %f %f %f shown %d frame %dx%d frames %d export %d state %d files %d",
                      &tab.x, &tab.y, &tab.width, &tab.height, &shown, &width, &height, &frames, &option, &state,
                      &files) == 11;
    }
};

class AnimationProgramTest : public fyr_editor_test::ProgramDriverTest {
protected:
    template <class Done>
    bool WaitForAnimation(size_t from, AnimationReport *report, Done done, int seconds = fyr_editor_test::kInputSeconds) {
        return WaitForReport(from, report, done, seconds);
    }
    // The name of the toolkit window whose name starts with `start` in the
    // report after `from`.
    std::string WindowNameAfter(size_t from, const std::string &start) {
        std::istringstream lines(child->Out().substr(from));
        std::string found;
        for (std::string line; std::getline(lines, line);) {
            char text[256] = {};
            float x, y, w, h;
            if (sscanf(line.c_str(), "Window %f %f %f %f %255[^\n]", &x, &y, &w, &h, text) == 5 &&
                std::string(text).rfind(start, 0) == 0)
                found = text;
        }
        return found;
    }
    // Holds Return down in the chooser until it closes; types the path first
    // (a chooser that has just appeared may drop the first keys, so the
    // answer is typed again while it stays open).
    bool AnswerChooser(const std::string &chooser, const std::string &path) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!Xdotool({"windowfocus", "--sync", chooser})) return true;  // already gone
            Xdotool({"key", "ctrl+a"});
            Xdotool({"type", "--delay", "20", path});
            Xdotool({"key", "Return"});
            std::string out;
            for (int wait = 0; wait < 50; ++wait) {
                if (fyr_editor_test::RunTool({"xdotool", "search", "--onlyvisible", "--name", "Export Effect Animation"},
                                             temp.Path(), &out) != 0)
                    return true;
                usleep(100000);
            }
        }
        return false;
    }
};

// The image's texels in the red family (its red well above green and blue)
// and in none but white (all three channels bright and equal); -1 when it
// does not decode at `side` x `side`.
struct Hues {
    int red = -1;
    int white = -1;
};

Hues HuesAt(const std::string &path, int side) {
    int width = 0, height = 0, channels = 0;
    unsigned char *pixels = stbi_load(path.c_str(), &width, &height, &channels, 4);
    Hues hues;
    if (!pixels) return hues;
    if (width == side && height == side) {
        hues = {0, 0};
        for (int i = 0; i < width * height * 4; i += 4) {
            const u32 r = pixels[i], g = pixels[i + 1], b = pixels[i + 2];
            hues.red += fyr_editor_test::InColourFamily(r, g, b, 0);
            hues.white += r > 96 && r == g && g == b;
        }
    }
    stbi_image_free(pixels);
    return hues;
}

TEST_F(AnimationProgramTest, SeparateImagesAreExportedThroughTheChooserIntoAFolderWhoseNameHoldsADot) {
    if (!fyr_editor_test::ProgramInPath("xdotool") || !fyr_editor_test::ProgramInPath("zenity"))
        GTEST_SKIP() << "xdotool and zenity are needed";
    const std::string library = temp.File("animated.fyr");
    const std::string folder = temp.File("frames.out");
    std::filesystem::create_directories(folder);
    fyr_InitialiseMemory(16ull << 20);
    fyr_test::write_file(library, AnimationLibraryPackage());
    Child running;
    const std::string config = std::string(kConfig) + "load_last_file=1\nload_last_file_path=" + library + "\n";
    ASSERT_TRUE(StartWatched(&running, config, "animation_program")) << running.Out() << running.Err();
    running.Send();
    EXPECT_TRUE(Xdotool({"windowfocus", "--sync", window}));
    std::string line;
    ASSERT_TRUE(WaitAfter(0, "Library animated.fyr, 1 items", &line, fyr_editor_test::kRunSeconds)) << running.Out();
    AnimationReport report;
    ASSERT_TRUE(WaitForAnimation(0, &report, [](const AnimationReport &r) {
        return r.tab.width > 0 && r.width == kFrameSide && r.frames == kFrames && r.option == 2;
    })) << running.Out();

    // The tab: the window shows its frame and toolbar.
    at_x = report.tab.x + report.tab.width * 0.5f;
    at_y = report.tab.y + report.tab.height * 0.5f;
    Click();
    ASSERT_TRUE(WaitForAnimation(0, &report, [](const AnimationReport &r) { return r.shown == 1; })) << running.Out();

    // The toolbar's export button opens the export popup.
    const size_t toolbar_from = child->Out().size();
    const std::string save = std::string(fyr_editor::IconText(0xF3C4)) + "##save_animation";
    const ImGuiID animation_id = ImHashStr("Export###Animation", 0, 0);
    const ImGuiID save_id = ImHashStr(save.c_str(), 0, animation_id);
    bool found = false;
    for (float below : {22.0f, 16.0f, 28.0f}) {
        const Rect row = {report.tab.x, report.tab.y + report.tab.height + below, 800.0f, 1.0f};
        if ((found = PointAt(row, save_id, true))) break;
    }
    ASSERT_TRUE(found) << std::hex << save_id << "\n" << running.Out().substr(toolbar_from);
    size_t from = child->Out().size();
    Click();
    Rect popup;
    std::string popup_name;
    ASSERT_TRUE(PopupAfter(from, nullptr, &popup, &popup_name)) << running.Out().substr(from);
    from = child->Out().size();
    ASSERT_TRUE(PointAt(popup, ImHashStr("Export Animation", 0, ImHashStr(popup_name.c_str(), 0, 0)), false, 40.0f))
        << popup_name << "\n" << running.Out().substr(from);

    // Pressed, the chooser opens; the path typed into it names the files.
    Xdotool({"mousedown", "1"});
    HoveredAt(at_x + 1.0f, at_y);
    Xdotool({"mouseup", "1"});
    std::string chooser;
    ASSERT_EQ(fyr_editor_test::RunTool({"xdotool", "search", "--sync", "--onlyvisible", "--name",
                                        "Export Effect Animation"},
                                       temp.Path(), &chooser),
              0)
        << running.Out();
    chooser = chooser.substr(0, chooser.find('\n'));
    EXPECT_TRUE(AnswerChooser(chooser, folder + "/sheet.png"));
    // The tab moves the state on to 2 once the export call has returned.
    ASSERT_TRUE(WaitForAnimation(from, &report, [](const AnimationReport &r) { return r.state >= 2; }, kDialogSeconds))
        << running.Out().substr(from);
    EXPECT_EQ(report.files, kFrames);
    // Each frame decodes at the frame size; the effect's discs are in its
    // colour, never white.
    int red = 0;
    for (int i = 0; i < kFrames; ++i) {
        char name[32];
        snprintf(name, sizeof name, "/sheet%04d.png", i);
        const Hues hues = HuesAt(folder + name, kFrameSide);
        EXPECT_GE(hues.red, 0) << folder + name;
        EXPECT_EQ(hues.white, 0) << folder + name;
        red += hues.red;
    }
    EXPECT_GT(red, 10) << "the exported frames show the effect's hue";
    EXPECT_FALSE(std::filesystem::exists(folder + "/sheet.png"));
    EXPECT_FALSE(std::filesystem::exists(temp.File("frames.png")));

    running.Send();
    const fyr_editor_test::Exit exit = running.Finish(fyr_editor_test::kRunSeconds);
    ASSERT_TRUE(exit.finished) << running.Out();
    EXPECT_EQ(exit.code, 0) << running.Out() << running.Err();
    EXPECT_EQ(running.Err().find("ERROR: AddressSanitizer"), std::string::npos) << running.Err();
}

}  // namespace
