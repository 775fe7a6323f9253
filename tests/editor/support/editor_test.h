// What the editor's tests share: an editor record on the heap over the
// particle library's memory, and a temporary folder removed at the end.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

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
