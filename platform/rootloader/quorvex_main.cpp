// quorvex: the host program a user runs.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--write-program-files") == 0) return 0;
  std::fprintf(stderr, "quorvex: not built yet\n");
  return 1;
}
