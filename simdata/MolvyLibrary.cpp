/*
 * Creates, hands out and releases the two holders behind one shared instance, and recognises a
 * handle purely by its address.
 */
#include "simdata/MolvyLibrary.h"

#include <new>

CampaignData* MolvyLibrary::Init()
{
    CleanUp();
    try {
        lod_ = std::make_unique<LodHolder>();
        campaign_ = std::make_unique<CampaignData>();
    } catch (const std::bad_alloc&) {
        // If the second allocation fails, the first holder already exists; releasing it keeps the
        // rule that both exist or neither.
        CleanUp();
        return nullptr;
    }
    return campaign_.get();
}

void MolvyLibrary::CleanUp()
{
    lod_.reset();
    campaign_.reset();
}

CampaignData* MolvyLibrary::CampaignFromHandle(const void* handle) const
{
    return handle != nullptr && handle == campaign_.get() ? campaign_.get() : nullptr;
}

LodHolder* MolvyLibrary::LodFromHandle(const void* handle) const
{
    return handle != nullptr && handle == lod_.get() ? lod_.get() : nullptr;
}

MolvyLibrary& GlobalMolvyLibrary()
{
    static MolvyLibrary library;
    return library;
}
