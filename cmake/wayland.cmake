# Included from src/desktop/wayland/, after tenmado_wayland: the layer surfaces' shell
# integration.
#
# The choice of path at start and the windows' side of the layer surfaces are tenmado_wayland,
# a private part of the desktop's services. The layer surfaces themselves come from the
# distribution's LayerShellQt where it is packaged for Qt 6; elsewhere (Debian 12) from a shell
# integration plugin of Qt's Wayland platform, built here only where the private headers of
# Qt's Wayland client library are at hand: Debian ships them in no package, so scripts/qtwayland-source.sh unpacks the
# source package of the installed version into the build folder. Without them the program is
# built all the same and says at run time that it cannot place the bar as a layer surface.
include(GNUInstallDirs)

# Relative to the installed executable's folder, so that an installation into any prefix finds it.
set(TENMADO_PLUGIN_DIR ${CMAKE_INSTALL_LIBDIR}/tenmado/plugins)
file(RELATIVE_PATH plugins_from_bin /${CMAKE_INSTALL_BINDIR} /${TENMADO_PLUGIN_DIR})
target_compile_definitions(tenmado_wayland PRIVATE TENMADO_PLUGIN_DIR="${plugins_from_bin}")

# Where the distribution packages LayerShellQt for Qt 6 (Debian 13 and later), the windows get
# their layer surfaces from it, through the toolkit's public API: no plugin of ours and no
# private headers. It needs a toolkit that lets each window have a shell integration of its
# own (Qt 6.5). Debian 12's LayerShellQt is for Qt 5, of major version 5.
find_package(LayerShellQt 6 CONFIG QUIET)
if(LayerShellQt_FOUND AND TARGET LayerShellQt::Interface AND Qt6Gui_VERSION VERSION_GREATER_EQUAL 6.5)
    message(STATUS "Wayland layer surfaces: built, with LayerShellQt ${LayerShellQt_VERSION}")
    set(layer_shell_qt ${CMAKE_CURRENT_SOURCE_DIR}/layer_shell_qt)
    target_sources(tenmado_wayland PRIVATE
        ${layer_shell_qt}/layer_windows.cpp ${layer_shell_qt}/layer_windows.h)
    target_include_directories(tenmado_wayland PRIVATE ${layer_shell_qt})
    target_link_libraries(tenmado_wayland PRIVATE LayerShellQt::Interface)
    target_compile_definitions(tenmado_wayland PRIVATE TENMADO_LAYER_SHELL_QT)
    set_property(GLOBAL PROPERTY TENMADO_LAYER_SURFACES layer-shell-qt)
    return()
endif()

set(TENMADO_QTWAYLAND_SOURCE ${PROJECT_BINARY_DIR}/qtwayland-source CACHE PATH
    "Unpacked source of the installed Qt Wayland client library, for its private headers")

find_package(Qt6 QUIET COMPONENTS WaylandClient GuiPrivate)
find_program(TENMADO_WAYLAND_SCANNER wayland-scanner)
pkg_check_modules(WAYLAND_CLIENT QUIET IMPORTED_TARGET wayland-client)
set(private ${TENMADO_QTWAYLAND_SOURCE}/include/QtWaylandClient/${Qt6WaylandClient_VERSION})
set(xdg_shell_xml /usr/share/wayland-protocols/stable/xdg-shell/xdg-shell.xml)

set(missing "")
if(NOT Qt6WaylandClient_FOUND OR NOT TARGET Qt6::qtwaylandscanner)
    list(APPEND missing "Qt's Wayland client library and its scanner (qt6-wayland-dev, qt6-wayland-dev-tools)")
endif()
if(NOT TARGET Qt6::GuiPrivate)
    list(APPEND missing "Qt's private GUI headers (qt6-base-private-dev)")
endif()
if(NOT TENMADO_WAYLAND_SCANNER OR NOT WAYLAND_CLIENT_FOUND OR NOT EXISTS ${xdg_shell_xml})
    list(APPEND missing "wayland-scanner, libwayland-client and xdg-shell.xml (libwayland-dev, wayland-protocols)")
endif()
if(NOT EXISTS ${private}/QtWaylandClient/private/qwaylandshellintegration_p.h)
    list(APPEND missing "the private headers of Qt's Wayland client library ${Qt6WaylandClient_VERSION} (scripts/qtwayland-source.sh)")
endif()

if(missing)
    list(JOIN missing "; " missing)
    message(STATUS "Wayland layer surfaces left out: no ${missing}")
    # One built here before, against headers no longer at hand, would still be found beside the
    # executable and loaded into a library it may not match.
    file(REMOVE ${PROJECT_BINARY_DIR}/plugins/wayland-shell-integration/${CMAKE_SHARED_MODULE_PREFIX}tenmado-layer-shell${CMAKE_SHARED_MODULE_SUFFIX})
    return()
endif()
message(STATUS "Wayland layer surfaces: built, with the headers in ${TENMADO_QTWAYLAND_SOURCE}")

set(gen ${CMAKE_CURRENT_BINARY_DIR}/wayland-generated)
set(genprivate ${gen}/QtWaylandClient/private)
file(MAKE_DIRECTORY ${genprivate})
# The library's own configuration headers, as Debian's build of it has them.
file(WRITE ${genprivate}/qtwaylandclient-config_p.h.in [[
#define QT_FEATURE_wayland_client_primary_selection 1
#define QT_FEATURE_wayland_client_fullscreen_shell_v1 1
#define QT_FEATURE_wayland_client_ivi_shell 1
#define QT_FEATURE_wayland_client_wl_shell 1
#define QT_FEATURE_wayland_client_xdg_shell 1
#define QT_FEATURE_wayland_client_qt_shell 1
#define QT_FEATURE_egl_extension_platform_wayland 1
]])
configure_file(${genprivate}/qtwaylandclient-config_p.h.in ${genprivate}/qtwaylandclient-config_p.h COPYONLY)
file(MAKE_DIRECTORY ${gen}/QtWaylandGlobal/private)
file(WRITE ${gen}/QtWaylandGlobal/private/qtwaylandglobal-config_p.h.in [[
#define QT_FEATURE_wayland_client 1
#define QT_FEATURE_wayland_server 1
#define QT_FEATURE_wayland_egl 1
#define QT_FEATURE_wayland_brcm -1
#define QT_FEATURE_wayland_drm_egl_server_buffer 1
#define QT_FEATURE_wayland_libhybris_egl_server_buffer -1
#define QT_FEATURE_wayland_dmabuf_server_buffer 1
#define QT_FEATURE_wayland_shm_emulation_server_buffer 1
#define QT_FEATURE_wayland_vulkan_server_buffer 1
#define QT_FEATURE_wayland_datadevice 1
#define QT_FEATURE_wayland_text_input_v4_wip -1
]])
configure_file(${gen}/QtWaylandGlobal/private/qtwaylandglobal-config_p.h.in
    ${gen}/QtWaylandGlobal/private/qtwaylandglobal-config_p.h COPYONLY)

# The library's protocol headers, from the protocol files it was built from.
set(generated "")
foreach(protocol wayland xdg-output-unstable-v1)
    set(xml ${TENMADO_QTWAYLAND_SOURCE}/src/3rdparty/protocol/${protocol}.xml)
    add_custom_command(OUTPUT ${genprivate}/wayland-${protocol}-client-protocol.h
        COMMAND ${TENMADO_WAYLAND_SCANNER} --include-core-only client-header ${xml}
            ${genprivate}/wayland-${protocol}-client-protocol.h
        DEPENDS ${xml})
    add_custom_command(OUTPUT ${genprivate}/qwayland-${protocol}.h
        COMMAND Qt6::qtwaylandscanner client-header ${xml} --build-macro=QT_BUILD_WAYLANDCLIENT_LIB
            --header-path=QtWaylandClient/private > ${genprivate}/qwayland-${protocol}.h
        DEPENDS ${xml} Qt6::qtwaylandscanner)
    list(APPEND generated ${genprivate}/wayland-${protocol}-client-protocol.h
        ${genprivate}/qwayland-${protocol}.h)
endforeach()

# The layer shell's own protocol, and xdg-shell, whose popups it names.
set(layer_xml ${CMAKE_CURRENT_SOURCE_DIR}/protocols/wlr-layer-shell-unstable-v1.xml)
foreach(pair "wlr-layer-shell-unstable-v1|${layer_xml}" "xdg-shell|${xdg_shell_xml}")
    string(REPLACE "|" ";" pair ${pair})
    list(GET pair 0 protocol)
    list(GET pair 1 xml)
    add_custom_command(OUTPUT ${gen}/wayland-${protocol}-client-protocol.h
            ${gen}/wayland-${protocol}-protocol.c
        COMMAND ${TENMADO_WAYLAND_SCANNER} client-header ${xml} ${gen}/wayland-${protocol}-client-protocol.h
        COMMAND ${TENMADO_WAYLAND_SCANNER} private-code ${xml} ${gen}/wayland-${protocol}-protocol.c
        DEPENDS ${xml})
    list(APPEND generated ${gen}/wayland-${protocol}-client-protocol.h ${gen}/wayland-${protocol}-protocol.c)
endforeach()
add_custom_command(OUTPUT ${gen}/qwayland-wlr-layer-shell-unstable-v1.h
        ${gen}/qwayland-wlr-layer-shell-unstable-v1.cpp
    COMMAND Qt6::qtwaylandscanner client-header ${layer_xml} > ${gen}/qwayland-wlr-layer-shell-unstable-v1.h
    COMMAND Qt6::qtwaylandscanner client-code ${layer_xml} > ${gen}/qwayland-wlr-layer-shell-unstable-v1.cpp
    DEPENDS ${layer_xml} Qt6::qtwaylandscanner)
list(APPEND generated ${gen}/qwayland-wlr-layer-shell-unstable-v1.h
    ${gen}/qwayland-wlr-layer-shell-unstable-v1.cpp)

enable_language(C)
set(layer_shell ${CMAKE_CURRENT_SOURCE_DIR}/layer_shell)
add_library(tenmado_layer_shell MODULE
    ${layer_shell}/layer_surface.cpp
    ${layer_shell}/plugin.cpp
    ${layer_shell}/layer_shell_integration.h
    ${layer_shell}/layer_surface.h
    ${CMAKE_CURRENT_SOURCE_DIR}/layer_roles.h
    ${generated})
set_target_properties(tenmado_layer_shell PROPERTIES
    OUTPUT_NAME tenmado-layer-shell
    AUTOMOC ON
    C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden
    LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/plugins/wayland-shell-integration)
# Qt's own headers are not ours to keep warning-free.
target_include_directories(tenmado_layer_shell SYSTEM PRIVATE ${gen} ${private})
target_include_directories(tenmado_layer_shell PRIVATE ${TENMADO_DESKTOP_PARTS})
target_link_libraries(tenmado_layer_shell PRIVATE Qt6::WaylandClient Qt6::GuiPrivate Qt6::Widgets
    PkgConfig::WAYLAND_CLIENT ${CMAKE_DL_LIBS})
# The plugin runs only with the very library whose private headers it was built with.
target_compile_definitions(tenmado_layer_shell PRIVATE
    TENMADO_QT_WAYLAND_VERSION="${Qt6WaylandClient_VERSION}")
# The program checks at start that the plugin is the shell integration in use.
target_compile_definitions(tenmado_wayland PRIVATE TENMADO_LAYER_SHELL_BUILT)
set_property(GLOBAL PROPERTY TENMADO_LAYER_SURFACES plugin)
target_link_libraries(tenmado_wayland PRIVATE Qt6::GuiPrivate)
# Made with the program, since the program looks for it when it starts on such a desktop.
add_dependencies(tenmado_wayland tenmado_layer_shell)
install(TARGETS tenmado_layer_shell
    LIBRARY DESTINATION ${TENMADO_PLUGIN_DIR}/wayland-shell-integration)

# The Debian package runs the plugin only with the very library its headers came from, which
# Debian builds from the same source as the toolkit's Wayland platform: both are pinned to the
# version installed here (dpkg-shlibdeps alone would allow any later one).
get_target_property(wayland_client Qt6::WaylandClient LOCATION)
get_filename_component(wayland_client ${wayland_client} REALPATH)
execute_process(COMMAND dpkg-query -S ${wayland_client} OUTPUT_VARIABLE owner
    RESULT_VARIABLE failed ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
string(REGEX MATCH "^[^:]+" owner "${owner}")
if(NOT failed AND owner)
    foreach(package ${owner} qt6-wayland)
        execute_process(COMMAND dpkg-query -W -f=\${Version} ${package}
            OUTPUT_VARIABLE version ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(version)
            set_property(GLOBAL APPEND PROPERTY TENMADO_PACKAGE_DEPENDS "${package} (= ${version})")
        else()
            set_property(GLOBAL APPEND PROPERTY TENMADO_PACKAGE_DEPENDS ${package})
        endif()
    endforeach()
endif()
