// What the editor's tests share: an editor record on the heap over the
// particle library's memory, a temporary folder removed at the end, the
// names a folder holds and the values a settings file holds.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../../sparkweave/test_files.h"
#include "editor/shell/editor.h"

namespace fyr_editor_test {

// A fresh folder under the system's temporary folder; removed with all it
// holds when the object goes. `Path()` ends in '/'.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "fyr_editor_XXXXXX").string();
        if (mkdtemp(pattern.data())) path_ = pattern + "/";
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;
    const std::string &Path() const { return path_; }
    std::string File(const std::string &name) const { return path_ + name; }

private:
    std::string path_;
};

// The names in a folder (without "." and ".."), sorted; empty when the
// folder cannot be read.
inline std::vector<std::string> FolderNames(const std::string &folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The "key=value" lines of a settings file, by key; empty when the file
// cannot be read.
inline std::map<std::string, std::string> ReadSettings(const std::string &path) {
    std::map<std::string, std::string> values;
    std::istringstream lines(fyr_test::read_file(path));
    for (std::string line; std::getline(lines, line);) {
        const size_t equals = line.find('=');
        if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return values;
}

// A test with the particle library's memory and a new editor record.
class EditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        fyr_InitialiseMemory(64ull << 20);
        editor = std::make_unique<fyr_editor::Editor>();
    }
    std::unique_ptr<fyr_editor::Editor> editor;
};

}  // namespace fyr_editor_test
