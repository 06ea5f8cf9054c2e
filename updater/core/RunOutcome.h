// What came of a run of the updater, and the exit code that tells it: the one list of the updater's exit codes.
// Every end of a run (UpdaterRun) takes its code from here, and so does the line of a run ended by a termination
// signal; the README's table of exit codes is this list.
#pragma once

#include <string_view>

enum class RunOutcome {
    // An update was applied whole and the loader was started after it (or, with nothing left to the loader, it
    // could not be, which the run has said).
    Applied,
    // The site answered the run's last check and no update was begun: none offered, the person said No, nobody
    // there to agree.
    Answered,
    // "update.txt" is missing or unusable.
    NoConfig,
    // An apply stopped after it had changed part of the installation: a failed step, a quit, or a loader that could
    // not be started to take the files left to it.
    PartlyUpdated,
    // The run's last check of the site got no usable answer: the site not reached, no whole answer in time, a page
    // that is not the version page, or the run ended before the site answered.
    CheckFailed,
    // Another updater works on the update files of the folder, or the folder's lock cannot be had.
    FolderBusy,
    // An update was begun (a person's Yes, an offline package chosen) and not applied, with nothing of the
    // installation changed: its download failed or was cancelled, its package or its log refused it, or the run was
    // ended before the apply.
    NotUpdated,
};

struct ExitCodeRow {
    RunOutcome What;
    int Code;
    // How the line of a run ended by a termination signal goes on after "pellwick: ended by SIGTERM".
    std::string_view Ended;
};

inline constexpr ExitCodeRow ExitCodes[] = {
    {RunOutcome::Applied, 0, " after the update was applied."},
    {RunOutcome::Answered, 0, " after the update site answered; nothing was changed."},
    {RunOutcome::NoConfig, 1, " without a usable update.txt; nothing was changed."},
    {RunOutcome::PartlyUpdated, 2,
     "; the update stopped halfway, so the installation is partly updated (Update.log says what was changed)."},
    {RunOutcome::CheckFailed, 3, " before the update site answered; nothing was changed."},
    {RunOutcome::FolderBusy, 4, " while another updater works in this folder; nothing was changed."},
    {RunOutcome::NotUpdated, 5, " before the update was applied; nothing was changed."},
};

constexpr const ExitCodeRow& ExitCodeRowOf(RunOutcome what)
{
    for (const ExitCodeRow& row : ExitCodes) {
        if (row.What == what) {
            return row;
        }
    }
    return ExitCodes[0];
}

constexpr int ExitCodeOf(RunOutcome what)
{
    return ExitCodeRowOf(what).Code;
}
