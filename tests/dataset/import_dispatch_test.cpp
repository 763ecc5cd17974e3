// File types by extension, the file-name splitter, the generated columns,
// and the field filter that data lines and converter rows pass through.
#include "dataset/import_dispatch.h"

#include <gtest/gtest.h>

#include <vector>

#include "workarea/qv_data.h"

namespace qv::workarea {
namespace {

TEST(ImportDispatchTest, ExtensionsChooseTheReader) {
  const struct {
    const char* extension;
    FileType type;
    const char* converter;
  } cases[] = {
      {"", FileType::kSylk, "QVSYLK"},        {"dif", FileType::kDif, "QVDIF"},
      {"WKS", FileType::kWorksheet, "QVWKS"}, {"Dbf", FileType::kDbase, "QVDBF"},
      {"QVX", FileType::kDataSet, ""},        {"bak", FileType::kBackup, ""},
      {"TXT", FileType::kDataLines, ""},      {"QV", FileType::kDataLines, ""},
      {"QVXA", FileType::kDataSet, ""},  // three characters count
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ClassifyExtension(c.extension), c.type) << c.extension;
    EXPECT_EQ(ConverterName(c.type), c.converter) << c.extension;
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
    const FileNameParts parts = SplitFileName(c.path);
    EXPECT_EQ(parts.drive, c.drive) << c.path;
    EXPECT_EQ(parts.directory, c.directory) << c.path;
    EXPECT_EQ(parts.name, c.name) << c.path;
    EXPECT_EQ(parts.extension, c.extension) << c.path;
  }
  EXPECT_EQ(DirectoryPart("C:\\A\\*.DAT"), "C:\\A\\");
  EXPECT_EQ(DirectoryPart("E:*.DAT"), "E:");
}

TEST(ImportDispatchTest, NameColumnStaysFirstWhicheverIsAddedFirst) {
  ImportRecord record{};
  AddGeneratedColumns(record, false, true);
  EXPECT_EQ(record.ExtentColumn, 1);
  EXPECT_EQ(record.generated_columns, 1);
  AddGeneratedColumns(record, true, false);
  EXPECT_EQ(record.NameColumn, 1);
  EXPECT_EQ(record.ExtentColumn, 2);
  EXPECT_EQ(record.generated_columns, 2);
  AddGeneratedColumns(record, true, true);  // present already
  EXPECT_EQ(record.generated_columns, 2);
}

ColumnNode Field(bool label, uint16_t code, DataCell a, DataCell b) {
  ColumnNode node{};
  node.descriptor.label = label;
  node.RelationCode = code;
  node.operand1 = a;
  node.operand2 = b;
  return node;
}

TEST(FieldFilterTest, RelationsKeepDropOrReject) {
  const std::vector<DataCell> line = {NumberCell(15.0f), TextCell("north"), NumberCell(12.0f)};
  const struct {
    const char* what;
    ColumnNode node;
    DataCell value;
    FilterResult expected;
  } cases[] = {
      {"between, lower end", Field(false, kBetween, NumberCell(10), NumberCell(20)),
       NumberCell(10.0f), FilterResult::kKept},
      {"between, upper end", Field(false, kBetween, NumberCell(10), NumberCell(20)),
       NumberCell(20.0f), FilterResult::kKept},
      {"between, below", Field(false, kBetween, NumberCell(10), NumberCell(20)), NumberCell(9.99f),
       FilterResult::kNotMet},
      {"between, above", Field(false, kBetween, NumberCell(10), NumberCell(20)), NumberCell(20.01f),
       FilterResult::kNotMet},
      {"not above", Field(false, kNotAbove, {}, NumberCell(5)), NumberCell(5.0f),
       FilterResult::kKept},
      {"not below", Field(false, kNotBelow, {}, NumberCell(5)), NumberCell(4.0f),
       FilterResult::kNotMet},
      {"unequal", Field(false, kUnequal, {}, NumberCell(5)), NumberCell(5.0f),
       FilterResult::kNotMet},
      {"equal label", Field(true, kEqual, {}, TextCell("north")), TextCell("north"),
       FilterResult::kKept},
      {"equal label, other text", Field(true, kEqual, {}, TextCell("north")), TextCell("northe"),
       FilterResult::kNotMet},
      {"label constant on a label field", Field(true, kNotAbove, {}, TextCell("m")),
       TextCell("abc"), FilterResult::kKept},
      {"column of the same line", Field(false, kNotAbove, {}, ColumnReferenceCell(3)),
       NumberCell(12.5f), FilterResult::kNotMet},
      {"column of the other kind", Field(false, kNotAbove, {}, ColumnReferenceCell(2)),
       NumberCell(1.0f), FilterResult::kWrongKind},
      {"column outside the line", Field(false, kEqual, {}, ColumnReferenceCell(9)),
       NumberCell(1.0f), FilterResult::kWrongKind},
      {"text in a numeric field", Field(false, kEqual, {}, NumberCell(1)), TextCell("x"),
       FilterResult::kWrongKind},
      {"number in a label field", Field(true, kEqual, {}, TextCell("x")), NumberCell(2.0f),
       FilterResult::kWrongKind},
      {"empty label", Field(true, kEqual, {}, TextCell("")), TextCell(""), FilterResult::kKept},
      {"text bound of a numeric field", Field(false, kNotAbove, {}, TextCell("lots")),
       NumberCell(1.0f), FilterResult::kBadOperand},
      {"no relation", Field(false, kNoRelation, {}, {}), NumberCell(-3.0f), FilterResult::kKept},
  };
  for (const auto& c : cases) {
    DataCell bad{};
    EXPECT_EQ(CheckRelation(c.node, c.value, line, bad), c.expected) << c.what;
  }
  DataCell bad{};
  ASSERT_EQ(CheckRelation(Field(false, kEqual, {}, TextCell("lots")), NumberCell(1.0f), line, bad),
            FilterResult::kBadOperand);
  EXPECT_EQ(TextOf(bad), "lots");
}

}  // namespace
}  // namespace qv::workarea
