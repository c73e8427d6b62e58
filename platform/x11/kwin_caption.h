// How KWin shows an X11 window's title (captionNormal), so that a title
// read from XWayland can be compared with the one KWin tells: Qt's
// QString::simplified() (every run of what Qt counts as a space made one
// space, none left at either end), then every character Qt counts as not
// printable dropped, as KWin's setCaption drops them. Qt's categories are
// those of its own version of Unicode, in qt_characters.inc: 15.1, as Qt
// 6.8 has them, the Qt of Debian 13's Plasma 6.3, whose X11 windows are
// paired. A character assigned in a later version, where a later Qt runs
// KWin, can make the two differ, and then the window is told by its
// other facts.
#ifndef WINSEEK_PLATFORM_X11_KWIN_CAPTION_H
#define WINSEEK_PLATFORM_X11_KWIN_CAPTION_H

#include <stdint.h>

#include <string>

// title is UTF-8; a byte that starts no character stands for itself, as
// one printable character.
std::string asKWinShowsIt(const std::string &title);

// What the table says Qt makes of a code point: QChar::isSpace and
// QChar::isPrint.
bool isQtSpace(uint32_t c);
bool isQtPrintable(uint32_t c);

#endif
