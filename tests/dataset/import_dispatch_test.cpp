// File types by extension, the file-name splitter, the generated columns,
// and the field filter that data lines and converter rows pass through.
#include "dataset/import_dispatch.h"

#include <gtest/gtest.h>

#include <vector>

#include "workarea/qv_data.h"

namespace qv::workarea {
namespace {

// Each row checks two steps in a chain: the extension gives a FileType, and that type gives the
// name of the converter program. An empty converter name stands for the types that have none: data
// sets, backups and data lines. The rows also fix that case does not matter ("Dbf"), that a file
// without an extension counts as SYLK, and that several extensions may share one converter, as WKS
// and WK1 do.
TEST(ImportDispatchTest, ExtensionsChooseTheReader) {
  const struct {
    const char* extension;
    dataset::FileType type;
    const char* converter;
  } cases[] = {
      {"", dataset::FileType::kSylk, "QVSYLK"},
      {"dif", dataset::FileType::kDif, "QVDIF"},
      {"WKS", dataset::FileType::kWorksheet, "QVWKS"},
      {"Dbf", dataset::FileType::kDbase, "QVDBF"},
      {"QVX", dataset::FileType::kDataSet, ""},
      {"bak", dataset::FileType::kBackup, ""},
      {"TXT", dataset::FileType::kDataLines, ""},
      {"QV", dataset::FileType::kDataLines, ""},
      {"QVXA", dataset::FileType::kDataSet, ""},  // three characters count
      {"slk", dataset::FileType::kSylk, "QVSYLK"},
      {"WK1", dataset::FileType::kWorksheet, "QVWKS"},
      {"csv", dataset::FileType::kCsv, "QVCSV"},
      {"TSV", dataset::FileType::kCsv, "QVCSV"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dataset::ClassifyExtension(c.extension), c.type) << c.extension;
    EXPECT_EQ(dataset::ConverterName(c.type), c.converter) << c.extension;
  }
}

TEST(ImportDispatchTest, PathsSplitIntoDriveDirectoryNameAndExtension) {
  const struct {
    const char* path;
    char drive;
    const char* directory;
    const char* name;
    const char* extension;
  } cases[] = {
      {"C:\\DATA\\SALES.QVX", 'C', "\\DATA\\", "SALES", "QVX"},
      {"d:SALES?.*", 'D', "", "SALES?", "*"},
      {"PLAIN", 0, "", "PLAIN", ""},
      {"\\A\\B.C\\X.Y", 0, "\\A\\B.C\\", "X", "Y"},
  };
  for (const auto& c : cases) {
    const dataset::FileNameParts parts = dataset::SplitFileName(c.path);
    EXPECT_EQ(parts.drive, c.drive) << c.path;
    EXPECT_EQ(parts.directory, c.directory) << c.path;
    EXPECT_EQ(parts.name, c.name) << c.path;
    EXPECT_EQ(parts.extension, c.extension) << c.path;
  }
  // The drive and the closing backslash stay, so a file name can be appended directly. "E:" gets
  // no backslash added, because "E:\\" would mean the root instead of the drive's current
  // directory.
  EXPECT_EQ(dataset::DirectoryPart("C:\\A\\*.DAT"), "C:\\A\\");
  EXPECT_EQ(dataset::DirectoryPart("E:*.DAT"), "E:");
}

// The arguments after the record ask for the name and then the extension column. Adding only the
// extension gives it number 1; adding the name later takes number 1 and moves the extension to 2.
// The last call asks for both again and must leave the count at 2.
TEST(ImportDispatchTest, NameColumnStaysFirstWhicheverIsAddedFirst) {
  records::ImportRecord record{};
  dataset::AddGeneratedColumns(record, false, true);
  EXPECT_EQ(record.ExtentColumn, 1);
  EXPECT_EQ(record.generated_columns, 1);
  dataset::AddGeneratedColumns(record, true, false);
  EXPECT_EQ(record.NameColumn, 1);
  EXPECT_EQ(record.ExtentColumn, 2);
  EXPECT_EQ(record.generated_columns, 2);
  dataset::AddGeneratedColumns(record, true, true);  // present already
  EXPECT_EQ(record.generated_columns, 2);
}

// Builds a zeroed node with just the members these cases vary. Operand a is the lower bound of
// kBetween; the other relations here leave it empty and compare with b.
records::ColumnNode Field(bool label, uint16_t code, records::DataCell a, records::DataCell b) {
  records::ColumnNode node{};
  node.descriptor.label = label;
  node.RelationCode = code;
  node.operand1 = a;
  node.operand2 = b;
  return node;
}

TEST(FieldFilterTest, RelationsKeepDropOrReject) {
  // The cells that column references look up, counted from 1: reference 3 is the number 12 and
  // reference 2 the text "north". The value under test is passed separately and need not occur in
  // the line.
  const std::vector<records::DataCell> line = {
      records::NumberCell(15.0f), records::TextCell("north"), records::NumberCell(12.0f)};
  // Both ends of kBetween belong to the range. A reference to a column of the other kind, or to
  // one beyond the line, gives kWrongKind, whereas a constant of the wrong kind gives kBadOperand.
  // With reference 3, the value 12.5 is above 12, so kNotAbove is not met.
  const struct {
    const char* what;
    records::ColumnNode node;
    records::DataCell value;
    FilterResult expected;
  } cases[] = {
      {"between, lower end",
       Field(false, records::kBetween, records::NumberCell(10), records::NumberCell(20)),
       records::NumberCell(10.0f), FilterResult::kKept},
      {"between, upper end",
       Field(false, records::kBetween, records::NumberCell(10), records::NumberCell(20)),
       records::NumberCell(20.0f), FilterResult::kKept},
      {"between, below",
       Field(false, records::kBetween, records::NumberCell(10), records::NumberCell(20)),
       records::NumberCell(9.99f), FilterResult::kNotMet},
      {"between, above",
       Field(false, records::kBetween, records::NumberCell(10), records::NumberCell(20)),
       records::NumberCell(20.01f), FilterResult::kNotMet},
      {"not above", Field(false, records::kNotAbove, {}, records::NumberCell(5)),
       records::NumberCell(5.0f), FilterResult::kKept},
      {"not below", Field(false, records::kNotBelow, {}, records::NumberCell(5)),
       records::NumberCell(4.0f), FilterResult::kNotMet},
      {"unequal", Field(false, records::kUnequal, {}, records::NumberCell(5)),
       records::NumberCell(5.0f), FilterResult::kNotMet},
      {"equal label", Field(true, records::kEqual, {}, records::TextCell("north")),
       records::TextCell("north"), FilterResult::kKept},
      {"equal label, other text", Field(true, records::kEqual, {}, records::TextCell("north")),
       records::TextCell("northe"), FilterResult::kNotMet},
      {"label constant on a label field",
       Field(true, records::kNotAbove, {}, records::TextCell("m")), records::TextCell("abc"),
       FilterResult::kKept},
      {"column of the same line",
       Field(false, records::kNotAbove, {}, records::ColumnReferenceCell(3)),
       records::NumberCell(12.5f), FilterResult::kNotMet},
      {"column of the other kind",
       Field(false, records::kNotAbove, {}, records::ColumnReferenceCell(2)),
       records::NumberCell(1.0f), FilterResult::kWrongKind},
      {"column outside the line",
       Field(false, records::kEqual, {}, records::ColumnReferenceCell(9)),
       records::NumberCell(1.0f), FilterResult::kWrongKind},
      {"text in a numeric field", Field(false, records::kEqual, {}, records::NumberCell(1)),
       records::TextCell("x"), FilterResult::kWrongKind},
      {"number in a label field", Field(true, records::kEqual, {}, records::TextCell("x")),
       records::NumberCell(2.0f), FilterResult::kWrongKind},
      {"empty label", Field(true, records::kEqual, {}, records::TextCell("")),
       records::TextCell(""), FilterResult::kKept},
      {"text bound of a numeric field",
       Field(false, records::kNotAbove, {}, records::TextCell("lots")), records::NumberCell(1.0f),
       FilterResult::kBadOperand},
      {"no relation", Field(false, records::kNoRelation, {}, {}), records::NumberCell(-3.0f),
       FilterResult::kKept},
  };
  for (const auto& c : cases) {
    records::DataCell bad{};
    EXPECT_EQ(CheckRelation(c.node, c.value, line, bad), c.expected) << c.what;
  }
  // The bad operand case once more, this time for the output argument: it must hold the operand
  // that could not be used, here the text "lots". The result is asserted first, since the cell is
  // only of interest after kBadOperand.
  records::DataCell bad{};
  ASSERT_EQ(CheckRelation(Field(false, records::kEqual, {}, records::TextCell("lots")),
                          records::NumberCell(1.0f), line, bad),
            FilterResult::kBadOperand);
  EXPECT_EQ(records::TextOf(bad), "lots");
}

}  // namespace
}  // namespace qv::workarea
