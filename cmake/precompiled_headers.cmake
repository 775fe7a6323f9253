# Precompiled headers for the editor library and the test programs. Most of a
# test file's compile time under the sanitizers went into parsing the same
# headers again (GoogleTest, the toolkit's headers, the editor record and all
# it includes): parsed once per target or test folder, they are loaded instead.
#
# On by default for a clang build without a compiler launcher (scripts/test's
# clean builds). Clang loads a precompiled header lazily: an editor test file
# under the sanitizers took 3.3 CPU-seconds instead of 5.5. GCC's precompiled
# headers (over 100 MB each here) gained nothing: the parsing time they saved
# went into the page faults of mapping them (user time down a quarter, system
# time up two to three seconds a file). A build through ccache keeps them off
# by default: ccache does not cache a compile that uses one unless told to be
# sloppy, and its cache hits save more.
#
# Every source of a target then sees the precompiled headers first. A source
# that must define a macro before one of them (XXH_STATIC_LINKING_ONLY before
# xxhash.h) gets the source property SKIP_PRECOMPILE_HEADERS. A build with
# -DFYR_PRECOMPILE_HEADERS=OFF shows a source that leans on them for an
# include of its own.

set(fyr_pch_default OFF)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(fyr_pch_default ON)
endif()
option(FYR_PRECOMPILE_HEADERS "Precompile the headers most sources include" ${fyr_pch_default})

# The standard headers most of the tree's sources include.
set(FYR_PCH_STD_HEADERS <algorithm> <atomic> <cmath> <cstdio> <cstdlib> <cstring> <functional> <map>
    <memory> <set> <string> <vector>)

# fyr_precompile_headers(target headers...): precompiles `headers` for every
# source of `target` when FYR_PRECOMPILE_HEADERS is on.
function(fyr_precompile_headers target)
  if(FYR_PRECOMPILE_HEADERS)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()
