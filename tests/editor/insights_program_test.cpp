// The Insights and Author Notes windows in the running editor under an X
// server, driven with xdotool: an effect selected in the library window has
// its report in the Insights tab; notes created from the row's context menu
// are edited in the Author Notes tab, saved with the library, and shown
// again when the editor opens the file next time.
#include <gtest/gtest.h>
#include <xxhash.h>

#include <cstdio>
#include <string>

#include "../sparkweave/library_text.h"
#include "support/program_driver.h"
#include "support/save_test.h"

namespace {

using fyr_editor_test::Child;
using fyr_editor_test::kRunSeconds;
using fyr_editor_test::kSmallWindowConfig;
using fyr_editor_test::ProgramInPath;
using fyr_editor_test::Rect;

constexpr const char *kTyped = " Checked in the editor.";

class InsightsProgramTest : public fyr_editor_test::ProgramDriverTest {
protected:
    std::string Config() {
        return std::string(kSmallWindowConfig) + "window_width=1280\nwindow_height=800\nload_last_file=1\n" +
               "load_last_file_path=" + library_path + "\n";
    }
    // The library window's rectangle at the pause.
    Rect LibraryRect() {
        std::istringstream lines(child->Out());
        for (std::string line; std::getline(lines, line);) {
            Rect r;
            char name[256] = {};
            if (sscanf(line.c_str(), "Window %f %f %f %f %255[^\n]", &r.x, &r.y, &r.width, &r.height, name) == 5 &&
                std::string(name).find("###effect_library_tab") != std::string::npos)
                return r;
        }
        return {};
    }
    // Starts the editor on the library and selects "Effect 0" by clicking
    // down its window's rows; the pointer stays on the row.
    void StartAndSelect(Child *running, const char *name) {
        ASSERT_TRUE(StartWatched(running, Config(), name)) << running->Out() << running->Err();
        const Rect library = LibraryRect();
        ASSERT_GT(library.width, 0.0f) << running->Out();
        running->Send();
        ASSERT_TRUE(Xdotool({"windowfocus", "--sync", window}));
        std::string line;
        ASSERT_TRUE(WaitAfter(0, "Library three.fyr, 3 items", &line, kRunSeconds)) << running->Out();
        // Only rows (items under the pointer) are clicked, each once.
        ImGuiID last = 0;
        for (float y = library.y + 8.0f; y < library.y + library.height; y += 6.0f) {
            const ImGuiID id = HoveredAt(library.x + 60.0f, y);
            if (id == 0 || id == last) continue;
            last = id;
            const size_t from = child->Out().size();
            ClickPoint(library.x + 60.0f, y);
            if (WaitAfter(from, "Library: ", &line, 2) && line.find("selected=Effect 0") != std::string::npos) return;
        }
        FAIL() << "no row selected Effect 0\n" << running->Out();
    }
    // The latest "Tabs:" report's tab (or leaf) rectangle of a window.
    bool TabRect(const char *name, Rect *rect, bool leaf = false) {
        const std::string out = child->Out();
        const size_t at = out.rfind("Tabs: ");
        if (at == std::string::npos) return false;
        const std::string line = out.substr(at, out.find('\n', at) - at);
        const size_t start = line.find(std::string(name) + ": tab ");
        if (start == std::string::npos) return false;
        Rect tab, area;
        const int read = sscanf(line.c_str() + start + strlen(name), ": tab %f %f %f %f leaf %f %f %f %f", &tab.x, &tab.y,
                                &tab.width, &tab.height, &area.x, &area.y, &area.width, &area.height);
        *rect = leaf ? area : tab;
        return read == 8;
    }
    void ClickPoint(float x, float y) {
        HoveredAt(x, y);
        at_x = x;
        at_y = y;
        Click();
    }
    void ClickTab(const char *name) {
        Rect tab;
        ASSERT_TRUE(TabRect(name, &tab)) << name << "\n" << child->Out();
        ClickPoint(tab.x + tab.width * 0.5f, tab.y + tab.height * 0.5f);
    }
    // Scans the top band of the Author Notes window, from `right` or from
    // the left, for the button `id`; leaves the pointer on it.
    bool PointAtTopButton(const char *label_id, bool right) {
        Rect leaf;
        if (!TabRect("Author Notes", &leaf, true)) return false;
        const ImGuiID id = ImHashStr(label_id, 0, ImHashStr("Author Notes", 0, 0));
        for (float dy = 30.0f; dy < 66.0f; dy += 4.0f)
            for (float dx = 8.0f; dx < 48.0f; dx += 4.0f) {
                const float x = right ? leaf.x + leaf.width - dx : leaf.x + dx;
                if (HoveredAt(x, leaf.y + dy) == id) {
                    // Well inside the button, so that the click's nudge stays on it.
                    at_x = right ? x - 4.0f : x + 4.0f;
                    at_y = leaf.y + dy;
                    return true;
                }
            }
        return false;
    }
    // Waits until the tabs report lists the window's tab.
    bool WaitForTab(const char *name) {
        Rect tab;
        for (int tries = 0; tries < 500; ++tries) {
            if (TabRect(name, &tab)) return true;
            usleep(20000);
        }
        return false;
    }
    // Input closes the editor (its library is saved, so it asks nothing).
    void Finish(Child *running) {
        running->Send();
        const fyr_editor_test::Exit exit = running->Finish(kRunSeconds);
        ASSERT_TRUE(exit.finished) << running->Out();
        EXPECT_EQ(exit.code, 0) << running->Out() << running->Err();
        EXPECT_NE(running->Out().find("Successful shutdown of Sparkweave.\n"), std::string::npos) << running->Out();
        EXPECT_EQ(running->Err().find("ERROR: AddressSanitizer"), std::string::npos) << running->Err();
    }

    std::string library_path;
};

TEST_F(InsightsProgramTest, ReportAndNotesOfASelectedEffect) {
    if (!ProgramInPath("xdotool")) GTEST_SKIP() << "xdotool is needed";
    library_path = temp.File("three.fyr");
    fyr_InitialiseMemory(16ull << 20);
    fyr_test::write_file(library_path, fyr_test::package_bytes(fyr_test::generated_library_text(3, 2, false)));
    std::string line;
    {
        Child running;
        StartAndSelect(&running, "insights_first");
        if (HasFatalFailure()) return;
        const float row_x = at_x, row_y = at_y;
        // The Insights tab shows the report of the selected effect.
        ClickTab("Insights");
        ASSERT_TRUE(WaitAfter(0, "Insights: Effect 0 | ## Effect 0 - Effect Insights", &line)) << running.Out();

        // Notes from the row's context menu, with links to both emitters.
        size_t from = running.Out().size();
        HoveredAt(row_x, row_y);
        Xdotool({"click", "3"});
        Rect menu;
        std::string popup;
        ASSERT_TRUE(PopupAfter(from, nullptr, &menu, &popup)) << running.Out();
        ASSERT_TRUE(PointAt(menu, ImHashStr("Create Author Notes", 0, ImHashStr(popup.c_str(), 0, 0)), false))
            << running.Out();
        Click();
        ASSERT_TRUE(WaitAfter(from, "Insights: Effect 0 | ## Effect 0 - Effect Insights | editing 0 | Add your effect "
                                    "author notes here.\\nThis effect has the following emitters\\n  * [Emitter "
                                    "0](Effect 0/Emitter 0)\\n  * [Emitter 1](Effect 0/Emitter 1)\\n",
                              &line))
            << running.Out();

        // Edited in the Author Notes tab: the pencil, the text, the save button.
        ASSERT_TRUE(WaitForTab("Author Notes")) << running.Out();
        ClickTab("Author Notes");
        ASSERT_TRUE(PointAtTopButton("###edit_author_notes", true)) << running.Out();
        from = running.Out().size();
        Click();
        ASSERT_TRUE(WaitAfter(from, "Insights: Effect 0 | ## Effect 0 - Effect Insights | editing 1", &line))
            << running.Out();
        Rect leaf;
        ASSERT_TRUE(TabRect("Author Notes", &leaf, true));
        ClickPoint(leaf.x + leaf.width * 0.5f, leaf.y + leaf.height * 0.6f);
        Xdotool({"key", "ctrl+End"});
        Xdotool({"type", "--delay", "20", kTyped});
        ASSERT_TRUE(PointAtTopButton("###save_author_notes", false)) << running.Out();
        from = running.Out().size();
        Click();
        ASSERT_TRUE(WaitAfter(from, "Insights: Effect 0 | ## Effect 0 - Effect Insights | editing 0", &line))
            << running.Out();
        EXPECT_NE(line.find(kTyped), std::string::npos) << line;
        ASSERT_TRUE(WaitAfter(0, "Library three.fyr, 3 items, modified 1", &line)) << running.Out();
        from = running.Out().size();
        // Held over a few frames: the shortcuts read the keys held in a frame.
        Xdotool({"keydown", "ctrl+s"});
        HoveredAt(at_x + 1.0f, at_y);
        HoveredAt(at_x, at_y);
        Xdotool({"keyup", "ctrl+s"});
        ASSERT_TRUE(WaitAfter(from, "Library three.fyr, 3 items, modified 0", &line)) << running.Out();
        Finish(&running);
    }
    // The file holds the notes under the effect's path hash.
    const auto entries = fyr_editor_test::ReadPackageFile(library_path);
    const std::string notes_name = "notes_" + std::to_string((unsigned long long)XXH64("Effect 0", 8, 0)) + ".md";
    const std::string notes = fyr_editor_test::EntryBytes(entries, notes_name);
    EXPECT_EQ(notes.rfind("Add your effect author notes here.\n", 0), 0u) << notes;
    EXPECT_NE(notes.find(kTyped), std::string::npos) << notes;

    // Opened again, the notes show for the same effect.
    Child again;
    StartAndSelect(&again, "insights_again");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(WaitForTab("Author Notes")) << again.Out();
    ClickTab("Author Notes");
    ASSERT_TRUE(WaitAfter(0, "Insights: Effect 0 |", &line)) << again.Out();
    EXPECT_NE(line.find(kTyped), std::string::npos) << again.Out();
    Finish(&again);
}

}  // namespace
