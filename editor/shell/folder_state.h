// The folders and files the editor works in (file_folders.cpp).
// Plain data, zero at start (start values that are not zero are set by the
// Editor constructor): a base of the editor record (editor/shell/editor.h),
// so its fields are reached as `editor->name`.
#pragma once

#include <sparkweave/sparkweave.h>
#include <vorn_vulkan/vorn.h>

#include "editor/core/text.h"

namespace fyr_editor {

struct FolderState {
    Text exe_folder;
    Text user_folder;
    Text imgui_ini_path;
    Text settings_path;
    fyr_vector rotated_logs;  // Text
};

}  // namespace fyr_editor
