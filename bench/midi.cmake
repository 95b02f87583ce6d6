# MIDI rendering through our sequencer next to `fluidsynth -F` (Debian package fluidsynth), and
# the scheduler's own cost per event.
if(TARGET quarrow_demo_music)
  quarrow_bench(midi midi_render.cpp LIBS quarrow_demo_music)
endif()
