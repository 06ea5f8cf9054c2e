/*
 * Runs an import as a chain of pages that ImportWizard creates and replaces. The list page detects
 * the installed simulators, offers the theaters of the BMS install and turns the choice into a
 * 1-based index. In theater mode that index opens the import page, which is given a callback that
 * leads back to the list; other modes go to ctx.Modes with the folders of the chosen theater. Both
 * pages work on the context held by the wizard.
 */
#include "display/theaters/ui/ImportWizardFrm.h"

#include "appkit/Prompter.h"
#include "appkit/TextConvert.h"
#include "display/base/ui/WindowUtilities.h"
#include "display/theaters/ui/TheaterImportFrm.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

ListTheatersfrm::ListTheatersfrm(ImportWizard& wizard, std::int16_t importMode)
    : ImportMode(importMode), wizard_(wizard)
{
    setObjectName("ListTheatersfrm");
    setWindowTitle("Select Theater");
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    Combo1 = new QComboBox(this);
    Combo1->setObjectName("Combo1");
    Combo1->setMinimumWidth(240);
    layout->addWidget(Combo1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cmdCancel = new QPushButton("Cancel", this);
    cmdCancel->setObjectName("cmdCancel");
    cmdCancel->setAutoDefault(false);
    cmdNext = new QPushButton("Next >", this);
    cmdNext->setObjectName("cmdNext");
    cmdNext->setDefault(true);
    buttons->addWidget(cmdCancel);
    buttons->addWidget(cmdNext);
    layout->addLayout(buttons);

    // Qt emits activated for a choice made by the user, not for setCurrentIndex, so Next stays
    // disabled until an entry is picked.
    connect(Combo1, &QComboBox::activated, this, [this] { cmdNext->setEnabled(true); });
    connect(cmdNext, &QPushButton::clicked, this, [this] { CmdNextClick(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { CmdCancelClick(); });

    // Load: the installations are read afresh every time the page opens.
    SetFormTopMost(this);
    ImportWizardContext& ctx = wizard_.Context();
    // Must run before PopulateTheaterList, which reads the installs from the same context.
    DetectSimInstalls(ctx.Installs, ctx.Registry, ctx.SimFiles,
                      [&ctx](const std::string& title, const std::string& text) {
                          ctx.Prompts.Message(ToQString(text), MsgButtons::Ok, MsgIcon::Critical, ToQString(title));
                      });
    PopulateTheaterList();
}

void ListTheatersfrm::PopulateTheaterList()
{
    cmdNext->setEnabled(false);
    Combo1->clear();
    const SimInstall& bms = wizard_.Context().Installs.BmsInstall;
    // Without a BMS install the list stays empty and Next stays disabled.
    if (bms.Kind != SimKindBms) {
        return;
    }
    for (const SimTheaterDef& theater : bms.Theaters) {
        Combo1->addItem(ToQString(theater.Name));
    }
    // Qt selects the first item added to an empty combo box; clearing that selection makes the
    // user choose.
    Combo1->setCurrentIndex(-1);
}

void ListTheatersfrm::CmdNextClick()
{
    const int position = Combo1->currentIndex();
    if (position < 0) {
        return;
    }
    // Combo positions start at 0 and theater indexes at 1, so the first entry gives 1.
    const std::int32_t theaterIndex = position + 1;
    ImportWizardContext& ctx = wizard_.Context();
    if (ImportMode == ImportModeTheater) {
        wizard_.OpenTheaterPage(theaterIndex);
        close();
        return;
    }
    if (ctx.Modes == nullptr) {
        close();
        return;
    }
    // A false result keeps the page open, so another theater can be tried.
    if (ctx.Modes->RunImportMode(ImportMode,
                                 MakeSimImportFolders(ctx.Installs.BmsInstall, ctx.SimFiles, theaterIndex))) {
        close();
    }
}

void ListTheatersfrm::CmdCancelClick()
{
    close();
}

// Closing needs no confirmation; the dialog's own close handling is not used because it would route
// the close through reject() again.
void ListTheatersfrm::closeEvent(QCloseEvent* event)
{
    event->accept();
}

void ListTheatersfrm::reject()
{
    CmdCancelClick();
}

ImportWizard::ImportWizard(ImportWizardContext context) : ctx_(std::move(context)) {}

ImportWizard::~ImportWizard()
{
    // The list page refers to the wizard and the theater page's callback captures it, so neither
    // may outlive it.
    delete page_.data();
    delete theaterPage_.data();
}

void ImportWizard::Show(std::int16_t importMode)
{
    // A list page that is still there is replaced, and deleting a null pointer does nothing.
    delete page_.data();
    page_ = new ListTheatersfrm(*this, importMode);
    page_->show();
}

void ImportWizard::OpenTheaterPage(std::int32_t theaterIndex)
{
    delete theaterPage_.data();
    theaterPage_ = new ImportTheaterFrm(TheaterImportContext{ctx_.AppPath, ctx_.Settings, ctx_.Prompts, ctx_.Installs,
                                                             ctx_.SimFiles, ctx_.TheaterAdded,
                                                             [this] { Show(ImportModeTheater); }, ctx_.Hooks});
    theaterPage_->PrepareForm(theaterIndex);
    theaterPage_->show();
}
