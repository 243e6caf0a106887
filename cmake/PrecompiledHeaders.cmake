# Precompiled headers for the test programs. GoogleTest's header alone is
# over a second of parsing in each of the many test files; each test program
# compiles it once. (The libraries gain little from one here: loading a large
# precompiled header costs about what it saves.)
#
# Off by default when a compiler launcher (ccache) is set: ccache does not
# cache compilations that use a precompiled header unless told to be sloppy
# about it, so there the cache is the faster choice.
if(CMAKE_CXX_COMPILER_LAUNCHER OR KB_FUZZ)
  set(kb_pch_default OFF)
else()
  set(kb_pch_default ON)
endif()
option(KB_PRECOMPILED_HEADERS "Precompile GoogleTest and common standard headers for the test programs"
  ${kb_pch_default})

# Configured by no macro of ours: including them in every test file changes
# no meaning.
set(KB_TEST_HEADERS <gtest/gtest.h> <algorithm> <filesystem> <thread>)

# kb_precompile_test_headers(TARGET): TARGET compiles the test headers into
# a precompiled header of its own (one per program: the programs' flags
# differ, e.g. -D_REENTRANT of SDL's and X11's packages).
function(kb_precompile_test_headers target)
  if(KB_PRECOMPILED_HEADERS)
    target_precompile_headers(${target} PRIVATE ${KB_TEST_HEADERS})
  endif()
endfunction()
