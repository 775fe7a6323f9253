// Window layouts from a resources package of the test's own: the first
// arrangement applies on a start without "imgui.ini" and is written there at
// once; a saved arrangement is kept; a name the package lacks or a text that
// is not a settings text changes nothing; a missing or damaged package gives
// no arrangements.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "editor/shell/window_layouts.h"
#include "render/resources/resource_package.h"
#include "support/ui_frame_test.h"

namespace fyr_editor_test {
namespace {

using fyr_editor::WindowLayout;

// Holds no [Dock] section; the texts go through the package byte for byte, so the tests can
// compare what was loaded with these constants.
const char kFirst[] =
    "; first\n[Window][Preview]\nPos=100,120\nSize=300,200\nCollapsed=0\n\n"
    "[Window][Properties]\nPos=500,120\nSize=200,400\nCollapsed=0\n";
const char kSecond[] = "[Window][Preview]\nPos=400,300\nSize=350,250\nCollapsed=0\n";
// Its key line comes before any [type][name] header, which is enough for LayoutTextParses to
// reject the text.
const char kDamaged[] = "Pos=1,1\nthis is not a settings text\n";

// A package image in a new heap stream holding the named byte runs.
fyr_stream *PackageImage(const std::vector<std::pair<std::string, std::string>> &entries) {
    // The path is empty because this package is only saved to memory. It is freed here, while the
    // returned stream belongs to the caller, who must free it.
    fyr_package *package = fyr__create_package("");
    for (const auto &[name, bytes] : entries)
        EXPECT_TRUE(fyr__add_package_entry_bytes(package, name.c_str(), bytes.data(), bytes.size()));
    fyr_stream *image = fyr__save_package_to_memory(package);
    fyr_FreePackage(package);
    return image;
}

class WindowLayoutsTest : public UiFrameTest {
protected:
    // The package name is set through a free function and outlives the fixture, so it is put back
    // here; otherwise a later test would look in this test's folder.
    void TearDown() override {
        fyr_editor::CloseResourcePackage();
        fyr_editor::SetResourcePackageName("resources.pkg");
        UiFrameTest::TearDown();
    }
    // Makes the resources package hold "window_layouts.dat" with `layouts`
    // bytes (none: no such entry).
    void UseResources(const std::string *layouts) {
        const std::string path = folder.File("resources.pkg");
        fyr_package *package = fyr__create_package(path.c_str());
        // This entry keeps the package valid and non-empty when `layouts` is null, so that case
        // tests a missing entry and not a missing file.
        ASSERT_TRUE(fyr__add_package_entry_bytes(package, "other", "x", 1));
        if (layouts) {
            ASSERT_TRUE(fyr__add_package_entry_bytes(package, "window_layouts.dat", layouts->data(), layouts->size()));
        }
        ASSERT_TRUE(fyr__save_package(package));
        fyr_FreePackage(package);
        // A test may call this twice with the same path. Closing makes the next lookup open the
        // file just written instead of using a package still open from before.
        fyr_editor::CloseResourcePackage();
        fyr_editor::SetResourcePackageName(path.c_str());
    }
    void UseFixtureLayouts() {
        // Packages are nested: the three texts form an inner package, whose whole image becomes
        // the single "window_layouts.dat" entry of the outer one.
        fyr_stream *image = PackageImage({{"First", kFirst}, {"Second", kSecond}, {"Damaged", kDamaged}});
        ASSERT_NE(image, nullptr);
        // The image is binary, so it is copied by size and not up to a zero byte; the copy also
        // outlives the stream freed next.
        const std::string bytes(image->data, image->size);
        fyr__free_stream(image);
        UseResources(&bytes);
    }
    std::string Pending() const { return editor->pending_layout.length ? editor->pending_layout.data : ""; }
    std::string IniFile() { return fyr_test::read_file(folder.File("imgui.ini")); }
    // Needs a frame that has drawn "Preview" first, as the window pointer is not checked.
    static ImVec2 PreviewPos() { return Window("Preview")->Pos; }
};

TEST_F(WindowLayoutsTest, FirstStartAppliesTheFirstArrangementAndWritesIt) {
    UseFixtureLayouts();
    editor->LoadWindowLayouts();
    // "Damaged" counts too: loading keeps each text unparsed, and a bad one is only turned down
    // when it is applied.
    ASSERT_EQ(fyr__storage_map_size(&editor->window_layouts), 3u);
    const char *names[] = {"First", "Second", "Damaged"};
    for (u32 i = 0; i < 3; ++i)
        EXPECT_STREQ(fyr__storage_map_at<WindowLayout>(&editor->window_layouts, i)->name.data, names[i]);
    const WindowLayout *first = fyr__storage_map_get_by_name<WindowLayout>(&editor->window_layouts, "First");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::string(first->ini.data, first->ini.size), kFirst);
    // Loading only records the name; the windows move in the next DrawUI, which also clears it.
    EXPECT_EQ(Pending(), "First");

    editor->DrawUI();
    EXPECT_EQ(Pending(), "");
    const ImGuiWindow *preview = Window("Preview");
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->Pos.x, 100.0f);
    EXPECT_EQ(preview->Pos.y, 120.0f);
    EXPECT_EQ(preview->Size.x, 300.0f);
    EXPECT_EQ(preview->Size.y, 200.0f);
    EXPECT_EQ(Window("Properties")->Pos.x, 500.0f);
    const std::string ini = IniFile();
    EXPECT_NE(ini.find("[Window][Preview]\nPos=100,120\nSize=300,200\n"), std::string::npos) << ini;

    // Choosing another arrangement moves the open windows.
    editor->SetPendingLayout("Second");
    editor->DrawUI();
    EXPECT_EQ(PreviewPos().x, 400.0f);
    EXPECT_EQ(PreviewPos().y, 300.0f);
    EXPECT_NE(IniFile().find("Pos=400,300"), std::string::npos);
}

TEST_F(WindowLayoutsTest, AnUnknownNameOrATextThatDoesNotParseChangesNothing) {
    UseFixtureLayouts();
    editor->LoadWindowLayouts();
    editor->DrawUI();
    const std::string saved = IniFile();
    // "Nowhere" is absent, "Damaged" is present but does not parse, and "first" differs from
    // "First" only in case, so names must match exactly. Each request is still used up by one
    // DrawUI.
    for (const char *name : {"Nowhere", "Damaged", "first"}) {
        editor->SetPendingLayout(name);
        editor->DrawUI();
        EXPECT_EQ(Pending(), "") << name;
        EXPECT_EQ(PreviewPos().x, 100.0f) << name;
        EXPECT_EQ(PreviewPos().y, 120.0f) << name;
        EXPECT_EQ(IniFile(), saved) << name;
    }
}

TEST_F(WindowLayoutsTest, ASavedArrangementIsKept) {
    UseFixtureLayouts();
    // The [Dock] header is what marks this file as a saved arrangement to keep. The temporary
    // stream closes at the end of the statement, so the text is on disk before loading.
    std::ofstream(folder.File("imgui.ini")) << "[Window][Preview]\nPos=7,8\nSize=90,90\n\n[Dock][0x1]\n";
    editor->LoadWindowLayouts();
    EXPECT_EQ(fyr__storage_map_size(&editor->window_layouts), 3u);
    EXPECT_EQ(Pending(), "");
}

// Settings saved before the workspace docked its windows hold no dock
// section: they get the first arrangement, as a first start does.
TEST_F(WindowLayoutsTest, SettingsWithoutAWorkspaceGetTheFirstArrangement) {
    UseFixtureLayouts();
    // Here "[Dock]" stands inside a comment line, so finding those characters anywhere in the file
    // is not enough to count as a dock section.
    std::ofstream(folder.File("imgui.ini")) << "[Window][Preview]\nPos=7,8\nSize=90,90\n; [Dock] in a comment\n";
    editor->LoadWindowLayouts();
    EXPECT_EQ(Pending(), "First");
}

TEST_F(WindowLayoutsTest, AMissingOrDamagedPackageGivesNoArrangements) {
    const std::string damaged = "FYR!this is no package";
    // Null leaves the entry out, while the second text is stored as an entry that is no package.
    // The cast gives both list elements one type, which the braced list needs.
    for (const std::string *layouts : {static_cast<const std::string *>(nullptr), &damaged}) {
        UseResources(layouts);
        editor->LoadWindowLayouts();
        EXPECT_EQ(fyr__storage_map_size(&editor->window_layouts), 0u);
        EXPECT_EQ(Pending(), "");
    }
    // With no arrangements loaded, a requested name is still cleared, and the frame must not
    // create "imgui.ini".
    editor->SetPendingLayout("Modern");
    editor->DrawUI();
    EXPECT_EQ(Pending(), "");
    EXPECT_FALSE(std::filesystem::exists(folder.File("imgui.ini")));
}

TEST(LayoutText, ParsesOnlyTheToolkitsSettingsForm) {
    // A text parses when it has at least one header with both parts filled and no key line before
    // the first. Blank lines, comments, CR line ends and spaces around a header are allowed, but
    // one malformed header spoils the whole text.
    struct Case {
        const char *text;
        bool parses;
    } cases[] = {
        {"[Window][A]\nPos=1,2\n", true},
        {"; comment\n\n[Window][A]\r\nPos=1,2\r\n[Dock][Tree]\nNode=1\n", true},
        {"  [Window][A]  \n", true},
        {"", false},
        {"; only a comment\n", false},
        {"Pos=1,2\n[Window][A]\n", false},
        {"[Window]\nPos=1,2\n", false},
        {"[Window][A]\n[broken\n", false},
        {"[][A]\n", false},
        {"[Window][]\n", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fyr_editor::LayoutTextParses(c.text, strlen(c.text)), c.parses) << c.text;
    // Dropping only the final terminator passes 19 bytes, with the zero at index 12. A check that
    // stopped there would see just the valid header and accept it.
    const char with_zero[] = "[Window][A]\n\0Pos=1\n";
    EXPECT_FALSE(fyr_editor::LayoutTextParses(with_zero, sizeof(with_zero) - 1));
    EXPECT_FALSE(fyr_editor::LayoutTextParses(nullptr, 4));
}

}  // namespace
}  // namespace fyr_editor_test
