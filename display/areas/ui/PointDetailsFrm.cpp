/*
 * Builds two small entry dialogs, one for the two ends of a line and one for a single point with
 * its type. Each constructor stacks its rows in a grid, adds OK and Cancel beneath them and fixes
 * the window's size last. The dialogs only hold what is typed: both buttons hand over to
 * AreaTools, and no entry is read or checked here.
 */
#include "display/areas/ui/PointDetailsFrm.h"

#include "display/areas/AreaRecords.h"
#include "display/areas/ui/AreaControls.h"
#include "display/areas/ui/AreaTools.h"
#include "display/base/ui/WindowUtilities.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>

namespace {

// Window sizes are given in twips, 15 to a pixel: 2295 by 2220 becomes 153 by 148 pixels.
constexpr int Twips = 15;

// The dialogs' frame: a fixed border, a close box, always on top, at least the size drawn for it.
void Frame(QWidget& dialog, const char* name, const QString& caption, int widthTwips, int heightTwips)
{
    dialog.setObjectName(name);
    dialog.setWindowTitle(caption);
    dialog.setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    dialog.setFont(VerdanaFont());
    // The hint depends on the font and on the rows already in the grid, so the font is set above
    // and the constructors call Frame after adding their controls. A hint larger than the drawn
    // size wins.
    const QSize hint = dialog.sizeHint();
    dialog.setFixedSize(std::max(hint.width(), widthTwips / Twips), std::max(hint.height(), heightTwips / Twips));
    SetFormTopMost(&dialog);
}

// A labelled box in the next row of grid.
QLineEdit* Row(QWidget* dialog, QGridLayout* grid, QLabel*& label, const char* labelName, const QString& caption,
               const char* boxName)
{
    const int row = grid->rowCount();
    label = Named(new QLabel(caption, dialog), labelName);
    auto* box = Named(new QLineEdit(dialog), boxName);
    grid->addWidget(label, row, 0);
    grid->addWidget(box, row, 1);
    return box;
}

// OK and Cancel in the last row of grid.
void Buttons(QWidget* dialog, QGridLayout* grid, QPushButton*& ok, QPushButton*& cancel)
{
    ok = Named(new QPushButton("OK", dialog), "Command1");
    cancel = Named(new QPushButton("Cancel", dialog), "Command2");
    auto* row = new QHBoxLayout;
    row->addWidget(ok);
    row->addWidget(cancel);
    grid->addLayout(row, grid->rowCount(), 0, 1, 2);
}

} // namespace

// The close itself is refused and Cancel() runs instead, so the close box ends the entry in the
// same way as the Cancel button.
void PointEntryDialog::closeEvent(QCloseEvent* event)
{
    event->ignore();
    Cancel();
}

PointDetailsFrm::PointDetailsFrm(AreaTools& tools) : PointEntryDialog(tools)
{
    auto* grid = new QGridLayout(this);
    Text1 = Row(this, grid, Label1, "Label1", "X1 Value", "Text1");
    Text2 = Row(this, grid, Label2, "Label2", "Y1 Value", "Text2");
    // The numbers run crosswise here: Text4 holds X2 and Text3 holds Y2, so code reading the boxes
    // must not go by their order.
    Text4 = Row(this, grid, lblXValue, "lblXValue", "X2 Value", "Text4");
    Text3 = Row(this, grid, lblYValue, "lblYValue", "Y2 Value", "Text3");
    Buttons(this, grid, Command1, Command2);
    Frame(*this, "PointDetailsFrm", "Point Data", 2295, 2220);
    connect(Command1, &QPushButton::clicked, this, [this] { tools_.LineDialogOk(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Cancel(); });
}

void PointDetailsFrm::Cancel()
{
    tools_.LineDialogCancel();
}

FPPointDetailsFrm::FPPointDetailsFrm(AreaTools& tools) : PointEntryDialog(tools)
{
    auto* grid = new QGridLayout(this);
    Text1 = Row(this, grid, Label1, "Label1", "X Value", "Text1");
    Text2 = Row(this, grid, Label2, "Label2", "Y Value", "Text2");
    Text3 = Row(this, grid, lblZValue, "lblZValue", "Elevation", "Text3");
    auto* types = new QButtonGroup(this);
    auto* typeRow = new QHBoxLayout;
    const char* tips[] = {"Nav Point", "IP Point", "Target Point"};
    for (int k = 0; k < 3; ++k) {
        auto* button = Named(new QToolButton(this), QString("OptPointType_%1").arg(k).toLatin1().constData());
        button->setCheckable(true);
        button->setIcon(PointTypePicture(k + 1));
        button->setIconSize(QSize(24, 24));
        button->setToolTip(tips[k]);
        // The group keeps only one button down at a time. Its ids start at 0, like the array,
        // while the picture numbers above start at 1.
        types->addButton(button, k);
        typeRow->addWidget(button);
        OptPointType[static_cast<std::size_t>(k)] = button;
    }
    OptPointType[0]->setChecked(true);
    grid->addLayout(typeRow, grid->rowCount(), 0, 1, 2);
    Buttons(this, grid, Command1, Command2);
    Frame(*this, "FPPointDetailsFrm", "FP Point Data", 2295, 2295);
    connect(Command1, &QPushButton::clicked, this, [this] { tools_.PointDialogOk(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Cancel(); });
}

// Relies on one button being down, which the constructor ensures by checking the first; when
// neither of the first two is checked, the answer is the target type.
std::int16_t FPPointDetailsFrm::SelectedPointType() const
{
    if (OptPointType[0]->isChecked()) {
        return PointTypeNav;
    }
    return OptPointType[1]->isChecked() ? PointTypeIP : PointTypeTarget;
}

// The reverse of SelectedPointType. A value that is neither IP nor target selects the Nav button.
void FPPointDetailsFrm::SelectPointType(int pointType)
{
    const int k = pointType == PointTypeIP ? 1 : pointType == PointTypeTarget ? 2 : 0;
    OptPointType[static_cast<std::size_t>(k)]->setChecked(true);
}

void FPPointDetailsFrm::Cancel()
{
    tools_.PointDialogCancel();
}
