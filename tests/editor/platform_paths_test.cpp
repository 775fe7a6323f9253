// The editor's folders: the per-user folder and the documents folder over
// set environments, the executable's folder, and log rotation, all on real
// folders under a temporary folder.
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "../sparkweave/test_files.h"
#include "editor/platform/paths.h"
#include "support/editor_test.h"

namespace {

namespace fs = std::filesystem;
using fyr_editor_test::TempFolder;

// "{T}" in a table entry stands for the test's temporary folder (no trailing '/').
std::string Expand(const std::string &text, const std::string &temp) {
    // With a temporary folder of /tmp/x, "{T}/home" becomes "/tmp/x/home"; the 3 is the length of
    // the placeholder. Text without it comes back unchanged.
    std::string result = text;
    for (size_t at = result.find("{T}"); at != std::string::npos; at = result.find("{T}", at))
        result.replace(at, 3, temp);
    return result;
}

// A set environment: variables not in the map are unset.
struct Environment {
    // Owns the strings that Read hands out, so an Environment must stay alive and unchanged while
    // a returned pointer is in use.
    std::map<std::string, std::string> values;
    // Static so that it can be passed as a plain function pointer, with the Environment travelling
    // in user. An empty value comes back as "" and a missing one as null, and the tests use both.
    static const char *Read(const char *name, void *user) {
        auto &values = static_cast<Environment *>(user)->values;
        auto found = values.find(name);
        return found == values.end() ? nullptr : found->second.c_str();
    }
};

// Absolute folder path of exactly `length` characters below `temp`.
std::string PathOfLength(const std::string &temp, size_t length) {
    std::string path = temp;
    // Each step adds a slash and up to 100 letters, which keeps every name well below the usual
    // 255-byte limit. From 20 characters to 259 the sizes are 121, 222 and 259. If one character
    // is left, a letter extends the last name, since a lone slash would end the path in a
    // separator.
    while (path.size() < length) {
        size_t left = length - path.size();
        path += left == 1 ? std::string("d") : '/' + std::string(std::min<size_t>(100, left - 1), 'd');
    }
    return path;
}

// Writes the file, making its folder first.
void WriteFile(const std::string &path, const std::string &text) {
    fs::create_directories(fs::path(path).parent_path());
    fyr_test::write_file(path, text);
}

// Null and "" are different inputs: null leaves the variable out of the environment, "" sets it to
// nothing.
struct UserFolderCase {
    const char *name;
    const char *local;      // LOCALAPPDATA; null = unset
    const char *data_home;  // XDG_DATA_HOME
    const char *home;       // HOME
    const char *expected;   // "" = no folder
};

// The order is LOCALAPPDATA, XDG_DATA_HOME, then HOME with .local/share. Empty values and a
// relative XDG_DATA_HOME are passed over. Once a variable is chosen there is no falling back: with
// a file in the way the result is empty although HOME is set.
TEST(PlatformPaths, UserDataFolderFollowsTheEnvironment) {
    const UserFolderCase cases[] = {
        {"LOCALAPPDATA first", "{T}/local/app", "{T}/xdg", "{T}/home", "{T}/local/app/FYREditor/"},
        {"LOCALAPPDATA with a trailing separator", "{T}/local/", nullptr, nullptr, "{T}/local/FYREditor/"},
        {"empty LOCALAPPDATA is unset", "", "{T}/xdg", "{T}/home", "{T}/xdg/FYREditor/"},
        {"only XDG_DATA_HOME", nullptr, "{T}/xdg", nullptr, "{T}/xdg/FYREditor/"},
        {"only HOME", nullptr, nullptr, "{T}/home", "{T}/home/.local/share/FYREditor/"},
        {"relative XDG_DATA_HOME is ignored", nullptr, "relative/data", "{T}/home",
         "{T}/home/.local/share/FYREditor/"},
        {"a file in the way", "{T}/file", nullptr, "{T}/home", ""},
        {"a file below the parent in the way", "{T}/file/below", nullptr, nullptr, ""},
        {"nothing set", nullptr, nullptr, nullptr, ""},
        {"empty HOME", nullptr, "", "", ""},
    };
    for (const UserFolderCase &c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        // Path() ends in a separator, which is dropped so that "{T}/file" does not get two.
        std::string t = temp.Path().substr(0, temp.Path().size() - 1);
        // The obstacle for the two cases with a file in the way. It is there in every case, and
        // its text is checked at the end to show that it was not replaced.
        WriteFile(t + "/file", "not a folder");
        Environment env;
        if (c.local) env.values["LOCALAPPDATA"] = Expand(c.local, t);
        if (c.data_home) env.values["XDG_DATA_HOME"] = Expand(c.data_home, t);
        if (c.home) env.values["HOME"] = Expand(c.home, t);

        std::string folder = fyr_editor::GetUserDataFolder(Environment::Read, &env);
        EXPECT_EQ(folder, Expand(c.expected, t));
        // Nothing in the test makes this folder, so its existence shows that the call creates it
        // along with any missing parents.
        if (!folder.empty()) {
            EXPECT_EQ(folder.back(), '/');
            EXPECT_TRUE(fs::is_directory(folder));
        }
        EXPECT_EQ(fyr_test::read_file(t + "/file"), "not a folder");
    }
}

// The parent's value is held to 259 characters, as the 260-character buffer
// it stands in for.
TEST(PlatformPaths, UserDataFolderParentOf260CharactersGivesNothing) {
    TempFolder temp;
    std::string t = temp.Path().substr(0, temp.Path().size() - 1);
    // PathOfLength does not shorten, so the temporary folder itself has to leave room below the
    // limit.
    ASSERT_LT(t.size() + 2, 259u);
    // 259 is the longest parent accepted and 260 the first refused; 300 lies clearly beyond.
    for (size_t length : {259u, 260u, 300u}) {
        SCOPED_TRACE(length);
        Environment env;
        // Each length has its own subfolder, so a folder made for one cannot satisfy the existence
        // check of another.
        std::string parent = PathOfLength(t + "/" + std::to_string(length), length);
        env.values["LOCALAPPDATA"] = parent;
        std::string folder = fyr_editor::GetUserDataFolder(Environment::Read, &env);
        // The limit applies to the parent alone: with 259 characters the result is 270 long,
        // because "/FYREditor/" adds 11.
        EXPECT_EQ(folder, length < 260 ? parent + "/FYREditor/" : "");
        // A refused parent must not be created either.
        EXPECT_EQ(fs::exists(parent), length < 260);
    }
}

// The listed folders are made before the call, because the answer depends on which of them exist.
struct DocumentsCase {
    const char *name;
    const char *config_home;  // XDG_CONFIG_HOME; null = unset
    const char *user_dirs;    // user-dirs.dirs below the configuration folder; null = none
    std::vector<const char *> folders;
    const char *expected;
};

TEST(PlatformPaths, DocumentsFolderFollowsUserDirs) {
    // The commented assignment names a folder that the first case really creates, so reading the
    // comment by mistake would show up as a wrong result.
    const char *written =
        "# This file is written by xdg-user-dirs-update\n"
        "# XDG_DOCUMENTS_DIR=\"$HOME/Commented\"\n"
        "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
        "XDG_DOCUMENTS_DIR=\"$HOME/My Papers\"\n"
        "XDG_MUSIC_DIR=\"$HOME/Music\"\n";
    // The named folder is used if its value is absolute or starts with $HOME and the folder
    // exists. Otherwise Documents below HOME is tried, and finally HOME itself.
    const DocumentsCase cases[] = {
        {"$HOME expanded", nullptr, written, {"{T}/home/My Papers", "{T}/home/Documents", "{T}/home/Commented"},
         "{T}/home/My Papers/"},
        {"absolute value in XDG_CONFIG_HOME", "{T}/config", "XDG_DOCUMENTS_DIR=\"{T}/elsewhere/\"\n",
         {"{T}/elsewhere", "{T}/home/Documents"}, "{T}/elsewhere/"},
        {"escaped quote", nullptr, "XDG_DOCUMENTS_DIR=\"$HOME/say \\\"hi\\\"\"\n", {"{T}/home/say \"hi\""},
         "{T}/home/say \"hi\"/"},
        {"last assignment counts", nullptr, "XDG_DOCUMENTS_DIR=\"$HOME/A\"\nXDG_DOCUMENTS_DIR=\"$HOME/B\"\n",
         {"{T}/home/A", "{T}/home/B"}, "{T}/home/B/"},
        {"named folder missing", nullptr, written, {"{T}/home/Documents"}, "{T}/home/Documents/"},
        {"relative value ignored", nullptr, "XDG_DOCUMENTS_DIR=\"Papers\"\n", {"{T}/home/Documents"},
         "{T}/home/Documents/"},
        {"no file, Documents present", nullptr, nullptr, {"{T}/home/Documents"}, "{T}/home/Documents/"},
        {"relative XDG_CONFIG_HOME ignored", "config", nullptr, {"{T}/home/Documents"}, "{T}/home/Documents/"},
        {"neither", nullptr, nullptr, {}, "{T}/home/"},
        {"only the comment names it", nullptr, "# XDG_DOCUMENTS_DIR=\"$HOME/Commented\"\n", {"{T}/home/Commented"},
         "{T}/home/"},
    };
    for (const DocumentsCase &c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        std::string t = temp.Path().substr(0, temp.Path().size() - 1);
        fs::create_directories(t + "/home");
        for (const char *folder : c.folders) fs::create_directories(Expand(folder, t));
        Environment env;
        env.values["HOME"] = t + "/home";
        if (c.config_home) env.values["XDG_CONFIG_HOME"] = Expand(c.config_home, t);
        // Mirrors the lookup under test, so the file lands where the function searches:
        // XDG_CONFIG_HOME if set, else .config below HOME.
        std::string config = c.config_home ? Expand(c.config_home, t) : t + "/home/.config";
        // The file's text is expanded too, so that a value can name an absolute path in the
        // temporary folder. $HOME is left in place for the function to resolve.
        if (c.user_dirs) WriteFile(config + "/user-dirs.dirs", Expand(c.user_dirs, t));

        EXPECT_EQ(fyr_editor::GetDocumentsFolder(Environment::Read, &env), Expand(c.expected, t));
    }
}

// With no home there is nothing to fall back to, and the result is an empty string, not the
// current folder.
TEST(PlatformPaths, DocumentsFolderWithoutHomeIsEmpty) {
    Environment env;
    EXPECT_EQ(fyr_editor::GetDocumentsFolder(Environment::Read, &env), "");
}

TEST(PlatformPaths, ExecutableFolderIsTheTestProgramsFolder) {
    std::string folder = fyr_editor::GetExecutableFolder();
    // On Linux this link names the running program, which gives an answer independent of the
    // function.
    fs::path program = fs::read_symlink("/proc/self/exe");
    if (program.string().size() >= fyr_editor::kPathBufferSize) GTEST_SKIP() << "build folder path too long";
    EXPECT_EQ(folder, program.parent_path().string() + "/");
    EXPECT_TRUE(fs::exists(folder + program.filename().string()));
}

TEST(PlatformPaths, ExecutableFolderFromPathRules) {
    // One slash, 257 letters and a closing slash make 259 characters; path_260 adds a one-letter
    // file name.
    std::string folder_259 = "/" + std::string(257, 'x') + "/";
    std::string path_260 = folder_259 + "y";
    // The length is passed separately, as readlink reports it: 0 or -1 stands for a failed read
    // and gives "./", and so does a length that fills the buffer. Otherwise everything up to the
    // last '/' or '\\' is kept, and a bare file name also gives "./".
    struct {
        const char *path;
        long length;
        const char *expected;
    } cases[] = {
        {"/opt/fyr/editor", 15, "/opt/fyr/"},
        {"C:\\fyr\\editor.exe", 17, "C:\\fyr\\"},
        {"/opt/a\\b", 8, "/opt/a\\"},
        {"/editor", 7, "/"},
        {"editor", 6, "./"},
        {"/opt/fyr/editor", 0, "./"},
        {"/opt/fyr/editor", -1, "./"},
        {path_260.c_str(), 259, folder_259.c_str()},  // the buffer holds the folder only
        {path_260.c_str(), 260, "./"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(fyr_editor::ExecutableFolderFromPath(c.path, c.length), c.expected);
    }
}

TEST(PlatformPaths, PredecessorPathReplacesOnlyTheFileNamesExtension) {
    // The last dot counts only if it comes after the last separator and is not the first character
    // of the file name. Whatever the old extension was, ".prev.txt" takes its place, and an empty
    // path stays empty.
    const char *cases[][2] = {
        {"", ""},
        {"vorn_log.txt", "vorn_log.prev.txt"},
        {"/u/FYREditor/vorn_log.txt", "/u/FYREditor/vorn_log.prev.txt"},
        {"/a/v1.2/vorn_log", "/a/v1.2/vorn_log.prev.txt"},
        {"C:\\a.b\\vorn_log", "C:\\a.b\\vorn_log.prev.txt"},
        {"/a/log.tar.gz", "/a/log.tar.prev.txt"},
        {"/a/.log", "/a/.log.prev.txt"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c[0]);
        EXPECT_EQ(fyr_editor::LogPredecessorPath(c[0]), c[1]);
    }
}

TEST(PlatformPaths, RotateMovesTheLogOverAnOlderPredecessor) {
    TempFolder temp;
    std::string log = temp.File("vorn_log.txt");
    std::string previous = temp.File("vorn_log.prev.txt");
    WriteFile(log, "this run");
    // Already in place, so the rotation has to replace it: one predecessor is kept, not a series.
    WriteFile(previous, "two runs ago");

    EXPECT_EQ(fyr_editor::RotateLogFile(log), previous);
    EXPECT_FALSE(fs::exists(log));
    EXPECT_EQ(fyr_test::read_file(previous), "this run");

    // No log now: the predecessor stays and its path is still returned.
    EXPECT_EQ(fyr_editor::RotateLogFile(log), previous);
    EXPECT_EQ(fyr_test::read_file(previous), "this run");
}

TEST(PlatformPaths, RotateInAFolderWithADot) {
    TempFolder temp;
    std::string log = temp.File("v1.2/vorn_log");
    WriteFile(log, "this run");

    EXPECT_EQ(fyr_editor::RotateLogFile(log), temp.File("v1.2/vorn_log.prev.txt"));
    EXPECT_EQ(fyr_test::read_file(temp.File("v1.2/vorn_log.prev.txt")), "this run");
    EXPECT_FALSE(fs::exists(log));
    // This is the file that would appear if the last dot of the whole path were taken for the
    // start of an extension.
    EXPECT_FALSE(fs::exists(temp.File("v1.prev.txt")));
}

// The predecessor's path is returned even when there was no log to move, so a result that is not
// empty does not mean that the file exists.
TEST(PlatformPaths, RotateWithoutLogCreatesNothing) {
    TempFolder temp;
    EXPECT_EQ(fyr_editor::RotateLogFile(""), "");
    EXPECT_EQ(fyr_editor::RotateLogFile(temp.File("vorn_log.txt")), temp.File("vorn_log.prev.txt"));
    EXPECT_TRUE(fs::is_empty(temp.Path()));
}

}  // namespace
