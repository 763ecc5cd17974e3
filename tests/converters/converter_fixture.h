// The converter tests' fixture: runs of the import converters under the
// root loader, with the probe start-up program of import_probe.h handing
// them their files; and builders of the binary worksheet and dBASE files of
// the tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "converters/converter_programs.h"
#include "converters/import_probe.h"
#include "support/run_harness.h"

namespace qv::converters::testing {

class ConverterFixture : public ::testing::Test {
 protected:
  ConverterFixture() {
    for (const auto& image :
         {QvDifImage(), QvWksImage(), QvDbfImage(), QvSylkImage(), QvCsvImage()}) {
      platform::ImageDescription counted = image;
      int& count = constructions_[image.name];
      counted.make = [make = image.make, &count](platform::ImageSpace& space) {
        ++count;
        return make(space);
      };
      harness_.catalog().Add(counted);
    }
    harness_.catalog().Add(ImportProbeImage(plan_));
    harness_.catalog().Add(EndProgramImage());
    std::ofstream(harness_.program_directory() / "QVX.MSG", std::ios::binary) << TestMessages();
  }

  void WriteFile(const std::string& name, const std::string& bytes) {
    harness_.WriteFile(name, bytes);
  }

  Outcome Import(const std::vector<Call>& calls, const Before& before = {}) {
    Outcome outcome;
    plan_ = ProbePlan{calls, before, &outcome};
    const test_support::RunResult run = harness_.Run(options_, environment_);
    outcome.status = run.status;
    outcome.errors = run.errors;
    return outcome;
  }
  // One file through one converter, its path on C:.
  Outcome Import(const std::string& program, const std::string& file, const Before& before = {}) {
    return Import({{program, "C:\\" + file}}, before);
  }

  // How often a converter's program was constructed (loaded) in this fixture.
  int loads(const std::string& program) { return constructions_[program]; }

  // Options and sizes of the runs (a smaller heap, no expanded memory).
  std::vector<std::string> options_;
  platform::rootloader::RunEnvironment environment_;

 private:
  test_support::RunHarness harness_;
  std::map<std::string, int> constructions_;
  ProbePlan plan_;
};

inline records::DataCell Number(float value) { return records::NumberCell(value); }
inline records::DataCell Text(const std::string& text) { return records::TextCell(text); }

// Little-endian bytes.
inline std::string Word(uint16_t value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}
inline std::string DoubleWord(uint32_t value) { return Word(value & 0xFFFF) + Word(value >> 16); }

// A worksheet file, record by record.
class WksFile {
 public:
  WksFile() { Record(0x00, Word(0x0404)); }  // BOF
  WksFile& Range(uint16_t last_column, uint16_t last_row) {
    return Record(0x06, Word(0) + Word(0) + Word(last_column) + Word(last_row));
  }
  // Columns and rows counted from 0 as in the file.
  WksFile& Integer(uint16_t column, uint16_t row, int16_t value) {
    return Record(0x0D, Cell(column, row) + Word(static_cast<uint16_t>(value)));
  }
  WksFile& Number(uint16_t column, uint16_t row, double value) {
    std::string bytes(8, '\0');
    std::memcpy(bytes.data(), &value, 8);
    return Record(0x0E, Cell(column, row) + bytes);
  }
  WksFile& Label(uint16_t column, uint16_t row, const std::string& text) {
    return Record(0x0F, Cell(column, row) + "'" + text + std::string(1, '\0'));
  }
  WksFile& Formula(uint16_t column, uint16_t row) {
    return Record(0x10, Cell(column, row) + std::string(8, '\0') + Word(0));
  }
  WksFile& Record(uint16_t opcode, const std::string& body) {
    bytes_ += Word(opcode) + Word(static_cast<uint16_t>(body.size())) + body;
    return *this;
  }
  std::string Eof() { return bytes_ + Word(0x01) + Word(0); }
  const std::string& bytes() const { return bytes_; }

 private:
  static std::string Cell(uint16_t column, uint16_t row) {
    return std::string(1, '\xFF') + Word(column) + Word(row);
  }
  std::string bytes_;
};

// A dBASE file: fields, then records given as their field texts.
struct DbfField {
  std::string name;
  char type;
  uint8_t length;
  uint16_t stored_place = 0;
  uint16_t stored_length = 0;
};

class DbfFile {
 public:
  explicit DbfFile(std::vector<DbfField> fields) : fields_(std::move(fields)) {}
  // A record: the deletion flag (blank or '*') and each field's text, padded
  // with blanks (numbers are right-aligned) to the field's length.
  DbfFile& Add(const std::vector<std::string>& texts, char flag = ' ') {
    std::string record(1, flag);
    for (size_t i = 0; i < fields_.size(); ++i) {
      std::string text = i < texts.size() ? texts[i] : "";
      text.resize(std::min<size_t>(text.size(), fields_[i].length));
      const std::string pad(fields_[i].length - text.size(), ' ');
      record += fields_[i].type == 'N' ? pad + text : text + pad;
    }
    records_.push_back(record);
    return *this;
  }
  // A record given as its bytes after the deletion flag.
  DbfFile& AddBytes(const std::string& fields, char flag = ' ') {
    records_.push_back(std::string(1, flag) + fields);
    return *this;
  }
  // Bytes after the descriptors' terminator, inside the header length (as
  // later dBASE programs keep there).
  DbfFile& HeaderExtra(uint16_t bytes) {
    extra_ = bytes;
    return *this;
  }
  DbfFile& Version(uint8_t version) {
    version_ = version;
    return *this;
  }
  uint16_t RecordLength() const {
    uint16_t length = 1;
    for (const DbfField& f : fields_) length = static_cast<uint16_t>(length + f.length);
    return length;
  }
  std::string Bytes() const {
    const uint16_t header_length = static_cast<uint16_t>(32 * (fields_.size() + 1) + 1 + extra_);
    std::string bytes;
    bytes += std::string(1, static_cast<char>(version_)) + std::string("\x5F\x07\x1A", 3);
    bytes += DoubleWord(static_cast<uint32_t>(records_.size())) + Word(header_length) +
             Word(RecordLength()) + std::string(20, '\0');
    for (const DbfField& f : fields_) {
      std::string descriptor(32, '\0');
      std::memcpy(descriptor.data(), f.name.data(), std::min<size_t>(f.name.size(), 11));
      descriptor[11] = f.type;
      descriptor[16] = static_cast<char>(f.length);
      descriptor.replace(21, 2, Word(f.stored_place));
      descriptor.replace(23, 2, Word(f.stored_length));
      bytes += descriptor;
    }
    bytes += "\x0D" + std::string(extra_, '\0');
    for (const std::string& record : records_) bytes += record;
    return bytes + "\x1A";
  }

 private:
  std::vector<DbfField> fields_;
  std::vector<std::string> records_;
  uint16_t extra_ = 0;
  uint8_t version_ = 0x03;  // dBASE III
};

// DIF text: a header declaring `vectors` columns, then the tuples given as
// their values; numbers as numbers, strings in double quotes.
inline std::string DifValue(const std::string& value) {
  if (!value.empty() && value[0] == '"') return "1,0\r\n" + value + "\r\n";
  return "0," + value + "\r\nV\r\n";
}
inline std::string Dif(int vectors, const std::vector<std::vector<std::string>>& tuples) {
  std::string text = "TABLE\r\n0,1\r\n\"\"\r\nVECTORS\r\n0," + std::to_string(vectors) +
                     "\r\n\"\"\r\nTUPLES\r\n0," + std::to_string(tuples.size()) +
                     "\r\n\"\"\r\nDATA\r\n0,0\r\n\"\"\r\n-1,0\r\n";
  for (const auto& tuple : tuples) {
    text += "BOT\r\n";
    for (const std::string& value : tuple) text += DifValue(value);
    text += "-1,0\r\n";
  }
  return text + "EOD\r\n";
}

}  // namespace qv::converters::testing
