// What the exchange commands move between the theater's lists and an exchange file: the visible groups
// with the folders they use, and the groups of a file appended with theirs.
#pragma once

#include "display/areas/AreaFileCodec.h"
#include "display/areas/AreaModel.h"

// The groups the export writes: each group whose Visible is exactly -1 in a folder whose Visible is
// exactly -1, with all of its areas, hidden ones included. The folders follow in the order in which
// those groups first use them, numbered from 1, and each group's folder index names its copy.
AreaLists SelectVisibleAreas(const OneBasedList<AreaFolder>& folders, const OneBasedList<AreaGroup>& groups);

// Appends every group of imported to the model, and each folder of imported that a group uses, once, in
// the order of first use; nothing is merged with what is there and the existing indexes stay. imported
// must hold valid folder indexes (DecodeAreaExchange checks them). Returns the number of groups added.
std::size_t AppendImportedAreas(AreaModel& model, const AreaLists& imported);
