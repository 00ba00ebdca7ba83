#include "SingleInstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace SingleInstanceLock {

namespace {

std::string LockFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && *runtime != '\0') return runtime;
  std::string folder = "/tmp/zelmic-" + std::to_string(static_cast<unsigned long>(getuid()));
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return "/tmp";
  return folder;
}

}  // namespace

std::string PathFor(const std::string& name) { return LockFolder() + "/" + name + ".lock"; }

int Acquire(const std::string& name) {
  const std::string path = PathFor(name);
  // O_CLOEXEC: a program started from here (a browser for the banner) must not
  // inherit the descriptor and keep the lock after this process has ended.
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  int rc;
  do {
    rc = flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void Release(int fd) {
  if (fd >= 0) close(fd);
}

}  // namespace SingleInstanceLock
