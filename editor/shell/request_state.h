// Requests to the main thread, worker threads and the running file operation
// (requests.cpp, editor/files/).
// Plain data, zero at start (start values that are not zero are set by the
// Editor constructor): a base of the editor record (editor/shell/editor.h),
// so its fields are reached as `editor->name`.
#pragma once

#include <sparkweave/sparkweave.h>
#include <vorn_vulkan/vorn.h>

#include <atomic>

#include "editor/core/text.h"

namespace fyr_editor {

struct RequestState {
    std::atomic<i32> request_code;  // 0 none; negated while the main thread acts on it
    std::atomic<i32> request_frames;
    std::atomic<u8> library_busy;
    std::atomic<u8> close_requested;
    std::atomic<u8> auto_save_blocked;
    std::atomic<u32> last_save_time_ms;  // set by the save-as worker too
    u32 main_thread_id;
    fyr_vector move_queue;  // MoveRequest
    u8 file_op_pending;
    u8 file_op_done;
    u8 old_version_loaded;
    i32 file_op_code;
    i32 file_op_result;
    Text file_op_path;
    Text file_op_message;
    fyr_str256 file_op_progress;
    fyr_thread_handle file_op_thread;
    fyr_thread_handle recovery_thread;
    fyr_str256 recovery_file_name;
    u8 recovery_enabled;
    u8 crash_notice_pending;
    u8 crash_report_zipped;
    Text crash_report_path;
    Text crash_report_name;
};

}  // namespace fyr_editor
