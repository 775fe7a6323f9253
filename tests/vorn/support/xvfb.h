// An X display for window tests: the one the environment names, or a private
// Xvfb server started on first use and stopped when the program ends.
#pragma once

#include <sys/types.h>

#include <string>

namespace vorn_test {

// True when DISPLAY names a display we can reach (starting Xvfb when it
// names none). Window tests skip themselves when this is false.
bool ensure_display();

// An Xvfb server of a test's own, which the test may stop or kill (by its
// process id) while its clients run: its display name (":N") and process id;
// a pid of 0 when none could be started. The caller ends it.
struct PrivateServer {
    std::string display;
    pid_t pid = 0;
};
PrivateServer start_private_server();

}  // namespace vorn_test
