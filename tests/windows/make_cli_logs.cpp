// Writes the logs the command-line comparison runs on into the folder given: built with
// the tests' own encoder (support/log_bytes.h), independently of the writer under test.
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/log_bytes.h"

namespace {

using testlog::DiveWithWeather;
using testlog::ElbaDive;
using testlog::LogBytes;
using testlog::UntidyShape;

// Every weather code the name table knows and two beyond it, in an order that is none.
std::vector<ponor> Mixed() {
  std::vector<ponor> dives;
  const std::uint8_t codes[] = {2, 3, 1, 2, 0, 3, 4, 9, 2, 255};
  for (unsigned i = 0; i < std::size(codes); ++i) dives.push_back(DiveWithWeather(i + 1, codes[i]));
  return dives;
}

// Czech letters in Windows-1250, control characters and a tab in the texts.
ponor Texts() {
  ponor d = DiveWithWeather(5, 2);
  d.textA = "Ji\xE8\xEDn - p\xED\xB9kovna";  // "Jičín - pískovna"
  d.textB =
      "tab\there\x01\x7F\x81\x9A"
      "end";
  d.textE =
      "\x8A\x8D\x8E\x9E \xF8\xE1"
      "d\xEDk";
  return d;
}

// Czech letters in every text of many dives and nothing the terminal would act on: the
// listing (over 1 MB) crosses the console's buffer of 64 KiB a few dozen times, each time
// somewhere else among letters of two bytes in UTF-8.
std::vector<ponor> CzechDives() {
  const char* const words[] = {"\xE8\xE1ra ", "\x9Aum ", "\xF8\xED\xE8n\xED ", "\x9Euv\xE1k ", "o ",
                               "\xFAt\xECk ", "\xEC"};
  std::vector<ponor> dives;
  for (unsigned i = 0; i < 2500; ++i) {
    ponor d = DiveWithWeather(i, static_cast<std::uint8_t>(i % 5));
    std::string text;
    for (unsigned w = i; text.size() < 254; w = w * 7 + 3) text += words[w % std::size(words)];
    d.textA = text.substr(0, 20);
    d.textB = text.substr(i % 5, 20);
    d.textC = text.substr(i % 3, 20);
    d.textD = text.substr(0, 47);
    d.textE = text.substr(0, 254 - i % 7);
    dives.push_back(d);
  }
  return dives;
}

void Write(const std::filesystem::path& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "cannot write %ls\n", name.c_str());
    std::exit(1);
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  const std::filesystem::path folder = argv[1];
  Write(folder / L"mixed.LOG", LogBytes(Mixed(), UntidyShape()));
  Write(folder / L"a.LOG", LogBytes({DiveWithWeather(11, 2), DiveWithWeather(12, 3)}));
  Write(folder / L"b.LOG", LogBytes({DiveWithWeather(13, 1)}));
  Write(folder / L"elba.LOG", LogBytes({ElbaDive()}));
  const std::string elba = LogBytes({ElbaDive()});
  Write(folder / L"short.LOG", elba.substr(0, elba.size() - 20));
  Write(folder / L"empty.LOG", LogBytes({}));
  Write(folder / L"texts.LOG", LogBytes({Texts(), ElbaDive()}));
  Write(folder / L"po\u010Das\u00ED.LOG", LogBytes(Mixed()));
  // More than one block of the reader and the writer.
  std::vector<ponor> many;
  for (unsigned i = 0; i < 12000; ++i)
    many.push_back(DiveWithWeather(i, static_cast<std::uint8_t>(i % 5)));
  Write(folder / L"big.LOG", LogBytes(many));
  many.resize(2000);  // about 600 KB
  Write(folder / L"half.LOG", LogBytes(many));
  Write(folder / L"czech.LOG", LogBytes(CzechDives()));
  return 0;
}
