# Warnings and sanitizers for every target of the project: call halvern_target_options(target).
function(halvern_target_options target)
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wpedantic -Wshadow>
    $<$<COMPILE_LANGUAGE:C>:-Wall -Wextra -Wpedantic -Wshadow>)
  if(HALVERN_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# g++'s "undefined" leaves out floating values converted to an integer type that cannot hold them, which
# clang's includes: named here, both compilers check them.
if(HALVERN_SANITIZE)
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined,float-cast-overflow)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()

# The fuzz build: clang only. Every object carries the fuzzer's coverage instrumentation and both
# sanitizers; only the fuzz targets link libFuzzer's main (tests/fuzz).
if(HALVERN_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "HALVERN_FUZZ needs clang: configure with CC=clang CXX=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
