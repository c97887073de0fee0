# Every target of ours gets the same warnings; CI turns them into errors.
add_library(zc_warnings INTERFACE)
target_compile_options(zc_warnings INTERFACE -Wall -Wextra -Wpedantic)
# GCC 12 reports a mismatched allocation for every Asio coroutine frame (and
# for our own malloc-backed operator new in the decoder fuzz test) once it
# inlines the frame's allocator at -O2; the pairs do match, so the report
# would only break optimised builds.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(zc_warnings INTERFACE -Wno-mismatched-new-delete)
endif()
if(ZC_WARNINGS_AS_ERRORS)
  target_compile_options(zc_warnings INTERFACE -Werror)
endif()
