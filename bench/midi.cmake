# MIDI rendering through our sequencer next to `fluidsynth -F` (Debian package fluidsynth), and
# the scheduler's own cost per event.
if(TARGET quarrow_writers)
  quarrow_bench(midi midi_render.cpp LIBS quarrow_writers)
endif()
