if(OVIK_SANITIZE)
  set(_ovik_san -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_compile_options(${_ovik_san})
  add_link_options(${_ovik_san})
  # g++ 12 reports maybe-uninitialized falsely in sanitized code (inside libstdc++ headers among
  # others); the release build keeps the warning.
  add_compile_options(-Wno-maybe-uninitialized)
endif()
