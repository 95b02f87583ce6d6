# Blitters, fills and colour search next to memcpy/memset, SDL2 and Allegro 4.
pkg_check_modules(ALLEGRO4 IMPORTED_TARGET allegro)
if(ALLEGRO4_FOUND)
  quarrow_bench(bitmap bitmap_blit.cpp bitmap_allegro.cpp bitmap_main.cpp LIBS PkgConfig::SDL2 PkgConfig::ALLEGRO4)
else()
  message(WARNING "Allegro 4 (liballegro4-dev) not found: bench_bitmap is not built")
endif()
