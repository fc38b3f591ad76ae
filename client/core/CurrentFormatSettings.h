// The settings of the texts of client/core/format (FormatSettings) as the
// settings store holds them now: the speed unit of theApp and the switches
// and unload names of theUIConfig. For the start and the windows, which
// may read the store; logic is handed the value instead.
#pragma once

#include "client/core/format/FormatSettings.h"

FormatSettings CurrentFormatSettings();
