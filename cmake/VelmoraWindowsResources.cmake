# Windows: the program's resource files without SVG images. Qt Svg is not built for
# Windows, so each SVG a resource file lists is rendered to a PNG of its own size when
# the program is built (rsvg-convert, as for the Linux icons) and compiled in under the
# SVG's name: the image readers recognise the PNG by its content, so layouts, skins and
# code keep naming the .svg.
find_program(VELMORA_RSVG_CONVERT rsvg-convert REQUIRED)
set(VELMORA_WINDOWS_RES "${PROJECT_BINARY_DIR}/windows-res")
set(VELMORA_WINDOWS_PNGS)

# velmora_svg_free_resources(target): swaps the target's .qrc files for generated ones.
function(velmora_svg_free_resources target)
  get_target_property(sources ${target} SOURCES)
  set(original ${sources})
  foreach(source IN LISTS original)
    if(NOT source MATCHES "\\.qrc$")
      continue()
    endif()
    get_filename_component(qrc_dir "${source}" DIRECTORY)
    get_filename_component(qrc_name "${source}" NAME)
    file(READ "${source}" text)
    string(REGEX MATCHALL "<file>[^<]+</file>" entries "${text}")
    foreach(entry IN LISTS entries)
      string(REGEX REPLACE "<file>([^<]+)</file>" "\\1" file "${entry}")
      if(file MATCHES "\\.svg$")
        string(REGEX REPLACE "\\.svg$" ".png" png_name "${file}")
        string(MAKE_C_IDENTIFIER "${target}_${png_name}" png_id)
        set(png "${VELMORA_WINDOWS_RES}/${png_id}.png")
        add_custom_command(OUTPUT "${png}"
          COMMAND "${VELMORA_RSVG_CONVERT}" --format=png --output "${png}" "${qrc_dir}/${file}"
          DEPENDS "${qrc_dir}/${file}"
          COMMENT "Rendering ${file} to PNG" VERBATIM)
        set(VELMORA_WINDOWS_PNGS ${VELMORA_WINDOWS_PNGS} "${png}" PARENT_SCOPE)
        list(APPEND pngs "${png}")
        string(REPLACE "${entry}" "<file alias=\"${file}\">${png}</file>" text "${text}")
      else()
        string(REPLACE "${entry}" "<file alias=\"${file}\">${qrc_dir}/${file}</file>" text "${text}")
      endif()
    endforeach()
    # The same file name: Q_INIT_RESOURCE names the resources after it.
    set(generated "${VELMORA_WINDOWS_RES}/${target}/${qrc_name}")
    file(CONFIGURE OUTPUT "${generated}" CONTENT "${text}")
    list(REMOVE_ITEM sources "${source}")
    list(APPEND sources "${generated}")
  endforeach()
  set_property(TARGET ${target} PROPERTY SOURCES ${sources})
  if(pngs)
    add_custom_target(${target}_pngs DEPENDS ${pngs})
    add_dependencies(${target} ${target}_pngs)
  endif()
endfunction()

file(MAKE_DIRECTORY "${VELMORA_WINDOWS_RES}")
foreach(target IN ITEMS velmora_toolkit velmora_controls velmora_eqgraph velmora_dialogs velmora_mainwnd velmora_shell)
  if(TARGET ${target})
    velmora_svg_free_resources(${target})
  endif()
endforeach()
