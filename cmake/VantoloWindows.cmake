# Windows install layout: one flat folder with vantolo.exe, vantolo-get.exe,
# the DLLs they load beside them, Qt's plugins in their own folders, Qt's
# Portuguese texts and the licence. scripts/windows.sh zips that folder and
# packs it into the installer (packaging/windows/vantolo.nsi).
set(_windows ${PROJECT_SOURCE_DIR}/packaging/windows)

# The icon, version and manifest of each program.
foreach(program vantolo vantolo-get)
    set(VANTOLO_ICO ${_windows}/vantolo.ico)
    set(VANTOLO_MANIFEST ${_windows}/vantolo.manifest)
    set(VANTOLO_INTERNAL_NAME ${program})
    if(program STREQUAL "vantolo")
        set(VANTOLO_FILE_DESCRIPTION "Vantolo: dados GNSS da RBMC e do IGS")
    else()
        set(VANTOLO_FILE_DESCRIPTION "vantolo-get: downloads do Vantolo pela linha de comando")
    endif()
    configure_file(${_windows}/vantolo.rc.in ${PROJECT_BINARY_DIR}/generated/${program}.rc @ONLY)
    target_sources(${program} PRIVATE ${PROJECT_BINARY_DIR}/generated/${program}.rc)
endforeach()
# The window is a GUI program: no console opens with it.
set_target_properties(vantolo PROPERTIES WIN32_EXECUTABLE ON)

install(TARGETS vantolo vantolo-get RUNTIME DESTINATION .)
if(TARGET vantolo_browser)
    get_target_property(_pane_type vantolo_browser TYPE)
    if(_pane_type STREQUAL "SHARED_LIBRARY")
        install(TARGETS vantolo_browser RUNTIME DESTINATION . LIBRARY DESTINATION .)
    endif()
endif()

# Qt: its DLLs, the windows platform plugin and the native style.
foreach(module Core Gui Widgets)
    install(FILES $<TARGET_FILE:Qt6::${module}> DESTINATION .)
endforeach()
install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> DESTINATION platforms)
if(TARGET Qt6::QWindowsVistaStylePlugin)
    install(FILES $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin> DESTINATION styles)
endif()
# Qt's image plugins that the program's pictures need, where they were built.
foreach(plugin QICOPlugin QJpegPlugin QGifPlugin)
    if(TARGET Qt6::${plugin})
        install(FILES $<TARGET_FILE:Qt6::${plugin}> DESTINATION imageformats)
    endif()
endforeach()
find_package(Qt6 QUIET COMPONENTS Svg)
if(TARGET Qt6::Svg)
    install(FILES $<TARGET_FILE:Qt6::Svg> DESTINATION .)
    foreach(plugin QSvgPlugin:imageformats QSvgIconPlugin:iconengines)
        string(REPLACE ":" ";" _parts ${plugin})
        list(GET _parts 0 _name)
        list(GET _parts 1 _folder)
        if(TARGET Qt6::${_name})
            install(FILES $<TARGET_FILE:Qt6::${_name}> DESTINATION ${_folder})
        endif()
    endforeach()
endif()
# Where Qt looks for its texts: beside the program, whatever the folder.
file(WRITE ${PROJECT_BINARY_DIR}/generated/qt.conf "[Paths]\nPrefix = .\nPlugins = .\nTranslations = translations\n")
install(FILES ${PROJECT_BINARY_DIR}/generated/qt.conf DESTINATION .)
# Debian's catalogues, as they are: qt_pt_BR.qm names the modules' own.
set(VANTOLO_QT_TRANSLATIONS_DIR /usr/share/qt6/translations CACHE PATH
    "Folder of Qt's .qm catalogues shipped with the Windows program")
foreach(catalogue qt_pt_BR qtbase_pt_BR qtmultimedia_pt_BR)
    if(EXISTS ${VANTOLO_QT_TRANSLATIONS_DIR}/${catalogue}.qm)
        install(FILES ${VANTOLO_QT_TRANSLATIONS_DIR}/${catalogue}.qm DESTINATION translations)
    endif()
endforeach()

# libcurl, libarchive, bzip2 and zlib where they are DLLs, and MinGW's own
# run time (the C++ library, libgcc's unwinder, winpthreads), found where
# the compiler finds them.
set(_dlls)
foreach(dll libcurl-4.dll libcurl.dll libarchive.dll libbz2.dll libbz2-1.dll zlib1.dll libzlib1.dll
            libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
        OUTPUT_VARIABLE _found OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT IS_ABSOLUTE "${_found}" OR NOT EXISTS "${_found}")
        unset(_found)
        find_file(_found NAMES ${dll} PATH_SUFFIXES bin lib NO_CACHE)
    endif()
    if(_found)
        list(APPEND _dlls ${_found})
    endif()
    unset(_found)
endforeach()
install(FILES ${_dlls} DESTINATION .)

install(FILES ${_windows}/vantolo.ico DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
