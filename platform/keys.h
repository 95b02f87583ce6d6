/// \file
/// Virtual key codes and mouse key flags of the window messages.
#pragma once

#include "platform/types.h"

///@{
/// Mouse message wParam bits: the left, right or middle button is down, Shift or Ctrl is held.
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;
///@}

///@{
/// Key message lParam bits beyond the repeat count: the key's scan code (bits 16-23; given for
/// Shift, whose left key is 0x2A and right key 0x36), a right-hand Ctrl or Alt key (extended),
/// and a key that was already down (a repeat).
constexpr LPARAM KF_SCANSHIFT = 16;
constexpr LPARAM SCAN_LSHIFT = 0x2A;
constexpr LPARAM SCAN_RSHIFT = 0x36;
constexpr LPARAM KF_EXTENDED = 0x01000000;
constexpr LPARAM KF_REPEAT = 0x40000000;
///@}

/// The wheel step of one notch in WM_MOUSEWHEEL's wParam (its high word, signed: positive
/// when turned away from the user).
constexpr int WHEEL_DELTA = 120;

///@{
/// Virtual keys of WM_KEYDOWN and WM_KEYUP (wParam); letters and digits are their upper-case
/// characters.
constexpr WPARAM VK_BACK = 0x08;
constexpr WPARAM VK_TAB = 0x09;
constexpr WPARAM VK_RETURN = 0x0D;
constexpr WPARAM VK_ESCAPE = 0x1B;
constexpr WPARAM VK_SHIFT = 0x10;
constexpr WPARAM VK_CONTROL = 0x11;
constexpr WPARAM VK_MENU = 0x12;  ///< Alt
constexpr WPARAM VK_SPACE = 0x20;
constexpr WPARAM VK_PRIOR = 0x21;  ///< Page Up
constexpr WPARAM VK_NEXT = 0x22;   ///< Page Down
constexpr WPARAM VK_END = 0x23;
constexpr WPARAM VK_HOME = 0x24;
constexpr WPARAM VK_LEFT = 0x25;
constexpr WPARAM VK_UP = 0x26;
constexpr WPARAM VK_RIGHT = 0x27;
constexpr WPARAM VK_DOWN = 0x28;
constexpr WPARAM VK_INSERT = 0x2D;
constexpr WPARAM VK_DELETE = 0x2E;
constexpr WPARAM VK_F1 = 0x70;  ///< F1 to F12 are 0x70 to 0x7B
///@}

/// The virtual key of an SDL key code (SDL_Keycode), 0 for keys without one.
WPARAM VirtualKeyOf(int sdlKey);
/// The key message lParam of an SDL key code: repeat count 1, the side of Shift, Ctrl and Alt
/// (KF_SCANSHIFT, KF_EXTENDED), KF_REPEAT for a key held down.
LPARAM KeyParamOf(int sdlKey, bool repeat);
