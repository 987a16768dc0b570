# Refreshes the desktop's caches under a data folder after files were added or removed there:
# which application opens which MIME type, the MIME database, and the icon theme. Each tool is
# optional; a staged install (DESTDIR) leaves the caches to the package that installs it.
# Usage: cmake -DDATA_DIR=<prefix>/share -P update_caches.cmake
if(DEFINED ENV{DESTDIR} AND NOT "$ENV{DESTDIR}" STREQUAL "")
  return()
endif()
find_program(UPDATE_DESKTOP_DATABASE update-desktop-database)
find_program(UPDATE_MIME_DATABASE update-mime-database)
find_program(GTK_UPDATE_ICON_CACHE gtk-update-icon-cache)
if(UPDATE_DESKTOP_DATABASE AND IS_DIRECTORY "${DATA_DIR}/applications")
  execute_process(COMMAND "${UPDATE_DESKTOP_DATABASE}" -q "${DATA_DIR}/applications")
endif()
if(UPDATE_MIME_DATABASE AND IS_DIRECTORY "${DATA_DIR}/mime/packages")
  execute_process(COMMAND "${UPDATE_MIME_DATABASE}" "${DATA_DIR}/mime")
endif()
if(GTK_UPDATE_ICON_CACHE AND IS_DIRECTORY "${DATA_DIR}/icons/hicolor")
  execute_process(COMMAND "${GTK_UPDATE_ICON_CACHE}" -q -t -f "${DATA_DIR}/icons/hicolor")
endif()
