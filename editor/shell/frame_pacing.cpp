// Pacing of the main loop: the wait between passes.
#include "editor/shell/frame_pacing.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <chrono>
#include <thread>

#include "editor/platform/clock.h"
#include "editor/shell/editor.h"

namespace fyr_editor {

// Times are in microseconds and unsigned, so neither earlier time may lie after now_us: the
// difference would wrap to a huge value.
PassWait ChoosePassWait(u64 now_us, u64 pass_started_us, u64 last_input_us, u32 refresh_interval_us,
                        bool animating) {
    const bool idle = !animating && now_us - last_input_us >= kActiveAfterInputUs;
    const u64 interval = idle ? kIdlePassIntervalUs : refresh_interval_us;
    const u64 spent = now_us - pass_started_us;
    // A pass that overran its interval gets no wait; the test also keeps the subtraction from
    // wrapping.
    return {spent >= interval ? 0 : interval - spent, idle};
}

u32 RefreshIntervalUs(int refresh_rate) {
    if (refresh_rate <= 0 || refresh_rate > 1000) return kDefaultRefreshIntervalUs;
    // Adding half the divisor rounds to the nearest microsecond: 60 Hz gives 1000030 / 60 = 16667,
    // not 16666.
    return (u32)((1000000 + refresh_rate / 2) / refresh_rate);
}

bool Editor::LoopIsAnimating() const {
    if ((status_playing && !paused) || preset_preview_open || animation_playing || sprite_data_playing) return true;
    if (file_op_thread || recovery_thread || request_code.load() != 0 || library_busy.load()) return true;
    if (notifications.count > 0) return true;
    // GetIO needs a current context, so this check has to come first.
    if (!ImGui::GetCurrentContext()) return false;
    const ImGuiIO &io = ImGui::GetIO();
    if (io.WantTextInput) return true;
    for (bool down : io.MouseDown)
        if (down) return true;
    return false;
}

void Editor::WaitForNextPass() {
    const u64 now = NowMicroseconds();
    // The first pass counts as input, so the loop starts out active.
    if (!pass_started_us) last_input_us = now;
    const PassWait wait =
        ChoosePassWait(now, pass_started_us ? pass_started_us : now, last_input_us,
                       refresh_interval_us ? refresh_interval_us : kDefaultRefreshIntervalUs, LoopIsAnimating());
    if (wait.on_events) {
        glfwWaitEventsTimeout((double)wait.wait_us / 1e6);
        const u64 woke = NowMicroseconds();
        // Waking well before the timeout means an event arrived; recording it as input keeps the
        // following passes at the refresh rate.
        if (woke + kWakeSlackUs < now + wait.wait_us) last_input_us = woke;
    } else if (wait.wait_us) {
        std::this_thread::sleep_for(std::chrono::microseconds(wait.wait_us));
    }
    // Taken after the wait, so the next call subtracts only the time the pass itself took.
    pass_started_us = NowMicroseconds();
}

}  // namespace fyr_editor
