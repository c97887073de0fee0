# Precompiled headers: the library headers nearly every file includes, read
# and parsed once per build instead of once per batch. GCC uses a
# precompiled header only in a compile with the same code-generation options
# (warnings, sanitizers, -fPIC or -fPIE) in which every macro defined when
# it was made is defined alike (a compile may define more), so there is one
# for the libraries (position-independent code) and one for the test
# executables (position-independent executables, with GoogleTest), each
# shared by every target of its kind. The sanitizer build compiles every
# object position-dependent (cmake/linking.cmake), so there the two differ
# only in GoogleTest.
# -Winvalid-pch, which CMake adds and CI's -Werror makes fatal, stops a build
# that would quietly parse everything again.
option(ZC_PRECOMPILED_HEADERS "Precompile the standard library, Asio, fmt, JSON and GoogleTest headers" ON)

# The headers that most of the program's files include, directly or through
# the framework's headers; a file that includes none of them pays only for
# loading the precompiled header, a fraction of a second.
set(ZC_PCH_LIBRARY_HEADERS
    <algorithm> <any> <array> <atomic> <chrono> <cmath> <condition_variable> <cstddef> <cstdint> <deque>
    <expected> <filesystem> <functional> <iomanip> <list> <map> <memory> <mutex> <optional> <span> <sstream>
    <string> <string_view> <tuple> <unordered_map> <utility> <variant> <vector>
    <asio/any_io_executor.hpp> <asio/awaitable.hpp> <asio/co_spawn.hpp> <asio/detached.hpp>
    <asio/experimental/concurrent_channel.hpp> <asio/io_context.hpp> <asio/steady_timer.hpp>
    <asio/this_coro.hpp> <asio/use_awaitable.hpp> <fmt/format.h> <nlohmann/json.hpp>)
# The tests' files also wait on futures, write files and streams, and start
# threads.
set(ZC_PCH_TEST_HEADERS ${ZC_PCH_LIBRARY_HEADERS} <fstream> <future> <iostream> <set> <thread>
                        <asio/use_future.hpp> <gtest/gtest.h>)

# How the libraries' objects and the executables' own are compiled, for a
# target that must match the other kind's precompiled header.
if(CMAKE_POSITION_INDEPENDENT_CODE)
  set(ZC_LIBRARY_CODE_OPTIONS ${CMAKE_CXX_COMPILE_OPTIONS_PIC})
  set(ZC_EXECUTABLE_CODE_OPTIONS ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
else()
  set(ZC_LIBRARY_CODE_OPTIONS "")
  set(ZC_EXECUTABLE_CODE_OPTIONS "")
endif()

# zc_precompile(target LIBRARY|TEST): the target builds the precompiled
# header of its kind.
function(zc_precompile target kind)
  if(ZC_PRECOMPILED_HEADERS)
    target_precompile_headers(${target} PRIVATE ${ZC_PCH_${kind}_HEADERS})
  endif()
endfunction()

# zc_reuse_precompiled(target donor): the target uses the header the donor
# precompiled; both must compile with the same options and definitions.
function(zc_reuse_precompiled target donor)
  if(ZC_PRECOMPILED_HEADERS)
    target_precompile_headers(${target} REUSE_FROM ${donor})
  endif()
endfunction()

# zc_reuse_library_precompiled(target): an executable that links the
# libraries but not the test helpers uses the libraries' precompiled header,
# compiled as they are: position-independent code rather than a position-
# independent executable's, which linking into an executable accepts.
function(zc_reuse_library_precompiled target)
  if(ZC_PRECOMPILED_HEADERS)
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(${target} PRIVATE ${ZC_LIBRARY_CODE_OPTIONS})
    target_precompile_headers(${target} REUSE_FROM tirlo)
  endif()
endfunction()
