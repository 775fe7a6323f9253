#include "xvfb.h"

#include <GLFW/glfw3.h>
#include <vorn_vulkan/core/host_heap.h>

#include <csignal>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <vector>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace vorn_test {
namespace {

pid_t server = 0;

void stop(pid_t &started) {
    if (started <= 0) return;
    kill(started, SIGTERM);
    waitpid(started, nullptr, 0);
    started = 0;
}

void stop_server() { stop(server); }

// Whether the server of display `number` accepts a connection on its socket.
bool accepts_connections(int number) {
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    snprintf(address.sun_path, sizeof address.sun_path, "/tmp/.X11-unix/X%d", number);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    bool ok = connect(fd, (sockaddr *)&address, sizeof address) == 0;
    close(fd);
    return ok;
}

// Our environment for the server, with the heap settings of our own
// process: the server copies each frame's image out of a request buffer it
// grows and shrinks again per request, which with the C library's defaults
// maps and unmaps megabytes every frame.
std::vector<char *> server_environment(std::vector<std::string> &storage) {
    storage.clear();
    for (char **variable = environ; *variable; ++variable)
        if (strncmp(*variable, "GLIBC_TUNABLES=", 15) != 0) storage.push_back(*variable);
    storage.push_back(vorn_HostHeapTunables(getenv("GLIBC_TUNABLES")));
    std::vector<char *> pointers;
    for (std::string &variable : storage) pointers.push_back(variable.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Starts Xvfb on a free display (it writes the number it took to our pipe)
// and keeps its process id in `started`. Returns the number, or -1.
int spawn_server(pid_t &started) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    std::string fd = std::to_string(fds[1]);
    const char *argv[] = {"/usr/bin/Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-noreset",
                          "-nolisten", "tcp", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 0, 0);
    std::vector<std::string> storage;
    std::vector<char *> environment = server_environment(storage);
    int failed = posix_spawn(&started, argv[0], &actions, nullptr, (char *const *)argv, environment.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    // Xvfb writes the number and its newline apart: read up to the newline,
    // or it fails writing into a closed pipe.
    char number[32] = {};
    size_t got = 0;
    while (!failed && got < sizeof number - 1) {
        ssize_t n = read(fds[0], number + got, 1);
        if (n <= 0 || number[got] == '\n') break;
        got += (size_t)n;
    }
    close(fds[0]);
    if (got == 0) {
        stop(started);
        return -1;
    }
    return atoi(number);
}

// A started server that accepts connections: its display number, or -1
// (nothing left running).
int start_ready_server(pid_t &started) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        int number = spawn_server(started);
        if (number < 0) continue;
        bool ready = false;
        for (int wait = 0; wait < 100 && !ready && started > 0; ++wait) {
            if (waitpid(started, nullptr, WNOHANG) != 0) started = 0;  // it went away
            ready = started > 0 && accepts_connections(number);
            if (!ready) usleep(20000);
        }
        if (ready) return number;
        stop(started);
    }
    return -1;
}

// The name of display `number`, ":N". Formatted in place: an optimised build
// warns falsely about a string concatenation here.
std::string display_name(int number) {
    char name[16];
    snprintf(name, sizeof name, ":%d", number);
    return name;
}

// Starts a server and points DISPLAY at it. Servers started by several test
// programs at once can race for one display number, and the loser goes
// away: a server is kept only once its socket takes a connection. With
// -noreset the server does not reset (refusing connections for a moment)
// each time its last client leaves, as it does between tests.
bool start_server() {
    if (access("/usr/bin/Xvfb", X_OK) != 0) return false;
    const int number = start_ready_server(server);
    if (number < 0) return false;
    setenv("DISPLAY", display_name(number).c_str(), 1);
    atexit(stop_server);
    return true;
}

}  // namespace

bool ensure_display() {
    static int state = -1;
    if (state < 0) {
        const char *display = getenv("DISPLAY");
        state = (display && *display) ? 1 : (start_server() ? 1 : 0);
    }
    return state == 1;
}

PrivateServer start_private_server() {
    PrivateServer result;
    if (access("/usr/bin/Xvfb", X_OK) != 0) return result;
    const int number = start_ready_server(result.pid);
    if (number >= 0) result.display = display_name(number);
    return result;
}

}  // namespace vorn_test
