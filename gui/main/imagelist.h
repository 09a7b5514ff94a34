#pragma once

#include <QIcon>

#include "engine/list/proxylist.h"

// The main window's image list: the positions that menus, buttons and list rows
// refer to, drawn from the SVG pictures in the program's resources.
namespace sievegate::imagelist {

inline constexpr int count = 57;

inline constexpr int imageExit = 0;
inline constexpr int imageHelp = 1;
inline constexpr int imageFeedback = 3;
inline constexpr int imageAbout = 5;
inline constexpr int imageQuestion = 48;  // status "Not Checked"
inline constexpr int imageSignCheck = 49; // status "Success"
inline constexpr int imageSignError = 50; // status "Failed"
inline constexpr int imageAdd = 51;
inline constexpr int imageNextArrow = 52;
inline constexpr int imageClear = 53;
inline constexpr int imageSave = 54;
inline constexpr int imageFolder = 55;
inline constexpr int imageSettings = 56;

// The position of the image a row shows next to its status.
int statusImage(RowStatus status);

// The picture at a position; a null icon for a position that holds none.
// Main thread only (the icons are built on first use and kept).
QIcon icon(int position);

// The program's own icon (window and desktop menu).
QIcon applicationIcon();

} // namespace sievegate::imagelist
