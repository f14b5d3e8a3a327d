# Checks that clang-format (Debian's clang-format 14, with the repository's
# .clang-format) would change no .h or .cpp of the tree. Another version of
# clang-format formats some constructs differently, so the check skips itself
# without version 14 (ctest shows it as skipped, not passed).
# Run as: cmake -DROOT=<repository> -DCLANG_FORMAT=<program> -P CheckFormat.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT CLANG_FORMAT)
  message("clang-format 14 is not installed (package clang-format-14): format not checked")
  return()
endif()
execute_process(COMMAND ${CLANG_FORMAT} --version OUTPUT_VARIABLE version)
if(NOT version MATCHES "version 14\\.")
  message("${CLANG_FORMAT} is not clang-format 14 (${version}): format not checked")
  return()
endif()

set(folders platform common diagbench romcheck mcucheck sim tests bench)
set(globs "")
foreach(folder ${folders})
  list(APPEND globs ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp)
endforeach()
file(GLOB_RECURSE sources RELATIVE ${ROOT} ${globs})

execute_process(COMMAND ${CLANG_FORMAT} --dry-run --Werror --style=file ${sources}
                WORKING_DIRECTORY ${ROOT} RESULT_VARIABLE status ERROR_VARIABLE report)
if(NOT status EQUAL 0)
  string(REGEX MATCHALL "[^\n]+: error: code should be clang-formatted" lines "${report}")
  set(files "")
  foreach(line ${lines})
    string(REGEX REPLACE ":[0-9]+:[0-9]+: error: code should be clang-formatted$" "" file "${line}")
    list(APPEND files ${file})
  endforeach()
  list(REMOVE_DUPLICATES files)
  list(JOIN files "\n  " listed)
  message(FATAL_ERROR "clang-format would change these files (run clang-format -i on them):\n  ${listed}\n${report}")
endif()
