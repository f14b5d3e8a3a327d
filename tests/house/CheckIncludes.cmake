# Checks the house rules of the tree on every project include:
#   - includes are written from the repository root (no bare file names);
#   - each folder includes only the folders it may (see README, Layout), and
#     none of those it may not.
# Run as: cmake -DROOT=<repository> -P CheckIncludes.cmake
cmake_minimum_required(VERSION 3.25)

# Folder -> the folders its includes may name -> the folders among those it
# may not name. The order matters: the first prefix that matches a file decides.
# The comparers' floor (common/comparer/) sits above the rest of common/, and
# only the two comparers build on it.
set(rules
  "platform/|platform|"
  "common/comparer/|common platform|"
  "common/|common platform|common/comparer/"
  "diagbench/|diagbench common platform|common/comparer/"
  "romcheck/|romcheck common platform|"
  "mcucheck/|mcucheck common platform|"
  "sim/|sim platform|"
)

file(GLOB_RECURSE sources RELATIVE ${ROOT}
  ${ROOT}/platform/*.h ${ROOT}/platform/*.cpp ${ROOT}/common/*.h ${ROOT}/common/*.cpp
  ${ROOT}/diagbench/*.h ${ROOT}/diagbench/*.cpp ${ROOT}/romcheck/*.h ${ROOT}/romcheck/*.cpp
  ${ROOT}/mcucheck/*.h ${ROOT}/mcucheck/*.cpp ${ROOT}/sim/*.h ${ROOT}/sim/*.cpp)

set(faults "")
foreach(src ${sources})
  set(allowed "")
  set(denied "")
  foreach(rule ${rules})
    string(REPLACE "|" ";" parts "${rule}")
    list(GET parts 0 prefix)
    list(GET parts 1 may)
    list(LENGTH parts count)
    set(mayNot "")
    if(count GREATER 2)
      list(GET parts 2 mayNot)
    endif()
    string(FIND "${src}" "${prefix}" at)
    if(at EQUAL 0)
      string(REPLACE " " ";" allowed "${may}")
      string(REPLACE " " ";" denied "${mayNot}")
      break()
    endif()
  endforeach()
  file(STRINGS ${ROOT}/${src} includes REGEX "^#include \"")
  foreach(line ${includes})
    string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" inc "${line}")
    if(inc MATCHES "\\.moc$")
      continue()
    endif()
    if(NOT inc MATCHES "/")
      list(APPEND faults "${src}: \"${inc}\" is not written from the repository root")
      continue()
    endif()
    set(ok FALSE)
    foreach(prefix ${allowed})
      string(FIND "${inc}" "${prefix}" at)
      if(at EQUAL 0)
        set(ok TRUE)
        break()
      endif()
    endforeach()
    foreach(prefix ${denied})
      string(FIND "${inc}" "${prefix}" at)
      if(at EQUAL 0)
        set(ok FALSE)
      endif()
    endforeach()
    if(NOT ok)
      list(APPEND faults "${src}: may not include \"${inc}\"")
    endif()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "The house rules are broken:\n  ${text}")
endif()
list(LENGTH sources count)
message(STATUS "${count} files keep to the house rules")
