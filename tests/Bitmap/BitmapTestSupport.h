#pragma once
// Helpers shared by the bitmap tests.
#include "Base/ErrorTrailSupport.h"

// A marker in the error log; Added() tells whether anything came after it.
using ErrorMark = zvtest::ErrorTrail;
