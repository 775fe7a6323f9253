// Frame-limited runs of the real program for the end-to-end test.
#include "FYREditor/test_hooks.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A whole positive number from the environment, or 0.
long EnvironmentCount(const char *name) {
    const char *text = getenv(name);
    if (!text || !*text) return 0;
    char *end = nullptr;
    const long value = strtol(text, &end, 10);
    return *end == 0 && value > 0 ? value : 0;
}

// The toolkit's own record of the windows it drew in its last frame.
void PrintToolkitWindows() {
    const ImGuiContext &g = *GImGui;
    printf("Toolkit frame %d\n", g.FrameCount);
    for (const ImGuiWindow *window : g.Windows)
        if (window->Active && window->RootWindow == window)
            printf("Window %.0f %.0f %.0f %.0f %s\n", window->Pos.x, window->Pos.y, window->Size.x, window->Size.y,
                   window->Name);
}

void PauseForTest(long frame, u64 window) {
    PrintToolkitWindows();
    printf("Paused after frame %ld (window %llu)\n", frame, (unsigned long long)window);
    fflush(stdout);
    char byte = 0;
    while (read(STDIN_FILENO, &byte, 1) < 0 && errno == EINTR) {
    }
}

// What FYR_TEST_WATCH reports: the last lines printed.
struct Watch {
    std::string popups = "-";
    std::string library = "-";
    int request = 0;
    bool input_closes = false;
};

std::string OpenPopupNames() {
    std::string names;
    for (const ImGuiPopupData &popup : GImGui->OpenPopupStack) {
        char id[16];
        snprintf(id, sizeof id, "#%08X", popup.PopupId);
        names += " ";
        names += popup.Window ? popup.Window->Name : id;
    }
    return names;
}

void ReportChanges(fyr_editor::Editor *editor, Watch *watch) {
    const std::string popups = OpenPopupNames();
    if (popups != watch->popups) printf("Open popups:%s\n", popups.c_str());
    watch->popups = popups;
    const int request = editor->request_code.load();
    if (request != watch->request) printf("Request code %d\n", request);
    watch->request = request;
    const fyr_effect_library *library = editor->library;
    char text[400] = "none";
    if (library)
        snprintf(text, sizeof text, "%s, %u items, modified %u", library->has_file ? library->file_name.data : "unsaved",
                 library->effects.count, (unsigned)library->modified);
    if (watch->library != text) printf("Library %s\n", text);
    watch->library = text;
    fflush(stdout);
}

// Once resumed: a byte or the end of standard input, without waiting.
bool InputArrived() {
    char byte = 0;
    const ssize_t got = read(STDIN_FILENO, &byte, 1);
    return got >= 0 || (errno != EAGAIN && errno != EINTR);
}

}  // namespace

bool RunTestFrames(fyr_editor::Editor *editor) {
    const long frames = EnvironmentCount("FYR_TEST_FRAMES");
    if (frames == 0) return false;
    const long pause_frame = EnvironmentCount("FYR_TEST_PAUSE_FRAME");
    long frame = 0;
    Watch watch;
    const bool watching = EnvironmentCount("FYR_TEST_WATCH") > 0;
    if (EnvironmentCount("FYR_TEST_UNSAVED") && editor->library) editor->library->modified = 1;
    // As the main loop starts.
    editor->ResetFrameTiming();
    while (editor->RunFramePass()) {
        ++frame;
        if (watching) ReportChanges(editor, &watch);
        if (frame == pause_frame) {
            PauseForTest(frame, editor->window.native_window);
            watch.input_closes = watching && fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK) == 0;
        }
        const bool asked = watch.input_closes && InputArrived();
        if (asked) watch.input_closes = false;
        if (frame == frames || asked) fyr_editor::Editor::OnWindowClose(editor->window.window);
    }
    printf("Frames run: %ld\n", frame);
    fflush(stdout);
    return true;
}
