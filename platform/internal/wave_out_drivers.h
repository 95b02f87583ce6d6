// The wave output drivers of the backend table (platform/wave_out.h).
#pragma once

#include <memory>

#include "platform/wave_out.h"

std::unique_ptr<WaveOutDriver> MakeSdlWaveDriver();
std::unique_ptr<WaveOutDriver> MakeWebWaveDriver();
std::unique_ptr<WaveOutDriver> MakeCaptureWaveDriver();
std::unique_ptr<WaveOutDriver> MakeNoWaveDriver();
