# Fails when a source file includes a header from a folder above its own.
#
#   cmake -DROOT=<tree> -P CheckLayers.cmake
#
# Each folder has a level; a file may include headers of its own folder and of folders
# of a lower level. Two folders of one level (the companion and the controls) never
# include each other. Folders not listed (tests/, bench/) stand above all of them.
set(levels
  engine/base 0
  engine/text 1
  engine/fs 2
  engine/pattern 2
  engine/walk 3
  engine/record 4
  engine/run 5
  cli 6
  controls 6
  framework 7
  res 8
  app 9
  testing 10
)
set(top 11)

if(NOT ROOT)
  message(FATAL_ERROR "give the tree to check as -DROOT=<folder>")
endif()

# The listed folder a path is in (longest match) and its level.
function(folder_of path outFolder outLevel)
  set(best "")
  set(bestLevel ${top})
  set(items ${levels})
  list(LENGTH items count)
  math(EXPR last "${count} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET items ${i} folder)
    list(GET items ${j} level)
    string(LENGTH "${folder}" length)
    string(LENGTH "${best}" bestLength)
    if(path MATCHES "^${folder}/" AND length GREATER bestLength)
      set(best "${folder}")
      set(bestLevel ${level})
    endif()
  endforeach()
  set(${outFolder} "${best}" PARENT_SCOPE)
  set(${outLevel} ${bestLevel} PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE sources RELATIVE "${ROOT}" "${ROOT}/*.h" "${ROOT}/*.cpp" "${ROOT}/*.c")
set(faults "")
set(checked 0)
foreach(source ${sources})
  if(source MATCHES "^(build|\\.git)")
    continue()
  endif()
  math(EXPR checked "${checked} + 1")
  folder_of("${source}" fromFolder fromLevel)
  file(STRINGS "${ROOT}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"")
  foreach(line ${includes})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"]+)\".*" "\\1" header "${line}")
    folder_of("${header}" toFolder toLevel)
    if(toFolder STREQUAL "" OR toFolder STREQUAL fromFolder)
      continue()
    endif()
    if(NOT toLevel LESS fromLevel)
      list(APPEND faults "${source} includes ${header}: ${toFolder} is not below ${fromFolder}")
    endif()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "includes from a folder above or beside the including one:\n  ${text}")
endif()
message(STATUS "${checked} files checked, every include from the same folder or one below")
