// Opening web addresses that help pages, insights and author notes link to.
// Only "http://" and "https://" addresses are opened, each handed as one
// argument to the desktop's opener ("xdg-open") started without a shell;
// anything else is refused.
#pragma once

#include <cstddef>

namespace fyr_editor {

// Whether `length` bytes of `link` form an address that may be opened:
// "http://" or "https://" followed by at least one character, with no
// control characters, spaces or quotes.
bool IsOpenableWebAddress(const char *link, size_t length);

// Opens the address with the desktop's opener; false when it is refused or
// the opener could not be started. The started program is reaped in the
// background.
bool OpenWebAddress(const char *link, size_t length);

// Replaces the start of the opener (tests): the hook is given the argument
// vector (program first, null-terminated). A null hook restores the real
// start.
typedef bool (*WebOpenerHook)(const char *const *argv, void *user);
void SetWebOpenerHook(WebOpenerHook hook, void *user);

}  // namespace fyr_editor
