/*
 * A thread waits, up to the time limit, on a promise that the destructor fulfils.
 */
#include "watchdog.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace vorn_test {

Watchdog::Watchdog(const std::string &what, unsigned seconds) {
    guard = std::async(std::launch::async, [done = finished.get_future(), what, seconds]() {
        if (done.wait_for(std::chrono::seconds(seconds)) == std::future_status::ready) return;
        fprintf(stderr, "Hang: %s did not finish within %u s.\n", what.c_str(), seconds);
        fflush(stderr);
        std::exit(1);
    });
}

Watchdog::~Watchdog() {
    // Must come before get(), which would otherwise block until the limit passed and the program
    // exited.
    finished.set_value();
    guard.get();
}

}  // namespace vorn_test
