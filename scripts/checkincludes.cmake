# Checks the includes of one folder of the reader against the folders it declares, so that a wrong include
# fails the build. A folder is a layer (engine, ui, render, ccg) or a folder of the application (app/search);
# each declares, where it is built, the folders below it that it may include (sorvane_check_includes in the
# top CMakeLists.txt). Run as a script:
#
#   cmake -DROOT=<source root> -DFOLDER=<folder> -DALLOWED=<folder>,... -DFILES=<file>,... -P checkincludes.cmake
#
# ALLOWED and FILES are lists separated by commas; FILES are paths under ROOT. An include of the reader goes by
# folder path ("render/textviewer.h", "app/<folder>/<file>.h") and names FOLDER itself, a folder of ALLOWED or
# a header of ALLOWED (a layer may see one header of another, as render sees only the glyph library's entry
# points, "ccg/ccg.h"). An include by a relative path would pass the check unseen, so a quoted include that
# names no folder of the reader is refused too. Every fault is listed, each with its file and include, and the
# script fails.

cmake_minimum_required(VERSION 3.25)

foreach(variable ROOT FOLDER FILES)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "checkincludes.cmake: ${variable} is not given")
  endif()
endforeach()

string(REPLACE "," ";" ALLOWED "${ALLOWED}")
string(REPLACE "," ";" FILES "${FILES}")

set(layers "app/, render/, ui/, engine/, ccg/")
set(faults "")
foreach(file IN LISTS FILES)
  file(STRINGS "${ROOT}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line IN LISTS includes)
    string(REGEX MATCH "[<\"]([^>\"]*)[>\"]" quoted "${line}")
    set(path "${CMAKE_MATCH_1}")
    set(folder "")
    if(path MATCHES "^app/([^/]+)/")
      set(folder "app/${CMAKE_MATCH_1}")
    elseif(path MATCHES "^app/")
      list(APPEND faults "${file} includes \"${path}\", which is in no folder of app/")
    elseif(path MATCHES "^(engine|ui|render|ccg)/")
      set(folder "${CMAKE_MATCH_1}")
    elseif(line MATCHES "include[ \t]*\"")
      list(APPEND faults "${file} includes \"${path}\", which names no folder of the reader (${layers})")
    endif()
    if(NOT folder STREQUAL "" AND NOT folder STREQUAL FOLDER AND NOT folder IN_LIST ALLOWED
       AND NOT path IN_LIST ALLOWED)
      list(APPEND faults "${file} includes \"${path}\": ${FOLDER} does not declare ${folder}")
    endif()
  endforeach()
endforeach()

if(faults)
  if(ALLOWED)
    list(JOIN ALLOWED ", " declared)
  else()
    set(declared "no other folder")
  endif()
  list(JOIN faults "\n  " listed)
  message(FATAL_ERROR "Wrong includes in ${FOLDER}, which may include ${declared}:\n  ${listed}\n"
                      "A folder includes only the folders below it that it declares where its library is made "
                      "(sorvane_check_includes): reach a higher one through an interface that it implements.")
endif()
