# Applied globally so that every object, including test support code, is
# instrumented the same way; mixing instrumented and plain objects hides faults.
if(ZC_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
