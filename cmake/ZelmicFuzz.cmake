# zelmic_fuzz_target(NAME <name> SOURCES <files...> [LIBS <targets...>]
#                    [INCLUDES <dirs...>] [RUNS <n>])
#
# A fuzz target is one LLVMFuzzerTestOneInput plus a FuzzSeeds() function
# that returns typical inputs. Every build gets <name>_smoke, which runs the
# target over RUNS inputs mutated from the seeds with a fixed random sequence
# (a test named <name>.smoke); a clang build also gets <name>, the libFuzzer
# binary, listed for scripts/fuzz.
set(ZELMIC_FUZZ_DRIVER ${CMAKE_CURRENT_LIST_DIR}/../tests/fuzz/FuzzDriver.cpp)

function(zelmic_fuzz_target)
  cmake_parse_arguments(F "" "NAME;RUNS" "SOURCES;LIBS;INCLUDES" ${ARGN})
  if(NOT F_RUNS)
    set(F_RUNS 20000)
  endif()
  add_executable(${F_NAME}_smoke ${F_SOURCES} ${ZELMIC_FUZZ_DRIVER})
  target_link_libraries(${F_NAME}_smoke PRIVATE ${F_LIBS})
  target_include_directories(${F_NAME}_smoke PRIVATE ${F_INCLUDES})
  add_test(NAME ${F_NAME}.smoke COMMAND ${F_NAME}_smoke -runs=${F_RUNS})
  set_tests_properties(${F_NAME}.smoke PROPERTIES TIMEOUT 180)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # FuzzSeeds() lives in the target's source; the seeds file is written by
    # the smoke binary (-write_seeds=DIR) for libFuzzer to start from.
    add_executable(${F_NAME} ${F_SOURCES})
    target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
    target_include_directories(${F_NAME} PRIVATE ${F_INCLUDES})
    set_property(GLOBAL APPEND PROPERTY ZELMIC_FUZZ_TARGETS ${F_NAME})
  endif()
endfunction()

# After every subsystem has declared its targets: one target that builds them
# all, and the list scripts/fuzz runs.
function(zelmic_fuzz_finish)
  get_property(targets GLOBAL PROPERTY ZELMIC_FUZZ_TARGETS)
  set(all "")
  foreach(t ${targets})
    list(APPEND all ${t} ${t}_smoke)
  endforeach()
  add_custom_target(fuzz_all DEPENDS ${all})
  string(REPLACE ";" "\n" lines "${targets}")
  file(WRITE ${CMAKE_BINARY_DIR}/fuzz_targets.txt "${lines}\n")
endfunction()
