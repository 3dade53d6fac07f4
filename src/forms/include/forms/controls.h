#pragma once

// The controls a window is built from.
#include "forms/control.h"
#include "forms/image.h"
#include "forms/label.h"
#include "forms/line.h"
#include "forms/picture_box.h"
