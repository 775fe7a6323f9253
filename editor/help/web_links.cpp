/*
 * An address passes the check, is copied into an argument vector and then goes either to the
 * installed hook or to a spawned opener process. A detached thread waits for that process, so the
 * caller never blocks on it.
 */
#include "editor/help/web_links.h"

#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>

extern char **environ;

namespace fyr_editor {

namespace {

constexpr const char *kOpener = "xdg-open";
constexpr size_t kLongestAddress = 4096;

std::atomic<WebOpenerHook> opener_hook{nullptr};
std::atomic<void *> opener_user{nullptr};

bool StartsWith(const char *text, size_t length, const char *prefix) {
    const size_t n = strlen(prefix);
    return length > n && strncmp(text, prefix, n) == 0;
}

// Characters a shell or a desktop opener might read as more than part of
// the address.
bool AllowedCharacter(unsigned char c) {
    return c > 0x20 && c != 0x7F && c != '"' && c != '\'' && c != '`' && c != '\\';
}

void ReapLater(pid_t child) {
    try {
        std::thread([child] {
            int status = 0;
            waitpid(child, &status, 0);
        }).detach();
    } catch (const std::system_error &) {
        // Without a thread the child stays a zombie until the editor ends.
    }
}

}  // namespace

bool IsOpenableWebAddress(const char *link, size_t length) {
    if (!link || length > kLongestAddress) return false;
    if (!StartsWith(link, length, "http://") && !StartsWith(link, length, "https://")) return false;
    for (size_t i = 0; i < length; ++i)
        if (!AllowedCharacter((unsigned char)link[i])) return false;
    return true;
}

bool OpenWebAddress(const char *link, size_t length) {
    if (!IsOpenableWebAddress(link, length)) return false;
    // The copy supplies the terminator that argv needs and that the link may lack.
    const std::string address(link, length);
    const char *argv[] = {kOpener, address.c_str(), nullptr};
    if (WebOpenerHook hook = opener_hook.load(std::memory_order_acquire))
        return hook(argv, opener_user.load(std::memory_order_relaxed));
    pid_t child = 0;
    if (posix_spawnp(&child, kOpener, nullptr, nullptr, const_cast<char *const *>(argv), environ) != 0) return false;
    ReapLater(child);
    return true;
}

void SetWebOpenerHook(WebOpenerHook hook, void *user) {
    // The user pointer is stored before the hook. The release store pairs with the acquire load in
    // OpenWebAddress, so a thread that sees the new hook also sees its user pointer.
    opener_user.store(user, std::memory_order_relaxed);
    opener_hook.store(hook, std::memory_order_release);
}

}  // namespace fyr_editor
