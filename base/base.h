// Umbrella header of the base library: matrices, fits, clipping, texts, date-times, the tag reader, base
// types.
#pragma once

#include <base/angletext.h>
#include <base/bitfld.h>
#include <base/curvefit.h>
#include <base/datetime.h>
#include <base/errors.h>
#include <base/filenames.h>
#include <base/fontstyles.h>
#include <base/mathfeedback.h>
#include <base/matrix.h>
#include <base/numbers.h>
#include <base/rounding.h>
#include <base/sets.h>
#include <base/shortstring.h>
#include <base/sline.h>
#include <base/tagreader.h>
#include <base/types.h>
