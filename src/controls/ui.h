// Everything needed to declare a window and drive it.
#pragma once

#include "controls/color.h"
#include "controls/control.h"
#include "controls/control_array.h"
#include "controls/controls.h"
#include "controls/design_state.h"
#include "controls/event_loop.h"
#include "controls/grid.h"
#include "controls/layout.h"
#include "controls/message_log.h"
#include "controls/virtual_event_loop.h"
#include "controls/window.h"
