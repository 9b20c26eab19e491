/* The floor a nightly program is measured against: it reads the same input
 * files and writes the same output bytes durably (temporary file, fsync,
 * rename, fsync of the folder), and does nothing else.
 * usage: bench_floor INPUT... -- OUTPUT=REFERENCE... */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static char *slurp(const char *path, size_t *size) {
  int fd = open(path, O_RDONLY);
  if (fd < 0) { perror(path); exit(1); }
  size_t cap = 1 << 16, len = 0;
  char *buf = malloc(cap);
  for (;;) {
    if (len == cap) buf = realloc(buf, cap *= 2);
    ssize_t n = read(fd, buf + len, cap - len);
    if (n < 0) { perror(path); exit(1); }
    if (n == 0) break;
    len += (size_t)n;
  }
  close(fd);
  *size = len;
  return buf;
}

int main(int argc, char **argv) {
  int i = 1;
  size_t size;
  for (; i < argc && strcmp(argv[i], "--") != 0; ++i) free(slurp(argv[i], &size));
  for (++i; i < argc; ++i) {
    char *eq = strchr(argv[i], '=');
    if (!eq) return 2;
    *eq = '\0';
    char *bytes = slurp(eq + 1, &size);
    char temp[4096];
    snprintf(temp, sizeof temp, ".%s.~tmp", argv[i]);
    int fd = open(temp, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0 || write(fd, bytes, size) != (ssize_t)size || fsync(fd) != 0) { perror(temp); return 1; }
    close(fd);
    if (rename(temp, argv[i]) != 0) { perror(argv[i]); return 1; }
    free(bytes);
  }
  int dir = open(".", O_RDONLY | O_DIRECTORY);
  fsync(dir);
  close(dir);
  return 0;
}
