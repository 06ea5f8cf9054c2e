/*
 * Runs the library from plain C and fills a report with what came back; it judges nothing itself.
 * Three passes follow one another: a compress and expand round trip, a handle-based read that
 * sizes its arrays from the counts GetTac returns, and a callback read of the same path that ends
 * with the bullseye. The callbacks leave their tallies in the file-level counters, which are
 * zeroed just before the callback read and copied to the report right after it. Two runs at once
 * would therefore mix their tallies.
 */
#include "tests/simdata/MolvyFromC.h"

#include "simdata/molvy.h"

#include <stdlib.h>
#include <string.h>

static int32_t countSeen;
static int32_t objectivesSeen;
static int32_t bytesSeen;
static int32_t linksSeen;

/* Stores the announced count instead of adding to it, so the report can set it against the number
   of OnObjective calls tallied separately. */
static void OnCount(int32_t count)
{
    countSeen = count;
}

static void OnObjective(int32_t index, int32_t f1, int32_t f2, int32_t f3, int32_t f4, int32_t f5, int32_t f6, float f7,
                        int32_t f8, int32_t f9, int32_t f10, int32_t f11, int32_t f12, int32_t f13, int32_t f14,
                        int32_t f15, int32_t f16, int32_t f17, int32_t f18, int32_t f19, int32_t f20, int32_t f21,
                        int32_t f22, int32_t f23, int32_t f24, int32_t hasValues, float v0, float v1, float v2,
                        float v3, float v4, float v5, float v6, float v7)
{
    (void)index, (void)f1, (void)f2, (void)f3, (void)f4, (void)f5, (void)f6, (void)f7, (void)f8, (void)f9;
    (void)f10, (void)f11, (void)f12, (void)f13, (void)f14, (void)f15, (void)f16, (void)f17, (void)f18, (void)f19;
    (void)f20, (void)f21, (void)f22, (void)f23, (void)f24, (void)hasValues, (void)v0, (void)v1, (void)v2, (void)v3;
    (void)v4, (void)v5, (void)v6, (void)v7;
    ++objectivesSeen;
}

static void OnByte(int32_t objective, int32_t index, int32_t value)
{
    (void)objective, (void)index, (void)value;
    ++bytesSeen;
}

static void OnLink(int32_t objective, int32_t index, int32_t b0, int32_t b1, int32_t b2, int32_t b3, int32_t b4,
                   int32_t b5, int32_t b6, int32_t b7, int32_t value1, int32_t value2)
{
    (void)objective, (void)index, (void)b0, (void)b1, (void)b2, (void)b3, (void)b4, (void)b5, (void)b6, (void)b7;
    (void)value1, (void)value2;
    ++linksSeen;
}

void MolvyFromC(const char* campaignPath, MolvyFromCReport* report)
{
    static const char text[] = "bullseye bullseye bullseye objective objective airbase airbase";
    const int32_t length = (int32_t)sizeof text;
    /* Leaves room for text that does not shrink: its bytes plus one flag bit for each, rounded up
       to whole bytes. The text takes 63 bytes with its terminator, so this is 63 + 8 = 71. */
    uint8_t packed[sizeof text + (sizeof text + 7) / 8];
    uint8_t unpacked[sizeof text];
    char teams[8][20];
    char names[4][40];
    MolvyHandle handle;
    MolvyHandle tac;
    TacObjective* objectives;
    ObjectiveOwnerEntry* owners;
    int32_t objectiveCount = 0;
    int32_t ownerCount = 0;

    /* Fields that a skipped branch or a failed allocation never reaches stay zero. */
    memset(report, 0, sizeof *report);
    report->CompressedLength = LZSS_C_Compress((const uint8_t*)text, packed, length);
    report->ExpandUsed = LZSS_C_Expand(packed, unpacked, length);
    report->RoundTripEqual = memcmp(text, unpacked, sizeof text) == 0;

    handle = Molvy_Init();
    report->InitGaveHandle = handle != NULL;
    tac = GetTac(campaignPath, &objectiveCount, &ownerCount);
    report->TacGaveSameHandle = tac == handle;
    report->ObjectiveCount = objectiveCount;
    report->OwnerEntryCount = ownerCount;
    GetTacCountryNames_New(tac, teams[0], teams[1], teams[2], teams[3], teams[4], teams[5], teams[6], teams[7],
                           names[0], names[1], names[2], names[3]);
    memcpy(report->Team7, teams[7], sizeof report->Team7);
    memcpy(report->Name3, names[2], sizeof report->Name3);
    /* Both counts must be positive because the last entries are read at count - 1, which would be
       index -1 for an empty list. */
    if (objectiveCount > 0 && ownerCount > 0) {
        objectives = (TacObjective*)calloc((size_t)objectiveCount, sizeof *objectives);
        owners = (ObjectiveOwnerEntry*)calloc((size_t)ownerCount, sizeof *owners);
        if (objectives != NULL && owners != NULL) {
            GetObjectivesFromTacNew(tac, objectives, owners);
            report->LastObjectiveId = objectives[objectiveCount - 1].Id;
            report->LastObjectiveX = objectives[objectiveCount - 1].X;
            report->LastOwnerId = owners[ownerCount - 1].Id;
            report->LastOwner = owners[ownerCount - 1].Owner;
        }
        /* Freeing NULL does nothing, so both calls are right even when just one allocation
           succeeded. */
        free(objectives);
        free(owners);
    }
    /* Comes after the last use of tac; the calls below start again from the path. */
    Molvy_CleanUp();

    countSeen = objectivesSeen = bytesSeen = linksSeen = 0;
    report->CallbackResult = GetObjectivesFromTac(campaignPath, OnCount, OnObjective, OnByte, OnLink);
    report->CallbackCount = countSeen;
    report->CallbackObjectives = objectivesSeen;
    report->CallbackBytes = bytesSeen;
    report->CallbackLinks = linksSeen;
    GetBullseyeFromTac(campaignPath, &report->BullseyeX, &report->BullseyeY);
}
