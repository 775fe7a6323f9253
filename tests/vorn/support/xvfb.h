// An X display for window tests: the one the environment names, or a private
// Xvfb server started on first use and stopped when the program ends.
#pragma once

namespace vorn_test {

// True when DISPLAY names a display we can reach (starting Xvfb when it
// names none). Window tests skip themselves when this is false.
bool ensure_display();

}  // namespace vorn_test
