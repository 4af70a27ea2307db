# Fails when a quoted include of FILES reaches past VIEW, the folders (and
# single headers) that the layer may see: by "..", by an absolute path, or
# by a folder outside the view. A quoted include is looked up beside the
# including file first, so the view's include path alone cannot stop "../".
# Lists come comma-separated. STAMP, when given, is touched on success.
cmake_minimum_required(VERSION 3.20)
string(REPLACE "," ";" view "${VIEW}")
string(REPLACE "," ";" files "${FILES}")
set(faults "")
foreach(file IN LISTS files)
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" included "${line}")
        string(REGEX MATCH "^[^/]*" folder "${included}")
        if(included MATCHES "(^|/)\\.\\.(/|$)" OR included MATCHES "^/")
            string(APPEND faults "\n  ${file}: \"${included}\" climbs out of its folder")
        elseif(NOT included IN_LIST view AND NOT "${folder}/" IN_LIST view)
            string(APPEND faults "\n  ${file}: \"${included}\" is outside the layer's view (${VIEW})")
        endif()
    endforeach()
endforeach()
if(faults)
    message(FATAL_ERROR "Includes against the layers:${faults}")
endif()
if(STAMP)
    file(TOUCH "${STAMP}")
endif()
