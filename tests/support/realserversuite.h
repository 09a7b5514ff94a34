#pragma once

// A gtest fixture for the suites whose tests share real server programs
// (tests/support/realservers), started once for the whole suite.
#include "tests/support/missingprograms.h"

#include <gtest/gtest.h>

#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace sievegate::testsupport {

// Servers is a struct whose constructor starts the servers (throwing when one
// does not come up) and whose static programs() names the programs they need.
// They start before the suite's first test and stop after its last. Each test
// ends in SetUp when a program is missing - skipped on a developer's machine,
// failed where CI is set (SKIP_OR_FAIL_FOR_MISSING_PROGRAMS) - or when the
// servers did not start, with the reason.
// A suite's own SetUp calls this one first and returns when serversAreUp()
// is false.
template <class Servers> class RealServerSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sMissing = missingPrograms(Servers::programs());
        if (!sMissing.empty())
            return;
        try {
            sServers = std::make_unique<Servers>();
        } catch (const std::exception& e) {
            sStartError = e.what();
        }
    }
    static void TearDownTestSuite() { sServers.reset(); }

    void SetUp() override {
        if (!sMissing.empty())
            SKIP_OR_FAIL_FOR_MISSING_PROGRAMS(sMissing);
        ASSERT_TRUE(sServers) << "the test servers did not start: " << sStartError;
    }

    // False once SetUp above has skipped or failed the test.
    static bool serversAreUp() { return !IsSkipped() && !HasFatalFailure(); }

    // A folder of the running test's own, made inside the servers' folder
    // (Servers::folder, a TempFolder).
    static std::filesystem::path makeTestFolder() {
        const std::filesystem::path folder =
            sServers->folder.path() /
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::create_directories(folder);
        return folder;
    }

    inline static std::vector<std::string> sMissing;
    inline static std::string sStartError;
    inline static std::unique_ptr<Servers> sServers;
};

} // namespace sievegate::testsupport
