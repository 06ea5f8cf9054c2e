// The radio data of the display program and the current theater's frequencies file: the one owner of the
// channels, team frequencies, folders, airfields and team names, which the frequencies window edits, the
// map draws and the simulator preset exchange reads and writes.
#pragma once

#include "display/base/SettingsRecord.h"
#include "display/radio/FrequenciesStore.h"
#include "display/radio/IvcLink.h"
#include "display/radio/RadioData.h"
#include "display/radio/RadioServices.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

// The frequencies window as the store drives it: its trees after a theater's data were loaded or its
// airfields imported, and its voice client status after a tuning; the window implements it.
class FrequencyTreeView {
public:
    virtual ~FrequencyTreeView() = default;
    virtual void RefreshList(int treeIndex, int selectTree, const std::string& selectKey, bool collapse) = 0;
    virtual void UpdateTreeviewCheckBoxes() = 0;
    // Shows tab index (0-based) and its tree.
    virtual void SelectTab(int /*index*/) {}
    // Unchecks the six select-all boxes (before an airfield import): each that was checked clears its flag
    // on the airfields the tree holds.
    virtual void ClearCheckboxes() = 0;
    // Shows the voice client's state and its radios' frequencies again.
    virtual void RefreshIVCStatus() {}
};

// What the store reads of the program: its folder and the current theater, whose Name names the file
// (nullptr when there is none).
struct RadioContext {
    std::filesystem::path AppPath;
    std::function<const TheaterRecord*()> CurrentTheater;
};

class RadioStore : public FrequenciesStore, public RadioServices {
public:
    explicit RadioStore(RadioContext context);

    // The current theater's data; lists are replaced whole by the loads and edited in place otherwise.
    RadioData Data;

    // The current theater's frequencies file; none without a current theater or when its name is not a
    // plain file name (nothing is then read or written).
    std::optional<std::filesystem::path> FrequenciesPath() const;

    // The window whose trees follow the data; nullptr (the default) for none.
    void SetTreeView(FrequencyTreeView* view) { view_ = view; }

    // FrequenciesStore (and RadioServices).
    // Replaces Data from the current theater's file. A file that exists but cannot be read gives the
    // defaults and a failure that says so; the store then refuses to save over it (LoadError says why)
    // until the next load. A file that does not read cleanly is read as far as it goes and copied aside
    // before anything is saved over it; the failure returned then says where the copy is (or, when none
    // could be made, that the file is not saved over).
    Status LoadTheaterFrequencies() override;
    Status SaveTheaterFrequencies() override;
    void RefreshList(int treeIndex, int selectTree, const std::string& selectKey, bool collapse) override;
    void UpdateTreeviewCheckBoxes() override;
    void ShowStartTab() override;
    void ClearCheckboxes();

    // Why the last load found the file unreadable; empty after a good load.
    const std::string& LoadError() const { return loadError_; }

    // The voice client the frequencies window tunes; by default none.
    void SetVoiceClient(IvcWindowLink link) { voice_ = std::move(link); }
    const IvcWindowLink& VoiceClient() const { return voice_; }
    // Puts text on radio 1 or 2 of the voice client, then shows the window's status again.
    void IvcSetFrequency(int radio, const std::string& text) override;
    // The frequency under the frequencies window's context menu; the window sets it before it pops the
    // menu up.
    std::string SelectedFrequency() const override { return selectedFrequency_; }
    void SetSelectedFrequency(std::string frequency) { selectedFrequency_ = std::move(frequency); }

private:
    RadioContext ctx_;
    FrequencyTreeView* view_ = nullptr;
    std::string loadError_;
    std::optional<std::filesystem::path> unreadable_;
    IvcWindowLink voice_;
    std::string selectedFrequency_;
};
