# Removes the files that `cmake --install` listed in MANIFEST, then the
# folders of the program's own that this left empty. Folders shared with
# other programs (bin, the man section) stay.
#
# The manifest names the files without DESTDIR, as the install would place
# them on the live system; with DESTDIR set (as for the install) each path
# is taken under it, so a staged uninstall never reaches the live files.
if(NOT EXISTS "${MANIFEST}")
    message(FATAL_ERROR "Nothing to uninstall: no ${MANIFEST} (run make install first)")
endif()
set(destdir "$ENV{DESTDIR}")
file(STRINGS "${MANIFEST}" installed)
foreach(listed IN LISTS installed)
    set(file "${destdir}${listed}")
    if(EXISTS "${file}" OR IS_SYMLINK "${file}")
        message(STATUS "Removing ${file}")
        file(REMOVE "${file}")
    endif()
    get_filename_component(folder "${file}" DIRECTORY)
    get_filename_component(name "${folder}" NAME)
    if(name STREQUAL "trovian" AND IS_DIRECTORY "${folder}")
        file(GLOB left LIST_DIRECTORIES true "${folder}/*" "${folder}/.*")
        if(NOT left)
            file(REMOVE_RECURSE "${folder}")
        endif()
    endif()
endforeach()
