// The library's two global holders (campaign data and model data) with their lifetime.
#pragma once

#include "simdata/CampaignData.h"
#include "simdata/LodHolder.h"

#include <memory>

class MolvyLibrary {
public:
    // Creates both holders empty, releasing those of an earlier call; returns the campaign holder, or
    // nullptr (and no holders) when they could not be created.
    CampaignData* Init();
    // Releases both holders; does nothing when there are none.
    void CleanUp();

    CampaignData* Campaign() const { return campaign_.get(); }
    LodHolder* Lod() const { return lod_.get(); }
    // The current holder when handle is its address, else nullptr: a handle of anything else, or of a
    // holder already released, is refused.
    CampaignData* CampaignFromHandle(const void* handle) const;
    LodHolder* LodFromHandle(const void* handle) const;

private:
    std::unique_ptr<CampaignData> campaign_;
    std::unique_ptr<LodHolder> lod_;
};

// The one instance behind the exported functions (Molvy_Init, Molvy_CleanUp and every function that works
// on a global holder).
MolvyLibrary& GlobalMolvyLibrary();
