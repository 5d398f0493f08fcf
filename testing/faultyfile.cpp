// SPDX-License-Identifier: GPL-3.0-or-later
// Fault-injecting file and the scope that installs it.
#include "testing/faultyfile.h"

namespace testing_support {

// Counts the operation before testing it, so the counter holds its 1-based index. With fail_read
// 3, reads 1 and 2 pass and read 3 fails; read 4 passes again unless persistent, in which case 3,
// 4, 5 and on all fail. nth 0 never fails. Each failure adds to failures.
bool FaultyFile::Fails(int64_t& counter, int64_t nth) {
  ++counter;
  const bool fail = nth > 0 && (counter == nth || (plan_->persistent && counter > nth));
  if (fail) ++plan_->failures;
  return fail;
}

int64_t FaultyFile::Seek(int64_t offset) {
  // A failed operation never reaches the inner file, so a failed seek leaves its position where it
  // was.
  if (Fails(plan_->seeks, plan_->fail_seek)) return -1;
  return inner_->Seek(offset);
}

int64_t FaultyFile::Read(void* data, int64_t size) {
  if (Fails(plan_->reads, plan_->fail_read)) return -1;
  return inner_->Read(data, size);
}

int64_t FaultyFile::Write(const void* data, int64_t size) {
  if (Fails(plan_->writes, plan_->fail_write)) return -1;
  return inner_->Write(data, size);
}

FaultyFileScope::FaultyFileScope() : plan_(std::make_shared<FaultPlan>()) {
  // The opener captures its own copy of the shared plan, so the plan outlives the scope for files
  // still open and sees every later Arm.
  std::shared_ptr<FaultPlan> plan = plan_;
  previous_ = dictionary::SetFileOpener(
      [plan](const std::string& name, dictionary::FileMode mode) -> std::unique_ptr<dictionary::FileIo> {
        auto inner = dictionary::PosixFileOpen(name, mode);
        // A failed real open is passed on as null and counts as no operation.
        if (!inner) return nullptr;
        return std::make_unique<FaultyFile>(std::move(inner), plan);
      });
}

FaultyFileScope::~FaultyFileScope() { dictionary::SetFileOpener(std::move(previous_)); }

void FaultyFileScope::Arm(int64_t fail_read, int64_t fail_write, int64_t fail_seek, bool persistent) {
  *plan_ = FaultPlan{};
  plan_->fail_read = fail_read;
  plan_->fail_write = fail_write;
  plan_->fail_seek = fail_seek;
  plan_->persistent = persistent;
}

}  // namespace testing_support
