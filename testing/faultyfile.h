// SPDX-License-Identifier: GPL-3.0-or-later
// A file under the page cache that fails the Nth read, write or seek, once (transient) or
// from then on (persistent). Installed as the process-wide opener for the life of a
// FaultyFileScope, so the tree library's own opens go through it too.
#pragma once

#include <cstdint>
#include <memory>

#include "dictionary/fileio.h"

namespace testing_support {

// What to fail, counted over every file opened while the plan is installed. 0: never.
struct FaultPlan {
  int64_t fail_read = 0;    // the Nth read (1 = the first) fails
  int64_t fail_write = 0;   // the Nth write fails
  int64_t fail_seek = 0;    // the Nth seek fails
  bool persistent = false;  // true: every operation of that kind after the Nth fails too

  int64_t reads = 0;   // operations seen so far
  int64_t writes = 0;
  int64_t seeks = 0;
  int64_t failures = 0;  // operations failed so far
};

// A real file whose operations consult the plan.
class FaultyFile final : public dictionary::FileIo {
 public:
  FaultyFile(std::unique_ptr<dictionary::FileIo> inner, std::shared_ptr<FaultPlan> plan)
      : inner_(std::move(inner)), plan_(std::move(plan)) {}
  int64_t Seek(int64_t offset) override;
  int64_t Read(void* data, int64_t size) override;
  int64_t Write(const void* data, int64_t size) override;
  bool Close() override { return inner_->Close(); }

 private:
  bool Fails(int64_t& counter, int64_t nth);
  std::unique_ptr<dictionary::FileIo> inner_;
  std::shared_ptr<FaultPlan> plan_;
};

// Routes every file opened during its lifetime through FaultyFile with one shared plan.
class FaultyFileScope {
 public:
  FaultyFileScope();
  ~FaultyFileScope();
  FaultyFileScope(const FaultyFileScope&) = delete;
  FaultyFileScope& operator=(const FaultyFileScope&) = delete;
  FaultPlan& Plan() { return *plan_; }
  // Sets a new plan with the counters at zero.
  void Arm(int64_t fail_read, int64_t fail_write, int64_t fail_seek, bool persistent);

 private:
  std::shared_ptr<FaultPlan> plan_;
  dictionary::FileOpener previous_;
};

}  // namespace testing_support
