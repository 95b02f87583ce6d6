// The stage: a window (real or in memory) with its director, the clock it runs on and where
// its sound goes; stepping it runs frames and then the callbacks of what happened in them.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "held.h"
#include "input.h"
#include "render/director.h"
#include "render/stage_recorder.h"
#include "sprite/sprite.h"

namespace qpy {

class Stage {
public:
    Stage(int width, int height, py::object headless, py::object clock, py::object soundFile, const std::string& title,
          int dirtyCapacity, py::object colors, py::object autoColors);
    ~Stage();
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

    void Close();
    jDirector& Director();  // raises ValueError once closed

    void Add(jRenderer* renderer);
    void Remove(jRenderer* renderer);
    // One frame: waiting messages, the director's frame, the messages it caused, then the
    // callbacks. Returns the milliseconds until a renderer is next due (0: none is timed).
    DWORD Frame();
    void Step(py::handle milliseconds);
    long long Run(py::object frames, py::object until);
    // The members kept for the director's list brought up to date.
    void KeepMembers();
    void SetColors(py::array_t<int, py::array::c_style | py::array::forcecast> colors, int first);
    // One table for the pictures of `list` (its groups' and transitions' too) and `more`: the
    // number of entries it uses, 0 without pictures.
    int ShareColors(jRenderList* list, py::iterable more);

    HWND window = nullptr;
    std::unique_ptr<jDirector> director;
    bool headless = true;
    bool virtualClock = true;
    bool windowGone = false;
    long frames = 0;
    std::string soundPath;      // where the sound is captured; empty: played on the device
    bool soundIsTemporary = false;
    DWORD soundSince = 0;  // when the capture that finish_sound closes began
    DWORD soundLead = 0;   // the silence before the first file of the last finished capture (ms)
    DWORD soundLength = 0; // the time the last finished capture covered (ms)
    py::object onFrame = py::none();
    InputState input;
    bool autoColors = true;  // the table is made again whenever the pictures on the stage change
    std::vector<jStageRecorder*> films;  // the films being recorded (record.cpp)
    // No wait goes past the next film frame.
    DWORD FilmWait(DWORD wait) const {
        for (const jStageRecorder* film : films) wait = std::min<DWORD>(wait, std::max<DWORD>(film->NextDue(), 1));
        return wait;
    }

private:
    void Pump();
    // Waits for a message or `milliseconds`, hearing signals meanwhile.
    void Wait(DWORD milliseconds);
    Members members;
};

void BindStage(py::module_& m);

}  // namespace qpy
