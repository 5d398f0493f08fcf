// SPDX-License-Identifier: GPL-3.0-or-later
// Event semaphores (see semaphore.h): the mapped state, its creation and removal under a
// guard lock, and the per-process handle table.
//
// Locks, outermost first: the guard file "sem.guard" of the run-time folder (flock, held
// only while a semaphore file is created, opened or closed), the process's handle table,
// the semaphore's own mutex. Invariants:
//   (1) a process that has a semaphore open holds a shared flock on its file;
//   (2) an exclusive flock on a semaphore file is taken only under the guard, so getting
//       it proves that no process has the semaphore open;
//   (3) the state is initialised (magic set last) before its creator gives up the guard.
#include "platform/semaphore.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/folders.h"
#include "platform/unixfd.h"

namespace platform {
namespace {

constexpr std::uint32_t kMagic = 0x4F565345;  // "OVSE"

// The semaphore as every process sees it (in the mapped file, or on the heap if private).
struct EventState {
  std::uint32_t magic;       // kMagic once initialised
  std::uint32_t posted;      // 1 posted, 0 reset
  std::uint32_t postCount;   // posts since the last reset, at most 0xFFFF
  std::uint32_t generation;  // + 1 whenever a post turns reset into posted
  pthread_mutex_t mutex;     // robust, process-shared; guards the fields above
  pthread_cond_t cond;       // process-shared, on the monotonic clock
};

bool InitState(EventState* s, bool posted) {
  pthread_mutexattr_t ma;
  pthread_condattr_t ca;
  if (pthread_mutexattr_init(&ma) != 0) return false;
  pthread_mutexattr_setpshared(&ma, PTHREAD_PROCESS_SHARED);
  pthread_mutexattr_setrobust(&ma, PTHREAD_MUTEX_ROBUST);
  const bool mutexOk = pthread_mutex_init(&s->mutex, &ma) == 0;
  pthread_mutexattr_destroy(&ma);
  if (!mutexOk || pthread_condattr_init(&ca) != 0) return false;
  pthread_condattr_setpshared(&ca, PTHREAD_PROCESS_SHARED);
  pthread_condattr_setclock(&ca, CLOCK_MONOTONIC);
  const bool condOk = pthread_cond_init(&s->cond, &ca) == 0;
  pthread_condattr_destroy(&ca);
  if (!condOk) return false;
  s->posted = posted ? 1 : 0;
  s->postCount = posted ? 1 : 0;
  s->generation = 0;
  __atomic_store_n(&s->magic, kMagic, __ATOMIC_RELEASE);
  return true;
}

// Locks the state's mutex, repairing it when its last holder died inside.
void LockState(EventState* s) {
  if (pthread_mutex_lock(&s->mutex) == EOWNERDEAD) pthread_mutex_consistent(&s->mutex);
}

// One semaphore opened by this process.
struct Sem {
  std::string path;                          // its file; empty when private
  UniqueFd file;                             // holds the shared flock (1)
  void* map = MAP_FAILED;                    // the file's mapping, or MAP_FAILED
  std::unique_ptr<EventState> privateState;  // the state of a private semaphore
  EventState* state = nullptr;               // the state: in map or privateState
  int opens = 1;                             // DosCloseEventSem calls still to come
  int waiters = 0;                           // threads of this process in DosWaitEventSem

  ~Sem() {
    if (map != MAP_FAILED) ::munmap(map, sizeof(EventState));
  }
};

struct Table {
  std::mutex mutex;  // guards everything below
  std::map<HEV, std::unique_ptr<Sem>> byHandle;
  std::map<std::string, HEV> byPath;  // named semaphores by file path
  HEV next = 1;                       // next handle value
};

Table& Sems() {
  static Table* table = new Table;  // never destroyed: usable until process exit
  return *table;
}

// The exclusive guard lock of the run-time folder, held for the object's life.
class Guard {
 public:
  Guard() {
    const std::string folder = RuntimeFolder();
    if (folder.empty()) return;
    UniqueFd fd(
        ::open((folder + "/sem.guard").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    while (fd.valid() && ::flock(fd.get(), LOCK_EX) != 0) {
      if (errno != EINTR) return;
    }
    fd_ = std::move(fd);
  }
  bool held() const { return fd_.valid(); }

 private:
  UniqueFd fd_;  // the guard file, locked; closing it unlocks
};

// Maps the state of an open semaphore file. False on failure.
bool MapState(Sem& sem) {
  sem.map =
      ::mmap(nullptr, sizeof(EventState), PROT_READ | PROT_WRITE, MAP_SHARED, sem.file.get(), 0);
  if (sem.map == MAP_FAILED) return false;
  sem.state = static_cast<EventState*>(sem.map);
  return true;
}

// Adds an opened semaphore to the table and gives its handle.
HEV Register(Table& table, std::unique_ptr<Sem> sem) {
  const HEV hev = table.next++;
  if (!sem->path.empty()) table.byPath[sem->path] = hev;
  table.byHandle[hev] = std::move(sem);
  return hev;
}

// Calls fn with the state of a handle, counted as a waiter meanwhile so that the state
// cannot be unmapped under it. ERROR_INVALID_HANDLE for an unknown handle.
template <typename Fn>
ULONG WithState(HEV hev, Fn fn) {
  Table& table = Sems();
  Sem* sem = nullptr;
  {
    std::lock_guard lock(table.mutex);
    const auto it = table.byHandle.find(hev);
    if (it == table.byHandle.end()) return ERROR_INVALID_HANDLE;
    sem = it->second.get();
    ++sem->waiters;
  }
  const ULONG rc = fn(sem->state);
  std::lock_guard lock(table.mutex);
  --sem->waiters;
  return rc;
}

}  // namespace

ULONG DosCreateEventSem(const char* name, HEV* phev, ULONG /*flags*/, BOOL initialState) {
  if (!phev) return ERROR_INVALID_PARAMETER;
  *phev = 0;
  auto sem = std::make_unique<Sem>();
  Table& table = Sems();
  if (!name) {
    sem->privateState = std::make_unique<EventState>();
    sem->state = sem->privateState.get();
    if (!InitState(sem->state, initialState != 0)) return ERROR_NOT_ENOUGH_MEMORY;
    std::lock_guard lock(table.mutex);
    *phev = Register(table, std::move(sem));
    return NO_ERROR;
  }
  if (const ULONG rc = NamedObjectPath(name, "SEM32", "sem", &sem->path)) return rc;
  Guard guard;
  if (!guard.held()) return ERROR_ACCESS_DENIED;
  std::lock_guard lock(table.mutex);
  if (table.byPath.count(sem->path)) return ERROR_DUPLICATE_NAME;
  sem->file = UniqueFd(::open(sem->path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!sem->file.valid()) return ERROR_ACCESS_DENIED;
  if (::flock(sem->file.get(), LOCK_EX | LOCK_NB) != 0) {
    return errno == EWOULDBLOCK ? ERROR_DUPLICATE_NAME : ERROR_ACCESS_DENIED;
  }
  // Nobody has it open (2): a new file, or one left by a crashed process. Start afresh.
  if (::ftruncate(sem->file.get(), 0) != 0 ||
      ::ftruncate(sem->file.get(), sizeof(EventState)) != 0 || !MapState(*sem) ||
      !InitState(sem->state, initialState != 0) || ::flock(sem->file.get(), LOCK_SH) != 0) {
    ::unlink(sem->path.c_str());
    return ERROR_ACCESS_DENIED;
  }
  *phev = Register(table, std::move(sem));
  return NO_ERROR;
}

ULONG DosOpenEventSem(const char* name, HEV* phev) {
  if (!phev) return ERROR_INVALID_PARAMETER;
  Table& table = Sems();
  if (!name) {
    std::lock_guard lock(table.mutex);
    const auto it = table.byHandle.find(*phev);
    if (it == table.byHandle.end()) return ERROR_INVALID_HANDLE;
    ++it->second->opens;
    return NO_ERROR;
  }
  *phev = 0;
  auto sem = std::make_unique<Sem>();
  if (const ULONG rc = NamedObjectPath(name, "SEM32", "sem", &sem->path)) return rc;
  Guard guard;
  if (!guard.held()) return ERROR_ACCESS_DENIED;
  std::lock_guard lock(table.mutex);
  if (const auto it = table.byPath.find(sem->path); it != table.byPath.end()) {
    ++table.byHandle.at(it->second)->opens;
    *phev = it->second;
    return NO_ERROR;
  }
  sem->file = UniqueFd(::open(sem->path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
  if (!sem->file.valid()) return errno == ENOENT ? ERROR_SEM_NOT_FOUND : ERROR_ACCESS_DENIED;
  if (::flock(sem->file.get(), LOCK_EX | LOCK_NB) == 0) {
    ::unlink(sem->path.c_str());  // left by a crashed process: nobody has it open (2)
    return ERROR_SEM_NOT_FOUND;
  }
  struct stat st {};
  if (::flock(sem->file.get(), LOCK_SH) != 0 || ::fstat(sem->file.get(), &st) != 0 ||
      st.st_size < static_cast<off_t>(sizeof(EventState)) || !MapState(*sem) ||
      __atomic_load_n(&sem->state->magic, __ATOMIC_ACQUIRE) != kMagic) {
    return ERROR_SEM_NOT_FOUND;
  }
  *phev = Register(table, std::move(sem));
  return NO_ERROR;
}

ULONG DosCloseEventSem(HEV hev) {
  Table& table = Sems();
  std::unique_ptr<Sem> closing;
  {
    std::lock_guard lock(table.mutex);
    const auto it = table.byHandle.find(hev);
    if (it == table.byHandle.end()) return ERROR_INVALID_HANDLE;
    Sem& sem = *it->second;
    if (sem.opens > 1) {
      --sem.opens;
      return NO_ERROR;
    }
    if (sem.waiters > 0) return ERROR_SEM_BUSY;
    closing = std::move(it->second);
    table.byHandle.erase(it);
    if (!closing->path.empty()) table.byPath.erase(closing->path);
  }
  if (closing->path.empty()) {
    pthread_cond_destroy(&closing->state->cond);
    pthread_mutex_destroy(&closing->state->mutex);
    return NO_ERROR;
  }
  Guard guard;  // without it the file is left for the next creator to reclaim
  if (guard.held() && ::flock(closing->file.get(), LOCK_EX | LOCK_NB) == 0) {
    ::unlink(closing->path.c_str());  // we were the last process with it open (2)
  }
  closing.reset();  // unmaps and closes, releasing our flock
  return NO_ERROR;
}

ULONG DosPostEventSem(HEV hev) {
  return WithState(hev, [](EventState* s) {
    LockState(s);
    ULONG rc = NO_ERROR;
    if (s->postCount < 0xFFFF) ++s->postCount;
    if (s->posted) {
      rc = ERROR_ALREADY_POSTED;
    } else {
      s->posted = 1;
      ++s->generation;
      pthread_cond_broadcast(&s->cond);
    }
    pthread_mutex_unlock(&s->mutex);
    return rc;
  });
}

ULONG DosResetEventSem(HEV hev, ULONG* postCount) {
  return WithState(hev, [postCount](EventState* s) {
    LockState(s);
    if (postCount) *postCount = s->postCount;
    const ULONG rc = s->posted ? NO_ERROR : ERROR_ALREADY_RESET;
    s->posted = 0;
    s->postCount = 0;
    pthread_mutex_unlock(&s->mutex);
    return rc;
  });
}

ULONG DosQueryEventSem(HEV hev, ULONG* postCount) {
  if (!postCount) return ERROR_INVALID_PARAMETER;
  return WithState(hev, [postCount](EventState* s) {
    LockState(s);
    *postCount = s->postCount;
    pthread_mutex_unlock(&s->mutex);
    return NO_ERROR;
  });
}

ULONG DosWaitEventSem(HEV hev, ULONG timeoutMs) {
  return WithState(hev, [timeoutMs](EventState* s) {
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += timeoutMs / 1000;
    deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
      ++deadline.tv_sec;
      deadline.tv_nsec -= 1000000000L;
    }
    LockState(s);
    const std::uint32_t generation = s->generation;
    ULONG rc = NO_ERROR;
    while (!s->posted && s->generation == generation) {
      int r = 0;
      if (timeoutMs == SEM_IMMEDIATE_RETURN) {
        r = ETIMEDOUT;
      } else if (timeoutMs == SEM_INDEFINITE_WAIT) {
        r = pthread_cond_wait(&s->cond, &s->mutex);
      } else {
        r = pthread_cond_timedwait(&s->cond, &s->mutex, &deadline);
      }
      if (r == EOWNERDEAD) pthread_mutex_consistent(&s->mutex);
      if (r == ETIMEDOUT) {
        if (!s->posted && s->generation == generation) rc = ERROR_TIMEOUT;
        break;
      }
    }
    pthread_mutex_unlock(&s->mutex);
    return rc;
  });
}

}  // namespace platform
