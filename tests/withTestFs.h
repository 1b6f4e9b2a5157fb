// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <gtest/gtest.h>
#include <string>

#include "testFs.h"

namespace kestrova::testing {

// A GoogleTest fixture whose tests mount kestrova-test-fs: skipped, with the reason, where FUSE
// cannot be used.
template <typename TBase = ::testing::Test>
class TWithTestFs : public TBase {
 protected:
  void SetUp() override {
    std::string reason;
    if (!TTestFs::Available(&reason)) GTEST_SKIP() << reason;
  }
};

}  // namespace kestrova::testing
