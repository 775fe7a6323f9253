// How file-operation workers hand their results and progress lines to the
// main thread.
#include <atomic>
#include <cstdarg>

#include "editor/shell/editor.h"

namespace fyr_editor {

void Editor::FinishFileOperation(u32 result) {
    file_op_result = (i32)result;
    // The finished flag is the worker's last write; the main thread reads it
    // with an acquire load before it reads the result.
    std::atomic_ref<u8>(file_op_done).store(1, std::memory_order_release);
}

bool Editor::IsFileOperationFinished() {
    return std::atomic_ref<u8>(file_op_done).load(std::memory_order_acquire) != 0;
}

void Editor::SetFileOpProgress(const char *format, ...) {
    va_list list;
    va_start(list, format);
    fyr__spin_lock(&file_op_progress_lock);
    fyr__str_setv(&file_op_progress, format, list);
    fyr__spin_unlock(&file_op_progress_lock);
    va_end(list);
}

fyr_str256 Editor::GetFileOpProgress() {
    fyr__spin_lock(&file_op_progress_lock);
    const fyr_str256 copy = file_op_progress;
    fyr__spin_unlock(&file_op_progress_lock);
    return copy;
}

}  // namespace fyr_editor
