/// \file
/// Virtual key codes and mouse key flags of the window messages.
#pragma once

#include "platform/types.h"

///@{
/// Mouse message wParam bits: the left or right button is down.
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
///@}

///@{
/// Virtual keys of WM_KEYDOWN and WM_KEYUP (wParam); letters and digits are their upper-case
/// characters.
constexpr WPARAM VK_BACK = 0x08;
constexpr WPARAM VK_TAB = 0x09;
constexpr WPARAM VK_RETURN = 0x0D;
constexpr WPARAM VK_ESCAPE = 0x1B;
constexpr WPARAM VK_SPACE = 0x20;
constexpr WPARAM VK_LEFT = 0x25;
constexpr WPARAM VK_UP = 0x26;
constexpr WPARAM VK_RIGHT = 0x27;
constexpr WPARAM VK_DOWN = 0x28;
constexpr WPARAM VK_F1 = 0x70;
///@}

/// The virtual key of an SDL key code (SDL_Keycode), 0 for keys without one.
WPARAM VirtualKeyOf(int sdlKey);
