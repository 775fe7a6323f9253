// The unsaved-changes confirmation, the error popup on top of it, the icon
// bar and the About window, headless: each answer of the confirmation by
// action, a cancelled or failed save that keeps the question, the icon bar's
// New button and its dimmed buttons, and the About window's check box and
// dismissal.
#include <cstring>
#include <string>

#include "editor/core/icons.h"
#include "editor/files/file_ops.h"
#include "editor/platform/file_dialog.h"
#include "editor/shell/confirm_popup.h"
#include "support/item_finder.h"
#include "support/ui_frame_test.h"

namespace {

using fyr_editor::ConfirmQuestion;
using fyr_editor::FileDialogRequest;
using fyr_editor::FileDialogResult;
using fyr_editor::kConfirmNewLibrary;
using fyr_editor::kConfirmOpenLibrary;
using fyr_editor::kConfirmOpenPath;
using fyr_editor::kConfirmPopupName;
using fyr_editor_test::FindItem;
using fyr_editor_test::ItemIdIn;

// The save dialog's scripted answer: a path, or cancelled when empty.
struct DialogScript {
    std::string answer;
    int asked = 0;
    std::string offered;  // the default path of the last request
};

FileDialogResult ScriptedDialog(const FileDialogRequest &request, void *user) {
    auto *script = static_cast<DialogScript *>(user);
    ++script->asked;
    script->offered = request.default_path;
    return {!script->answer.empty(), script->answer};
}

class ConfirmPopupTest : public fyr_editor_test::UiFrameTest {
protected:
    void SetUp() override {
        UiFrameTest::SetUp();
        editor->library = fyr_CreateLibrary();
        ASSERT_NE(editor->library, nullptr);
        editor->ui_scale = 1.0f;
        fyr_editor::SetFileDialogHook(&ScriptedDialog, &dialog);
    }
    void TearDown() override {
        fyr_editor::SetFileDialogHook(nullptr, nullptr);
        if (editor->library) fyr_FreeLibrary(editor->library);
        editor->library = nullptr;
        UiFrameTest::TearDown();
    }

    // One frame of the popups in the order DrawUI draws them, with the list
    // keys (Escape) after them.
    void PopupFrame() {
        Frame([&] {
            editor->DrawIconBar();
            editor->DrawConfirmPopup();
            editor->DrawErrorPopup();
            editor->DrawAboutWindow();
            editor->HandleListKeys();
        });
    }
    static bool Shown(const char *name) {
        ImGuiWindow *window = Window(name);
        return window && window->Active;
    }
    // Clicks the confirmation's button; false when it is not found.
    bool Answer(const char *label) {
        ImVec2 point;
        if (!FindItem(kConfirmPopupName, ItemIdIn(kConfirmPopupName, label), [&] { PopupFrame(); }, &point))
            return false;
        ClickWith(point, [&] { PopupFrame(); });
        return true;
    }
    void PressEscape() {
        SetKey(fyr_editor_test::kGlfwKeyEscape, true);
        PopupFrame();
        SetKey(fyr_editor_test::kGlfwKeyEscape, false);
        PopupFrame();
        PopupFrame();
    }
    // A modified library that asks `action`, with the popup shown.
    void Ask(int action) {
        editor->library->modified = 1;
        editor->AskToConfirm(action);
        PopupFrame();
        ASSERT_TRUE(Shown(kConfirmPopupName));
        EXPECT_STREQ(editor->confirm_text.CStr(), ConfirmQuestion(action));
    }

    DialogScript dialog;
};

TEST_F(ConfirmPopupTest, NewWithoutChangesPostsTheRequestAtOnce) {
    editor->NewLibraryCommand();
    EXPECT_EQ(editor->request_code.load(), 1);
    EXPECT_EQ(editor->confirm_open, 0);
    PopupFrame();
    EXPECT_FALSE(Shown(kConfirmPopupName));
}

TEST_F(ConfirmPopupTest, NewWithChangesAsksFirst) {
    editor->library->modified = 1;
    editor->NewLibraryCommand();
    EXPECT_EQ(editor->request_code.load(), 0);
    EXPECT_EQ(editor->confirm_open, 1);
    EXPECT_EQ(editor->confirm_action, kConfirmNewLibrary);
    PopupFrame();
    EXPECT_TRUE(Shown(kConfirmPopupName));
}

TEST_F(ConfirmPopupTest, NewIsRefusedWhileAFileOperationRuns) {
    editor->file_op_pending = 1;
    EXPECT_NE(editor->LibraryReplaceBlockedReason(), nullptr);
    editor->NewLibraryCommand();
    editor->library->modified = 1;
    editor->NewLibraryCommand();
    EXPECT_EQ(editor->request_code.load(), 0);
    EXPECT_EQ(editor->confirm_open, 0);
}

// What No does, by action: the new-library request, or the load of a
// library (from the dialog, or from the path the caller stored).
struct NoAnswerCase {
    int action;
    const char *stored_path;
    int request;
    int file_op_code;
    const char *file_op_path;
};

class ConfirmNoTest : public ConfirmPopupTest, public ::testing::WithParamInterface<NoAnswerCase> {};

TEST_P(ConfirmNoTest, NoRunsTheActionWithoutSaving) {
    const NoAnswerCase &c = GetParam();
    editor->file_op_path.Set(c.stored_path);
    editor->file_op_done = 1;
    Ask(c.action);
    ASSERT_TRUE(Answer("No##confirmno"));
    PopupFrame();
    EXPECT_EQ(dialog.asked, 0);
    EXPECT_EQ(editor->library->modified, 1);
    EXPECT_EQ(editor->confirm_open, 0);
    EXPECT_FALSE(Shown(kConfirmPopupName));
    EXPECT_EQ(editor->request_code.load(), c.request);
    EXPECT_EQ(editor->file_op_pending, c.file_op_code ? 1 : 0);
    if (c.file_op_code) {
        EXPECT_EQ(editor->file_op_code, c.file_op_code);
        EXPECT_EQ(editor->file_op_done, 0);
        EXPECT_STREQ(editor->file_op_path.CStr(), c.file_op_path);
        EXPECT_STREQ(editor->file_op_message.CStr(), "Loading library.");
    }
}

INSTANTIATE_TEST_SUITE_P(Actions, ConfirmNoTest,
                         ::testing::Values(NoAnswerCase{kConfirmNewLibrary, "", 1, 0, ""},
                                           NoAnswerCase{kConfirmOpenLibrary, "/old/path.fyr", 0, 1, ""},
                                           NoAnswerCase{kConfirmOpenPath, "/recent/one.fyr", 0, 1,
                                                        "/recent/one.fyr"}));

TEST_F(ConfirmPopupTest, CancelAndEscapeLeaveEverythingAsItWas) {
    for (bool escape : {false, true}) {
        Ask(kConfirmNewLibrary);
        if (escape) PressEscape();
        else ASSERT_TRUE(Answer("Cancel##confirmcancel"));
        PopupFrame();
        EXPECT_FALSE(Shown(kConfirmPopupName)) << escape;
        EXPECT_EQ(editor->confirm_open, 0) << escape;
        EXPECT_EQ(editor->request_code.load(), 0) << escape;
        EXPECT_EQ(editor->library->modified, 1) << escape;
        EXPECT_EQ(dialog.asked, 0) << escape;
    }
}

TEST_F(ConfirmPopupTest, CancelledSaveAsKeepsTheQuestionAndTheChanges) {
    Ask(kConfirmNewLibrary);
    ASSERT_TRUE(Answer("Yes##confirmyes"));
    PopupFrame();
    EXPECT_EQ(dialog.asked, 1);
    EXPECT_TRUE(Shown(kConfirmPopupName));
    EXPECT_EQ(editor->confirm_open, 1);
    EXPECT_EQ(editor->library->modified, 1);
    EXPECT_EQ(editor->request_code.load(), 0);
    EXPECT_EQ(editor->error_open, 0);
}

TEST_F(ConfirmPopupTest, YesSavesUnderTheChosenNameThenRunsTheAction) {
    dialog.answer = folder.File("chosen.fyr");
    Ask(kConfirmNewLibrary);
    ASSERT_TRUE(Answer("Yes##confirmyes"));
    EXPECT_EQ(dialog.asked, 1);
    EXPECT_FALSE(fyr_test::read_file(dialog.answer).empty());
    EXPECT_EQ(editor->library->modified, 0);
    EXPECT_EQ(editor->library->has_file, 1);
    EXPECT_EQ(editor->request_code.load(), 1);
    EXPECT_EQ(editor->confirm_open, 0);
    // The save ran on the main thread: no file operation is left behind,
    // and the recovery copies are not held back.
    EXPECT_EQ(editor->file_op_done, 0);
    EXPECT_EQ(editor->file_op_pending, 0);
    EXPECT_EQ(editor->auto_save_blocked.load(), 0);
}

TEST_F(ConfirmPopupTest, YesIntoTheLibrarysOwnFileAsksNoName) {
    const std::string path = folder.File("own.fyr");
    editor->library->has_file = 1;
    fyr__stream_set(&editor->library->file_path, path.c_str());
    Ask(kConfirmNewLibrary);
    ASSERT_TRUE(Answer("Yes##confirmyes"));
    EXPECT_EQ(dialog.asked, 0);
    EXPECT_FALSE(fyr_test::read_file(path).empty());
    EXPECT_EQ(editor->request_code.load(), 1);
}

// Yes for a reloaded recovery copy saves as the Save command does: through
// the save dialog, which offers the library's own name beside the copy. The
// copy stays as it was, and the next start opens the saved file.
TEST_F(ConfirmPopupTest, YesSavesARecoveryCopyUnderANameTheUserPicks) {
    const std::string copy = folder.File("work.fyr_r"), saved = folder.File("work.fyr");
    fyr_test::write_file(copy, "the recovery copy");
    editor->library->has_file = 1;
    fyr__stream_set(&editor->library->file_path, copy.c_str());
    fyr__str_set(&editor->library->file_name, "work.fyr_r");
    fyr__set_data_value_bool(&editor->settings, "try_autorecover", 1);
    fyr__set_data_value_string(&editor->settings, "autorecovery_file", copy.c_str());
    dialog.answer = saved;
    Ask(fyr_editor::kConfirmClose);
    ASSERT_TRUE(Answer("Yes##confirmyes"));
    EXPECT_EQ(dialog.asked, 1);
    EXPECT_EQ(dialog.offered, saved);
    EXPECT_EQ(fyr_test::read_file(copy), "the recovery copy");
    EXPECT_FALSE(fyr_test::read_file(saved).empty());
    EXPECT_STREQ(editor->library->file_path.data, saved.c_str());
    EXPECT_EQ(editor->library->modified, 0);
    const auto config = fyr_editor_test::ReadSettings(folder.File("config.cfg"));
    EXPECT_EQ(config.at("try_autorecover"), "0");
    EXPECT_EQ(config.at("load_last_file_path"), saved);
}

TEST_F(ConfirmPopupTest, AFailedSaveShowsTheErrorOverTheQuestion) {
    dialog.answer = folder.File("no/such/folder/x.fyr");
    Ask(kConfirmNewLibrary);
    ASSERT_TRUE(Answer("Yes##confirmyes"));
    PopupFrame();
    EXPECT_EQ(editor->error_open, 1);
    EXPECT_STREQ(editor->error_text.CStr(), fyr_editor::kSaveFailedText);
    EXPECT_TRUE(Shown("Error"));
    EXPECT_TRUE(Shown(kConfirmPopupName));
    EXPECT_EQ(editor->library->modified, 1);
    EXPECT_EQ(editor->request_code.load(), 0);
    // OK dismisses the error; the question stays.
    ImVec2 point;
    ASSERT_TRUE(FindItem("Error", ItemIdIn("Error", "OK"), [&] { PopupFrame(); }, &point));
    ClickWith(point, [&] { PopupFrame(); });
    PopupFrame();
    EXPECT_EQ(editor->error_open, 0);
    EXPECT_FALSE(Shown("Error"));
    EXPECT_TRUE(Shown(kConfirmPopupName));
}

// The icon bar's buttons by their icon code point.
bool ClickIcon(ConfirmPopupTest *test, u32 icon, const std::function<void()> &frame) {
    (void)test;
    ImVec2 point;
    frame();
    const ImGuiID id = ItemIdIn("MenuBar", (int)icon, fyr_editor::IconText(icon));
    if (!FindItem("MenuBar", id, frame, &point)) return false;
    ImGuiIO &io = ImGui::GetIO();
    io.MousePos = point;
    frame();
    io.MouseDown[0] = true;
    frame();
    io.MouseDown[0] = false;
    frame();
    return true;
}

TEST_F(ConfirmPopupTest, IconBarNewAsksOnlyWithChanges) {
    const auto frame = [&] { PopupFrame(); };
    ASSERT_TRUE(ClickIcon(this, 0xF555, frame));
    EXPECT_EQ(editor->request_code.load(), 1);
    editor->request_code.store(0);
    editor->library->modified = 1;
    ASSERT_TRUE(ClickIcon(this, 0xF555, frame));
    EXPECT_EQ(editor->request_code.load(), 0);
    EXPECT_EQ(editor->confirm_open, 1);
    EXPECT_TRUE(Shown(kConfirmPopupName));
}

TEST_F(ConfirmPopupTest, DimmedIconButtonsDoNotReact) {
    const auto frame = [&] { PopupFrame(); };
    fyr_effect_descriptor *effect = fyr__add_effect(editor->library, "Fx");
    ASSERT_NE(effect, nullptr);
    for (u8 can_copy : {0, 1}) {
        editor->can_copy = can_copy;
        editor->selected_item = effect;
        // A dimmed button ignores the click; an enabled one runs its
        // command (Cut: the item goes to the clipboard, hidden).
        ASSERT_TRUE(ClickIcon(this, 0xF4D4, frame));
        EXPECT_EQ(editor->clipboard_filled, can_copy);
        EXPECT_EQ(fyr__is_hidden(effect), can_copy != 0);
    }
}

TEST_F(ConfirmPopupTest, AboutClosesOnAClickOutsideAndKeepsItsChoice) {
    fyr__set_data_value_bool(&editor->settings, "show_about_at_start", 1);
    editor->about_open = 1;
    PopupFrame();
    EXPECT_TRUE(Shown("AboutSparkweave"));
    EXPECT_EQ(editor->about_open, 0);
    EXPECT_NEAR(Window("AboutSparkweave")->Size.x, 650.0f, 0.5f);
    ImVec2 point;
    ASSERT_TRUE(FindItem("AboutSparkweave", ItemIdIn("AboutSparkweave", "Show on Start Up"), [&] { PopupFrame(); },
                         &point));
    ClickWith(point, [&] { PopupFrame(); });
    EXPECT_FALSE(fyr__get_data_entry(&editor->settings, "show_about_at_start")->flag);
    EXPECT_TRUE(Shown("AboutSparkweave"));
    ClickWith(ImVec2(5.0f, 700.0f), [&] { PopupFrame(); });
    PopupFrame();
    EXPECT_FALSE(Shown("AboutSparkweave"));
}

}  // namespace
