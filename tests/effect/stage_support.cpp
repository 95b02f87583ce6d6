// The headless stage of the render tests, built into this binary as well.
#include "render/director_support.cpp"
