# What `cmake --install` (and the Debian package) puts where, by
# GNUInstallDirs under the prefix: the three programs, their bash
# completions, the decoder the programs start (in libexec, where they look
# for it from bin/), the sample pictures, the player's desktop entry and
# icon, and the player as a screensaver: a hack where Debian's xscreensaver
# looks for them (libexec/xscreensaver, a link to the player) with its
# settings (share/xscreensaver/config), and an entry for screensavers that
# read them (share/applications/screensavers, as MATE's does). The manual
# pages are installed by man/.
foreach(program embers embers-render embers-prepare)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES data/completion/${program} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
  endif()
endforeach()
if(TARGET embers-decode)
  install(TARGETS embers-decode RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/embers)
endif()

install(FILES samples/embers.bmp samples/flame.bmp samples/hello.bmp samples/sphere.bmp samples/stars.bmp
        DESTINATION ${CMAKE_INSTALL_DATADIR}/embers/samples)

if(TARGET embers)
  install(FILES data/embers.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps)
  # The entries name the player and the samples by their installed paths,
  # known only at install time (cmake --install --prefix, or the package's /usr).
  set(data ${PROJECT_SOURCE_DIR}/data)
  install(CODE "set(EMBERS_DATA_TEMPLATES [[${data}/embers.desktop.in;applications;${data}/screensaver/embers.desktop.in;applications/screensavers;${data}/screensaver/embers.xml.in;xscreensaver/config]])
    set(EMBERS_STAGING [[${PROJECT_BINARY_DIR}/data]])
    set(EMBERS_BINDIR [[${CMAKE_INSTALL_BINDIR}]])
    set(EMBERS_DATADIR [[${CMAKE_INSTALL_DATADIR}]])")
  install(SCRIPT cmake/install_data_entries.cmake)
  # xscreensaver runs its hacks by name from its own folder.
  install(CODE "set(EMBERS_BINDIR [[${CMAKE_INSTALL_BINDIR}]])
    set(EMBERS_HACKS [[${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver]])")
  install(SCRIPT cmake/install_screensaver_hack.cmake)
endif()
