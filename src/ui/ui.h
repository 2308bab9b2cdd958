// Everything needed to declare a window and drive it.
#pragma once

#include "ui/color.h"
#include "ui/control.h"
#include "ui/control_array.h"
#include "ui/controls.h"
#include "ui/design_state.h"
#include "ui/event_loop.h"
#include "ui/grid.h"
#include "ui/layout.h"
#include "ui/message_log.h"
#include "ui/virtual_event_loop.h"
#include "ui/window.h"
