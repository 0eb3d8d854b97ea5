/*
 * Supplies the mutex and thread-local-storage callbacks that Samba's thread layer expects, built
 * on POSIX threads. They are installed through smb_thread_set_functions, looked up in the already
 * opened client library. Each mutex is a malloc'd pthread_mutex_t and each key a malloc'd
 * pthread_key_t, handed to the library as an opaque pointer that it later passes back to lock,
 * unlock, set, get and destroy. Key creation and deletion share tlsMutex.
 */
#include "Platform/linux/SmbThreads.h"

#include <dlfcn.h>
#include <pthread.h>

#include <cerrno>
#include <cstdlib>

namespace zeva::platform::linux_impl {
namespace {

// The table smb_thread_set_functions takes (Samba's lib/util/smb_threads.h;
// unchanged since the client library first offered threads), and the
// POSIX threads implementation that smbc_thread_posix hands it.
enum SmbThreadLockType { kSmbThreadLock = 1, kSmbThreadUnlock };

// The library reads these fields in this order, and kPosixThreads fills them by position, so the
// two must stay in step. Every function below ignores its name and location arguments.
struct SmbThreadFunctions {
  int (*createMutex)(const char* name, void** lock, const char* location);
  void (*destroyMutex)(void* lock, const char* location);
  int (*lockMutex)(void* lock, int type, const char* location);
  int (*createTls)(const char* name, void** key, const char* location);
  void (*destroyTls)(void** key, const char* location);
  int (*setTls)(void* key, const void* value, const char* location);
  void* (*getTls)(void* key, const char* location);
};

int CreateMutex(const char*, void** lock, const char*) {
  auto* mutex = static_cast<pthread_mutex_t*>(std::malloc(sizeof(pthread_mutex_t)));
  if (mutex == nullptr) return ENOMEM;
  pthread_mutex_init(mutex, nullptr);
  *lock = mutex;
  return 0;
}

void DestroyMutex(void* lock, const char*) {
  pthread_mutex_destroy(static_cast<pthread_mutex_t*>(lock));
  std::free(lock);
}

// Only kSmbThreadUnlock unlocks; any other type value takes the lock.
int LockMutex(void* lock, int type, const char*) {
  auto* mutex = static_cast<pthread_mutex_t*>(lock);
  return type == kSmbThreadUnlock ? pthread_mutex_unlock(mutex) : pthread_mutex_lock(mutex);
}

pthread_mutex_t tlsMutex = PTHREAD_MUTEX_INITIALIZER;

int CreateTls(const char*, void** key, const char*) {
  pthread_mutex_lock(&tlsMutex);
  int result = 0;
  // A key that already exists is kept and 0 is returned, so two threads racing to make the same
  // key end up sharing one. The lock makes the check and the store a single step.
  if (*key == nullptr) {
    auto* made = static_cast<pthread_key_t*>(std::malloc(sizeof(pthread_key_t)));
    if (made == nullptr) {
      result = ENOMEM;
    } else if ((result = pthread_key_create(made, nullptr)) != 0) {
      std::free(made);
    } else {
      *key = made;
    }
  }
  pthread_mutex_unlock(&tlsMutex);
  return result;
}

void DestroyTls(void** key, const char*) {
  pthread_mutex_lock(&tlsMutex);
  // The slot is reset to null so a later CreateTls makes a fresh key.
  if (*key != nullptr) {
    pthread_key_delete(*static_cast<pthread_key_t*>(*key));
    std::free(*key);
    *key = nullptr;
  }
  pthread_mutex_unlock(&tlsMutex);
}

// A key not made yet holds nothing (the library asks before it makes one).
int SetTls(void* key, const void* value, const char*) {
  if (key == nullptr) return EINVAL;
  return pthread_setspecific(*static_cast<pthread_key_t*>(key), value);
}

void* GetTls(void* key, const char*) {
  if (key == nullptr) return nullptr;
  return pthread_getspecific(*static_cast<pthread_key_t*>(key));
}

const SmbThreadFunctions kPosixThreads = {CreateMutex, DestroyMutex, LockMutex, CreateTls,
                                          DestroyTls,  SetTls,       GetTls};

}  // namespace

bool EnableSmbThreads(void* library) {
  using SetFunctions = int (*)(const SmbThreadFunctions*);
  auto set = reinterpret_cast<SetFunctions>(::dlsym(library, "smb_thread_set_functions"));
  // False both when the symbol is absent and when the library rejects the table.
  return set != nullptr && set(&kPosixThreads) == 0;
}

}  // namespace zeva::platform::linux_impl
