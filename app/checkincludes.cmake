# Checks the includes of one folder of the application against the folders it declares (app/CMakeLists.txt),
# so that a wrong include fails the build as a wrong layer does. Run as a script:
#
#   cmake -DROOT=<source root> -DFOLDER=<folder> -DALLOWED=<folder>,... -DFILES=<file>,... -P checkincludes.cmake
#
# ALLOWED and FILES are lists separated by commas; FILES are paths under ROOT. An include of the application
# goes by folder path ("app/<folder>/<file>.h") and names FOLDER itself or a folder of ALLOWED; an include by a
# relative path would pass the check unseen, so an include that names no layer (app/, render/, ui/, engine/)
# is refused too. Every fault is listed, each with its file and include, and the script fails.

cmake_minimum_required(VERSION 3.25)

foreach(variable ROOT FOLDER FILES)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "checkincludes.cmake: ${variable} is not given")
  endif()
endforeach()

string(REPLACE "," ";" ALLOWED "${ALLOWED}")
string(REPLACE "," ";" FILES "${FILES}")

set(faults "")
foreach(file IN LISTS FILES)
  file(STRINGS "${ROOT}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line IN LISTS includes)
    string(REGEX MATCH "[<\"]([^>\"]*)[>\"]" quoted "${line}")
    set(path "${CMAKE_MATCH_1}")
    set(quote "")
    if(line MATCHES "include[ \t]*\"")
      set(quote "quoted")
    endif()
    if(path MATCHES "^app/([^/]+)/")
      set(folder "${CMAKE_MATCH_1}")
      if(NOT folder STREQUAL FOLDER AND NOT folder IN_LIST ALLOWED)
        list(APPEND faults "${file} includes \"${path}\": app/${FOLDER} does not declare app/${folder}")
      endif()
    elseif(path MATCHES "^app/")
      list(APPEND faults "${file} includes \"${path}\", which is in no folder of app/")
    elseif(quote AND NOT path MATCHES "^(app|render|ui|engine)/")
      list(APPEND faults "${file} includes \"${path}\", which names no layer (app/, render/, ui/, engine/)")
    endif()
  endforeach()
endforeach()

if(faults)
  if(ALLOWED)
    list(JOIN ALLOWED ", app/" declared)
    set(declared "app/${declared}")
  else()
    set(declared "no other folder")
  endif()
  list(JOIN faults "\n  " listed)
  message(FATAL_ERROR "Wrong includes in app/${FOLDER}, which may include ${declared}:\n  ${listed}\n"
                      "Declare the folder in app/CMakeLists.txt if app/${FOLDER} may depend on it, or reach "
                      "it through an interface that it implements.")
endif()
