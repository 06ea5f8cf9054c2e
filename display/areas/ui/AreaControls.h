// What the area windows share: their font, their named controls, and their pictures, drawn by the
// program (the folder and group of the areas tree, one per area kind for a group's list, the four move
// buttons, the icon buttons of the area editor).
#pragma once

#include "display/areas/AreaOrganizer.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QFont>
#include <QIcon>
#include <QString>
#include <QToolButton>

#include <cstdint>
#include <functional>

// Verdana 8.25, the captions' font.
QFont VerdanaFont();

// A control named as its member is.
template <typename T> T* Named(T* widget, const char* name)
{
    widget->setObjectName(name);
    return widget;
}

// The row above the areas tree and above a group's area list: "Select All" on the left, the four move
// buttons on the right, each running its command.
struct SelectAndMoveRow {
    QCheckBox* chkSelectAll = nullptr;
    QToolButton* cmdMoveAllUp = nullptr;
    QToolButton* cmdMoveUp = nullptr;
    QToolButton* cmdMoveDown = nullptr;
    QToolButton* cmdMoveAllDown = nullptr;
};
// Makes the row's controls in window and adds the row to layout; toTopTip is the tool tip of "Move
// Selected To Top" as the window writes it.
void AddSelectAndMoveRow(SelectAndMoveRow& row, QWidget* window, QBoxLayout* layout, const QString& toTopTip,
                         std::function<void(bool)> selectAll, std::function<void(ListMove)> move);

QIcon FolderPicture();
QIcon GroupPicture();
// Kinds 1..5; any other gives an empty picture.
QIcon AreaKindPicture(std::int16_t kind);
QIcon MovePicture(ListMove move);
// The marker of a flight-plan point type (1 Nav, 2 IP, 3 Target) as the map draws it.
QIcon PointTypePicture(int pointType);
