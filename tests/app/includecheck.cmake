# The check of the application's includes (app/checkincludes.cmake), run by ctest over the small tree in
# tests/data/includecheck/: each case checks some of its files as one folder with the folders it declares,
# and compares the faults the check lists (none: it passes) with those expected.
#
#   cmake -DCHECKER=<app/checkincludes.cmake> -DFIXTURE=<tests/data/includecheck> -P includecheck.cmake

cmake_minimum_required(VERSION 3.25)

set(failures "")

# expected: the fault lines, "|"-separated, or "" when the files are to pass.
function(check_case name folder allowed files expected)
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${FIXTURE} -DFOLDER=${folder} -DALLOWED=${allowed}
                          -DFILES=${files} -P ${CHECKER}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  # The faults are the lines of the message that begin with a file: "  app/<file> includes ...".
  string(REGEX MATCHALL "\n +app/[^\n]* includes [^\n]*" lines "${output}")
  set(faults "")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    list(APPEND faults "${line}")
  endforeach()
  list(JOIN faults "|" found)
  set(problem "")
  if(expected STREQUAL "" AND NOT result EQUAL 0)
    set(problem "failed where it should pass:\n${output}")
  elseif(NOT expected STREQUAL "" AND result EQUAL 0)
    set(problem "passed where it should fail")
  elseif(NOT found STREQUAL expected)
    set(problem "listed\n    ${found}\n  instead of\n    ${expected}\n${output}")
  endif()
  if(problem)
    set(failures "${failures}\n${name}: ${problem}" PARENT_SCOPE)
  endif()
endfunction()

check_case("a search file that includes the book window and one in angle brackets are refused"
  search common "app/search/panel.cpp,app/search/panel.h"
  "app/search/panel.cpp includes \"app/bookwindow/bookwindow.h\": app/search does not declare app/bookwindow|\
app/search/panel.h includes \"app/refer/area.h\": app/search does not declare app/refer")
check_case("declaring the book window lets the same file pass"
  search "common,bookwindow" "app/search/panel.cpp" "")
check_case("the folder itself, the folders declared and the layers pass"
  refer "common,search" "app/refer/area.cpp" "")
check_case("a folder that declares none may include only itself and the layers"
  refer "" "app/refer/area.cpp"
  "app/refer/area.cpp includes \"app/common/guard.h\": app/refer does not declare app/common|\
app/refer/area.cpp includes \"app/search/panel.h\": app/refer does not declare app/search")
check_case("includes that go around the folders are refused"
  notes common "app/notes/flat.cpp"
  "app/notes/flat.cpp includes \"app/errorguard.h\", which is in no folder of app/|\
app/notes/flat.cpp includes \"../bookwindow/bookwindow.h\", which names no layer (app/, render/, ui/, engine/)|\
app/notes/flat.cpp includes \"notes.h\", which names no layer (app/, render/, ui/, engine/)")

if(failures)
  message(FATAL_ERROR "The include check went wrong:${failures}")
endif()
