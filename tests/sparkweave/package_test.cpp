// Packages: byte-exact writing, loading from files and from memory, lazy
// entry fetches, load errors, damaged inventories and safe replacement of the
// target file.
#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <sparkweave/sparkweave.h>

namespace {

// Builds packages in a temporary folder, saves them to a file or a memory stream, and compares the
// bytes with stored fixtures; it also loads fixtures through both loaders and compares result
// codes and entries. A package takes over the entries added to it and releases them when it is
// freed, which several tests confirm by comparing the allocator's used block count before and
// after. Loading reads the header and inventory, while an entry's bytes arrive when that entry is
// first asked for. The save tests also list the folder, so a leftover temporary file fails them.
const std::string fixtures = std::string(FYR_TEST_DATA_DIR) + "/package/";

// A file that cannot be opened reads as an empty vector, the same as an empty file.
std::vector<u8> read_bytes(const std::string &path) {
    std::vector<u8> bytes;
    if (FILE *file = fopen(path.c_str(), "rb")) {
        u8 chunk[4096];
        size_t n;
        while ((n = fread(chunk, 1, sizeof(chunk), file)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
        fclose(file);
    }
    return bytes;
}

// A failed ASSERT returns from this helper and marks the test as failed, but the calling test runs
// on.
void write_bytes(const std::string &path, const std::vector<u8> &bytes) {
    FILE *file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    // Buffered bytes may first reach the file here, so a failed close counts as a failed write.
    ASSERT_EQ(fclose(file), 0);
}

// The names come in whatever order readdir gives; the callers expect one name at most, so they
// need no sorting. A folder that cannot be opened gives an empty list.
std::vector<std::string> folder_names(const std::string &folder) {
    std::vector<std::string> names;
    if (DIR *dir = opendir(folder.c_str())) {
        while (dirent *item = readdir(dir)) {
            if (strcmp(item->d_name, ".") && strcmp(item->d_name, "..")) names.push_back(item->d_name);
        }
        closedir(dir);
    }
    return names;
}

// Taken before and after a piece of work, equal counts mean that every block taken in between was
// given back.
u32 used_blocks() { return fyr__get_allocator()->used_block_count; }

// A fresh folder per test, removed with everything in it afterwards.
class PackageTest : public ::testing::Test {
protected:
    void SetUp() override {
        fyr_InitialiseMemory(64ull << 20);
        // The registry of heap streams takes its storage on first use; take
        // it now so that block counts compare like with like.
        fyr__free_stream(fyr__create_stream());
        // A writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/sparkweave_package_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        // The closing slash lets tests append a file name directly.
        folder += "/";
    }
    void TearDown() override {
        // Removing files needs write permission on their folder, so it is restored before the
        // folder is deleted.
        chmod(folder.c_str(), 0755);
        std::string command = "rm -rf '" + folder + "'";
        (void)!system(command.c_str());
    }

    // Adds a copy of the bytes under the given name, replacing an entry of the same name. The
    // local entry is not freed here, because its name and data now belong to the package.
    static void add_entry(fyr_package *package, const char *name, const std::string &bytes) {
        fyr_package_entry entry;
        // The name and data stream must start out empty, since the calls below work on whatever
        // they already hold.
        memset(&entry, 0, sizeof(entry));
        fyr__str_set(&entry.name, name);
        ASSERT_TRUE(fyr__stream_copy_data(&entry.data, bytes.data(), bytes.size()));
        fyr__add_package_entry(package, &entry);
    }

    // Builds the string from pointer and size, so zero bytes inside an entry survive. A missing
    // entry becomes a visible text, and the comparison fails instead of crashing.
    static std::string entry_text(fyr_package_entry *entry) {
        return entry ? std::string(entry->data.data, entry->data.size) : std::string("<null>");
    }

    std::string folder;
};

TEST_F(PackageTest, WritesTheEmptyAndOneEntryPackagesByteForByte) {
    // Both packages and images below are freed before the count is compared, so a block leaked by
    // creating, saving or freeing shows at the end.
    const u32 blocks = used_blocks();
    {
        fyr_package *package = fyr__create_package((folder + "empty.fyr").c_str());
        ASSERT_NE(package, nullptr);
        EXPECT_EQ(package->tag, (u32)0x671F8);
        // A header of 64 bytes plus 8 for the inventory's magic and entry count.
        EXPECT_EQ(fyr__package_image_size(package), 72u);
        ASSERT_TRUE(fyr__save_package(package));
        EXPECT_EQ(read_bytes(folder + "empty.fyr"), read_bytes(fixtures + "empty.fyr"));
        fyr_stream *image = fyr__save_package_to_memory(package);
        ASSERT_NE(image, nullptr);
        // The memory writer must produce the same bytes as the file writer.
        EXPECT_EQ(std::vector<u8>(image->data, image->data + image->size), read_bytes(fixtures + "empty.fyr"));
        fyr__free_stream(image);
        fyr_FreePackage(package);
    }
    {
        fyr_package *package = fyr__create_package((folder + "one.fyr").c_str());
        add_entry(package, "data.txt", "0123456789");
        // 64 for the header, 10 of data, 8 for the inventory start, and a record of 9 + 20: the
        // name with its terminator and the fixed fields.
        EXPECT_EQ(fyr__package_image_size(package), 111u);
        ASSERT_TRUE(fyr__save_package(package));
        EXPECT_EQ(read_bytes(folder + "one.fyr"), read_bytes(fixtures + "one_entry.fyr"));
        fyr_stream *image = fyr__save_package_to_memory(package);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(std::vector<u8>(image->data, image->data + image->size), read_bytes(fixtures + "one_entry.fyr"));
        fyr_package_entry *entry = fyr__get_package_entry(package, "data.txt");
        ASSERT_NE(entry, nullptr);
        // Saving fills in the positions: the first entry's data follows the header at 64, and the
        // inventory follows the data at 64 + 10 = 74.
        EXPECT_EQ(entry->offset, 64u);
        EXPECT_EQ(entry->size, 10u);
        EXPECT_EQ(package->header.inventory_offset, 74u);
        fyr__free_stream(image);
        fyr_FreePackage(package);
    }
    EXPECT_EQ(used_blocks(), blocks);
}

TEST_F(PackageTest, WriterKeepsHeaderFieldsAndEntryOrder) {
    fyr_package *package = fyr__create_package((folder + "sd.fyrsd").c_str());
    package->header.user_value = 48;
    // Neither in alphabetical order nor all of one length, so both a sorted writer and a wrong
    // offset would show. The last entry is empty on purpose of the size check: it adds a record
    // but no data.
    add_entry(package, "zeta", "zz");
    add_entry(package, "alpha", "a");
    add_entry(package, "mid", "");
    ASSERT_TRUE(fyr__save_package(package));
    fyr_FreePackage(package);

    const std::vector<u8> bytes = read_bytes(folder + "sd.fyrsd");
    // Three data bytes, the 8-byte inventory start and three records of 25, 26 and 24 bytes make
    // 150 in all.
    ASSERT_EQ(bytes.size(), 64u + 3 + 8 + (5 + 20) + (6 + 20) + (4 + 20));
    u64 user_value;
    // The header keeps the user value in the eight bytes from offset 24; memcpy reads them without
    // relying on alignment.
    memcpy(&user_value, bytes.data() + 24, 8);
    EXPECT_EQ(user_value, 48u);
    EXPECT_EQ(std::string(bytes.begin() + 64, bytes.begin() + 67), "zza");  // first-added order

    fyr_package *loaded = fyr__create_package("");
    ASSERT_EQ(fyr__load_package((folder + "sd.fyrsd").c_str(), loaded), 0u);
    EXPECT_EQ(loaded->entry_count, 3u);
    EXPECT_EQ(entry_text(fyr__get_package_entry(loaded, "zeta")), "zz");
    EXPECT_EQ(entry_text(fyr__get_package_entry(loaded, "alpha")), "a");
    fyr_package_entry *empty = fyr__get_package_entry(loaded, "mid");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->size, 0u);
    EXPECT_EQ(empty->data.data, nullptr);  // size 0 never loads
    fyr_FreePackage(loaded);
}

// Every crafted file gives the same result through both loaders.
TEST_F(PackageTest, LoadResultsOfCraftedFiles) {
    // The entry count is compared only where the result is 0.
    struct Case {
        const char *file;
        u32 result;
        u32 entries;
    };
    // The results follow the order of the loader's checks: 64 for a file that is empty or cannot
    // be opened, 128 for one shorter than the 64-byte header, 256 for a wrong magic, 512 for an
    // inventory offset beyond the end, and 1024 for a bad inventory. Two records of one name leave
    // a single entry.
    const Case cases[] = {
        {"empty.fyr", 0, 0},
        {"one_entry.fyr", 0, 1},
        {"ends_at_inventory.fyr", 0, 0},
        {"duplicate_names.fyr", 0, 1},
        {"empty_file.bin", 64, 0},
        {"short63.bin", 128, 0},
        {"bad_magic.fyr", 256, 0},
        {"inventory_offset_past_end.fyr", 512, 0},
        {"bad_inventory_magic.fyr", 1024, 0},
        // Damaged inventories are refused before anything is read out of bounds.
        {"name_length_600.fyr", 1024, 0},
        {"name_unterminated_512.fyr", 1024, 0},
        {"entry_past_end.fyr", 1024, 0},
        {"entry_offset_wraps.fyr", 1024, 0},
        {"count_huge.fyr", 1024, 0},
        {"count_too_large.fyr", 1024, 0},
        {"inventory_magic_only.fyr", 1024, 0},
        {"inventory_count_cut.fyr", 1024, 0},
        {"entry_field_cut.fyr", 1024, 0},
        {"entry_name_cut.fyr", 1024, 0},
    };
    // Covers the refused loads as well: a load that stops half-way must not leave blocks behind
    // once its package is freed.
    const u32 blocks = used_blocks();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = fixtures + c.file;
        // Each load gets a new package, so nothing from the previous case can carry over.
        fyr_package *from_file = fyr__create_package("");
        EXPECT_EQ(fyr__load_package(path.c_str(), from_file), c.result);
        if (c.result == 0) {
            EXPECT_EQ(fyr__storage_map_size(&from_file->entries), c.entries);
            EXPECT_STREQ(from_file->file_name.data, path.c_str());
        }
        fyr_FreePackage(from_file);

        const std::vector<u8> bytes = read_bytes(path);
        fyr_stream image;
        // For the empty file the stream stays zeroed, and the memory loader has to answer 64 for a
        // null pointer and size 0.
        memset(&image, 0, sizeof(image));
        if (!bytes.empty()) {
            ASSERT_TRUE(fyr__stream_copy_data(&image, bytes.data(), bytes.size()));
        }
        fyr_package *from_memory = fyr__create_package("");
        EXPECT_EQ(fyr__load_package_from_memory(&image, from_memory), c.result);
        if (c.result == 0) {
            EXPECT_EQ(fyr__storage_map_size(&from_memory->entries), c.entries);
        }
        // An image has no path, so the name stays empty whatever the result.
        EXPECT_EQ(from_memory->file_name.size, 0u);
        fyr_FreePackage(from_memory);
        fyr__stream_free(&image);
    }
    EXPECT_EQ(used_blocks(), blocks);
}

TEST_F(PackageTest, MissingFileGives64AndPrintsWhy) {
    fyr_package *package = fyr__create_package("");
    // The reason for the failure goes to standard output, so it is captured and compared word for
    // word.
    testing::internal::CaptureStdout();
    EXPECT_EQ(fyr__load_package((folder + "absent.fyr").c_str(), package), 64u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Could not open " + folder + "absent.fyr: No such file or directory\n");
    fyr_FreePackage(package);
    // The validator hands the loader's result on unchanged.
    EXPECT_EQ(fyr_ValidateEffectPackage((folder + "absent.fyr").c_str()), 64);
}

TEST_F(PackageTest, ValidateTellsWhetherALibraryCanLoad) {
    EXPECT_EQ(fyr_ValidateEffectPackage((fixtures + "one_entry.fyr").c_str()), 0);
    // 2 comes from the validator itself and is none of the loader results tested above; 256 and
    // 1024 below are passed on from the loader.
    EXPECT_EQ(fyr_ValidateEffectPackage((fixtures + "no_data_txt.fyr").c_str()), 2);
    EXPECT_EQ(fyr_ValidateEffectPackage((fixtures + "bad_magic.fyr").c_str()), 256);
    EXPECT_EQ(fyr_ValidateEffectPackage((fixtures + "entry_past_end.fyr").c_str()), 1024);
}

TEST_F(PackageTest, LaterOfTwoSameNamedRecordsWins) {
    fyr_package *package = fyr__create_package("");
    ASSERT_EQ(fyr__load_package((fixtures + "duplicate_names.fyr").c_str(), package), 0u);
    // entry_count keeps the number of records in the inventory, while the map holds one entry for
    // the shared name.
    EXPECT_EQ(package->entry_count, 2u);
    EXPECT_EQ(entry_text(fyr__get_package_entry(package, "a")), "second!");
    fyr_FreePackage(package);
}

TEST_F(PackageTest, FileEntriesAreFetchedOnceFromTheFileAgain) {
    const std::string path = folder + "two.fyr";
    // Works on a copy, because the test deletes the file later on.
    write_bytes(path, read_bytes(fixtures + "two_entries.fyr"));
    fyr_package *package = fyr__create_package("");
    ASSERT_EQ(fyr__load_package(path.c_str(), package), 0u);
    EXPECT_EQ(package->flags & FYR_PACKAGE_FLAG_FROM_MEMORY, 0u);
    EXPECT_TRUE(fyr__package_has_entry(package, "image.png"));
    // Names must match in full; a leading part is not enough.
    EXPECT_FALSE(fyr__package_has_entry(package, "image"));
    EXPECT_EQ(fyr__get_package_entry(package, "unknown"), nullptr);

    fyr_package_entry *text = fyr__get_package_entry(package, "data.txt");
    EXPECT_EQ(entry_text(text), "16776972\n");
    // An unchanged address on the second request shows that the bytes were kept and not read into
    // a new block.
    const char *first_block = text->data.data;
    EXPECT_EQ(fyr__get_package_entry(package, "data.txt")->data.data, first_block);  // read once

    // Once the file is gone, entries not yet fetched cannot be read, while
    // the header and inventory stay known.
    ASSERT_EQ(unlink(path.c_str()), 0);
    // Captured just to keep the expected failure message out of the test's output.
    testing::internal::CaptureStdout();
    EXPECT_EQ(fyr__get_package_entry(package, "image.png"), nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(fyr__package_has_entry(package, "image.png"));
    EXPECT_EQ(entry_text(fyr__get_package_entry(package, "data.txt")), "16776972\n");
    fyr_FreePackage(package);
}

TEST_F(PackageTest, MemoryEntriesAreCopiedFromTheImage) {
    fyr_package *writer = fyr__create_package("");
    std::string image_bytes(200, 0);
    // The values 0 to 199 include a zero byte and bytes above 127, so copying that stops at a
    // terminator would be noticed.
    for (int i = 0; i < 200; ++i) image_bytes[i] = (char)i;
    add_entry(writer, "data.txt", "16776972\n");
    add_entry(writer, "image.png", image_bytes);
    fyr_stream *image = fyr__save_package_to_memory(writer);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(std::vector<u8>(image->data, image->data + image->size), read_bytes(fixtures + "two_entries.fyr"));

    fyr_package *package = fyr__create_package("");
    ASSERT_EQ(fyr__load_package_from_memory(image, package), 0u);
    fyr__free_stream(image);  // the package keeps its own copy
    EXPECT_EQ(package->flags & FYR_PACKAGE_FLAG_FROM_MEMORY, FYR_PACKAGE_FLAG_FROM_MEMORY);
    // Asks for the second entry first, so each fetch has to go by the entry's own offset.
    EXPECT_EQ(entry_text(fyr__get_package_entry(package, "image.png")), image_bytes);
    EXPECT_EQ(entry_text(fyr__get_package_entry(package, "data.txt")), "16776972\n");

    // Loading the package's own image stream again reads it in place.
    fyr_package *again = fyr__create_package("");
    // Passing a package its own image means source and destination are one stream; the loader must
    // not release or overwrite it before reading.
    ASSERT_TRUE(fyr__stream_copy(again->image, package->image));
    ASSERT_EQ(fyr__load_package_from_memory(again->image, again), 0u);
    EXPECT_EQ(entry_text(fyr__get_package_entry(again, "data.txt")), "16776972\n");
    fyr_FreePackage(again);
    fyr_FreePackage(package);
    fyr_FreePackage(writer);
}

TEST_F(PackageTest, ReplacingAnEntryFreesTheOldBytes) {
    // If the replaced bytes were not freed, the count at the end would be higher.
    const u32 blocks = used_blocks();
    fyr_package *package = fyr__create_package((folder + "r.fyr").c_str());
    add_entry(package, "data.txt", "old bytes");
    add_entry(package, "data.txt", "new");
    EXPECT_EQ(fyr__storage_map_size(&package->entries), 1u);
    EXPECT_EQ(entry_text(fyr__get_package_entry(package, "data.txt")), "new");
    // Adding an entry back with the bytes it already holds keeps them.
    fyr_package_entry same = *fyr__get_package_entry(package, "data.txt");
    // The copy shares its data pointer with the stored entry, so freeing the old bytes first would
    // leave the entry pointing at released memory. For the same reason the copy is not freed here.
    fyr__add_package_entry(package, &same);
    EXPECT_EQ(entry_text(fyr__get_package_entry(package, "data.txt")), "new");
    ASSERT_TRUE(fyr__save_package(package));
    // 104 bytes: a single record and the three bytes of the new text, with nothing left of the old
    // one.
    EXPECT_EQ(read_bytes(folder + "r.fyr").size(), 64u + 3 + 8 + 9 + 20);
    fyr_FreePackage(package);
    EXPECT_EQ(used_blocks(), blocks);
}

TEST_F(PackageTest, SavingNeedsAFileNameAndValidMagics) {
    fyr_package *package = fyr__create_package("");
    add_entry(package, "data.txt", "x");
    // Without a file name there is nowhere to save to, and the call fails without creating a file.
    EXPECT_FALSE(fyr__save_package(package));
    fyr_FreePackage(package);
    EXPECT_TRUE(folder_names(folder).empty());

    package = fyr__create_package((folder + "m.fyr").c_str());
    package->inventory_magic = 0;
    // A wrong magic is refused by both writers before a file appears in the folder.
    EXPECT_FALSE(fyr__save_package(package));
    EXPECT_EQ(fyr__save_package_to_memory(package), nullptr);
    fyr_FreePackage(package);
    EXPECT_TRUE(folder_names(folder).empty());
}

TEST_F(PackageTest, SavingReplacesThePreviousFileWhole) {
    const std::string path = folder + "lib.fyr";
    // Much longer than the 111 bytes saved over it, so any remainder of the old file would show in
    // the comparison.
    write_bytes(path, std::vector<u8>(5000, 'x'));
    // Set explicitly so that the check below does not depend on the process's umask.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    fyr_package *package = fyr__create_package(path.c_str());
    add_entry(package, "data.txt", "0123456789");
    ASSERT_TRUE(fyr__save_package(package));
    fyr_FreePackage(package);
    EXPECT_EQ(read_bytes(path), read_bytes(fixtures + "one_entry.fyr"));
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);  // the file keeps its permissions
    EXPECT_EQ(folder_names(folder), std::vector<std::string>{"lib.fyr"});
}

TEST_F(PackageTest, SavesUnderANameWithNoRoomForASuffix) {
    const std::string name = std::string(250, 'n') + ".fyr";  // 254 characters: the longest a name may be
    fyr_package *package = fyr__create_package((folder + name).c_str());
    add_entry(package, "data.txt", "0123456789");
    // With 254 characters used, a temporary name made by appending a longer suffix would pass the
    // usual 255-byte limit on Linux, so saving has to manage without one.
    ASSERT_TRUE(fyr__save_package(package));
    fyr_FreePackage(package);
    EXPECT_EQ(read_bytes(folder + name), read_bytes(fixtures + "one_entry.fyr"));
    EXPECT_EQ(folder_names(folder), std::vector<std::string>{name});
}

TEST_F(PackageTest, FailedSaveLeavesThePreviousFileUntouched) {
    // The folder does not exist: nothing can be written.
    {
        fyr_package *package = fyr__create_package((folder + "missing/lib.fyr").c_str());
        add_entry(package, "data.txt", "0123456789");
        testing::internal::CaptureStdout();
        EXPECT_FALSE(fyr__save_package(package));
        // Compares the message up to the folder, which leaves the name of the file being opened
        // free to differ from the target's.
        EXPECT_NE(testing::internal::GetCapturedStdout().find("Could not open " + folder + "missing/"), std::string::npos);
        fyr_FreePackage(package);
    }
    // The target is a folder with something in it: the final rename fails.
    {
        const std::string target = folder + "taken.fyr";
        ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
        write_bytes(target + "/inside", {1, 2, 3});
        fyr_package *package = fyr__create_package(target.c_str());
        add_entry(package, "data.txt", "0123456789");
        // The data itself can be written next to the target; the failure comes when it is to take
        // the target's place, so the temporary file has to be removed again.
        EXPECT_FALSE(fyr__save_package(package));
        fyr_FreePackage(package);
        EXPECT_EQ(read_bytes(target + "/inside"), (std::vector<u8>{1, 2, 3}));
        EXPECT_EQ(folder_names(folder), std::vector<std::string>{"taken.fyr"});  // no temporary file left
    }
}

// Child process: saves a 100 KB package with files limited to 4 KiB; exits
// with 0 when the save reported failure.
void save_under_file_size_limit(const std::string &path) {
    // Passing the size limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
    // the write fail with an error that the save can report.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit;
    limit.rlim_cur = limit.rlim_max = 4096;
    setrlimit(RLIMIT_FSIZE, &limit);
    fyr_package *package = fyr__create_package(path.c_str());
    fyr_package_entry entry;
    memset(&entry, 0, sizeof(entry));
    fyr__str_set(&entry.name, "data.txt");
    // Far above the 4096-byte limit, so the write cannot complete.
    const std::string bytes(100000, 'd');
    fyr__stream_copy_data(&entry.data, bytes.data(), bytes.size());
    fyr__add_package_entry(package, &entry);
    const bool saved = fyr__save_package(package);
    fyr_FreePackage(package);
    // Turns the outcome round, so that a refused save gives exit code 0. _exit skips the exit
    // handlers and buffered output the child inherited from the test process.
    _exit(saved ? 1 : 0);
}

// A write that fails part-way (the file size limit stands in for a full disk)
// must report failure and leave the previous library as it was.
TEST_F(PackageTest, FailingWriteLeavesThePreviousFileUntouched) {
    const std::string path = folder + "lib.fyr";
    const std::vector<u8> previous = read_bytes(fixtures + "two_entries.fyr");
    write_bytes(path, previous);
    // The statement runs in a child process, so the file size limit and the ignored signal do not
    // reach the tests that follow.
    EXPECT_EXIT(save_under_file_size_limit(path), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(read_bytes(path), previous);
    // The partly written temporary file must be gone as well.
    EXPECT_EQ(folder_names(folder), std::vector<std::string>{"lib.fyr"});
}

TEST_F(PackageTest, OpenFileReportsFailure) {
    testing::internal::CaptureStdout();
    // Opening for reading below a folder that does not exist gives null and prints the path with
    // the system's reason.
    EXPECT_EQ(fyr__open_file((folder + "nothing/here").c_str(), "rb"), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Could not open " + folder + "nothing/here: No such file or directory\n");
    FILE *file = fyr__open_file((folder + "new.txt").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    // The handle is an ordinary stdio file that the caller closes.
    EXPECT_EQ(fclose(file), 0);
}

}  // namespace
