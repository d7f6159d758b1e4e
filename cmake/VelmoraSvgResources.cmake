# The program's resource files carry no SVG images: each SVG a resource file lists is
# rendered to a PNG of its own size when the program is built and compiled in under the
# SVG's name with a .png ending (image/logo.svg becomes image/logo.png), so that the
# program decodes PNGs at start and never parses SVG nor loads the fonts of an image's
# text. Layouts, skins and code name the .png.
#
# The renderer: velmora-svgpng (tools/svgpng), Qt's own SVG renderer, the one the
# program used when it loaded the SVGs itself; a Windows build has no Qt Svg, and
# renders with rsvg-convert (Debian librsvg2-bin), as for the Linux icons.
if(WIN32 OR CMAKE_CROSSCOMPILING)
  find_program(VELMORA_RSVG_CONVERT rsvg-convert REQUIRED)
  set(VELMORA_SVG_RENDERER "${VELMORA_RSVG_CONVERT}")
  set(VELMORA_SVG_RENDERER_TARGET)
else()
  # Offscreen: the build needs no display. The renderer is built like the rest, with
  # the sanitizers of a sanitizer build; what Qt and fontconfig keep until the process
  # ends is no finding of the program's.
  set(VELMORA_SVG_RENDERER
    "${CMAKE_COMMAND}" -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
    "$<TARGET_FILE:velmora-svgpng>")
  set(VELMORA_SVG_RENDERER_TARGET velmora-svgpng)
endif()
set(VELMORA_SVG_FREE_RES "${PROJECT_BINARY_DIR}/svg-free-res")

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
        set(png "${VELMORA_SVG_FREE_RES}/${png_id}.png")
        if(VELMORA_SVG_RENDERER_TARGET)
          set(render COMMAND ${VELMORA_SVG_RENDERER} "${qrc_dir}/${file}" "${png}")
        else()
          set(render COMMAND ${VELMORA_SVG_RENDERER} --format=png --output "${png}" "${qrc_dir}/${file}")
        endif()
        add_custom_command(OUTPUT "${png}"
          ${render}
          DEPENDS "${qrc_dir}/${file}" ${VELMORA_SVG_RENDERER_TARGET}
          COMMENT "Rendering ${file} to PNG" VERBATIM)
        list(APPEND pngs "${png}")
        set(replacement "<file alias=\"${png_name}\">${png}</file>")
        set(png_source "${png}")
      else()
        set(png_name "${file}")
        set(replacement "<file alias=\"${file}\">${qrc_dir}/${file}</file>")
        set(png_source "${qrc_dir}/${file}")
      endif()
      # Each PNG also as its decoded pixels (NAME.png.pixels), which the program reads
      # at start instead of decoding the PNG; the picture is the same to the bit.
      if(png_name MATCHES "\\.png$" AND VELMORA_SVG_RENDERER_TARGET)
        string(MAKE_C_IDENTIFIER "${target}_${png_name}" pixels_id)
        set(pixels "${VELMORA_SVG_FREE_RES}/${pixels_id}.pixels")
        add_custom_command(OUTPUT "${pixels}"
          COMMAND ${VELMORA_SVG_RENDERER} --pixels "${png_source}" "${pixels}"
          DEPENDS "${png_source}" ${VELMORA_SVG_RENDERER_TARGET}
          COMMENT "Decoding ${png_name} for the program's start" VERBATIM)
        list(APPEND pngs "${pixels}")
        string(APPEND replacement "\n    <file alias=\"${png_name}.pixels\">${pixels}</file>")
      endif()
      string(REPLACE "${entry}" "${replacement}" text "${text}")
    endforeach()
    # The same file name: Q_INIT_RESOURCE names the resources after it.
    set(generated "${VELMORA_SVG_FREE_RES}/${target}/${qrc_name}")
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

file(MAKE_DIRECTORY "${VELMORA_SVG_FREE_RES}")
foreach(target IN ITEMS velmora_toolkit velmora_controls velmora_eqgraph velmora_dialogs velmora_mainwnd velmora_shell)
  if(TARGET ${target})
    velmora_svg_free_resources(${target})
  endif()
endforeach()
