// The errors that stop an update or a download: a number and a description, logged as
// "An error occurred. Err number <n> with description: <text>". The numbers are the classic run-time
// error numbers of the same kind of failure.
#pragma once

#include "common/RunTimeError.h"

using UpdaterError = RunTimeError;
namespace UpdaterErrorNumber = RunTimeErrorNumber;
