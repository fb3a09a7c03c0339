// pm.h -- everything of the window-system stand-in in one include: types,
// windows and messages, graphics, help manager, profile functions, resources,
// the event log and the stand-in's own controls (clock, input, transcripts).
#pragma once

#include "eventlog.h"
#include "pmgpi.h"
#include "pmhelp.h"
#include "pmprf.h"
#include "pmres.h"
#include "pmsim.h"
#include "pmtypes.h"
#include "pmwin.h"
