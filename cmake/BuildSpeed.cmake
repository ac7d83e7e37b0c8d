# What keeps a clean build short on a small machine.

# lld links the many test programs several times faster than the default linker.
option(VQV_LLD "Link with lld when the compiler accepts it" ON)
if(VQV_LLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld VQV_HAVE_LLD)
  if(VQV_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

# RelWithDebInfo keeps line tables and function names only (-g1): backtraces still name functions,
# files and lines, and compiling takes a fifth less time. VQV_DEBUG_INFO=-g gives full debug
# information (local variables and types) back.
set(VQV_DEBUG_INFO -g1 CACHE STRING "Debug information option of RelWithDebInfo builds")
string(REGEX REPLACE "(^| )-g[0-9]*( |$)" "\\1${VQV_DEBUG_INFO}\\2" CMAKE_CXX_FLAGS_RELWITHDEBINFO
       "${CMAKE_CXX_FLAGS_RELWITHDEBINFO}")
