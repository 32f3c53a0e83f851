// SPDX-License-Identifier: GPL-3.0-or-later
// Every test process runs in directories of its own, so parallel runs never share a settings
// file, an autostart entry or a runtime directory.
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    quilo::test::PrivateHome home;
    return RUN_ALL_TESTS();
}
