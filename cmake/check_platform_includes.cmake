# Fails when a file of src/ outside desktop/x11 and desktop/gio includes a GIO, GLib, xcb or
# X11 header: those belong to the desktop's private sub-libraries alone. "gio/..." in quotes is
# the desktop's own sub-library; GIO's headers themselves are on no include path but that
# sub-library's, so <gio/...> is the spelling to catch. Fails too when any file of src/
# includes through "..": a path that climbs out of its folder reaches headers that no library
# it links puts on its include path. Run by the build with -DSOURCES=<src folder>.
file(GLOB_RECURSE files ${SOURCES}/*.cpp ${SOURCES}/*.h)
set(offending "")
set(climbing "")
foreach(file IN LISTS files)
    file(RELATIVE_PATH relative ${SOURCES} ${file})
    file(STRINGS ${file} lines
        REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*/)?\\.\\.[/\\\\\">]")
    if(lines)
        list(APPEND climbing "${relative}: ${lines}")
    endif()
    if(relative MATCHES "^desktop/(x11|gio)/")
        continue()
    endif()
    file(STRINGS ${file} lines REGEX
        "^[ \t]*#[ \t]*include[ \t]*(<(gio|glib|gobject|xcb|X11)|\"(glib|gobject|xcb|X11))[/.-]")
    if(lines)
        list(APPEND offending "${relative}: ${lines}")
    endif()
endforeach()
if(climbing)
    list(JOIN climbing "\n  " report)
    message(FATAL_ERROR
        "Include a header by its library's name, never through \"..\":\n  ${report}")
endif()
if(offending)
    list(JOIN offending "\n  " report)
    message(FATAL_ERROR
        "Only desktop/x11 and desktop/gio may include GIO, xcb or X11:\n  ${report}")
endif()
