# Unity builds: a target's sources compiled together in batches. Most of a
# file's compile time goes to the library templates (Asio's coroutines, fmt,
# the standard library) that every file of a target instantiates again, and a
# batch instantiates them once.
#
# A batch holds files of one top-level folder of the target only (db, tools,
# sql, ...; a test executable's files are all of one), so adding or removing
# a file changes the batches of that folder and no other: the rest of the
# build, and the compiler cache's copies of it, stay as they were. Batches
# of single subfolders were cheaper to keep stable but most held a handful
# of files, each instantiating the same templates again. A file whose
# file-local names would meet another file's in a batch compiles on its own
# (the source property SKIP_UNITY_BUILD_INCLUSION); cmake/check_unity_names.py,
# which runs with the tests, names every such meeting.
option(ZC_UNITY_BUILD "Compile each target's files together in batches" ON)

# zc_unity_build(target max_files): each top-level folder's C++ sources of
# the target, in path order, in as few batches of at most max_files as it
# takes, of even sizes. Call it in the folder that made the target, after
# its sources are added.
function(zc_unity_build target max_files)
  if(NOT ZC_UNITY_BUILD)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(folders)
  foreach(source IN LISTS sources)
    get_source_file_property(skip ${source} SKIP_UNITY_BUILD_INCLUSION)
    if(skip OR NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} OUTPUT_VARIABLE path)
    cmake_path(RELATIVE_PATH path BASE_DIRECTORY ${source_dir} OUTPUT_VARIABLE relative)
    # The first folder of the path; "top" for a file at the top.
    set(folder top)
    if(relative MATCHES "^([^/]+)/")
      set(folder ${CMAKE_MATCH_1})
    endif()
    string(MAKE_C_IDENTIFIER "${folder}" key)
    list(APPEND folders ${key})
    list(APPEND files_${key} ${source})
  endforeach()
  list(REMOVE_DUPLICATES folders)
  foreach(key IN LISTS folders)
    list(SORT files_${key})
    list(LENGTH files_${key} count)
    math(EXPR batches "(${count} + ${max_files} - 1) / ${max_files}")
    set(index 0)
    foreach(source IN LISTS files_${key})
      # Spreads the folder's files evenly over its batches.
      math(EXPR batch "${index} * ${batches} / ${count}")
      set_source_files_properties(${source} PROPERTIES UNITY_GROUP ${key}_${batch})
      math(EXPR index "${index} + 1")
    endforeach()
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()
