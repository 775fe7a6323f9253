// An in-process watchdog for tests that could hang (a frame that waits for a
// semaphore nothing signals, say): while it lives, a thread of its own waits
// for it to be destroyed; when the time limit passes first, the program says
// what hung and exits with a failure, so that a hang fails the run instead of
// holding it, and the exit handlers still stop a private X server.
#pragma once

#include <future>
#include <string>

namespace vorn_test {

class Watchdog {
  public:
    Watchdog(const std::string &what, unsigned seconds);
    ~Watchdog();
    Watchdog(const Watchdog &) = delete;
    Watchdog &operator=(const Watchdog &) = delete;

  private:
    std::promise<void> finished;
    std::future<void> guard;
};

}  // namespace vorn_test
