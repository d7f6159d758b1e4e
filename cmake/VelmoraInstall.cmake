# Installed layout (paths relative to the prefix, /usr in the package):
#   lib/velmora/               the binaries with caedata.dat beside them ("beside the
#                              program"; an optional skin/ folder of overrides may join)
#   bin/                       links to the binaries
#   lib/udev/rules.d/          the box's udev rule
#   share/applications/, share/metainfo/, share/icons/hicolor/   desktop integration
#   share/doc/velmora/         copyright and changelog
#   share/man/man1/            the programs' manual pages, made from their --help texts
#   share/bash-completion/completions/   velmora-cli's bash completion
# and the Debian package built from it by CPack (scripts/package).

set(VELMORA_PROGRAM_DIR lib/velmora)
set(VELMORA_APP_ID org.velmora.Velmora)
set(VELMORA_LINUX_RES "${PROJECT_SOURCE_DIR}/res/linux")
set(VELMORA_GENERATED_LINUX "${PROJECT_BINARY_DIR}/generated/linux")

# The program joins once app/ builds it.
set(VELMORA_INSTALLED_PROGRAMS velmora-cli velmora-boxsim)
if(TARGET velmora)
  list(PREPEND VELMORA_INSTALLED_PROGRAMS velmora)
endif()

install(TARGETS ${VELMORA_INSTALLED_PROGRAMS} RUNTIME DESTINATION ${VELMORA_PROGRAM_DIR})
install(FILES "${PROJECT_SOURCE_DIR}/res/caedata.dat" DESTINATION ${VELMORA_PROGRAM_DIR})

# Relative links, made here and installed as links: bin/velmora -> ../lib/velmora/velmora.
# The programs find their folder through /proc/self/exe, which resolves the link.
set(links_dir "${PROJECT_BINARY_DIR}/generated/bin-links")
file(REMOVE_RECURSE "${links_dir}")
file(MAKE_DIRECTORY "${links_dir}")
foreach(program IN LISTS VELMORA_INSTALLED_PROGRAMS)
  file(CREATE_LINK "../${VELMORA_PROGRAM_DIR}/${program}" "${links_dir}/${program}" SYMBOLIC)
  install(FILES "${links_dir}/${program}" DESTINATION bin)
endforeach()

install(FILES "${VELMORA_LINUX_RES}/70-velmora.rules" DESTINATION lib/udev/rules.d)
# Desktop integration: the entry, the metainfo with this version, and the icons (the
# scalable SVG plus PNGs rendered from it by rsvg-convert, Debian librsvg2-bin): the
# program's own logo, the one its windows and tray show.
configure_file("${VELMORA_LINUX_RES}/${VELMORA_APP_ID}.metainfo.xml.in"
               "${VELMORA_GENERATED_LINUX}/${VELMORA_APP_ID}.metainfo.xml" @ONLY)
set(VELMORA_ICON_SVG "${PROJECT_SOURCE_DIR}/res/app/image/velmora.svg")
set(VELMORA_ICON_PNGS)
find_program(VELMORA_RSVG_CONVERT rsvg-convert)
if(VELMORA_RSVG_CONVERT)
  foreach(size 48 128 256)
    set(png "${VELMORA_GENERATED_LINUX}/icons/${size}x${size}/velmora.png")
    add_custom_command(OUTPUT "${png}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${VELMORA_GENERATED_LINUX}/icons/${size}x${size}"
      COMMAND "${VELMORA_RSVG_CONVERT}" --width=${size} --height=${size} --keep-aspect-ratio
              --output "${png}" "${VELMORA_ICON_SVG}"
      DEPENDS "${VELMORA_ICON_SVG}"
      COMMENT "Rendering the ${size}x${size} program icon")
    list(APPEND VELMORA_ICON_PNGS "${png}")
  endforeach()
  add_custom_target(velmora_icons ALL DEPENDS ${VELMORA_ICON_PNGS})
elseif(VELMORA_PACKAGE)
  message(FATAL_ERROR "The package needs rsvg-convert for its icons (Debian: librsvg2-bin; scripts/setup installs it)")
else()
  message(STATUS "rsvg-convert not found: the PNG icons are not rendered")
endif()

# A menu entry needs a program to start: the desktop files come with the program.
if(TARGET velmora)
  install(FILES "${VELMORA_LINUX_RES}/${VELMORA_APP_ID}.desktop" DESTINATION share/applications)
  install(FILES "${VELMORA_GENERATED_LINUX}/${VELMORA_APP_ID}.metainfo.xml" DESTINATION share/metainfo)
  install(FILES "${VELMORA_ICON_SVG}" DESTINATION share/icons/hicolor/scalable/apps)
  foreach(png IN LISTS VELMORA_ICON_PNGS)
    get_filename_component(size_dir "${png}" DIRECTORY)
    get_filename_component(size_dir "${size_dir}" NAME)
    install(FILES "${png}" DESTINATION share/icons/hicolor/${size_dir}/apps)
  endforeach()
endif()

# Manual pages from the programs' own --help (which needs no display).
set(man_pages)
set(man_entries "velmora-cli|scene files, PC presets and the box from the command line"
                "velmora-boxsim|an emulated box on a vhid socket")
if(TARGET velmora)
  list(PREPEND man_entries "velmora|tune a six-channel car-audio DSP box")
endif()
foreach(entry IN LISTS man_entries)
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 program)
  list(GET entry 1 summary)
  set(page "${VELMORA_GENERATED_LINUX}/man/${program}.1.gz")
  # Sections written by hand (files, environment, examples), when the program has them.
  set(extra "${VELMORA_LINUX_RES}/${program}.1.extra")
  set(extra_arg)
  set(extra_dep)
  if(EXISTS "${extra}")
    set(extra_arg "-DEXTRA=${extra}")
    set(extra_dep "${extra}")
  endif()
  add_custom_command(OUTPUT "${page}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${VELMORA_GENERATED_LINUX}/man"
    COMMAND ${CMAKE_COMMAND} "-DPROGRAM=$<TARGET_FILE:${program}>" "-DNAME=${program}"
            "-DSUMMARY=${summary}" "-DVERSION=${PROJECT_VERSION}" "-DDATE=${VELMORA_RELEASE_DATE}"
            "-DOUT=${page}" ${extra_arg} -P "${PROJECT_SOURCE_DIR}/cmake/MakeManPage.cmake"
    DEPENDS ${program} "${PROJECT_SOURCE_DIR}/cmake/MakeManPage.cmake" ${extra_dep}
    COMMENT "Writing the manual page of ${program}")
  install(FILES "${page}" DESTINATION share/man/man1)
  list(APPEND man_pages "${page}")
endforeach()
add_custom_target(velmora_man_pages ALL DEPENDS ${man_pages})

# Completion of velmora-cli's commands, options, slot names and files in bash.
install(FILES "${VELMORA_LINUX_RES}/velmora-cli.bash" DESTINATION share/bash-completion/completions
        RENAME velmora-cli)

# Debian documentation: copyright, and the changelog compressed as Debian wants it.
execute_process(COMMAND date -R -d "${VELMORA_RELEASE_DATE} 12:00 UTC"
                OUTPUT_VARIABLE VELMORA_CHANGELOG_DATE OUTPUT_STRIP_TRAILING_WHITESPACE)
configure_file("${VELMORA_LINUX_RES}/debian/changelog.in" "${VELMORA_GENERATED_LINUX}/changelog" @ONLY)
set(changelog_gz "${VELMORA_GENERATED_LINUX}/changelog.gz")
add_custom_command(OUTPUT "${changelog_gz}"
  COMMAND gzip -9nc "${VELMORA_GENERATED_LINUX}/changelog" > "${changelog_gz}"
  DEPENDS "${VELMORA_GENERATED_LINUX}/changelog"
  COMMENT "Compressing the package changelog")
add_custom_target(velmora_changelog ALL DEPENDS "${changelog_gz}")
install(FILES "${VELMORA_LINUX_RES}/debian/copyright" "${changelog_gz}" DESTINATION share/doc/velmora)

# The Debian package: velmora_<version>_amd64.deb, its dependencies from the shared
# libraries the binaries link (dpkg-shlibdeps).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "The Velmora developers")
set(CPACK_PACKAGE_CONTACT "The Velmora developers <packages@velmora.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tuning tool for a six-channel car-audio DSP box")
set(CPACK_PACKAGE_DESCRIPTION "\
Velmora tunes a car-audio digital signal processor with six output
channels connected over USB (HID): parametric equaliser, crossovers,
volume, delay and dynamics per channel, the box's memory slots, presets
kept on the computer and scene files. velmora-cli does the same from
scripts, and velmora-boxsim serves an emulated box for trying the
program without hardware.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://velmora.org/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own texts (file dialogs, standard buttons) in the Chinese interface; the audio
# library, which the programs load when a sound card is first asked for (so that the
# shared-library scan does not see it).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n, libportaudio2")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  "${VELMORA_LINUX_RES}/debian/postinst" "${VELMORA_LINUX_RES}/debian/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
