# Compile-time settings. A host may carry a port ("127.0.0.1:2121").
set(VANTOLO_RBMC_HOST "geoftp.ibge.gov.br" CACHE STRING "FTP host of the RBMC archive")
set(VANTOLO_IGS_HOST "igscb.jpl.nasa.gov" CACHE STRING "FTP host of the IGS products")
set(VANTOLO_GLONASS_HOST "gdc.cddis.eosdis.nasa.gov" CACHE STRING "FTP host of the GLONASS products")
set(VANTOLO_SITE_URL "https://vantolo.example.org/" CACHE STRING "Address of the maker's web page")

configure_file(${CMAKE_CURRENT_LIST_DIR}/BuildSettings.h.in
               ${CMAKE_BINARY_DIR}/generated/BuildSettings.h @ONLY)
