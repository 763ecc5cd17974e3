# The layers of the code, bottom to top, each a static library of the
# sources of its folders (globbed: new files are picked up on the next
# build) that links only the layers below it:
#   quorvex_platform                      platform/
#   quorvex_base                          records/ runtime/ interfaces/
#   quorvex_tamsolin, quorvex_kenstrel,   libraries/tamsolin/, libraries/kenstrel/,
#   quorvex_plotvane                      libraries/plotvane/
#   quorvex_package                       the package's folders
#   quorvex_host                          host/ (less its main)
# A layer compiles with one include root of its own that holds only its
# folders and those of the layers below it (links into the source tree), so
# that an include of a header above it does not compile. Which folder may
# include which, within and between layers, is checked by the include test
# (tests/house/layer_test.cpp).
#
# quorvex_layers(ROOT): defines the targets over the source tree at ROOT.
# quorvex_host sees the whole tree and hands it on to whoever links it;
# QUORVEX_LAYER_TARGETS names every layer, top to bottom.

set(QUORVEX_PLATFORM_FOLDERS platform)
set(QUORVEX_BASE_FOLDERS records runtime interfaces)
set(QUORVEX_LIBRARIES tamsolin kenstrel plotvane)
set(QUORVEX_PACKAGE_FOLDERS text storage modules workarea dataset definitions charteditor
    regression converters programs)

# The sources of the folders below ROOT.
function(quorvex_folder_sources root out)
  set(sources)
  foreach(folder ${ARGN})
    file(GLOB_RECURSE folder_sources CONFIGURE_DEPENDS ${root}/${folder}/*.cpp)
    list(APPEND sources ${folder_sources})
  endforeach()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# A static library of the folders' sources whose include root shows the
# folders it may see (its own and the layers' below) and nothing else.
function(quorvex_layer target root)
  cmake_parse_arguments(LAYER "" "" "FOLDERS;SEES;LINKS" ${ARGN})
  quorvex_folder_sources(${root} sources ${LAYER_FOLDERS})
  add_library(${target} STATIC ${sources})
  set(include_root ${CMAKE_BINARY_DIR}/layer-roots/${target})
  file(REMOVE_RECURSE ${include_root})
  foreach(folder ${LAYER_FOLDERS} ${LAYER_SEES})
    get_filename_component(parent ${include_root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${root}/${folder} ${include_root}/${folder} SYMBOLIC)
  endforeach()
  target_include_directories(${target} PRIVATE ${include_root})
  target_link_libraries(${target} PUBLIC ${LAYER_LINKS})
endfunction()

function(quorvex_layers root)
  set(libraries)
  foreach(library ${QUORVEX_LIBRARIES})
    list(APPEND libraries libraries/${library})
  endforeach()

  quorvex_layer(quorvex_platform ${root} FOLDERS ${QUORVEX_PLATFORM_FOLDERS})
  quorvex_layer(quorvex_base ${root} FOLDERS ${QUORVEX_BASE_FOLDERS}
                SEES ${QUORVEX_PLATFORM_FOLDERS} LINKS quorvex_platform)
  set(library_targets)
  foreach(library ${QUORVEX_LIBRARIES})
    quorvex_layer(quorvex_${library} ${root} FOLDERS libraries/${library}
                  SEES ${QUORVEX_PLATFORM_FOLDERS} ${QUORVEX_BASE_FOLDERS} LINKS quorvex_base)
    list(APPEND library_targets quorvex_${library})
  endforeach()
  quorvex_layer(quorvex_package ${root} FOLDERS ${QUORVEX_PACKAGE_FOLDERS}
                SEES ${QUORVEX_PLATFORM_FOLDERS} ${QUORVEX_BASE_FOLDERS} LINKS quorvex_base)

  # The host sees every layer; its main is the program's own source.
  quorvex_folder_sources(${root} host_sources host)
  list(FILTER host_sources EXCLUDE REGEX ".*/quorvex_main\\.cpp$")
  add_library(quorvex_host STATIC ${host_sources})
  target_include_directories(quorvex_host PUBLIC ${root})
  target_link_libraries(quorvex_host PUBLIC quorvex_package ${library_targets})
  # Every layer, top to bottom: the order a link line that must place
  # archives after them (the static outside libraries) names them in.
  set(QUORVEX_LAYER_TARGETS quorvex_host quorvex_package ${library_targets} quorvex_base
      quorvex_platform PARENT_SCOPE)

  # The displays' outside libraries: their headers and options for every
  # layer (the platform's displays and the tests use them); linking them is
  # the programs' choice.
  target_compile_definitions(quorvex_platform PUBLIC NCURSES_NOMACROS)
  foreach(library ${QUORVEX_OUTSIDE_LIBRARIES})
    target_include_directories(quorvex_platform SYSTEM PUBLIC
      $<TARGET_PROPERTY:${library},INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_options(quorvex_platform PUBLIC
      $<TARGET_PROPERTY:${library},INTERFACE_COMPILE_OPTIONS>)
  endforeach()
endfunction()
