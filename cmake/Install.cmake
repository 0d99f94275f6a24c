# What `cmake --install` puts beside the two programs: the delivered data, and what a desktop needs
# to list, start and show the application (desktop entry, icons, software-centre description).
install(DIRECTORY data/ DESTINATION ${CMAKE_INSTALL_DATADIR}/marten-video-converter
        PATTERN desktop EXCLUDE)

if(MARTEN_BUILD_GUI)
  set(desktop_source ${PROJECT_SOURCE_DIR}/data/desktop)
  set(desktop_build ${PROJECT_BINARY_DIR}/desktop)
  set(metainfo org.marten_video_converter.converter.metainfo.xml)

  install(FILES ${desktop_source}/marten-video-converter.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  configure_file(${desktop_source}/${metainfo}.in ${desktop_build}/${metainfo} @ONLY)
  install(FILES ${desktop_build}/${metainfo} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

  # Only the drawing is kept in the sources; the fixed sizes are rendered from it.
  set(icon_svg ${desktop_source}/marten-video-converter.svg)
  set(icon_root ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
  install(FILES ${icon_svg} DESTINATION ${icon_root}/scalable/apps)
  find_program(MARTEN_RSVG_CONVERT rsvg-convert)
  if(MARTEN_RSVG_CONVERT)
    set(icon_pngs "")
    foreach(size 48 256)
      set(png ${desktop_build}/icons/${size}/marten-video-converter.png)
      add_custom_command(
        OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${desktop_build}/icons/${size}
        COMMAND ${MARTEN_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${icon_svg}
        DEPENDS ${icon_svg}
        COMMENT "Rendering the ${size} px application icon")
      list(APPEND icon_pngs ${png})
      install(FILES ${png} DESTINATION ${icon_root}/${size}x${size}/apps)
    endforeach()
    add_custom_target(marten_icons ALL DEPENDS ${icon_pngs})
  else()
    message(WARNING "rsvg-convert (librsvg2-bin) not found: only the scalable icon is installed")
  endif()
endif()
