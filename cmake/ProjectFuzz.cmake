# halvern_add_fuzz_target(<name> SOURCES <files...> LIBS <libs...>)
#
# One fuzz target. Its sources define LLVMFuzzerTestOneInput (one input run through a reader) and
# FuzzSeeds (its starting inputs); see tests/fuzz/FuzzTarget.h. Always built: the replay test
# fuzz_replay_<name>, which runs the seeds and every finding kept in tests/fuzz/findings/<name> under the
# build's sanitizers. With HALVERN_FUZZ also fuzz_<name>, the libFuzzer program that scripts/fuzz runs.
function(halvern_add_fuzz_target name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  set(fuzz_dir ${CMAKE_SOURCE_DIR}/tests/fuzz)
  add_library(fuzz_${name}_objects OBJECT ${F_SOURCES})
  halvern_target_options(fuzz_${name}_objects)
  target_link_libraries(fuzz_${name}_objects PUBLIC fuzz_support ${F_LIBS})

  add_project_test(fuzz_replay_${name} SOURCES ${fuzz_dir}/ReplayMain.cpp LIBS fuzz_${name}_objects LABEL unit)
  target_compile_definitions(fuzz_replay_${name} PRIVATE HALVERN_FUZZ_FINDINGS="${fuzz_dir}/findings/${name}")

  if(HALVERN_FUZZ)
    add_executable(fuzz_${name} ${fuzz_dir}/FuzzTarget.h)
    target_link_libraries(fuzz_${name} PRIVATE fuzz_${name}_objects)
    set_target_properties(fuzz_${name} PROPERTIES LINKER_LANGUAGE CXX)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  endif()
endfunction()
