// The help: the index loaded from the resources package (only the pages it
// holds), the keyword search, the navigation history, the Help window's
// toolbar and tree in a headless toolkit, and where the editor's markdown
// links lead (pages, properties, library items, the path tools, web
// addresses through the opener hook, key=value edits of the current
// emitter through the history).
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>
#include <string>
#include <vector>

#include "editor/help/help_index.h"
#include "editor/help/web_links.h"
#include "editor/shell/settings.h"
#include "render/resources/resource_package.h"
#include "support/headless_toolkit.h"
#include "support/recording_fixture.h"
#include "support/ui_frame_test.h"

namespace fyr_editor_test {
namespace {

using namespace fyr_editor;

// Hashes a page key the way help_pages, help_history and open_property_request.id_hash hold it, so
// a test can name a key in plain text and compare it with what the editor stored.
u64 Key(const char *key) { return fyr__storage_map_key(key); }

// The keys of the index in order, and the group name of each.
std::vector<std::pair<std::string, std::string>> IndexKeys() {
    // Read from the static index and not from the loaded pages, so the list is the same whichever
    // package is open. OpenPages relies on its order.
    std::vector<std::pair<std::string, std::string>> keys;
    u32 count = 0;
    const HelpIndexGroup *groups = HelpIndexGroups(&count);
    for (u32 g = 0; g < count; ++g)
        for (u32 p = 0; p < groups[g].page_count; ++p) keys.emplace_back(groups[g].pages[p].key, groups[g].name);
    return keys;
}

// A package holding only some pages (and one empty page entry).
std::string SubsetPackage(const TempFolder &folder) {
    const std::string path = folder.File("subset.pkg");
    fyr_package *package = fyr__create_package(path.c_str());
    const std::pair<const char *, const char *> entries[] = {
        {"docs/orientation.md", "# Orienting\n"},
        {"docs/particle_noise.md", "# Noise\n"},
        {"docs/sprite_data_using.md", "# Using\n"},
        {"docs/spawn_rate.md", ""},
    };
    for (const auto &[name, text] : entries) {
        fyr_package_entry entry;
        // The entry starts as indeterminate stack memory, and the calls below fill only its name
        // and data, so it is zeroed before either one touches it.
        memset(&entry, 0, sizeof(entry));
        fyr__str_set(&entry.name, name);
        // An empty text skips the copy, so docs/spawn_rate.md is saved as an entry that exists but
        // has no data. That tells apart a page that is empty from one the package lacks.
        if (*text) fyr__stream_copy_data(&entry.data, text, strlen(text));
        fyr__add_package_entry(package, &entry);
    }
    EXPECT_TRUE(fyr__save_package(package));
    fyr_FreePackage(package);
    return path;
}

// The fixture does not load the index in SetUp: each test calls Build itself, so it can first name
// another package with SetResourcePackageName.
class HelpTest : public UiFrameTest {
protected:
    void SetUp() override {
        UiFrameTest::SetUp();
        CloseResourcePackage();
        SetResourcePackageName(FYR_RESOURCES_PKG);
    }
    // The package name outlives a single test, so it is put back here; otherwise the subset or
    // missing package named by one test would still be set for the next.
    void TearDown() override {
        UiFrameTest::TearDown();
        CloseResourcePackage();
        SetResourcePackageName(FYR_RESOURCES_PKG);
    }
    // Call this after the package name is chosen, since the pages are read from that package while
    // the index is built.
    void Build() {
        editor->InitMarkdownConfig();
        editor->BuildHelpIndex();
    }
    // Null when the package did not hold the page or held it empty, so callers check the pointer
    // unless the full package is loaded.
    HelpPage *Page(const char *key) { return fyr__storage_map_get<HelpPage>(&editor->help_pages, Key(key)); }
    HelpGroup *Group(u32 i) { return fyr__vector_at<HelpGroup>(&editor->help_groups, i); }
    // The keys of the open pages and the names of the open groups.
    std::string OpenPages() {
        std::string out;
        // Pages come out in index order, not in the order they were opened, so expected strings
        // must list them that way. The About page is not in the index and does not show up here.
        for (const auto &[key, group] : IndexKeys()) {
            const HelpPage *page = Page(key.c_str());
            if (page && page->open) out += (out.empty() ? "" : " ") + key;
        }
        return out;
    }
    std::string OpenGroups() {
        std::string out;
        for (u32 g = 0; g < editor->help_groups.count; ++g)
            if (Group(g)->open) out += (out.empty() ? "" : ", ") + std::string(Group(g)->name.data);
        return out;
    }
    // Copies the steps into a vector so a whole history compares in one line. A key of 0 stands
    // for home, the state with all pages collapsed.
    std::vector<u64> History() {
        std::vector<u64> out;
        for (u32 i = 0; i < editor->help_history.count; ++i) out.push_back(*fyr__vector_at<u64>(&editor->help_history, i));
        return out;
    }
    // Fills the search buffer directly, cut to its size, and runs the search without the text box;
    // the window test covers the typed route.
    void Search(const char *text) {
        snprintf(editor->help_search_text, sizeof(editor->help_search_text), "%s", text);
        editor->SearchHelp();
    }
};

TEST_F(HelpTest, EveryPageOfTheIndexIsInTheBuiltPackage) {
    Build();
    const auto keys = IndexKeys();
    // The counts are fixed on purpose: adding a page or a group to the index means changing 56, 13
    // and the 57 below, which is the 56 listed pages plus About.
    EXPECT_EQ(keys.size(), 56u);
    ASSERT_EQ(editor->help_groups.count, 13u);
    for (const auto &[key, group] : keys) {
        const HelpPage *page = Page(key.c_str());
        ASSERT_NE(page, nullptr) << key;
        EXPECT_GT(page->content->size, 10u) << key;
        // group_index is a position in help_groups, so this also checks that the groups were built
        // in the order of the index.
        EXPECT_STREQ(Group((u32)page->group_index)->name.data, group.c_str()) << key;
    }
    // The About page is loaded too, in no group.
    ASSERT_NE(Page(kAboutPageKey), nullptr);
    // The sum over the groups catches a page that is loaded with a group_index but missing from
    // that group's page_keys, or listed there twice.
    u32 listed = 0;
    for (u32 g = 0; g < 13; ++g) listed += Group(g)->page_keys.count;
    EXPECT_EQ(listed, 56u);
    EXPECT_EQ(fyr__storage_map_size(&editor->help_pages), 57u);
}

TEST_F(HelpTest, OnlyPagesThePackageHoldsAreListed) {
    SetResourcePackageName(SubsetPackage(folder).c_str());
    Build();
    // Groups are made even when none of their pages are in the package, so group positions stay
    // the same as with the full one and 0, 6 and 12 can be used below.
    ASSERT_EQ(editor->help_groups.count, 13u);
    EXPECT_EQ(fyr__storage_map_size(&editor->help_pages), 3u);  // the empty spawn rate page is left out
    EXPECT_EQ(Group(0)->page_keys.count, 1u);                    // "Getting Started": orientation
    EXPECT_EQ(Group(6)->page_keys.count, 1u);                    // "Particle Behaviour Overtime": noise
    EXPECT_EQ(Group(12)->page_keys.count, 1u);                   // "Baking Sprite Data": using
    EXPECT_EQ(Page("help_spawn_rate"), nullptr);
    EXPECT_EQ(Page(kAboutPageKey), nullptr);
    const HelpPage *noise = Page("help_particle_noise");
    ASSERT_NE(noise, nullptr);
    // The text is built from data and size, so the check does not lean on a terminator and would
    // show an extra byte at the end.
    EXPECT_EQ(std::string((const char *)noise->content->data, noise->content->size), "# Noise\n");
    EXPECT_STREQ(noise->title.data, "Particle Noise");
}

TEST_F(HelpTest, NoPackageMeansNoPages) {
    // The file is never created, so opening it fails; the build must still make the 13 groups and
    // leave the page map empty.
    SetResourcePackageName(folder.File("missing.pkg").c_str());
    Build();
    EXPECT_EQ(editor->help_groups.count, 13u);
    EXPECT_EQ(fyr__storage_map_size(&editor->help_pages), 0u);
}

TEST_F(HelpTest, SearchOpensPagesWhoseKeywordsHoldTheText) {
    Build();
    struct Case {
        const char *text, *pages, *groups;
    };
    // Two letters find nothing while three do, and case is ignored. The "spa" row matches pages of
    // three groups, and both of its lists follow index order, not how well a page matches.
    const Case cases[] = {
        {"no", "", ""},
        {"noi", "help_particle_noise", "Particle Behaviour Overtime"},
        {"NOI", "help_particle_noise", "Particle Behaviour Overtime"},
        {"spa", "help_emitter_options help_spawn_options path_editing_help help_spawn_rate help_ribbon_spawn_rate",
         "Emitter Properties, Path Settings, Particle Behaviour Overtime, Ribbon Behaviour"},
        {"Orienting", "", ""},
        {"", "", ""},
    };
    for (const Case &c : cases) {
        Page("help_history")->open = 1;  // a search first collapses everything
        Search(c.text);
        EXPECT_EQ(OpenPages(), c.pages) << c.text;
        EXPECT_EQ(OpenGroups(), c.groups) << c.text;
    }
    // A search opens pages without adding steps to the history or asking the window to scroll,
    // unlike following a link.
    EXPECT_TRUE(History().empty());
    EXPECT_EQ(Page("help_particle_noise")->scroll_to, 0);
}

TEST_F(HelpTest, HistoryDropsForwardEntriesAndRepeats) {
    Build();
    const u64 p1 = Key("help_introduction"), p2 = Key("help_orientation"), p3 = Key("help_particle_size"),
              p4 = Key("help_history");
    for (u64 key : {p1, p2, p3}) editor->AddToHelpHistory(key);
    // The first step added to an empty history puts home in front of it, so three pages give four
    // entries and the position ends at 3.
    EXPECT_EQ(History(), (std::vector<u64>{0, p1, p2, p3}));
    EXPECT_EQ(editor->help_history_position, 3u);
    editor->help_history_position -= 2;  // Back twice
    // From position 1 the new step cuts off p2 and p3 and lands at position 2, giving 0, p1, p4.
    editor->AddToHelpHistory(p4);
    EXPECT_EQ(History(), (std::vector<u64>{0, p1, p4}));
    EXPECT_EQ(editor->help_history_position, 2u);
    // A step equal to the one at the current position is dropped. The same holds for home: of the
    // two zeros added below, one stays.
    editor->AddToHelpHistory(p4);
    EXPECT_EQ(History().size(), 3u);
    editor->AddToHelpHistory(0);
    editor->AddToHelpHistory(0);
    EXPECT_EQ(History(), (std::vector<u64>{0, p1, p4, 0}));
}

class HelpWindowTest : public HelpTest {
protected:
    void SetUp() override {
        HelpTest::SetUp();
        Build();
        // The setting is turned on before the first Draw, so the window exists when a test looks
        // it up by name to work out where to click.
        fyr__set_data_value_bool(&editor->settings, "show_help_window", true);
        Draw();
    }
    // Position and size are set again each frame, so coordinates taken from one frame still hit
    // the same widget in the next ones.
    void Draw() {
        Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(700, 700));
            editor->DrawHelpWindow();
        });
    }
    // The rectangle of the toolbar button drawn with the icon (by order:
    // 0 back, 1 forward, 2 home).
    ImVec2 ToolbarButton(int index) {
        // Needs an earlier Draw, because the rectangle comes from the window as it was last laid
        // out.
        ImGuiWindow *window = Window("Help");
        const float size = editor->ui_scale * 30.0f;
        const ImVec2 start = window->ContentRegionRect.Min;
        // The half step gives a button's centre: at a scale of 1, index 2 lies 2.5 * 30 = 75
        // pixels right of the content edge.
        return ImVec2(start.x + size * ((float)index + 0.5f), start.y + ImGui::GetFrameHeight() * 0.5f);
    }
};

TEST_F(HelpWindowTest, ToolbarStepsThroughTheHistory) {
    EXPECT_EQ(editor->help_any_group_open, 0);
    const u64 p1 = Key("help_particle_noise"), p2 = Key("help_using_sprite_data");
    // Opening a page and recording the step are separate calls, so both are made for each page.
    // The history is then 0, p1, p2 with the position at 2.
    editor->OpenHelpPage(p1);
    editor->AddToHelpHistory(p1);
    editor->OpenHelpPage(p2);
    editor->AddToHelpHistory(p2);
    Draw();
    EXPECT_EQ(OpenGroups(), "Particle Behaviour Overtime, Baking Sprite Data");
    EXPECT_EQ(editor->help_any_group_open, 1);
    EXPECT_EQ(Page("help_using_sprite_data")->scroll_to, 0);  // scrolled to and cleared
    ClickWith(ToolbarButton(0), [&] { Draw(); });                // Back
    EXPECT_EQ(editor->help_history_position, 1u);
    ClickWith(ToolbarButton(0), [&] { Draw(); });  // Back to home: all collapse
    EXPECT_EQ(editor->help_history_position, 0u);
    EXPECT_EQ(OpenPages(), "");
    // help_any_group_open is brought up to date while the window is drawn, so it is read after one
    // more frame.
    Draw();
    EXPECT_EQ(editor->help_any_group_open, 0);
    ClickWith(ToolbarButton(1), [&] { Draw(); });  // Forward
    EXPECT_EQ(editor->help_history_position, 1u);
    EXPECT_EQ(OpenPages(), "help_particle_noise");
    // Home is a new step, not a move back: pressed at position 1 it cuts off p2 and appends 0.
    ClickWith(ToolbarButton(2), [&] { Draw(); });  // Home
    EXPECT_EQ(OpenPages(), "");
    EXPECT_EQ(History(), (std::vector<u64>{0, p1, 0}));
    // Home is disabled while nothing is open.
    ClickWith(ToolbarButton(2), [&] { Draw(); });
    EXPECT_EQ(History().size(), 3u);
}

TEST_F(HelpWindowTest, TheSearchBoxTakesFifteenCharactersAndSearchesAsTyped) {
    // Backspace needs an entry in KeyMap, which is also the index into KeysDown used to press it
    // below.
    ImGui::GetIO().KeyMap[ImGuiKey_Backspace] = 259;  // GLFW's code
    // The box follows the three history buttons and the divider.
    ImVec2 box = ToolbarButton(3);
    // Index 3 is one place past the last button, 105 pixels in at a scale of 1; the extra 40 and a
    // font size carry the click over the divider and into the box.
    box.x += editor->ui_scale * 40.0f + ImGui::GetFontSize();
    ClickWith(box, [&] { Draw(); });
    for (char c : std::string("noiseeeeeeeeeeeeeee")) ImGui::GetIO().AddInputCharacter((unsigned)c);
    Draw();
    Draw();
    EXPECT_STREQ(editor->help_search_text, "noiseeeeeeeeeee");
    EXPECT_EQ(OpenPages(), "");  // no keywords hold that
    // Twelve deletions take the fifteen characters down to the three of "noi", the shortest text
    // that finds the page.
    for (int i = 0; i < 12; ++i) {
        // Each press is held for one frame and released for the next, so it counts as a fresh
        // press and does not depend on key repeat timing.
        ImGui::GetIO().KeysDown[ImGui::GetIO().KeyMap[ImGuiKey_Backspace]] = true;
        Draw();
        ImGui::GetIO().KeysDown[ImGui::GetIO().KeyMap[ImGuiKey_Backspace]] = false;
        Draw();
    }
    EXPECT_STREQ(editor->help_search_text, "noi");
    EXPECT_EQ(OpenPages(), "help_particle_noise");
    EXPECT_TRUE(History().empty());
}

TEST_F(HelpWindowTest, ClosingTheWindowClearsItsSetting) {
    ImGuiWindow *window = Window("Help");
    ASSERT_NE(window, nullptr);
    const ImRect close = window->TitleBarRect();
    // The close button sits at the right end of the title bar; going in by the frame padding and
    // half a font size reaches its middle.
    ClickWith(ImVec2(close.Max.x - ImGui::GetFontSize() * 0.5f - ImGui::GetStyle().FramePadding.x, close.GetCenter().y),
          [&] { Draw(); });
    EXPECT_FALSE(SettingOn(&editor->settings, "show_help_window"));
}

// Where links lead, over a library of one effect with two particle emitters
// and a ribbon emitter.
class LinkRoutingTest : public RecordingTest {
protected:
    void SetUp() override {
        RecordingTest::SetUp();
        toolkit_ = CreateHeadlessToolkit();
        // One frame is run before any link is followed, so the context already has a window named
        // "Properties".
        Frame();
        CloseResourcePackage();
        SetResourcePackageName(FYR_RESOURCES_PKG);
        editor->BuildPropertyRegistry();
        editor->BuildPropertyReasons();
        editor->InitMarkdownConfig();
        editor->BuildHelpIndex();
        // Starts far from zero, so the 0.0 expected after a path_tools link can come only from the
        // link.
        editor->path_tools_highlight_time = 2147483648.0;
        // The hook stands in for the launch: it appends each argument of the null-terminated argv
        // to opened, so no browser starts during the tests.
        SetWebOpenerHook(
            [](const char *const *argv, void *user) {
                auto *opened = static_cast<std::vector<std::string> *>(user);
                for (const char *const *arg = argv; *arg; ++arg) opened->push_back(*arg);
                return true;
            },
            &opened);
    }
    void TearDown() override {
        // Removed first, because the hook holds a pointer to opened, which is destroyed with the
        // fixture.
        SetWebOpenerHook(nullptr, nullptr);
        editor->FreeHelp();
        editor->FreePropertyTables();
        CloseResourcePackage();
        ImGui::DestroyContext(toolkit_);
        RecordingTest::TearDown();
    }
    static void Frame() {
        ImGui::NewFrame();
        ImGui::Begin("Properties");
        ImGui::End();
        ImGui::Render();
    }
    // Calls the configured callback directly with the data a markdown link would carry. The link
    // is passed as a pointer and a length into the caller's string, and the call is made inside a
    // frame so the callback may use the toolkit.
    void Follow(const std::string &link, bool image = false) {
        ui::MarkdownLinkData data;
        data.text = "text";
        data.text_length = 4;
        data.link = link.data();
        data.link_length = (int)link.size();
        data.user_data = editor->markdown_config.user_data;
        data.is_image = image;
        ImGui::NewFrame();
        editor->markdown_config.link_callback(data);
        ImGui::Render();
    }
    // Counts changes to the library, which lets a test show that a link that only navigates left
    // it alone.
    u32 Edits() const { return editor->library_edits; }

    std::vector<std::string> opened;
    ImGuiContext *toolkit_ = nullptr;
};

TEST_F(LinkRoutingTest, PageLinksOpenThePageAndRecordAStep) {
    Follow("help_using_sprite_data");
    const HelpPage *page = fyr__storage_map_get<HelpPage>(&editor->help_pages, Key("help_using_sprite_data"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->open, 1);
    // The request is still set because no Help window is drawn here; drawing the page is what
    // scrolls to it and clears the flag.
    EXPECT_EQ(page->scroll_to, 1);
    EXPECT_EQ(fyr__vector_at<HelpGroup>(&editor->help_groups, 12)->open, 1);
    // Two entries for one link: home is put in front of the first step.
    ASSERT_EQ(editor->help_history.count, 2u);
    EXPECT_EQ(*fyr__vector_at<u64>(&editor->help_history, 1), Key("help_using_sprite_data"));
    EXPECT_FALSE(SettingOn(&editor->settings, "show_help_window"));  // the window's setting is left alone
    EXPECT_TRUE(opened.empty());
}

TEST_F(LinkRoutingTest, PropertyLibraryItemAndPathToolLinks) {
    editor->current_emitter = emitter;
    Follow("base_amount");
    EXPECT_EQ(editor->open_property_request.id_hash, Key("base_amount"));

    fyr_effect_descriptor *second = Child(effect, 1);
    // Cleared first, so the 1 checked below must have been set by following the link to the child.
    Record(effect)->row_open_request = 0;
    // A library item is addressed by its path, here that of the effect's second child.
    Follow(second->path.data);
    EXPECT_EQ(editor->reveal_record, Record(second));
    EXPECT_EQ(editor->reveal_active, 1);
    EXPECT_EQ(editor->reveal_time, 0.0);
    EXPECT_EQ(Record(effect)->row_open_request, 1);  // the parent opens

    Follow("path_tools");
    EXPECT_EQ(editor->path_tools_highlight_time, 0.0);
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(Edits(), 0u);
}

TEST_F(LinkRoutingTest, OnlyWebAddressesAreOpenedAsOneArgument) {
    struct Case {
        const char *link;
        bool image;
        bool opens;
    };
    const Case cases[] = {
        {"https://example.com/manual", false, true},
        {"http://example.com", false, true},
        {"https://example.com/search?q=noise", false, false},  // holds '=': a key=value link that applies to nothing
        {"https://example.com/a b", false, false},
        {"https://example.com/image.png", true, false},        // an image link opens nothing
        {"file:///etc/passwd", false, false},
        {"ftp://example.com", false, false},
        {"https://", false, false},
        {"--help", false, false},
        {"/usr/bin/xterm", false, false},
        {"mailto:someone@example.com", false, false},
    };
    for (const Case &c : cases) {
        // The hook appends, so the arguments of the previous case are dropped before the next
        // link.
        opened.clear();
        Follow(c.link, c.image);
        // The whole address must arrive as a single argument after the program name, with nothing
        // split off or added.
        if (c.opens) EXPECT_EQ(opened, (std::vector<std::string>{"xdg-open", c.link})) << c.link;
        else EXPECT_TRUE(opened.empty()) << c.link;
    }
    EXPECT_EQ(Edits(), 0u);
}

TEST_F(LinkRoutingTest, KeyValueLinksEditTheCurrentEmitterAsOneHistoryEntry) {
    fyr_emitter_properties *properties = fyr__get_emitter_properties(emitter);
    const u32 before = properties->spawn_amount;
    // History here is the library's undo history from the recording fixture, not the help window's
    // list of visited pages.
    const u32 entries = History()->count;
    // Without a current emitter nothing changes.
    Follow("spawn_amount=37");
    EXPECT_EQ(properties->spawn_amount, before);
    EXPECT_EQ(History()->count, entries);

    editor->current_emitter = emitter;
    // With an emitter selected, an unknown key and a known key without a value must both leave the
    // history and the edit count as they were.
    Follow("not_a_key=37");
    Follow("spawn_amount");  // no value: no web address either
    EXPECT_EQ(History()->count, entries);
    EXPECT_EQ(Edits(), 0u);

    Follow("spawn_amount=37");
    EXPECT_EQ(properties->spawn_amount, 37u);
    // One link makes one history entry and one library edit, and marks the library as modified.
    EXPECT_EQ(History()->count, entries + 1);
    EXPECT_EQ(library->modified, 1);
    EXPECT_EQ(Edits(), 1u);
    EXPECT_TRUE(opened.empty());
}

}  // namespace
}  // namespace fyr_editor_test
