// Whole files read into and written from strings, for the tests that check
// what the library writes to disk and feed it files of their own.
#pragma once

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace fyr_test {

// The file's bytes; empty when it cannot be read.
inline std::string read_file(const std::string &path) {
    std::string bytes;
    if (FILE *file = fopen(path.c_str(), "rb")) {
        char chunk[4096];
        size_t n;
        while ((n = fread(chunk, 1, sizeof(chunk), file)) > 0) bytes.append(chunk, n);
        fclose(file);
    }
    return bytes;
}

inline void write_file(const std::string &path, const std::string &bytes) {
    FILE *file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    ASSERT_EQ(fclose(file), 0);
}

}  // namespace fyr_test
