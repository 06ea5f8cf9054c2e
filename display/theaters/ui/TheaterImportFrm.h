// "Theater Config", the import wizard's second page: the elevation colour table (or the two-colour
// schemes) for the picture of a simulator theater, and the import itself.
#pragma once

#include "display/base/SettingsRecord.h"
#include "display/base/WindowHooks.h"
#include "display/theaters/ElevationColourTable.h"
#include "display/theaters/TheaterImport.h"

#include <QButtonGroup>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTreeWidget>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>

class MultiColEditorfrm;
class Prompter;

// What the page works with; owned by the application object.
struct TheaterImportContext {
    std::filesystem::path AppPath;
    SettingsRecord& Settings;
    Prompter& Prompts;
    const SimInstalls& Installs;
    const SimPaths& SimFiles;
    // A theater was appended to the list: the theater menu and the theater list window are rebuilt.
    std::function<void()> TheaterAdded;
    // Back: the first page again, for a theater import.
    std::function<void()> Back;
    // Taken off around the import's long run; nullptr where there are none.
    WindowHooks* Hooks = nullptr;
};

class ImportTheaterFrm : public QDialog {
    Q_OBJECT
public:
    explicit ImportTheaterFrm(TheaterImportContext context);
    ~ImportTheaterFrm() override;

    // Takes theater theaterIndex (1-based) of the BMS installation and shows its name and size.
    void PrepareForm(std::int32_t theaterIndex);
    const TheaterImportSource& Source() const { return source_; }

    ElevationColourTable& Colours() { return table_; }
    // Appends or replaces the selected row (the row editor's OK) and redraws.
    void ReturnSub(bool isNew, std::int32_t color, std::int16_t elevation);
    // Rebuilds the list from the table; the selected row is highlighted.
    void RedrawColorTable();
    // The open row editor, or nullptr.
    MultiColEditorfrm* Editor() const;

    QLabel* lblTheaterName;
    QLabel* lblTheaterSize;
    QTabBar* TabStrip1;
    QFrame* Frame1;
    QTreeWidget* ListView1;
    QPushButton* cmdAdd;
    QPushButton* cmdEdit;
    QPushButton* cmdDelete;
    QLabel* lblSeaColor;
    QPushButton* cmdSeaColor;
    QLabel* lblColors;
    QLineEdit* txtColors;
    QLabel* lblcolnum;
    QPushButton* cmdAutoCalculate;
    QPushButton* cmdLoadPalette;
    QLabel* lblPaletteTo;
    QPushButton* cmdExportColors;
    QPushButton* cmdImportColors;
    QFrame* Frame2;
    std::array<QRadioButton*, 3> Opt2colorstype{};
    std::array<QLabel*, 2> Pic2Colors{};
    QLabel* lblColorFor;
    QPushButton* cmdColor1;
    QLabel* lblColorland;
    QPushButton* cmdColor2;
    QPushButton* cmdBack;
    QPushButton* cmdCancel;
    QPushButton* cmdOK;
    QProgressBar* ProgressBar1;

    // The window's commands.
    void TabStripClick();
    void CmdAddClick();
    void CmdEditClick();
    void CmdDeleteClick();
    void CmdSeaColorClick();
    void CmdCustomColorClick(int which); // 0 sea, 1 land
    void Pic2ColorsClick(int index);
    void CmdLoadPaletteClick();
    void CmdExportColorsClick();
    void CmdImportColorsClick();
    void CmdAutoCalculateClick();
    void CmdBackClick();
    void CmdCancelClick();
    // The import; true when the theater was added (the window then closes).
    bool CmdOkClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMultiColours();
    void BuildTwoColours();
    void ShowColours();
    void SetBusy(bool busy);
    void OpenEditor(bool isNew, std::int32_t color, std::int16_t elevation);
    void Tell(const QString& text, const QString& title);

    TheaterImportContext ctx_;
    TheaterImportSource source_;
    ElevationColourTable table_;
    QPointer<MultiColEditorfrm> editor_;
};
