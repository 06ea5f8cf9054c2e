// The programs' window icons. The icons are drawn by the program itself (no icon files): a radar scope
// in the colour of the named icon set.
#pragma once

#include <QIcon>
#include <QString>

class QWidget;

// The icon of IconName ("DEF" is the programs' main icon) in the sizes a window manager asks for.
// Unknown names give the "DEF" icon.
QIcon ProgramIcon(const QString& iconName);

// Gives Window the big and small icons of IconName; with SetOwner also the window's top-level owner
// (the last window on the chain of parent windows).
void SetWindowIcons(QWidget* window, const QString& iconName, bool setOwner);
