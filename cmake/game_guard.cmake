# Game code reaches physics only through platform/physics, never Box2D itself, and never the
# engine's internal headers. For a game target every Box2D header is shadowed by one that stops
# the build, and TOLVANE_GAME_CODE makes the internal headers refuse to be included.
find_path(TOLVANE_BOX2D_INCLUDE box2d/box2d.h REQUIRED)
set(TOLVANE_GAME_GUARD "${CMAKE_BINARY_DIR}/game-guard")
file(GLOB TOLVANE_BOX2D_HEADERS RELATIVE "${TOLVANE_BOX2D_INCLUDE}" CONFIGURE_DEPENDS
  "${TOLVANE_BOX2D_INCLUDE}/box2d/*.h")
foreach(header ${TOLVANE_BOX2D_HEADERS})
  file(CONFIGURE OUTPUT "${TOLVANE_GAME_GUARD}/${header}"
    CONTENT "#error \"game code reaches physics through platform/physics, not <${header}>\"\n")
endforeach()

function(tolvane_game_code target)
  target_include_directories(${target} BEFORE PRIVATE "${TOLVANE_GAME_GUARD}")
  target_compile_definitions(${target} PRIVATE TOLVANE_GAME_CODE)
endfunction()
