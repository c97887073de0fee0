# Every target of ours gets the same warnings; CI turns them into errors.
add_library(zc_warnings INTERFACE)
target_compile_options(zc_warnings INTERFACE -Wall -Wextra -Wpedantic)
if(ZC_WARNINGS_AS_ERRORS)
  target_compile_options(zc_warnings INTERFACE -Werror)
endif()
