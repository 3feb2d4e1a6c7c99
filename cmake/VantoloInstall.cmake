# Install layout (GNUInstallDirs): the program, its desktop entry, AppStream
# metainfo and the icon in the hicolor theme; vantolo-get and its manual
# page. The desktop entry, the icon and the metainfo all use the reverse-DNS
# application id.
include(GNUInstallDirs)

set(VANTOLO_APP_ID "org.vantolo.Vantolo")
set(_packaging ${PROJECT_SOURCE_DIR}/packaging)

# System Qt lives in the default library path. The browser pane with the
# web engine is a library of its own in a private folder, which the program
# loads at run time from there (gui/browser/PaneLoader.cpp); the pane
# without it is linked into the program.
install(TARGETS vantolo vantolo-get RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
get_target_property(_pane_type vantolo_browser TYPE)
if(_pane_type STREQUAL "SHARED_LIBRARY")
    install(TARGETS vantolo_browser LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/vantolo)
endif()
install(FILES ${VANTOLO_GET_MANPAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES ${_packaging}/${VANTOLO_APP_ID}.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_packaging}/${VANTOLO_APP_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/vantolo.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
    RENAME ${VANTOLO_APP_ID}.svg)
# Rendered once from the SVG by scripts/render-icons.sh.
set(VANTOLO_ICON_SIZES 16 32 48 64 128 256)
foreach(size IN LISTS VANTOLO_ICON_SIZES)
    install(FILES ${_packaging}/icons/${size}x${size}/${VANTOLO_APP_ID}.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# Debian policy wants the licence as share/doc/<package>/copyright.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vantolo
    RENAME copyright)
