// Safe replacement of a file reaches the disk in full: the temporary file is
// synced before the rename, and the folder that holds the target after it,
// so that the rename survives a power cut. The program watches fsync from
// below (every call is recorded with the path it synced, then made).
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <sparkweave/sparkweave.h>

namespace {

// What each fsync synced, in call order, with whether the target held the
// new bytes at that moment.
struct SyncRecord {
    std::string path;
    bool target_replaced;
};
std::vector<SyncRecord> *sync_records = nullptr;
std::string watched_target;

std::string PathOfDescriptor(int descriptor) {
    char link[64], path[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    const ssize_t length = readlink(link, path, sizeof path - 1);
    return length > 0 ? std::string(path, (size_t)length) : std::string();
}

bool TargetReplaced() {
    struct stat info;
    return stat(watched_target.c_str(), &info) == 0 && info.st_size != 3;
}

}  // namespace

extern "C" int fsync(int descriptor) {
    using Sync = int (*)(int);
    static const Sync next = (Sync)dlsym(RTLD_NEXT, "fsync");
    if (sync_records) sync_records->push_back({PathOfDescriptor(descriptor), TargetReplaced()});
    return next(descriptor);
}

namespace {

class SafeFileSyncTest : public ::testing::Test {
protected:
    void SetUp() override {
        fyr_InitialiseMemory(16ull << 20);
        char pattern[] = "/tmp/sparkweave_sync_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        char resolved[PATH_MAX];
        ASSERT_NE(realpath(folder.c_str(), resolved), nullptr);
        folder = resolved;
        ASSERT_EQ(mkdir((folder + "/real").c_str(), 0755), 0);
        sync_records = &records;
    }
    void TearDown() override {
        sync_records = nullptr;
        std::string command = "rm -rf '" + folder + "'";
        (void)!system(command.c_str());
    }

    // Replaces `target` (which holds 3 bytes) through the safe file, with
    // `watched` being the file that ends up replaced.
    void Replace(const std::string &target, const std::string &watched) {
        watched_target = watched;
        fyr_safe_file safe;
        ASSERT_TRUE(fyr__safe_file_begin(&safe, target.c_str()));
        const std::string bytes = "the library's new bytes";
        ASSERT_TRUE(fyr__safe_file_write(&safe, bytes.data(), bytes.size()));
        ASSERT_TRUE(fyr__safe_file_commit(&safe));
    }

    static void WriteThreeBytes(const std::string &path) {
        FILE *file = fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        fputs("old", file);
        fclose(file);
    }

    std::string folder;
    std::vector<SyncRecord> records;
};

// The file is synced under its temporary name before the rename, and the
// folder that holds the target after the rename, whether the target is
// named by an absolute path, a relative one, or a link into another folder.
TEST_F(SafeFileSyncTest, FolderIsSyncedAfterTheRename) {
    const struct {
        const char *name;
        std::string target;   // as the caller names it
        std::string watched;  // the file replaced
        std::string synced_folder;
    } cases[] = {
        {"absolute", folder + "/lib.fyr", folder + "/lib.fyr", folder},
        {"relative", "lib.fyr", folder + "/lib.fyr", folder},
        {"link", folder + "/link.fyr", folder + "/real/lib.fyr", folder + "/real"},
    };
    char previous[PATH_MAX];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(folder.c_str()), 0);
    ASSERT_EQ(symlink((folder + "/real/lib.fyr").c_str(), (folder + "/link.fyr").c_str()), 0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WriteThreeBytes(c.watched);
        records.clear();
        Replace(c.target, c.watched);
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0].path.rfind(c.synced_folder + "/", 0), 0u) << records[0].path;
        EXPECT_NE(records[0].path.find(".tmp-"), std::string::npos) << records[0].path;
        EXPECT_FALSE(records[0].target_replaced);
        EXPECT_EQ(records[1].path, c.synced_folder);
        EXPECT_TRUE(records[1].target_replaced) << "the folder is synced after the rename";
    }
    ASSERT_EQ(chdir(previous), 0);
}

}  // namespace
