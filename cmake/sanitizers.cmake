# Applied globally so that every object, including test support code, is
# instrumented the same way; mixing instrumented and plain objects hides faults.
if(ZC_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # A sanitizer's report needs only functions, files and lines to name where
  # it happened: the line tables, without the types and variables of full
  # debug information, which were most of every object and of each link.
  add_compile_options(-g1)
  # Each memory access is checked by a call into the runtime rather than by
  # the check written out in place: the same checks and reports, in objects
  # that compile about a tenth faster, the test files above all.
  add_compile_options(--param=asan-instrumentation-with-call-threshold=0)
endif()
