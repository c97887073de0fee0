// The one source of the target that builds the test executables' precompiled
// header (cmake/precompiled_headers.cmake): CMake precompiles a header only
// for a target that compiles something. Nothing links its object.
