// The two small modal windows of forced validation and of a player's errors: the setup chooser and the
// verification error window.
#pragma once

#include "common/OneBasedList.h"
#include "server/validation/SetupInfo.h"
#include "server/validation/ValidatorChannel.h"

#include <QDialog>

#include <cstdint>
#include <optional>

class Clock;
class Prompter;
class QLabel;
class QListWidget;
class QPushButton;
class QTreeWidget;

// The picture number of a setup's simulator code in the chooser: 1 Falcon BMS, 2 FreeFalcon, 3 other.
std::int16_t SetupIcon(std::int32_t curSet);

// The setup chooser: every setup, enabled or not. OK gives the chosen setup's number in SelectedSetup,
// Cancel, the close box and the row of an empty list give 0.
class SLForm : public QDialog {
    Q_OBJECT
public:
    SLForm(const OneBasedList<SetupInfo>& setups, QWidget* parent = nullptr);

    std::int32_t SelectedSetup = 0;

    QLabel* lblSelectA;
    QTreeWidget* ListView1;
    QPushButton* Command1; // "OK"
    QPushButton* cmdCancel;
};

// The verification error window of one player: the texts of the lines that failed in its last
// verification; copies or saves their numbers.
class PLErrorForm : public QDialog {
    Q_OBJECT
public:
    PLErrorForm(const ValidatorChannel& channel, Prompter& prompts, const Clock& clock, QWidget* parent = nullptr);

    // Fills the window for the player of ref (nothing when it has left).
    void SetErrorsList(const PlayerRef& ref);
    // The player shown: the live record while the player is registered, else the one shown when the window
    // was filled.
    std::optional<PlayerRecord> Player() const;

    // The texts the two buttons hand on, stamped with the clock's time now.
    std::string ClipboardText() const;
    std::string FileText() const;

    QListWidget* List1;
    QPushButton* cmdSaveText;
    QPushButton* cmdCopytoClipboard;
    QPushButton* Command1; // "Close"

private:
    void CopyToClipboard();
    void SaveText();

    const ValidatorChannel& channel_;
    Prompter& prompts_;
    const Clock& clock_;
    PlayerRef ref_;
    std::optional<PlayerRecord> shown_;
};
