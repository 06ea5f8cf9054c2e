/* A C caller of the library: MolvyFromC.c uses only molvy.h and reports what the library gave it. */
#ifndef MOLVY_FROM_C_H
#define MOLVY_FROM_C_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct MolvyFromCReport {
    int32_t CompressedLength;
    int32_t ExpandUsed;
    int32_t RoundTripEqual;
    int32_t InitGaveHandle;
    int32_t TacGaveSameHandle;
    int32_t ObjectiveCount;
    int32_t OwnerEntryCount;
    char Team7[20];
    char Name3[40];
    int32_t LastObjectiveId;
    int16_t LastObjectiveX;
    int32_t LastOwnerId;
    uint8_t LastOwner;
    int16_t CallbackResult;
    int32_t CallbackCount;
    int32_t CallbackObjectives;
    int32_t CallbackBytes;
    int32_t CallbackLinks;
    int16_t BullseyeX;
    int16_t BullseyeY;
} MolvyFromCReport;

/* Compresses and expands a text, then reads the campaign file at campaignPath through every campaign
 * function. */
void MolvyFromC(const char* campaignPath, MolvyFromCReport* report);

#ifdef __cplusplus
}
#endif

#endif
