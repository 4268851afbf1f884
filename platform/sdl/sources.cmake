# The sdl display back-end: the sources and libraries of the window module.
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET GLOBAL sdl2)
# XSetIOErrorExitHandler came with libX11 1.7.
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET GLOBAL x11>=1.7)
# The text view's font: found by fontconfig, drawn by FreeType.
pkg_check_modules(CELL_FONT REQUIRED IMPORTED_TARGET GLOBAL fontconfig freetype2)
set(WINDOW_SOURCES
  sdl/cell_font.cpp
  sdl/sdl_backend.cpp
  sdl/sdl_cells.cpp
  sdl/sdl_keys.cpp
  sdl/sdl_view.cpp
  sdl/sdl_wake.cpp
  sdl/sdl_x11.cpp
)
# glib: the status line's UTF-8, read as the terminal reads it.
set(WINDOW_LIBRARIES PkgConfig::SDL2 PkgConfig::X11 PkgConfig::CELL_FONT Static::GLIB)
