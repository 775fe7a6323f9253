// Replays every input of the loader's fuzz corpus (seeds and the crashes the
// fuzzer found) through the fuzz target's own checks, the save-and-reload
// checks included, so that the test command runs them under the sanitizers.
#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "library_text_fixture.h"

#include "../fuzz/loader_fuzz.cpp"

namespace {

TEST(FuzzCorpus, EveryInputLoadsCleanly) {
    fyr_InitialiseMemory(64ull << 20);
    const std::string folder = std::string(FYR_TEST_DATA_DIR) + "/fuzz_corpus/loader/";
    std::vector<std::string> names;
    if (DIR *dir = opendir(folder.c_str())) {
        while (dirent *item = readdir(dir))
            if (item->d_name[0] != '.') names.push_back(item->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    ASSERT_GE(names.size(), 5u);
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        const std::string bytes = fyr_test::read_file(folder + name);
        EXPECT_EQ(LLVMFuzzerTestOneInput((const uint8_t *)bytes.data(), bytes.size()), 0);
        fyr_global_store *store = fyr__get_global_store();
        EXPECT_EQ(fyr__storage_map_size(&store->library_registry), 0u);  // every library freed
    }
}

}  // namespace
