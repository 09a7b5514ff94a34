#pragma once

// For gtest tests that run real server programs (tests/support/realservers).
#include "tests/support/realservers/serverprograms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Ends the current test, or its SetUp, because the programs named by missing (a
// std::vector<std::string>) are not installed: with a failure when the
// environment variable CI is set, else by skipping the test. A macro because
// gtest's FAIL() and GTEST_SKIP() return from the function they stand in.
#define SKIP_OR_FAIL_FOR_MISSING_PROGRAMS(missing)                                                 \
    do {                                                                                           \
        const std::string missingNames_ = ::sievegate::testsupport::programNames(missing);         \
        if (::sievegate::testsupport::serverProgramsRequired()) {                                  \
            FAIL() << "not installed: " << missingNames_                                           \
                   << " (CI is set: every server program must be installed)";                      \
        } else {                                                                                   \
            GTEST_SKIP() << "not installed: " << missingNames_;                                    \
        }                                                                                          \
    } while (false)
