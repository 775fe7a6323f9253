// The editor program itself, run as a child process under an X server on
// lavapipe with its per-user folder in a temporary folder: 120 frames and a
// close; the files it leaves there (settings, renderer log and its
// predecessor), its budget line and both shut-down reports; a screenshot of
// frame 10; the windows docked in the first arrangement on a first start and
// in the user's saved one on the next (their rectangles as the toolkit has
// them); and the start-ups that cannot go on (no display, no Vulkan driver,
// no resources package) with their messages and exit codes.
//
// Every child runs under a time limit of its own: it is killed when it
// passes it, and the test fails.
#include <signal.h>
#include <sys/wait.h>
#include <stb_image.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>

#include "../sparkweave/test_files.h"
#include "../vorn/support/xvfb.h"
#include "editor/shell/startup.h"
#include "editor/ui/dock/dock.h"
#include "editor/ui/dock/dock_tree.h"
#include "support/child_process.h"
#include "support/program_test.h"
#include "support/editor_test.h"

namespace {

namespace fs = std::filesystem;
using fyr_editor_test::Child;
using fyr_editor_test::Contains;
using fyr_editor_test::PausedWindow;
using fyr_editor_test::ReportedRect;
using fyr_editor_test::ReportedWindow;
using fyr_editor_test::EditorProgramTest;
using fyr_editor_test::kProgram;
using fyr_editor_test::kRunSeconds;
using fyr_editor_test::kSmallWindowConfig;
using fyr_editor_test::EnvironmentChanges;
using fyr_editor_test::Exit;
using fyr_editor_test::ProgramInPath;
using fyr_editor_test::ReadSettings;
using fyr_editor_test::RunTool;
using fyr_editor_test::TempFolder;


// An RGB image as the screenshot gives it.
struct Image {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    const unsigned char *At(int x, int y) const { return &rgb[((size_t)y * width + x) * 3]; }
};

bool LoadPng(const std::string &path, Image *image) {
    int channels = 0;
    unsigned char *pixels = stbi_load(path.c_str(), &image->width, &image->height, &channels, 3);
    if (!pixels) return false;
    image->rgb.assign(pixels, pixels + (size_t)image->width * image->height * 3);
    stbi_image_free(pixels);
    return true;
}

// The per-channel median of a rectangle, and how many of its pixels lie
// within `tolerance` of it in every channel.
struct RegionStats {
    int median[3];
    int near_median;
    int brighter;  // pixels whose channel sum exceeds the median's by 150 or more (text)
    int count;
};

RegionStats Measure(const Image &image, int x0, int y0, int x1, int y1, int tolerance) {
    RegionStats stats = {};
    std::vector<int> channel[3];
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            for (int c = 0; c < 3; ++c) channel[c].push_back(image.At(x, y)[c]);
    stats.count = (int)channel[0].size();
    for (int c = 0; c < 3; ++c) {
        std::vector<int> sorted = channel[c];
        std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
        stats.median[c] = sorted[sorted.size() / 2];
    }
    const int median_sum = stats.median[0] + stats.median[1] + stats.median[2];
    for (int i = 0; i < stats.count; ++i) {
        bool near = true;
        for (int c = 0; c < 3; ++c) near = near && std::abs(channel[c][i] - stats.median[c]) <= tolerance;
        stats.near_median += near;
        stats.brighter += channel[0][i] + channel[1][i] + channel[2][i] >= median_sum + 150;
    }
    return stats;
}

// The editor's workspace tree, and its header in "imgui.ini".
const ImGuiID kEditorDockSpace = fyr_dock::DockSpaceId("Sparkweave Docspace", "FYRDock");

std::string DockSectionHeader() {
    char header[32];
    snprintf(header, sizeof(header), "[Dock][0x%08X]\n", kEditorDockSpace);
    return header;
}

// The folder of this test program: screenshots are kept there for a look.
std::string ProgramFolder() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? std::string("./") : self.parent_path().string() + "/";
}

// Pixels of the accent colour (orange) in a rectangle: the title tabs of the
// editor's windows.
int AccentPixels(const Image &image, int x0, int y0, int x1, int y1) {
    int count = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const unsigned char *p = image.At(x, y);
            count += p[0] >= 140 && p[0] >= p[1] + 60 && p[1] >= p[2];
        }
    return count;
}

// Frame 10 shows the menu bar with its titles and the icon bar with its
// icons along the top, the editor's windows below them with their title
// tabs, and the status band along the bottom of the window, with text in it.
void ExpectBarsAndWindows(const Image &image) {
    ASSERT_EQ(image.width, 640);
    ASSERT_EQ(image.height, 400);
    const RegionStats menu = Measure(image, 0, 2, image.width, 22, 6);
    EXPECT_GE(menu.near_median, menu.count * 70 / 100) << "the menu bar is mostly its own colour";
    EXPECT_GE(menu.brighter, 100) << "the menu bar holds its titles";
    const RegionStats icons = Measure(image, 0, 30, 320, 56, 6);
    EXPECT_GE(icons.near_median, icons.count * 70 / 100) << "the icon bar is mostly its own colour";
    EXPECT_GE(icons.brighter, 40) << "the icon bar holds icons";
    EXPECT_GE(AccentPixels(image, 0, 60, image.width, 100), 500) << "the workspace shows the windows' title tabs";
    const RegionStats band = Measure(image, 0, image.height - 30, image.width, image.height - 8, 6);
    EXPECT_GE(band.near_median, band.count * 70 / 100) << "the band is mostly its own colour";
    EXPECT_GE(band.brighter, 100) << "the band holds text";
}

TEST_F(EditorProgramTest, RunsItsFramesClosesAndLeavesItsFilesClean) {
    // First run: paused after frame 10 for the screenshot.
    {
        Child child;
        EnvironmentChanges changes = environment;
        changes["FYR_TEST_PAUSE_FRAME"] = "10";
        ASSERT_TRUE(child.Start({kProgram}, changes, temp.Path(), "run1"));
        std::string line;
        ASSERT_TRUE(child.WaitForLine("Paused after frame 10", &line, kRunSeconds)) << child.Out() << child.Err();
        const std::string window = line.substr(line.find("(window ") + 8, line.find(')') - line.find("(window ") - 8);
        const std::string shot = ProgramFolder() + "editor_startup_frame10.png";
        ASSERT_EQ(RunTool({"xwd", "-id", window, "-silent", "-out", temp.File("frame10.xwd")}, temp.Path()), 0);
        child.Resume();
        ASSERT_EQ(RunTool({"/usr/bin/convert", temp.File("frame10.xwd"), "png:" + shot}, temp.Path()), 0);
        Image image;
        ASSERT_TRUE(LoadPng(shot, &image)) << shot;
        ExpectBarsAndWindows(image);
        ExpectCleanRun(child, "first run");
    }
    // Started without a saved arrangement, the editor applied the first one
    // of its layouts and saved it at once.
    const std::string ini = fyr_test::read_file(user + "imgui.ini");
    EXPECT_NE(ini.find(DockSectionHeader()), std::string::npos) << ini;
    EXPECT_NE(ini.find("Tab=Preview\n"), std::string::npos) << ini;
    std::map<std::string, std::string> settings = ReadSettings(user + "config.cfg");
    const u32 processors = std::thread::hardware_concurrency();
    EXPECT_EQ(settings["first_run"], "0");
    EXPECT_EQ(settings["max_threads"], std::to_string(fyr_editor::SuggestedThreadCount(processors)));
    EXPECT_EQ(settings["try_autorecover"], "0");
    // The geometry the close stored: the window was placed 5 down.
    EXPECT_EQ(settings["window_maximised"], "0");
    EXPECT_EQ(settings["window_width"], "640");
    EXPECT_EQ(settings["window_height"], "400");
    EXPECT_EQ(settings["window_y"], "5");
    const std::string first_log = fyr_test::read_file(user + "vorn_log.txt");
    EXPECT_EQ(first_log.rfind("Start of Log\n", 0), 0u) << first_log.substr(0, 80);
    EXPECT_FALSE(fs::exists(user + "vorn_log.prev.txt"));
    EXPECT_TRUE(fs::exists(user + "imgui.ini"));
    EXPECT_FALSE(fs::exists(temp.File("imgui.ini"))) << "nothing is written to the working folder";

    // Second run: the first run's log is kept as the previous one.
    {
        Child child;
        ASSERT_TRUE(child.Start({kProgram}, environment, temp.Path(), "run2"));
        ExpectCleanRun(child, "second run");
    }
    EXPECT_EQ(fyr_test::read_file(user + "vorn_log.prev.txt"), first_log);
    EXPECT_EQ(fyr_test::read_file(user + "vorn_log.txt").rfind("Start of Log\n", 0), 0u);
    settings = ReadSettings(user + "config.cfg");
    EXPECT_EQ(settings["first_run"], "0");
    EXPECT_EQ(settings["max_threads"], std::to_string(fyr_editor::SuggestedThreadCount(processors)));
}

// Where a window sits in an arrangement: its leaf as fractions of the dock
// host window.
struct Place {
    const char *window;
    float x0, y0, x1, y1;
};

// The toolkit's windows of the first frame as the test hook prints them
// before its pause: name and rectangle.
std::map<std::string, ImRect> ToolkitWindows(const std::string &out) {
    std::map<std::string, ImRect> windows;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Window ", 0) != 0) continue;
        std::istringstream fields(line.substr(7));
        float x = 0, y = 0, w = 0, h = 0;
        std::string name;
        fields >> x >> y >> w >> h;
        std::getline(fields >> std::ws, name);
        windows[name] = ImRect(x, y, x + w, y + h);
    }
    return windows;
}

// Each placed window fills its leaf of the host window below the leaf's
// tab row (up to the splitters); the others of `hidden` are behind a tab;
// no two placed windows overlap.
void ExpectArrangement(const std::map<std::string, ImRect> &windows, const std::vector<Place> &places,
                       const std::vector<const char *> &hidden) {
    ASSERT_TRUE(windows.count("Sparkweave Docspace"));
    const ImRect host = windows.at("Sparkweave Docspace");
    constexpr float kSplitter = 8.0f, kTabRow = 40.0f;
    for (const Place &place : places) {
        SCOPED_TRACE(place.window);
        ASSERT_TRUE(windows.count(place.window));
        const ImRect r = windows.at(place.window);
        const ImVec2 min(host.Min.x + place.x0 * host.GetWidth(), host.Min.y + place.y0 * host.GetHeight());
        const ImVec2 max(host.Min.x + place.x1 * host.GetWidth(), host.Min.y + place.y1 * host.GetHeight());
        EXPECT_NEAR(r.Min.x, min.x, kSplitter);
        EXPECT_NEAR(r.Max.x, max.x, kSplitter);
        EXPECT_NEAR(r.Max.y, max.y, kSplitter);
        EXPECT_GT(r.Min.y, min.y);
        EXPECT_LE(r.Min.y, min.y + kTabRow);
        for (const Place &other : places)
            if (&other != &place) {
                EXPECT_FALSE(r.Overlaps(windows.at(other.window))) << other.window;
            }
    }
    for (const char *window : hidden) EXPECT_EQ(windows.count(window), 0u) << window << " is behind a tab";
}

// A short run paused after the first frame it shows (whose pass may have run
// more than one interface tick); the toolkit's windows then.
std::map<std::string, ImRect> FirstFrameWindows(const EnvironmentChanges &base, const std::string &folder,
                                                const char *name) {
    EnvironmentChanges changes = base;
    changes["FYR_TEST_FRAMES"] = "3";
    changes["FYR_TEST_PAUSE_FRAME"] = "1";
    Child child;
    EXPECT_TRUE(child.Start({kProgram}, changes, folder, name));
    std::string line;
    EXPECT_TRUE(child.WaitForLine("Paused after frame 1", &line, kRunSeconds)) << child.Out() << child.Err();
    const Exit exit = child.Finish(kRunSeconds);
    EXPECT_TRUE(exit.finished && !exit.signalled && exit.code == 0) << child.Out() << child.Err();
    EXPECT_TRUE(Contains(child.Out(), "Toolkit frame ")) << child.Out();
    return ToolkitWindows(child.Out());
}

constexpr const char *kLibrary = "Unsaved Effect Library###effect_library_tab";

// The editor's first start shows its windows docked in "Modern" (library
// and shapes left, the preview over the graph editor and the history in the
// middle, the properties right) in the first frame it shows; a start with a
// saved, different arrangement shows that one, and keeps it.
TEST_F(EditorProgramTest, OpensInTheFirstArrangementAndRestoresASavedOne) {
    const float centre = 0.19f + 0.81f * 0.7f, graphs = 0.19f + 0.81f * 0.7f * 0.68f;
    ExpectArrangement(FirstFrameWindows(environment, temp.Path(), "modern"),
                      {{kLibrary, 0, 0, 0.19f, 0.62f},
                       {"Shapes", 0, 0.62f, 0.19f, 1},
                       {"Preview", 0.19f, 0, centre, 0.62f},
                       {"Graphs###graphs1", 0.19f, 0.62f, graphs, 1},
                       {"History", graphs, 0.62f, centre, 1},
                       {"Properties", centre, 0, 1, 1}},
                      {"Export###Animation", "Import Library", "Help", "Insights", "Author Notes"});
    std::string ini = fyr_test::read_file(user + "imgui.ini");
    const size_t section = ini.find(DockSectionHeader());
    ASSERT_NE(section, std::string::npos) << ini;

    // The user's own arrangement in place of the first one, saved when the
    // Animation tab's window was named "Animation": it keeps its place
    // under its new name.
    using fyr_dock::Axis;
    using fyr_dock::MakeLeaf;
    using fyr_dock::MakeSplit;
    const auto arrangement = [](const char *animation) {
        auto top = MakeSplit(Axis::X, 0.25f, MakeLeaf({"Properties"}), MakeLeaf({"Preview", animation}));
        auto bottom =
            MakeSplit(Axis::X, 0.5f, MakeLeaf({kLibrary, "Import Library"}),
                      MakeSplit(Axis::X, 0.5f, MakeLeaf({"Graphs###graphs1", "Help", "Insights", "Author Notes"}),
                                MakeLeaf({"Shapes", "History"})));
        return fyr_dock::TreeText(kEditorDockSpace, *MakeSplit(Axis::Y, 0.55f, std::move(top), std::move(bottom)));
    };
    const std::string tree = arrangement("Animation");
    const size_t section_end = ini.find("\n[", section + 1);
    ini.replace(section, section_end == std::string::npos ? std::string::npos : section_end + 1 - section, tree);
    fyr_test::write_file(user + "imgui.ini", ini);
    ExpectArrangement(FirstFrameWindows(environment, temp.Path(), "restored"),
                      {{"Properties", 0, 0, 0.25f, 0.55f},
                       {"Preview", 0.25f, 0, 1, 0.55f},
                       {kLibrary, 0, 0.55f, 0.5f, 1},
                       {"Graphs###graphs1", 0.5f, 0.55f, 0.75f, 1},
                       {"Shapes", 0.75f, 0.55f, 1, 1}},
                      {"Export###Animation", "Import Library", "Help", "Insights", "Author Notes", "History"});
    EXPECT_NE(fyr_test::read_file(user + "imgui.ini").find(arrangement("Export###Animation")), std::string::npos)
        << "the arrangement is kept";
}

// The open popups the program reported last before `pause`, its pause line.
std::string PopupsBefore(const std::string &out, const std::string &pause) {
    std::istringstream lines(out.substr(0, out.find(pause)));
    std::string popups = "(none reported)";  // the program reports the popups when they change
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("Open popups:", 0) == 0) popups = line;
    return popups;
}

// With "Show on Start Up" ticked the About window opens as the editor starts
// and stays until the user dismisses it: on the first run (the first
// arrangement applied, windows brought to the front), on a run that loads
// the last library behind "Please wait...", and on a later run without a
// library; unticked, it does not open.
TEST_F(EditorProgramTest, TheAboutWindowOpensAtStartUpWhenAskedAndStays) {
    const std::string library = temp.File("fountain.fyr");
    fyr_test::write_file(library, fyr_test::read_file(std::string(FYR_TEST_DATA_DIR) + "/package/fountain.fyr"));
    std::string base = kSmallWindowConfig;
    base.replace(base.find("show_about_at_start=0"), 21, "");
    struct Case {
        const char *name;
        std::string config;
        bool loads;
        bool about;
    };
    const Case cases[] = {
        {"first run", base + "show_about_at_start=1\nload_last_file=0\n", false, true},
        {"loading a library", base + "show_about_at_start=1\nload_last_file=1\nload_last_file_path=" + library + "\n",
         true, true},
        {"without a library", base + "show_about_at_start=1\nload_last_file=0\n", false, true},
        {"not asked", base + "show_about_at_start=0\nload_last_file=0\n", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fyr_test::write_file(user + "config.cfg", c.config);
        auto changes = environment;
        changes["FYR_TEST_FRAMES"] = "1000000";
        changes["FYR_TEST_PAUSE_FRAME"] = "100";
        changes["FYR_TEST_WATCH"] = "1";
        Child child;
        ASSERT_TRUE(child.Start({kProgram}, changes, temp.Path(), c.name));
        std::string line;
        ASSERT_TRUE(child.WaitForLine("Paused after frame 100", &line, kRunSeconds)) << child.Out() << child.Err();
        const std::string out = child.Out();
        if (c.loads) EXPECT_TRUE(Contains(out, "Library fountain.fyr, 1 items, modified 0")) << out;
        if (c.about) EXPECT_EQ(PopupsBefore(out, "Paused after frame 100"), "Open popups: AboutSparkweave") << out;
        else EXPECT_FALSE(Contains(out, "AboutSparkweave")) << out;
        child.Send();  // resumes
        child.Send();  // asks the window to close
        const Exit exit = child.Finish(kRunSeconds);
        EXPECT_TRUE(exit.finished && !exit.signalled && exit.code == 0) << child.Out() << child.Err();
    }
}

// A start that cannot go on says why, exits with 1, ends the particle library
// cleanly and leaves the settings file as it was.
TEST_F(EditorProgramTest, StartWithoutADisplayOrADriverStopsWithAMessage) {
    fs::create_directories(temp.File("no_programs"));
    const struct {
        const char *name;
        EnvironmentChanges changes;
        const char *message;
    } cases[] = {
        {"no_display", {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}},
         "cannot start: the windowing system could not be started"},
        // Without zenity in PATH, so that no dialog waits for an answer.
        {"no_driver", {{"VK_ICD_FILENAMES", temp.File("no_driver.json")}, {"PATH", temp.File("no_programs")}},
         "cannot start: no graphics device"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EnvironmentChanges changes = environment;
        for (const auto &[name, value] : c.changes) changes[name] = value;
        Child child;
        ASSERT_TRUE(child.Start({kProgram}, changes, temp.Path(), c.name));
        const Exit exit = child.Finish(kRunSeconds);
        ASSERT_TRUE(exit.finished);
        EXPECT_FALSE(exit.signalled) << child.Err();
        EXPECT_EQ(exit.code, 1) << child.Err();
        EXPECT_TRUE(Contains(child.Err(), c.message)) << child.Err();
        EXPECT_TRUE(Contains(child.Out(), "Successful shutdown of Sparkweave.\n")) << child.Out();
        EXPECT_EQ(fyr_test::read_file(user + "config.cfg"), kSmallWindowConfig);
    }
}

// Without its resources package the program stops before it opens a window,
// and shows the message in a dialog as well; answering it ends the program.
TEST_F(EditorProgramTest, StartWithoutTheResourcesPackageShowsTheErrorDialog) {
    if (!ProgramInPath("zenity") || !ProgramInPath("xdotool")) GTEST_SKIP() << "zenity and xdotool are needed";
    fs::create_directories(temp.File("program"));
    const std::string copy = temp.File("program/FYREditor");
    fyr_test::write_file(copy, fyr_test::read_file(kProgram));
    fs::permissions(copy, fs::perms::owner_all);
    Child child;
    ASSERT_TRUE(child.Start({copy}, environment, temp.Path(), "no_package"));
    std::string found;
    ASSERT_EQ(RunTool({"xdotool", "search", "--sync", "--name", "^Sparkweave Particle Editor$"}, temp.Path(), &found),
              0);
    const std::string dialog = found.substr(0, found.find('\n'));
    EXPECT_EQ(RunTool({"xdotool", "windowfocus", "--sync", dialog}, temp.Path()), 0);
    EXPECT_EQ(RunTool({"xdotool", "key", "Return"}, temp.Path()), 0);
    const Exit exit = child.Finish(kRunSeconds);
    ASSERT_TRUE(exit.finished) << "the dialog did not end";
    EXPECT_FALSE(exit.signalled);
    EXPECT_EQ(exit.code, 1);
    EXPECT_TRUE(Contains(child.Err(), "its resources package " + copy.substr(0, copy.rfind('/') + 1) + "resources.pkg"))
        << child.Err();
    EXPECT_TRUE(Contains(child.Out(), "Successful shutdown of Sparkweave.\n")) << child.Out();
}

// A "config.cfg" value that would crash the interface or leave it unusable
// is brought into its control's range: the program starts, runs, closes
// cleanly, says which value it changed, and saves the value it used. The
// runs go side by side, each in a per-user folder of its own, with no
// message about a missing settings file on the way (there is one).
TEST_F(EditorProgramTest, BadSettingsValuesStartAndCloseCleanly) {
    constexpr int kFrames = 20;
    const struct {
        const char *name;
        const char *line;
        const char *key;
        f64 saved;  // NaN: the window's geometry, checked below
    } cases[] = {
        {"dpi_tiny", "dpi_factor=0.01", "dpi_factor", 0.5},
        {"dpi_huge", "dpi_factor=1000", "dpi_factor", 3},
        {"dpi_negative", "dpi_factor=-5", "dpi_factor", 0.5},
        {"updates_tiny", "updates_per_second=0.0001", "updates_per_second", 10},
        {"update_mode", "update_mode=99", "update_mode", 2},
        {"texture_scale", "preview_texture_scale=-7", "preview_texture_scale", 1},
        {"line_size", "path_line_size=1e30", "path_line_size", 20},
        {"window_wide", "window_width=100000", "window_width", NAN},
        {"window_tiny", "window_width=1\nwindow_height=1", "window_height", NAN},
        {"window_far", "window_x=-100000\nwindow_y=100000", "window_y", NAN},
    };
    struct Run {
        std::unique_ptr<TempFolder> folder = std::make_unique<TempFolder>();
        Child child;
    };
    std::vector<Run> runs(std::size(cases));
    for (size_t i = 0; i < runs.size(); ++i) {
        const std::string home = runs[i].folder->Path();
        fs::create_directories(home + "FYREditor");
        fyr_test::write_file(home + "FYREditor/config.cfg", std::string(kSmallWindowConfig) + cases[i].line + "\n");
        EnvironmentChanges changes = environment;
        changes["LOCALAPPDATA"] = changes["XDG_DATA_HOME"] = home.substr(0, home.size() - 1);
        changes["FYR_TEST_FRAMES"] = std::to_string(kFrames);
        ASSERT_TRUE(runs[i].child.Start({kProgram}, changes, home, cases[i].name));
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        const auto &c = cases[i];
        SCOPED_TRACE(c.name);
        ExpectCleanRun(runs[i].child, c.name, kFrames);
        const std::string said = runs[i].child.Err();
        EXPECT_FALSE(Contains(runs[i].child.Out() + said, "Could not open")) << said;
        std::map<std::string, std::string> settings = ReadSettings(runs[i].folder->File("FYREditor/config.cfg"));
        if (!std::isnan(c.saved)) {
            EXPECT_TRUE(Contains(said, std::string("config.cfg: ") + c.key + "=")) << said;
            EXPECT_EQ(std::stod(settings[c.key]), c.saved) << settings[c.key];
        }
        // The window stays on the screen, within the display's size.
        const int width = std::stoi(settings["window_width"]), height = std::stoi(settings["window_height"]);
        const int x = std::stoi(settings["window_x"]), y = std::stoi(settings["window_y"]);
        EXPECT_GE(width, 320);
        EXPECT_LE(width, 8192);
        EXPECT_GE(x, 0);
        EXPECT_GE(y, 5);
        EXPECT_LE(y + height, 8192);
    }
}

// Closing with unsaved changes shows the question in the running editor;
// clicking No (the middle of the three buttons along the popup's bottom)
// closes it without saving, and the recovery offer is withdrawn.
TEST_F(EditorProgramTest, ClosingWithUnsavedChangesAsksAndNoCloses) {
    if (!ProgramInPath("xdotool")) GTEST_SKIP() << "xdotool is needed";
    EnvironmentChanges changes = environment;
    changes["FYR_TEST_FRAMES"] = "20";
    changes["FYR_TEST_PAUSE_FRAME"] = "40";
    changes["FYR_TEST_UNSAVED"] = "1";
    Child child;
    ASSERT_TRUE(child.Start({kProgram}, changes, temp.Path(), "unsaved_close"));
    std::string line;
    ASSERT_TRUE(child.WaitForLine("Paused after frame 40", &line, kRunSeconds)) << child.Out() << child.Err();
    const std::string window = PausedWindow(line);
    // The popup's rectangle, as the toolkit drew it.
    const ReportedRect popup = ReportedWindow(child.Out(), "Are you sure?##confirm");
    ASSERT_TRUE(popup.found) << "the question is drawn\n" << child.Out();
    child.Resume();
    const std::string click_x = std::to_string((int)(popup.x + popup.width / 2));
    const std::string click_y = std::to_string((int)(popup.y + popup.height - 26));
    EXPECT_EQ(RunTool({"xdotool", "mousemove", "--window", window, click_x, click_y}, temp.Path()), 0);
    usleep(200000);
    EXPECT_EQ(RunTool({"xdotool", "click", "1"}, temp.Path()), 0);
    const Exit exit = child.Finish(kRunSeconds);
    ASSERT_TRUE(exit.finished) << "No closes the editor\n" << child.Out() << child.Err();
    EXPECT_FALSE(exit.signalled) << child.Err();
    EXPECT_EQ(exit.code, 0) << child.Err();
    EXPECT_EQ(ReadSettings(user + "config.cfg")["try_autorecover"], "0");
}

// The X server goes away under the running program: it ends in order with
// a message, its settings written again (the file is removed first) and,
// with unsaved changes, a recovery copy that the next start offers; no
// crash report and no sanitizer report.
TEST_F(EditorProgramTest, LostDisplayEndsTheProgramWithItsWorkKept) {
    const struct {
        const char *name;
        bool unsaved;
    } cases[] = {{"saved", false}, {"unsaved", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        vorn_test::PrivateServer server = vorn_test::start_private_server();
        if (!server.pid) GTEST_SKIP() << "no Xvfb of the test's own";
        EnvironmentChanges changes = environment;
        changes["DISPLAY"] = server.display;
        changes["FYR_TEST_FRAMES"] = "1000000";
        changes["FYR_TEST_PAUSE_FRAME"] = "5";
        if (c.unsaved) changes["FYR_TEST_UNSAVED"] = "1";
        Child child;
        ASSERT_TRUE(child.Start({kProgram}, changes, temp.Path(), std::string("lost_") + c.name));
        std::string line;
        const bool paused = child.WaitForLine("Paused after frame 5", &line, kRunSeconds);
        fs::remove(user + "config.cfg");
        kill(server.pid, SIGKILL);
        waitpid(server.pid, nullptr, 0);
        ASSERT_TRUE(paused) << child.Out() << child.Err();
        const Exit exit = child.Finish(kRunSeconds);
        const std::string errors = child.Err();
        ASSERT_TRUE(exit.finished) << "still running after the display went away\n" << errors;
        EXPECT_FALSE(exit.signalled) << exit.code << "\n" << errors;
        EXPECT_EQ(exit.code, fyr_editor::kDisplayLostExitCode) << errors;
        EXPECT_TRUE(Contains(errors, "lost its connection to the display (" + server.display + ")")) << errors;
        EXPECT_FALSE(Contains(errors, "Sanitizer")) << errors;
        EXPECT_TRUE(fyr_editor_test::FolderNames(user + "crashes").empty()) << errors;
        std::map<std::string, std::string> settings = ReadSettings(user + "config.cfg");
        EXPECT_EQ(settings["first_run"], "0") << "the settings were written again";
        EXPECT_EQ(settings["try_autorecover"], c.unsaved ? "1" : "0");
        if (c.unsaved) {
            const std::string recovery = settings["autorecovery_file"];
            EXPECT_TRUE(Contains(errors, "recovery copy " + recovery)) << errors;
            EXPECT_EQ(recovery.rfind('/', 0), 0u) << recovery;
            EXPECT_TRUE(Contains(fyr_test::read_file(recovery), "data.txt")) << recovery;
        }
    }
}

}  // namespace
