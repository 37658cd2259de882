// Test switches: environment variables that a test sets to steer what it
// tests (a time scale, a fault to inject, a fixed answer of a stand-in).
// Only a build with the tests reads them; in what a user installs
// tarn_TestSwitch answers null whatever the environment holds, so a variable
// left in a shell's or a service's environment changes no job and no wait.
// Header only: a source that includes it is listed with
// tarn_reads_test_switches() in its build file, which defines
// TARN_TEST_SWITCHES as 1 (a build with the tests) or 0.
#pragma once

#include <cstdlib>

#ifndef TARN_TEST_SWITCHES
#error "list this source with tarn_reads_test_switches() in its build file"
#endif

// The value of the test switch `name`, or null (unset, or a build without
// the tests).
inline const char* tarn_TestSwitch(const char* name) {
#if TARN_TEST_SWITCHES
  return std::getenv(name);
#else
  (void)name;
  return nullptr;
#endif
}

// Whether this build reads test switches at all.
inline constexpr bool kTarnReadsTestSwitches = TARN_TEST_SWITCHES != 0;
