// A plain reader and printer of a data set file, the yardstick of the
// export benchmark: field lines give the kinds, data lines are read token by
// token (labels in quotes, numbers with strtof) and written back with
// std::to_chars in fields of 8, all of it to standard output in one write.
// Built lean and statically linked, as a user's own small tool would be.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: plain_export FILE\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) return 1;
  std::string line;
  std::vector<bool> labels;
  bool data = false;
  std::string out;
  char text[32];
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '$') {
      data = line.rfind("$D", 0) == 0;
      out += line + "\r\n";
      if (line.rfind("$E", 0) == 0) break;
      continue;
    }
    if (!data) {
      labels.push_back(line.find('@') != std::string::npos);
      out += line + "\r\n";
      continue;
    }
    const char* p = line.c_str();
    for (const bool label : labels) {
      while (*p == ' ') ++p;
      if (label) {
        const char* close = std::strchr(p + 1, '"');
        if (close == nullptr) break;
        out.append(p, close + 1).append(" ");
        p = close + 1;
      } else {
        char* end = nullptr;
        const float value = std::strtof(p, &end);
        const char* written = std::to_chars(text, text + sizeof text, value).ptr;
        const auto length = static_cast<std::size_t>(written - text);
        if (length < 8) out.append(8 - length, ' ');
        out.append(text, length).append(" ");
        p = end;
      }
    }
    out += "\r\n";
  }
  return std::fwrite(out.data(), 1, out.size(), stdout) == out.size() ? 0 : 1;
}
