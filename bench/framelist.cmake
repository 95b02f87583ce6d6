# The frame-list image: loading an animated GIF into bitmaps next to decoding it with its reader
# alone, and drawing a frame-list sprite next to a sprite showing one plain bitmap.
if(TARGET quarrow_writers)
  quarrow_bench(framelist ${CMAKE_CURRENT_LIST_DIR}/framelist_load.cpp LIBS quarrow_writers)
endif()
