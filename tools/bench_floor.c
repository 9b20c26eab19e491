/* The floor a nightly program is measured against: it reads the same input
 * files and writes the same output bytes durably (temporary file, fsync,
 * rename, fsync of the folder), and does nothing else. One buffer, taken
 * once, holds each file in turn.
 * usage: bench_floor INPUT... -- OUTPUT=REFERENCE... */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static char* buffer;
static size_t capacity;

static size_t slurp(const char* path) {
  int fd = open(path, O_RDONLY);
  if (fd < 0) {
    perror(path);
    exit(1);
  }
  size_t len = 0;
  for (;;) {
    if (len == capacity) {
      /* Only a file larger than every one before makes it grow. */
      buffer = realloc(buffer, capacity *= 2);
      if (!buffer) {
        perror("realloc");
        exit(1);
      }
    }
    ssize_t n = read(fd, buffer + len, capacity - len);
    if (n < 0) {
      perror(path);
      exit(1);
    }
    if (n == 0) break;
    len += (size_t)n;
  }
  close(fd);
  return len;
}

int main(int argc, char** argv) {
  capacity = 1 << 16;
  buffer = malloc(capacity);
  if (!buffer) {
    perror("malloc");
    return 1;
  }
  int i = 1;
  for (; i < argc && strcmp(argv[i], "--") != 0; ++i) slurp(argv[i]);
  for (++i; i < argc; ++i) {
    char* eq = strchr(argv[i], '=');
    if (!eq) return 2;
    *eq = '\0';
    size_t size = slurp(eq + 1);
    char temp[4096];
    snprintf(temp, sizeof temp, ".%s.~tmp", argv[i]);
    int fd = open(temp, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0 || write(fd, buffer, size) != (ssize_t)size || fsync(fd) != 0) {
      perror(temp);
      return 1;
    }
    close(fd);
    if (rename(temp, argv[i]) != 0) {
      perror(argv[i]);
      return 1;
    }
  }
  int dir = open(".", O_RDONLY | O_DIRECTORY);
  if (dir < 0 || fsync(dir) != 0) {
    perror(".");
    return 1;
  }
  close(dir);
  free(buffer);
  return 0;
}
