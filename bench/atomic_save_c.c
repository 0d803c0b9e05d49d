/* The same least atomic save as atomic_save.cpp, written in C and linked by the C compiler
 * to libc alone, so that nothing of C++'s run-time can be in its start whatever the C++
 * driver links: the reference the shipped command line, linked dynamically as Debian links
 * its programs, is held to on a real-sized log.
 *   bench_atomic_save_c SOURCE TARGET
 * Exit status 0, or 1 at the first failure. */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static char block[1 << 20];

int main(int argc, char** argv) {
  if (argc != 3) {
    fputs("usage: bench_atomic_save_c SOURCE TARGET\n", stderr);
    return 2;
  }
  const char* target = argv[2];
  char temporary[4096];
  char folder[4096];
  snprintf(temporary, sizeof temporary, "%s.tmpXXXXXX", target);
  const char* slash = strrchr(target, '/');
  if (slash == NULL) snprintf(folder, sizeof folder, ".");
  else snprintf(folder, sizeof folder, "%.*s", slash == target ? 1 : (int)(slash - target), target);
  const int in = open(argv[1], O_RDONLY | O_CLOEXEC);
  const int out = in < 0 ? -1 : mkostemp(temporary, O_CLOEXEC);
  if (out < 0) return 1;
  for (;;) {
    const ssize_t got = read(in, block, sizeof block);
    if (got < 0) return 1;
    if (got == 0) break;
    if (write(out, block, (size_t)got) != got) return 1;
  }
  if (fchmod(out, 0644) != 0 || fsync(out) != 0 || close(out) != 0 || close(in) != 0) return 1;
  if (rename(temporary, target) != 0) return 1;
  const int directory = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return directory >= 0 && fsync(directory) == 0 && close(directory) == 0 ? 0 : 1;
}
