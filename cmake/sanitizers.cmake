# SPINDREL_SANITIZE=ON builds everything with AddressSanitizer and UndefinedBehaviorSanitizer.
option(SPINDREL_SANITIZE "Build with ASan + UBSan" OFF)
if(SPINDREL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
