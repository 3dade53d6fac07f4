#pragma once

// The controls a window is built from.
#include "platform/control.h"
#include "platform/image.h"
#include "platform/label.h"
#include "platform/line.h"
#include "platform/picture_box.h"
