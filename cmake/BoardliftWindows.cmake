# What only the Windows build needs, applied after every module folder has been added:
# Boardlift.exe as a GUI executable with its icon and version resource.
if(TARGET boardlift)
  # globbed, so that the build notices when the icon arrives
  file(GLOB _icon CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/assets/icon.ico)
  if(_icon)
    set(BOARDLIFT_RC_ICON "IDI_ICON1 ICON \"${_icon}\"")
  else()
    message(WARNING "assets/icon.ico is missing: Boardlift.exe is built without its icon")
    set(BOARDLIFT_RC_ICON "// assets/icon.ico is missing: no icon")
  endif()
  configure_file(${CMAKE_CURRENT_LIST_DIR}/windows/boardlift.rc.in ${CMAKE_BINARY_DIR}/boardlift.rc @ONLY)
  target_sources(boardlift PRIVATE ${CMAKE_BINARY_DIR}/boardlift.rc)
  # Qt's WinMain would rename every function called main (start::main too) in the program's own
  # files alone; mingw-w64's start-up calls main() of a GUI program by itself.
  set_target_properties(boardlift PROPERTIES WIN32_EXECUTABLE ON OUTPUT_NAME Boardlift
                                             qt_no_entrypoint ON)
endif()
