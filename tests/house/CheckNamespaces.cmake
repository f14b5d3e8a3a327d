# Checks that each folder of sources holds one namespace: the outermost named
# namespace of every .h and .cpp in a folder is the same (anonymous namespaces
# and aliases do not count; nested ones belong to their outer namespace).
# The tree is clang-formatted, so a namespace opens at the start of a line
# ("namespace a::b {") and closes with "}  // namespace ..." (a namespace of
# one line, which gets no such comment, only forward-declares).
# Run as: cmake -DROOT=<repository> -P CheckNamespaces.cmake
cmake_minimum_required(VERSION 3.25)

set(folders platform common diagbench romcheck mcucheck sim tests bench)
set(globs "")
foreach(folder ${folders})
  list(APPEND globs ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp)
endforeach()
file(GLOB_RECURSE sources RELATIVE ${ROOT} ${globs})

set(seen_folders "")
foreach(src ${sources})
  get_filename_component(folder ${src} DIRECTORY)
  file(READ ${ROOT}/${src} text)
  # Forward declarations of another layer's classes ("namespace common { class TGauge; }") are no code of the folder.
  string(REGEX REPLACE "\nnamespace [A-Za-z_:]+ {\n((class|struct) [A-Za-z_0-9]+;\n)+}[^\n]*" "\n" text "\n${text}")
  string(REGEX MATCHALL "\n(namespace [A-Za-z_:]* ?{|}  // namespace)[^\n]*" lines "${text}")
  set(depth 0)
  foreach(line ${lines})
    if(line MATCHES "^\nnamespace ([A-Za-z_][A-Za-z0-9_]*)")
      if(depth EQUAL 0)
        set(name ${CMAKE_MATCH_1})
        string(MAKE_C_IDENTIFIER "${folder}" key)
        if(NOT DEFINED names_${key})
          set(names_${key} "")
          list(APPEND seen_folders ${folder})
        endif()
        if(NOT name IN_LIST names_${key})
          list(APPEND names_${key} ${name})
          list(APPEND files_${key} "${name}: ${src}")
        endif()
      endif()
      math(EXPR depth "${depth} + 1")
    elseif(line MATCHES "^\nnamespace")
      math(EXPR depth "${depth} + 1")
    else()
      math(EXPR depth "${depth} - 1")
    endif()
  endforeach()
endforeach()

set(faults "")
foreach(folder ${seen_folders})
  string(MAKE_C_IDENTIFIER "${folder}" key)
  list(LENGTH names_${key} count)
  if(count GREATER 1)
    string(REPLACE ";" ", " which "${files_${key}}")
    string(APPEND faults "\n  ${folder}/ has ${count} namespaces (${which})")
  endif()
endforeach()
if(faults)
  message(FATAL_ERROR "More than one namespace in a folder; one namespace per program and layer:${faults}")
endif()
