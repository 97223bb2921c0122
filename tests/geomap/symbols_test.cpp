// Landmark symbols drawn pixel for pixel.
#include <gtest/gtest.h>
