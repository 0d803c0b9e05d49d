// The atomic save at its plainest: the least a program that replaces a file whole, durably
// and never half-written, can cost. It reads the source in 1 MiB blocks, writes them to a
// temporary file beside the target, fsyncs that file, renames it over the target and fsyncs
// the folder. No checks, no messages, no C++ run-time beyond what C has: the reference the
// command line's repair is measured against, start included.
//   bench_atomic_save SOURCE TARGET      saves SOURCE's bytes as TARGET
//   bench_atomic_save --in-place LOG...  saves each LOG over itself, one after another
// Exit status 0, or 1 at the first failure.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t Block = size_t{1} << 20;
char block[Block];

// The folder part of `name` ("." when it has none), in `folder`, which holds PATH_MAX bytes.
void FolderOf(const char* name, char* folder, size_t room) {
  const char* slash = strrchr(name, '/');
  if (slash == nullptr) {
    snprintf(folder, room, ".");
  } else if (slash == name) {
    snprintf(folder, room, "/");
  } else {
    snprintf(folder, room, "%.*s", static_cast<int>(slash - name), name);
  }
}

bool Save(const char* source, const char* target) {
  char temporary[4096];
  char folder[4096];
  snprintf(temporary, sizeof temporary, "%s.tmpXXXXXX", target);
  FolderOf(target, folder, sizeof folder);
  const int in = open(source, O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  const int out = mkostemp(temporary, O_CLOEXEC);
  if (out < 0) return false;
  for (;;) {
    const ssize_t got = read(in, block, Block);
    if (got < 0) return false;
    if (got == 0) break;
    if (write(out, block, static_cast<size_t>(got)) != got) return false;
  }
  if (fchmod(out, 0644) != 0 || fsync(out) != 0 || close(out) != 0 || close(in) != 0) return false;
  if (rename(temporary, target) != 0) return false;
  const int directory = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) return false;
  return fsync(directory) == 0 && close(directory) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && strcmp(argv[1], "--in-place") == 0) {
    for (int i = 2; i < argc; ++i)
      if (!Save(argv[i], argv[i])) return 1;
    return 0;
  }
  if (argc != 3) {
    fputs("usage: bench_atomic_save SOURCE TARGET | --in-place LOG...\n", stderr);
    return 2;
  }
  return Save(argv[1], argv[2]) ? 0 : 1;
}
