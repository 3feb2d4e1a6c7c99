# Compile-time settings. A host may carry a port ("127.0.0.1:2121").
set(VANTOLO_RBMC_HOST "geoftp.ibge.gov.br" CACHE STRING "FTP host of the RBMC archive")
set(VANTOLO_IGS_HOST "igscb.jpl.nasa.gov" CACHE STRING "FTP host of the IGS products")
set(VANTOLO_GLONASS_HOST "gdc.cddis.eosdis.nasa.gov" CACHE STRING "FTP host of the GLONASS products")
set(VANTOLO_MAX_CONNECTIONS_PER_SERVER 2 CACHE STRING
    "Connections to one FTP host and port at any moment (batch, listings and saves together)")
set(VANTOLO_PARALLEL_FILES 2 CACHE STRING
    "Files of one batch in flight at once (at most the connections per server)")
set(VANTOLO_ANONYMOUS_PASSWORD "ftp@example.com" CACHE STRING
    "Password of every anonymous FTP login; archives such as CDDIS ask for an e-mail address")
set(VANTOLO_SP3_MIRRORS "ftp://gdc.cddis.eosdis.nasa.gov/gnss/products/;ftp://igs-ftp.bkg.bund.de/IGS/products/"
    CACHE STRING "Archives tried in order for an SP3 product the IGS host does not deliver (ftp:// URLs ending in /, separated by ;)")
set(VANTOLO_RBMC_MIRRORS "" CACHE STRING
    "Independent copies of the RBMC archive tried in order after its host (base URLs under which its tree lies, separated by ;)")
set(VANTOLO_SITE_URL "https://vantolo.example.org/" CACHE STRING "Address of the maker's web page")

configure_file(${CMAKE_CURRENT_LIST_DIR}/BuildSettings.h.in
               ${CMAKE_BINARY_DIR}/generated/BuildSettings.h @ONLY)
