// How KWin shows an X11 window's title (captionNormal), so that a title
// read from XWayland can be compared with the one KWin tells: Qt's
// QString::simplified() (every run of what Qt counts as a space made one
// space, none left at either end), then every character Qt counts as not
// printable dropped, as KWin's setCaption drops them. Qt's categories are
// those of the Unicode Character Database in qt_characters.inc; a
// character assigned in one version of Unicode and not in another can
// make the two differ, and then the window is told by its other facts.
#ifndef WINSEEK_PLATFORM_X11_KWIN_CAPTION_H
#define WINSEEK_PLATFORM_X11_KWIN_CAPTION_H

#include <string>

// title is UTF-8; a byte that starts no character stands for itself, as
// one printable character.
std::string asKWinShowsIt(const std::string &title);

#endif
