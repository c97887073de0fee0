# How executables are linked.
#
# lld links the large test executables several times faster than the default
# linker (about 7 s against 57 s for the biggest sanitizer one), and the
# sanitizer build links twenty of them.
find_program(ZC_LLD ld.lld)
if(ZC_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# An executable records only the shared libraries it calls: the toolkit and
# web view that the framework links, with the dozens of libraries beneath them,
# are loaded, relocated and scanned by the leak check at every start of a test
# process that never calls them.
add_link_options(LINKER:--as-needed)

# The sanitizers leave millions of absolute pointers in an executable's data
# (one or more per instrumented global and per undefined-behaviour check). A
# position-independent executable has the loader relocate each of them at
# every start, which cost every test process over a second before main, so
# the sanitizer build links its executables at a fixed address. It builds no
# shared library either, so none of its objects is compiled position-
# independent: that code's extra indirections cost compile time too.
if(ZC_SANITIZE)
  add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
  set(CMAKE_POSITION_INDEPENDENT_CODE OFF)
  add_compile_options(-fno-pie)
endif()

# Static libraries are archived thin: the archive names its objects rather
# than holding copies of them, which for the sanitizer build's program
# library meant writing near a gigabyte (about 15 s) before any test could
# link. Only this build's own links read them.
set(CMAKE_C_ARCHIVE_CREATE "<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>")
set(CMAKE_C_ARCHIVE_APPEND "<CMAKE_AR> qT <TARGET> <LINK_FLAGS> <OBJECTS>")
set(CMAKE_CXX_ARCHIVE_CREATE "<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>")
set(CMAKE_CXX_ARCHIVE_APPEND "<CMAKE_AR> qT <TARGET> <LINK_FLAGS> <OBJECTS>")
