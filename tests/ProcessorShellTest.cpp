#include "TorvaneProcessor.h"
#include <gtest/gtest.h>
TEST (ProcessorShell, Name) { auto p = std::make_unique<TorvaneProcessor>(); EXPECT_EQ (p->getName(), "Quendal Marn"); }
