# Each library target exports only its own folder as include root, so that an include across a
# layer that should not exist fails to build while every include keeps its full name
# ("calc/TscCalculator.h", "ui/chart/TscChart.h"). The root is a folder in the build tree,
# include/<target>/, holding a symbolic link named after the room to the room's source folder:
#   <build>/include/tsc_calc/calc -> <source>/calc
#   <build>/include/tsc_chart/ui/chart -> <source>/ui/chart
# A room that holds other rooms (ui/ holds ui/chart/ and ui/memo/) gets a real folder with one link
# per header instead, so that its root does not show the rooms inside it.
#
#   tsc_include_root(<target> <PUBLIC|PRIVATE|INTERFACE> <folder> [HEADERS_ONLY])
# The folder is the target's room (cmake/Layers.txt), or "tests" for a test program.
function(tsc_include_root target scope folder)
  cmake_parse_arguments(PARSE_ARGV 3 arg "HEADERS_ONLY" "" "")
  tsc_room_of_target(${target} ${folder})
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  set(link ${root}/${folder})
  file(REMOVE_RECURSE ${root})
  if(arg_HEADERS_ONLY)
    file(MAKE_DIRECTORY ${link})
    # CONFIGURE_DEPENDS: a header added or removed later links on the next build.
    file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}/${folder}
         ${PROJECT_SOURCE_DIR}/${folder}/*.h)
    foreach(header IN LISTS headers)
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder}/${header} ${link}/${header} SYMBOLIC)
    endforeach()
  else()
    get_filename_component(parent ${link} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${link} SYMBOLIC)
  endif()
  target_include_directories(${target} ${scope} $<BUILD_INTERFACE:${root}>)
endfunction()
