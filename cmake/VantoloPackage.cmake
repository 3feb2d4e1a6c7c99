# CPack: `cpack -G DEB` in the build folder makes vantolo_<version>_<arch>.deb.
set(CPACK_PACKAGE_NAME "vantolo")
set(CPACK_PACKAGE_VENDOR "Vantolo contributors")
set(CPACK_PACKAGE_CONTACT "Vantolo contributors <vantolo@example.org>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://vantolo.example.org/")
set(CPACK_GENERATOR "DEB")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "science")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so dpkg-shlibdeps cannot see them: the SVG icon plugin,
# Qt's own Portuguese texts,
# and the fonts the window asks for by name (Brazil's borders under the
# stations' map are built in). TLS archives are verified against
# the system store of ca-certificates.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6svg6, qt6-translations-l10n, fonts-crosextra-carlito, fonts-liberation, fonts-liberation2, ca-certificates")
# The site link opens the desktop's browser through xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# CPack takes the synopsis from the summary and indents the long text itself.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "GNSS data downloader for the RBMC and IGS archives")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Vantolo fetches GNSS data from public FTP archives into a folder of your
choice: daily observation files and station sheets of the RBMC (IBGE's
network of continuously operating GNSS stations) and IGS SP3 orbit products.
It includes a GNSS calendar and a browser pane that shows the remote folders.
The vantolo-get command makes the same downloads from scripts and cron, with
date ranges and runs that resume where they stopped.
.
O Vantolo baixa dados GNSS de arquivos FTP públicos para uma pasta à sua
escolha: arquivos diários de observação e descritivos das estações da RBMC
(IBGE) e órbitas SP3 do IGS. Inclui um calendário GNSS e um navegador que
mostra as pastas remotas. O comando vantolo-get faz os mesmos downloads em
scripts e no cron, com períodos de datas e execuções que continuam de onde
pararam. A interface é em português.")

include(CPack)
