// Umbrella header of the platform core: components, input/output errors, streams, text files, file helpers,
// code pages.
#pragma once

#include <platform/core/codepage.h>
#include <platform/core/component.h>
#include <platform/core/files.h>
#include <platform/core/inouterror.h>
#include <platform/core/streams.h>
#include <platform/core/textfile.h>
