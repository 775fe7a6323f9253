// The names and folders around saving: folder parts, extensions and shape
// names of paths, write probes, free space (real and hooked), the start
// folder of save dialogs with its fallbacks, and the default shape's bytes.
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "../sparkweave/test_files.h"
#include "editor/platform/disk_space.h"
#include "editor/shapes/default_shape.h"
#include "editor/shapes/shape_names.h"
#include "editor/shell/file_folders.h"
#include "support/editor_test.h"

namespace fyr_editor_test {
namespace {

// The run of separators before the file name is dropped, so "a//b//fx" gives "a//b" while the
// double slash inside the folder stays. A root is the exception: "//fx.fyr" keeps one "/", since
// an empty result would mean a bare name. Backslashes separate too, and "dir/" has an empty file
// name, so its folder is "dir".
TEST(SavePaths, FolderOfAPathIsEverythingBeforeItsFileName) {
    const std::pair<std::string, std::string> cases[] = {
        {"/home/a/fx.fyr", "/home/a"}, {"rel/fx.fyr", "rel"},   {"fx.fyr", ""},      {"", ""},
        {"/fx.fyr", "/"},              {"//fx.fyr", "/"},       {"a//b//fx", "a//b"}, {"dir/", "dir"},
        {"C:\\fx\\a.fyr", "C:\\fx"},   {"/v1.2/fx", "/v1.2"},
    };
    for (const auto &[path, folder] : cases) EXPECT_EQ(fyr_editor::FolderOfPath(path), folder) << path;
}

// A dot counts only after the last separator and not as the first character of the name:
// "/d/v1.2/fx" and "/d/.config" have no extension. The last dot wins, so "a.tar.gz" gives "gz",
// and nothing is cut from a long extension.
TEST(SavePaths, ExtensionComesFromTheFileNameOnly) {
    const std::pair<std::string, std::string> cases[] = {
        {"fx.fyr", "fyr"},          {"/d/fx.fyr_r", "fyr_r"},        {"a.tar.gz", "gz"},
        {"/d/v1.2/fx", ""},         {"C:\\v1.2\\fx", ""},            {".config", ""},
        {"/d/.config", ""},         {"noextension", ""},             {"", ""},
        {"name.", ""},              {"x.averyveryverylongextension", "averyveryverylongextension"},
    };
    for (const auto &[path, extension] : cases) EXPECT_EQ(fyr_editor::GetFileExtension(path), extension) << path;
}

TEST(SavePaths, ShapeNameIsTheLastPathElement) {
    const std::pair<std::string, std::string> cases[] = {
        {"a/b\\c.png", "c.png"}, {"c.png", "c.png"}, {"/c.png", "c.png"}, {"dir/", ""}, {"", ""},
    };
    for (const auto &[path, name] : cases) {
        fyr_str256 out;
        // Filling the buffer with a non-zero byte makes a missing terminator or an unwritten
        // length show up in the checks below.
        memset(&out, 0x55, sizeof(out));
        fyr_editor::MakeShapeName(&out, path.c_str());
        EXPECT_STREQ(out.data, name.c_str()) << path;
        // The length counts the terminator, so "c.png" has length 6, but an empty name has length
        // 0 and not 1.
        EXPECT_EQ(out.length, name.empty() ? 0u : (u32)name.size() + 1) << path;
    }
    fyr_str256 out;
    // A name of 300 characters is cut to 255, which with its terminator gives the length 256.
    fyr_editor::MakeShapeName(&out, ("folder/" + std::string(300, 'n')).c_str());
    EXPECT_EQ(std::string(out.data), std::string(255, 'n'));
    EXPECT_EQ(out.length, 256u);
}

// The set makes the comparison independent of the order in which the directory is listed. Hidden
// files are listed too, so a leftover that begins with a dot would be seen.
std::set<std::string> FolderEntries(const std::string &folder) {
    std::set<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

TEST(SavePaths, WriteProbeNeedsAnExistingFolder) {
    TempFolder folder;
    fyr_test::write_file(folder.File("plain"), "");
    EXPECT_TRUE(fyr_editor::WriteProbe(folder.Path()));
    // The same folder without its trailing separator must be accepted as well.
    EXPECT_TRUE(fyr_editor::WriteProbe(folder.Path().substr(0, folder.Path().size() - 1)));
    EXPECT_FALSE(fyr_editor::WriteProbe(folder.File("missing")));
    // An existing path is not enough: a plain file in the place of the folder is refused.
    EXPECT_FALSE(fyr_editor::WriteProbe(folder.File("plain")));
    // The question concerns the folder of the path, so the file itself need not exist yet.
    EXPECT_TRUE(fyr_editor::IsFileFolderWritable(folder.File("new.fyr")));
    EXPECT_FALSE(fyr_editor::IsFileFolderWritable(folder.File("missing/new.fyr")));
    // The probe leaves nothing behind.
    EXPECT_EQ(FolderEntries(folder.Path()), (std::set<std::string>{"plain"}));
}

// The probe takes a name of its own: a user's file or a link that happens to
// carry a probe-like name (the fixed name of earlier versions among them)
// stays as it was, and so does the file a link points at.
TEST(SavePaths, WriteProbeTouchesNoFileOfTheUsers) {
    // The links lie in the probed folder and their target in another, so a write that followed a
    // link would show in the target's text.
    TempFolder folder, elsewhere;
    const std::string victim = elsewhere.File("victim.txt");
    fyr_test::write_file(victim, "the user's own text");
    const std::string old_name = ".fyr_write_probe.tmp";
    // One link has the fixed name and the other starts with the prefix the probe gives its own
    // files.
    const std::string names[] = {old_name, std::string(fyr_editor::kWriteProbePrefix) + "link"};
    ASSERT_EQ(symlink(victim.c_str(), folder.File(names[0]).c_str()), 0);
    ASSERT_EQ(symlink(victim.c_str(), folder.File(names[1]).c_str()), 0);
    fyr_test::write_file(folder.File("mine"), "kept");
    // Repeated probes give a clash with the names already there more chances to appear, and a file
    // left by one round would be listed below.
    for (int round = 0; round < 20; ++round) ASSERT_TRUE(fyr_editor::WriteProbe(folder.Path()));
    EXPECT_EQ(fyr_test::read_file(victim), "the user's own text");
    EXPECT_EQ(FolderEntries(folder.Path()), (std::set<std::string>{names[0], names[1], "mine"}));
    // A user's plain file of the old name is kept too.
    ASSERT_EQ(unlink(folder.File(old_name).c_str()), 0);
    // The link of this name is gone by now, so this makes a plain file; written through the link,
    // the text would have landed in the victim.
    fyr_test::write_file(folder.File(old_name), "also kept");
    ASSERT_TRUE(fyr_editor::WriteProbe(folder.Path()));
    EXPECT_EQ(fyr_test::read_file(folder.File(old_name)), "also kept");
    EXPECT_EQ(fyr_test::read_file(victim), "the user's own text");
}

// Stands in for the real disk query: it notes which folder was asked for and reports 12 bytes. The
// user pointer must be a std::string that outlives the hook's registration.
bool TinyDisk(const std::string &folder, u64 *bytes, void *user) {
    *static_cast<std::string *>(user) = folder;
    *bytes = 12;
    return true;
}

TEST(SavePaths, FreeSpaceIsAskedOfTheFileFolder) {
    TempFolder folder;
    u64 bytes = 1;
    EXPECT_TRUE(fyr_editor::GetFreeDiskSpace(folder.File("not-yet.fyr"), &bytes));
    EXPECT_GT(bytes, 0u);
    EXPECT_FALSE(fyr_editor::GetFreeDiskSpace(folder.File("missing/x.fyr"), &bytes));
    // A failed query sets the result to zero, so the figure from the successful call above does
    // not linger.
    EXPECT_EQ(bytes, 0u);
    EXPECT_TRUE(fyr_editor::GetFreeDiskSpace("bare-name.fyr", &bytes));

    std::string asked;
    fyr_editor::SetFreeDiskSpaceHook(TinyDisk, &asked);
    EXPECT_TRUE(fyr_editor::GetFreeDiskSpace("bare-name.fyr", &bytes));
    // A bare name has an empty folder part, which reaches the hook as the current folder ".".
    EXPECT_EQ(asked, ".");
    EXPECT_EQ(bytes, 12u);
    EXPECT_TRUE(fyr_editor::GetFreeDiskSpace("/data/x/fx.fyr", &bytes));
    EXPECT_EQ(asked, "/data/x");
    // The hook holds the address of a local string, so it is removed before that string goes out
    // of scope.
    fyr_editor::SetFreeDiskSpaceHook(nullptr, nullptr);
}

// Sets an environment variable for the test's life (null: unset).
class ScopedEnvironment {
public:
    // The name pointer is kept without a copy and must outlive the object; string literals do. The
    // old value is copied, because setenv and unsetenv may invalidate what getenv returned.
    ScopedEnvironment(const char *name, const char *value) : name_(name) {
        const char *old = getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    // Nested objects for one variable unwind in reverse order, so each restores the value that the
    // next outer one had set.
    ~ScopedEnvironment() {
        if (had_) {
            setenv(name_, old_.c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    const char *name_;
    // Tells a variable that was unset from one that was set to an empty string, which old_ alone
    // could not.
    bool had_;
    std::string old_;
};

class DefaultSaveFolderTest : public EditorTest {
protected:
    void TearDown() override { fyr_FreeLibrary(library); }

    // The text is copied into a std::string before its storage is freed.
    std::string Folder() {
        fyr_editor::Text out = {};
        editor->GetDefaultSaveFolder(&out);
        std::string folder = out.CStr();
        out.Free();
        return folder;
    }

    fyr_effect_library *library = nullptr;
};

TEST_F(DefaultSaveFolderTest, LibraryFolderThenDocumentsThenUserFolder) {
    TempFolder home, user, library_folder;
    ASSERT_EQ(mkdir(home.File("Documents").c_str(), 0755), 0);
    ScopedEnvironment home_variable("HOME", home.Path().c_str());
    // Unset so that a value from the machine running the test has no influence on the folder
    // found.
    ScopedEnvironment config("XDG_CONFIG_HOME", nullptr);
    editor->user_folder.Set(user.Path().c_str());
    library = fyr_CreateLibrary();
    editor->library = library;

    // A library without a file starts in the documents folder.
    EXPECT_EQ(Folder(), home.File("Documents/"));
    // A library whose folder accepts files starts there.
    fyr__stream_set(&library->file_path, library_folder.File("fx.fyr").c_str());
    EXPECT_EQ(Folder(), library_folder.Path());
    // A folder that is gone falls back.
    fyr__stream_set(&library->file_path, library_folder.File("gone/fx.fyr").c_str());
    EXPECT_EQ(Folder(), home.File("Documents/"));
    {
        // No home at all: the per-user folder, with its separator.
        ScopedEnvironment no_home("HOME", nullptr);
        // The library path still names the folder that is gone and HOME is unset, so both earlier
        // choices fail. The user folder is stored without its trailing separator to show that the
        // result gains one.
        editor->user_folder.Set(user.Path().substr(0, user.Path().size() - 1).c_str());
        EXPECT_EQ(Folder(), user.Path());
    }
}

TEST(DefaultShape, IsAnEightPixelDiscKeyedByItsBytes) {
    const u8 *bytes = fyr_editor::DefaultShapeBytes();
    const char *rows[8] = {"...##...", "..####..", ".######.", "########",
                           "########", ".######.", "..####..", "...##..."};
    // Each pixel takes four equal bytes, row by row. Pixel x=3, y=1 starts at (1 * 8 + 3) * 4 =
    // 44, and its '#' means that bytes 44 to 47 are 0xFF.
    for (u32 y = 0; y < 8; ++y)
        for (u32 x = 0; x < 8; ++x)
            for (u32 c = 0; c < 4; ++c)
                EXPECT_EQ(bytes[(y * 8 + x) * 4 + c], rows[y][x] == '#' ? 0xFF : 0x00) << x << "," << y;
    // The key is the XXH64 hash with seed 0 over the whole byte array, so changing a single pixel
    // changes the key as well.
    EXPECT_EQ(fyr_editor::DefaultShapeKey(), XXH64(bytes, fyr_editor::kDefaultShapeByteCount, 0));
}

}  // namespace
}  // namespace fyr_editor_test
