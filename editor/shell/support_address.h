// The e-mail address that crash messages and notices ask the user to write
// to: the build setting FYR_SUPPORT_ADDRESS.
#pragma once

#ifndef FYR_SUPPORT_ADDRESS
#define FYR_SUPPORT_ADDRESS "sparkweave-support@example.com"
#endif

namespace fyr_editor {

constexpr const char *kSupportAddress = FYR_SUPPORT_ADDRESS;

}  // namespace fyr_editor
