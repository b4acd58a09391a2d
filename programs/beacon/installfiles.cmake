# Run by cmake --install (programs/beacon/CMakeLists.txt sets the folder variables): the files that
# name the installation's own folders.
set(_prefix "${CMAKE_INSTALL_PREFIX}")
set(_root "$ENV{DESTDIR}${_prefix}")
set(_program "${_prefix}/${BEACON_LIBEXECDIR}/office-beacon/beacon")
message(STATUS "Installing: ${_root}/${BEACON_LIBEXECDIR}/office-beacon/global.ini")
file(WRITE "${_root}/${BEACON_LIBEXECDIR}/office-beacon/global.ini"
     "[CLIENT]\nCommonDataDirectory=${_prefix}/${BEACON_DATADIR}\n")
file(READ "${BEACON_DESKTOP_TEMPLATE}" _desktop)
string(REPLACE "@BEACON_INSTALLED_PROGRAM@" "${_program}" _desktop "${_desktop}")
message(STATUS "Installing: ${_root}/${BEACON_DATADIR}/applications/office-beacon.desktop")
file(WRITE "${_root}/${BEACON_DATADIR}/applications/office-beacon.desktop" "${_desktop}")
file(MAKE_DIRECTORY "${_root}/${BEACON_BINDIR}")
message(STATUS "Installing: ${_root}/${BEACON_BINDIR}/beacon -> ${_program}")
file(CREATE_LINK "${_program}" "${_root}/${BEACON_BINDIR}/beacon" SYMBOLIC)
