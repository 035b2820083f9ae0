# Fails when a source file includes a header of a layer above its own, or when the portable layers
# include a host header. Run as: cmake -DSOURCE_DIR=<repository> -P check_includes.cmake
# The layers: door -> kit -> platform; host -> platform; and the programs' own code above them:
# tools/bbsfiles -> kit, host; tools/wall -> door, kit, host; launch -> kit, host. tools/ itself
# holds only the programs' folders, so no layer includes from tools/ or from another program's
# folder. A program's main.cpp (in app/ or beside a layer's code) puts layers together and may
# include any of them.
cmake_minimum_required(VERSION 3.20)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=<repository> -P check_includes.cmake")
endif()

# The project folders each layer may include from (its own among them).
set(allowed_platform platform)
set(allowed_kit kit platform)
set(allowed_door door kit platform)
set(allowed_tools/bbsfiles tools/bbsfiles kit host platform)
set(allowed_tools/wall tools/wall door kit host platform)
set(allowed_host host platform)
set(allowed_launch launch kit host platform)
set(project_folders platform kit door tools host launch app tests bench)
# Only these layers must build without the host: they may include the C++ standard library alone.
set(portable_layers platform kit door)

set(violations "")
# Each folder of tools/ is one program's layer; one with no allowed_ list above may include nothing
# of the project until it is given one.
set(tool_layers "")
file(GLOB tool_entries RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/tools/*)
foreach(entry IN LISTS tool_entries)
  if(IS_DIRECTORY ${SOURCE_DIR}/${entry})
    list(APPEND tool_layers ${entry})
    list(APPEND project_folders ${entry})
  else()
    list(APPEND violations "${entry}: tools/ holds the programs' folders, not code of its own")
  endif()
endforeach()
foreach(layer platform kit door ${tool_layers} host launch)
  file(GLOB_RECURSE sources ${SOURCE_DIR}/${layer}/*.h ${SOURCE_DIR}/${layer}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  foreach(source IN LISTS sources)
    file(RELATIVE_PATH shown ${SOURCE_DIR} ${source})
    file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS lines)
      # An include's folder: its first, or under tools/ its first two.
      if(line MATCHES "#[ \t]*include[ \t]*\"(tools/[^/\"]+|[^/\"]+)/[^\"]*\"")
        set(folder ${CMAKE_MATCH_1})
        if(folder IN_LIST project_folders AND NOT folder IN_LIST allowed_${layer})
          list(APPEND violations "${shown}: ${layer} must not include ${folder}/: ${line}")
        endif()
      elseif(line MATCHES "#[ \t]*include[ \t]*<([^>]*)>" AND layer IN_LIST portable_layers)
        # Standard C++ headers have no extension and no folder; anything else is a host header.
        if(CMAKE_MATCH_1 MATCHES "[./]")
          list(APPEND violations "${shown}: ${layer} must not include a host header: ${line}")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations)
  list(LENGTH violations count)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "${count} include(s) against the layers:\n  ${text}")
endif()
message(STATUS "every include points down a layer")
