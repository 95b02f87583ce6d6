// The copy loops of the level in use.
#include "bitmap/internal/blit_kernels.h"

namespace blit {

// The level is read on each call, so a pointer obtained before a call to Use still refers to the
// earlier set.
const Kernels* Current() {
    switch (InUse()) {
        case Level::AVX2: return Avx2Kernels();
        case Level::AVX512VBMI: return Avx512Kernels();
        default: return nullptr;
    }
}

}  // namespace blit
