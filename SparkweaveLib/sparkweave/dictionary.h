#pragma once

#include "sparkweave/platform.h"
