// The per-frame interface's crash notices (crash_report_files.cpp,
// notification_drawing.cpp, window_layouts.cpp).
// Plain data, zero at start (start values that are not zero are set by the
// Editor constructor): a base of the editor record (editor/shell/editor.h),
// so its fields are reached as `editor->name`.
#pragma once

#include <sparkweave/sparkweave.h>
#include <vorn_vulkan/vorn.h>

#include "editor/core/text.h"

namespace fyr_editor {

// The per-frame interface: crash notices, notifications and window
// layouts (crash_report_files.cpp, notification_drawing.cpp,
// window_layouts.cpp)
struct CrashNoticeState {
    Text crash_report_dump_name;  // the announced dump's file name; "last_crash_report_seen" takes it once the notice was seen
    u8 crash_report_seen_pending;  // a crash notice is listed whose report is not marked seen yet
};

}  // namespace fyr_editor
