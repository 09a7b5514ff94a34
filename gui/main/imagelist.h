#pragma once

#include <QIcon>

#include "engine/list/proxylist.h"

// The main window's image list: the positions that menus, buttons and list rows
// refer to, drawn from the SVG pictures in the program's resources.
namespace sievegate::imagelist {

inline constexpr int Count = 57;

inline constexpr int ImageExit = 0;
inline constexpr int ImageHelp = 1;
inline constexpr int ImageFeedback = 3;
inline constexpr int ImageAbout = 5;
inline constexpr int ImageQuestion = 48;  // status "Not Checked"
inline constexpr int ImageSignCheck = 49; // status "Success"
inline constexpr int ImageSignError = 50; // status "Failed"
inline constexpr int ImageAdd = 51;
inline constexpr int ImageNextArrow = 52;
inline constexpr int ImageClear = 53;
inline constexpr int ImageSave = 54;
inline constexpr int ImageFolder = 55;
inline constexpr int ImageSettings = 56;

// The position of the image a row shows next to its status.
int statusImage(RowStatus status);

// The picture at a position; a null icon for a position that holds none.
// Main thread only (the icons are built on first use and kept).
QIcon icon(int position);

// The program's own icon (window and desktop menu).
QIcon applicationIcon();

} // namespace sievegate::imagelist
