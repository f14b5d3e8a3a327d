# Checks that each folder keeps to one namespace (see README, Layout): every
# namespace of the house that a file opens is its folder's own (or one nested
# in it, like romcheck::ConstsUnit), or that of a layer the folder may include,
# for a forward declaration (namespace common { class HelpWindow; }).
# Run as: cmake -DROOT=<repository> -P CheckNamespaces.cmake
cmake_minimum_required(VERSION 3.25)

# Folder -> its namespace -> the namespaces it may forward-declare into. The
# first prefix that matches a file decides.
set(rules
  "platform/|platform|"
  "common/|common|platform"
  "diagbench/cli/|diagbench::cli|diagbench common platform"
  "diagbench/|diagbench|common platform"
  "romcheck/|romcheck|common platform"
  "mcucheck/|mcucheck|common platform"
  "sim/kkmsim/|kkmsim|sim platform"
  "sim/|sim|platform"
)
# The namespaces of the house; any other (std, a file's own anonymous one,
# register names nested in sim) is left alone.
set(house platform common diagbench romcheck mcucheck sim kkmsim)
list(JOIN house "|" houseAlternatives)

file(GLOB_RECURSE sources RELATIVE ${ROOT}
  ${ROOT}/platform/*.h ${ROOT}/platform/*.cpp ${ROOT}/common/*.h ${ROOT}/common/*.cpp
  ${ROOT}/diagbench/*.h ${ROOT}/diagbench/*.cpp ${ROOT}/romcheck/*.h ${ROOT}/romcheck/*.cpp
  ${ROOT}/mcucheck/*.h ${ROOT}/mcucheck/*.cpp ${ROOT}/sim/*.h ${ROOT}/sim/*.cpp)

set(faults "")
foreach(src ${sources})
  set(own "")
  set(others "")
  foreach(rule ${rules})
    string(REPLACE "|" ";" parts "${rule}")
    list(GET parts 0 prefix)
    string(FIND "${src}" "${prefix}" at)
    if(at EQUAL 0)
      list(GET parts 1 own)
      list(LENGTH parts count)
      if(count GREATER 2)
        list(GET parts 2 others)
        string(REPLACE " " ";" others "${others}")
      endif()
      break()
    endif()
  endforeach()
  file(STRINGS ${ROOT}/${src} opened REGEX "^namespace (${houseAlternatives})(::[A-Za-z_][A-Za-z0-9_]*)* {")
  foreach(line ${opened})
    string(REGEX REPLACE "^namespace ([A-Za-z0-9_:]+) {.*" "\\1" name "${line}")
    if(name STREQUAL own)
      continue()
    endif()
    string(FIND "${name}" "${own}::" at)
    if(at EQUAL 0)
      continue()
    endif()
    list(FIND others "${name}" known)
    if(known GREATER -1)
      continue()
    endif()
    list(APPEND faults "${src}: namespace ${name} in a folder of namespace ${own}")
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "A folder with more than one namespace:\n  ${text}")
endif()
list(LENGTH sources count)
message(STATUS "${count} files keep to their folder's namespace")
