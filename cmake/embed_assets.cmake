# Builds the web interface (ui/) and compiles its output folder into a target
# as the embedded asset table. The interface is rebuilt when any of its
# sources changes, and the table source is regenerated after every rebuild.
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

  target_sources(${target} PRIVATE ${table})
  # The table is all data and changes with every interface build, so it
  # compiles on its own rather than taking a batch of sources with it.
  set_source_files_properties(${table} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
