// The C heap of a process that drives a CPU Vulkan driver. Not part of
// vorn.h: the few programs' start-ups that call it include it.
#pragma once

#include <string>

// Keeps the C heap's large blocks in the process. A CPU Vulkan driver
// allocates and frees the same large blocks every frame (vertex and bin
// buffers of a draw); with the C library's defaults each of them is mapped
// afresh, faulted in page by page and unmapped again, and the heap's top is
// handed back as soon as 128 KiB of it is free. This keeps blocks up to
// 32 MiB inside the heap, grows the heap 64 MiB at a time and never trims
// it, so that a frame reuses the pages of the last one. Call it first thing
// in a program, before any device is made (vorn_BeginVulkanDevice calls it
// too); later calls do nothing. Without the GNU C library it does nothing.
void vorn_KeepHostHeapResident(void);

// The same settings for a process we start (an X server) as the C library's
// tunables variable, "GLIBC_TUNABLES=...". `inherited` is that variable's
// value in our environment (null when unset): its settings come first, ours
// after them.
std::string vorn_HostHeapTunables(const char *inherited);
