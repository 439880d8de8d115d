# The build's check of includes (scripts/checkincludes.cmake), run by ctest over the small tree in
# tests/data/includecheck/: each case checks some of its files as one folder with the folders it declares,
# and compares the faults the check lists (none: it passes) with those expected. GROUP chooses the cases:
# "app" the folders of the application, "layers" the layers under it.
#
#   cmake -DCHECKER=<scripts/checkincludes.cmake> -DFIXTURE=<tests/data/includecheck> -DGROUP=<group>
#         -P includecheck.cmake

cmake_minimum_required(VERSION 3.25)

set(failures "")

# expected: the fault lines, "|"-separated, or "" when the files are to pass.
function(check_case name folder allowed files expected)
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${FIXTURE} -DFOLDER=${folder} -DALLOWED=${allowed}
                          -DFILES=${files} -P ${CHECKER}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  # The faults are the lines of the message that begin with a file: "  <file> includes ...".
  string(REGEX MATCHALL "\n +[^ \n]*/[^ \n]* includes [^\n]*" lines "${output}")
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

set(layers "render,ui,engine")
set(unnamed "which names no folder of the reader (app/, render/, ui/, engine/, ccg/)")

if(GROUP STREQUAL "app")
  check_case("a search file that includes the book window and one in angle brackets are refused"
    app/search "app/common,${layers}" "app/search/panel.cpp,app/search/panel.h"
    "app/search/panel.cpp includes \"app/bookwindow/bookwindow.h\": app/search does not declare app/bookwindow|\
app/search/panel.h includes \"app/refer/area.h\": app/search does not declare app/refer")
  check_case("declaring the book window lets the same file pass"
    app/search "app/common,app/bookwindow,${layers}" "app/search/panel.cpp" "")
  check_case("the folder itself, the folders declared and the layers pass"
    app/refer "app/common,app/search,${layers}" "app/refer/area.cpp" "")
  check_case("a folder that declares no other folder may include only itself and the layers"
    app/refer "${layers}" "app/refer/area.cpp"
    "app/refer/area.cpp includes \"app/common/guard.h\": app/refer does not declare app/common|\
app/refer/area.cpp includes \"app/search/panel.h\": app/refer does not declare app/search")
  check_case("includes that go around the folders are refused"
    app/notes "app/common,${layers}" "app/notes/flat.cpp"
    "app/notes/flat.cpp includes \"app/errorguard.h\", which is in no folder of app/|\
app/notes/flat.cpp includes \"../bookwindow/bookwindow.h\", ${unnamed}|\
app/notes/flat.cpp includes \"notes.h\", ${unnamed}")
elseif(GROUP STREQUAL "layers")
  check_case("the engine includes none of the layers above it"
    engine "" "engine/vdb.cpp"
    "engine/vdb.cpp includes \"render/charkey.h\": engine does not declare render")
  check_case("ui includes the engine, not render"
    ui "engine" "ui/texts.cpp"
    "ui/texts.cpp includes \"render/viewerhost.h\": ui does not declare render")
  check_case("render includes ui, the engine and the glyph library's entry points, not the application"
    render "ui,engine,ccg/ccg.h" "render/exporter.cpp"
    "render/exporter.cpp includes \"app/bookwindow/bookwindow.h\": render does not declare app/bookwindow")
  check_case("of the glyph library render sees only the header it declares"
    render "ui,engine,ccg/ccg.h" "render/gparser.cpp"
    "render/gparser.cpp includes \"ccg/components.h\": render does not declare ccg")
  check_case("the glyph library includes none of the reader's layers, in angle brackets neither"
    ccg "" "ccg/ccg.cpp"
    "ccg/ccg.cpp includes \"engine/widetext.h\": ccg does not declare engine")
else()
  message(FATAL_ERROR "includecheck.cmake: GROUP is app or layers, not \"${GROUP}\"")
endif()

if(failures)
  message(FATAL_ERROR "The include check went wrong:${failures}")
endif()
