# Builds the web interface (ui/) and compiles its output folder into a target
# as the embedded asset table. The interface is rebuilt when any of its
# sources changes, and the table source is regenerated after every rebuild.
#
# The table is a library of its own that depends on nothing of the program:
# a target's custom commands wait until everything it links is built, so as a
# source of the program's library the interface was built only after the
# framework, with one processor idle, and the program's files waited for it.
function(zc_embed_ui target)
  set(ui_dir ${PROJECT_SOURCE_DIR}/ui)
  set(dist ${CMAKE_BINARY_DIR}/ui-dist)
  set(stamp ${CMAKE_BINARY_DIR}/ui-dist.stamp)
  set(table ${CMAKE_BINARY_DIR}/generated/embedded_asset_table.cpp)

  file(GLOB_RECURSE ui_sources CONFIGURE_DEPENDS ${ui_dir}/src/* ${ui_dir}/public/*)
  list(APPEND ui_sources
       ${ui_dir}/index.html ${ui_dir}/package.json ${ui_dir}/package-lock.json
       ${ui_dir}/vite.config.ts ${ui_dir}/svelte.config.js ${ui_dir}/tsconfig.json)

  # The page is named as an output too, so a removed build folder is rebuilt.
  add_custom_command(
    OUTPUT ${stamp} ${dist}/index.html
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/build-ui ${dist}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${ui_sources} ${PROJECT_SOURCE_DIR}/scripts/build-ui
    COMMENT "Building the web interface"
    VERBATIM)

  add_executable(zc_embed_assets ${PROJECT_SOURCE_DIR}/cmake/embed_assets/main.cpp)
  target_link_libraries(zc_embed_assets PRIVATE PkgConfig::OPENSSL zc_warnings)

  add_custom_command(
    OUTPUT ${table}
    COMMAND zc_embed_assets ${dist} ${table}
    DEPENDS zc_embed_assets ${stamp}
    COMMENT "Embedding the web interface"
    VERBATIM)

  # The table is all data and changes with every interface build, so it
  # compiles on its own rather than taking a batch of sources with it.
  add_library(zc_embedded_ui STATIC ${table})
  target_include_directories(zc_embedded_ui PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(zc_embedded_ui PRIVATE zc_warnings)
  target_link_libraries(${target} PUBLIC zc_embedded_ui)
endfunction()
