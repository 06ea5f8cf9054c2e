/*
 * Keeps the current theater's radio data in step with its frequencies file and passes view
 * requests on to the window, if one is set. Each load starts by forgetting the last failure and
 * may record a new one in unreadable_ and loadError_; a save checks that record first, so a file
 * that could not be read is not overwritten with defaults. Load before saving, since Data is
 * written as it stands.
 */
#include "display/radio/RadioStore.h"

#include "common/FileUtil.h"
#include "display/base/FileFaults.h"
#include "display/base/TheaterFiles.h"
#include "display/radio/FrequenciesFile.h"

RadioStore::RadioStore(RadioContext context) : ctx_(std::move(context)) {}

std::optional<std::filesystem::path> RadioStore::FrequenciesPath() const
{
    const TheaterRecord* theater = ctx_.CurrentTheater ? ctx_.CurrentTheater() : nullptr;
    if (theater == nullptr) {
        return std::nullopt;
    }
    return TheaterFiles(ctx_.AppPath, *theater).FrequenciesPath();
}

Status RadioStore::LoadTheaterFrequencies()
{
    loadError_.clear();
    unreadable_.reset();
    const auto path = FrequenciesPath();
    if (!path) {
        // Parsing an empty text gives the defaults, so no channels of the previous theater stay
        // behind.
        Data = ParseFrequenciesFile("");
        return {};
    }
    Result<FrequenciesRead> loaded = ReadFrequenciesFile(*path);
    if (!loaded) {
        loadError_ = loaded.Error();
        unreadable_ = *path;
        Data = ParseFrequenciesFile("");
        // Told now, before anything is typed that could not be saved.
        return Status::Fail("The frequencies file \"" + FromFsPath(path->filename()) + "\" cannot be read (" +
                            loadError_ +
                            ").\nThe theater's frequencies start from the defaults; the file is kept as it is, "
                            "and changes to the frequencies are not saved.");
    }
    Data = std::move(loaded->Data);
    if (!loaded->Fault.empty()) {
        // Its bytes are kept in a copy before the next save writes what was read over it.
        KeptFault kept = KeepDamagedFile({*path, loaded->Fault});
        // Without a copy the damaged file holds the sole full content, so saving over it is
        // blocked as for an unreadable one.
        if (!kept.Copied) {
            loadError_ = "it does not read cleanly and no copy of it could be made";
            unreadable_ = *path;
        }
        return Status::Fail(std::move(kept.Text));
    }
    return {};
}

Status RadioStore::SaveTheaterFrequencies()
{
    const auto path = FrequenciesPath();
    if (!path) {
        return {};
    }
    // The block belongs to one path, so it does not stop a save to a different theater's file.
    if (unreadable_ && *unreadable_ == *path) {
        return Status::Fail("The frequencies file " + FromFsPath(*path) +
                            " could not be read when the theater was loaded, so it was kept as it is (" + loadError_ +
                            ").");
    }
    return SaveFrequenciesFile(*path, Data);
}

void RadioStore::RefreshList(int treeIndex, int selectTree, const std::string& selectKey, bool collapse)
{
    if (view_ != nullptr) {
        view_->RefreshList(treeIndex, selectTree, selectKey, collapse);
    }
}

void RadioStore::UpdateTreeviewCheckBoxes()
{
    if (view_ != nullptr) {
        view_->UpdateTreeviewCheckBoxes();
    }
}

void RadioStore::ShowStartTab()
{
    if (view_ != nullptr) {
        view_->SelectTab(1);
    }
}

void RadioStore::ClearCheckboxes()
{
    if (view_ != nullptr) {
        view_->ClearCheckboxes();
    }
}

void RadioStore::IvcSetFrequency(int radio, const std::string& text)
{
    // Tuned first, so that the status shown next includes the new frequency.
    voice_.SetFrequency(radio, text);
    if (view_ != nullptr) {
        view_->RefreshIVCStatus();
    }
}
