# The sdl display back-end: sources and libraries added to the platform library.
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET GLOBAL sdl2)
list(APPEND PLATFORM_SOURCES
  sdl/sdl_backend.cpp
  sdl/sdl_keys.cpp
  sdl/sdl_view.cpp
  sdl/sdl_wake.cpp
)
list(APPEND PLATFORM_LIBRARIES PkgConfig::SDL2)
