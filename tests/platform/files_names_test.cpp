/*
 * Checks how host names and DOS names are mapped onto each other, first in the plain name
 * functions and then through a mounted file system. The name functions decide what a valid 8.3
 * component is, match templates field by field, and assign aliases to host names that don't fit.
 * The file system tests then open, list and create through those names, with relative paths,
 * links, hidden entries and directories that change between calls. Aliases depend on the set of
 * names in a directory and not on its listing order, and many expected values here rest on that.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "files_fixture.h"
#include "platform/dos/dos_names.h"

namespace platform::dos::testing {
namespace {

// A base of 1 to 8 characters and an extension of up to 3 are accepted. An empty extension after a
// dot is fine ("FILE."), but an empty base is not (".EXT"). The wildcards count as valid
// characters only when the second argument allows them.
TEST(DosNames, ComponentsAre83WithoutForbiddenCharacters) {
  struct Case {
    const char* component;
    bool plain, with_wildcards;
  };
  const Case cases[] = {
      {"FILE.EXT", true, true},      {"file.ext", true, true}, {"ABCDEFGH.IJK", true, true},
      {"ABCDEFGHI", false, false},   {"A.IJKL", false, false}, {"A.B.C", false, false},
      {".EXT", false, false},        {"", false, false},       {"FILE.", true, true},
      {"A B", false, false},         {"A+B", false, false},    {"A|B", false, false},
      {"A\"B", false, false},        {"A[1]", false, false},   {"A\x01", false, false},
      {"*.*", false, true},          {"DA?A.Q*", false, true}, {"~$-_!#@.%&", true, true},
      {"\x82T\xC9.TXT", true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsDosComponent(c.component), c.plain) << c.component;
    EXPECT_EQ(IsDosComponent(c.component, true), c.with_wildcards) << c.component;
  }
}

TEST(DosNames, TemplatesMatchNameAndExtensionSeparately) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  // Name and extension are compared as two padded fields. So "*" has an empty extension and misses
  // DATA.QVX, "?" also matches the padding (DATA?.QVX finds DATA.QVX), and whatever follows a "*"
  // within a field is ignored (D*X.QVX finds DATA.QVX).
  const Case cases[] = {
      {"*.*", "README", true},
      {"*.*", "DATA.QVX", true},
      {"*", "README", true},
      {"*", "DATA.QVX", false},
      {"*.", "README", true},
      {"*.QVX", "DATA.QVX", true},
      {"*.QVX", "DATA.QV", false},
      {"*.Q?X", "DATA.QVX", true},
      {"*.Q?X", "DATA.QX", false},
      {"DA?A.*", "DATA.TXT", true},
      {"DA?A.*", "DAT.TXT", false},
      {"DATA?.QVX", "DATA.QVX", true},
      {"DATA?.QVX", "DATA1.QVX", true},
      {"DATA?.QVX", "DATA12.QVX", false},
      {"D*X.QVX", "DATA.QVX", true},
      {"?.?", "A", true},
      {"?.?", "A.B", true},
      {"?.?", "AB.C", false},
      {"DATA.*", "DATA", true},
      {"DATA.*", "DATAX.QVX", false},
      {"????????.???", "ABCDEFGH.IJK", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MatchesTemplate(ToFcbName(c.pattern), ToFcbName(c.name)), c.matches)
        << c.pattern << " against " << c.name;
}

TEST(DosNames, HostNamesThatDoNotFitGetStableAliases) {
  // An alias is up to six usable characters of the base, "~" and a number, with the extension cut
  // to three. Spaces and inner dots drop out, so "a long name.text" gives ALONGN~1.TEX.
  // VERYLO~1.QVX belongs to a real file, so the two long names get ~2 and ~3.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"report.txt", "REPORT~1.TXT"},  // differs from "Report.TXT" only in case
      {"Report.TXT", "REPORT.TXT"},    // sorts first, keeps its name
      {"a long name.text", "ALONGN~1.TEX"},
      {"archive.tar.gz", "ARCHIV~1.GZ"},
      {"verylongname.qvx", "VERYLO~2.QVX"},
      {"verylongnamex.qvx", "VERYLO~3.QVX"},
      {"verylo~1.qvx", "VERYLO~1.QVX"},  // a real name is never taken by an alias
      {"con.txt", "CON~1.TXT"},          // a device name would hide the file
      {".profile", "PROFIL~1"},
      {"trailing.", "TRAILI~1"},
      {"caf\xC3\xA9.dat", "CAF~1.DAT"},
      {"data.qvx", "DATA.QVX"},
  };
  std::vector<std::string> host_names;
  for (const auto& [host, dos] : expected) host_names.push_back(host);
  // Results come back in the order of the input, so index i belongs to the same host name in both
  // lists.
  const std::vector<std::string> forward = AssignDosNames(host_names);
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(forward[i], expected[i].second) << expected[i].first;

  // The listing order of the host does not change the names.
  std::vector<std::string> reversed(host_names.rbegin(), host_names.rend());
  const std::vector<std::string> backward = AssignDosNames(reversed);
  // Host name i sits at size - 1 - i in the reversed list.
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(backward[expected.size() - 1 - i], expected[i].second) << expected[i].first;
}

TEST(DosNames, AliasNumbersBeyondNineShortenTheBase) {
  std::vector<std::string> host_names;
  for (int i = 1; i <= 12; ++i)
    host_names.push_back("longfile_" + std::to_string(100 + i) + ".dat");
  const std::vector<std::string> names = AssignDosNames(host_names);
  // The whole alias base must stay within 8 characters. "LONGFI~9" fills them, so number 10 takes
  // one letter from the stem: "LONGF~10".
  EXPECT_EQ(names[0], "LONGFI~1.DAT");
  EXPECT_EQ(names[8], "LONGFI~9.DAT");
  EXPECT_EQ(names[9], "LONGF~10.DAT");
  EXPECT_EQ(names[11], "LONGF~12.DAT");
  // A set drops duplicates, so equal sizes prove that no two files share an alias.
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
}

TEST(DosNames, NamesInMemoryLongerThanTheLimitAreRefused) {
  Machine machine;
  const FarPtr at = MakeFar(0x1000, 0);
  const std::string longest(kMaxDosName, 'A');
  // The limit passed here has one byte more than the name, for the NUL.
  machine.memory().SetString(at, longest, kMaxDosName + 1);
  auto read = NameAt(machine.memory(), at);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read.value(), longest);

  // This fill also overwrites the NUL that ended the first name, which makes the text one
  // character too long.
  machine.memory().Fill(at, kMaxDosName + 1, 'B');  // 66 characters, then the NUL
  read = NameAt(machine.memory(), at);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error(), DosError::kPathNotFound);
}

using FilesNames = FilesFixture;

// Lists what a pattern finds, in search order. The search is continued through the transfer area
// at dta, so that memory must not be touched between calls. The name lies at offset 0x1E and takes
// at most 13 bytes: 8 + 1 + 3 and the NUL. Any error ends the loop, so an empty list can mean a
// bad path as well as no match.
std::vector<std::string> FoundNames(FileSystem& files, Machine& machine, const std::string& pattern,
                                    uint16_t attributes = 0) {
  const FarPtr dta = MakeFar(0x5000, 0);
  std::vector<std::string> names;
  for (Status s = files.FindFirst(dta, pattern, attributes); s.ok(); s = files.FindNext(dta))
    names.push_back(machine.memory().String(dta.Plus(0x1E), 13));
  return names;
}

TEST_F(FilesNames, AliasesAreTheSameForTwoFileSystemsOverOneDirectory) {
  WriteHostFile("Quarterly Results.wks", "first");
  WriteHostFile("quarterly.results.wks", "second");
  WriteHostFile("QUARTER.WKS", "third");

  const std::vector<std::string> names = FoundNames(files_, machine_, "*.*");
  // Host names are taken in byte order, in which capitals come first: "Quarterly Results.wks" gets
  // ~1 and "quarterly.results.wks" gets ~2. QUARTER.WKS already fits and keeps its name.
  EXPECT_EQ(names, (std::vector<std::string>{"QUARTER.WKS", "QUARTE~1.WKS", "QUARTE~2.WKS"}));

  // The second file system has its own machine and shares nothing with the first but the
  // directory. Equal names therefore can't come from remembered state.
  Machine other_machine;
  FileSystem other(other_machine);
  other.Mount('C', root_);
  other.SetUpHandles(kParent, kParent);
  EXPECT_EQ(FoundNames(other, other_machine, "*.*"), names);
  auto handle = other.Open(kParent, "c:\\quarte~2.wks", 0);
  ASSERT_TRUE(handle.ok());
  auto read = other.Read(kParent, handle.value(), kBuffer, 100);
  ASSERT_TRUE(read.ok());
  // Get would read the fixture's machine, but this data went into the other one's memory.
  auto bytes = other_machine.memory().Bytes(kBuffer, read.value());
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "second");
}

TEST_F(FilesNames, RelativeNamesFollowEachDrivesCurrentDirectory) {
  WriteHostFile("sub/inner/in.txt", "inner");
  WriteHostFile("sub/x.txt", "sub");
  WriteHostFile("other/d.txt", "on d");
  files_.Mount('D', Host("other"));

  ASSERT_TRUE(files_.ChangeDirectory("\\SUB\\inner").ok());
  // Drive number 0 means the current drive and 1 means A:, so 4 further down is D:. The path comes
  // back in capitals and without a leading backslash.
  EXPECT_EQ(files_.CurrentDirectory(0).value(), "SUB\\INNER");
  EXPECT_EQ(ReadText(OpenOk("IN.TXT", 0), 10), "inner");
  EXPECT_EQ(ReadText(OpenOk("..\\X.TXT", 0), 10), "sub");
  // A drive letter without a slash starts from that drive's current directory, here SUB\INNER, and
  // forward slashes separate as well.
  EXPECT_EQ(ReadText(OpenOk("C:./../x.txt", 0), 10), "sub");
  EXPECT_EQ(ReadText(OpenOk("D:D.TXT", 0), 10), "on d");
  EXPECT_EQ(files_.CurrentDirectory(4).value(), "");

  ASSERT_TRUE(files_.SetCurrentDrive('d').ok());
  EXPECT_EQ(files_.CurrentDrive(), 'D');
  // Changing the current drive leaves C:'s own directory at SUB\INNER, so "C:IN.TXT" still finds
  // the file there.
  EXPECT_EQ(ReadText(OpenOk("C:IN.TXT", 0), 10), "inner");
  EXPECT_EQ(files_.SetCurrentDrive('Q').error(), DosError::kInvalidDrive);

  EXPECT_EQ(files_.ChangeDirectory("C:\\SUB\\X.TXT").error(), DosError::kPathNotFound);
  EXPECT_EQ(files_.Open(kParent, "..\\X.TXT", 0).error(),
            DosError::kPathNotFound);  // above D:'s root
  // Drive numbers end at 26 for Z:.
  EXPECT_EQ(files_.CurrentDirectory(27).error(), DosError::kInvalidDrive);

  // The loader's host paths: existing entries under their host names, new ones as DOS names them.
  EXPECT_EQ(files_.HostPath("C:\\sub\\x.txt").value(), Host("sub/x.txt"));
  // The last component may be missing, as for a file about to be created, but the directories
  // before it must exist.
  EXPECT_EQ(files_.HostPath("C:\\SUB\\new.dat").value(), Host("sub/NEW.DAT"));
  EXPECT_EQ(files_.HostPath("C:\\NONE\\new.dat").error(), DosError::kPathNotFound);
}

TEST_F(FilesNames, ADriveShowsNothingOutsideItsDirectoryAndNoDotEntries) {
  // This path begins with the text of the root's own path, so a containment check that compared
  // plain strings would take it for inside. It lies beside the temporary directory, so the test
  // has to remove it itself.
  const std::filesystem::path outside = root_.string() + "-outside";
  std::filesystem::create_directories(outside);
  std::ofstream(outside / "secret.txt") << "secret";
  WriteHostFile("real.dat", "real");
  WriteHostFile("sub/inner.txt", "inner");
  WriteHostFile(".ssh/id.pub", "key");
  WriteHostFile(".profile", "dot");
  // Three links lead outside the drive, one of them to a file that doesn't exist, and two stay
  // within it. Only the last two may appear.
  std::filesystem::create_symlink(outside / "secret.txt", Host("PW.DAT"));
  std::filesystem::create_symlink(outside, Host("OUTDIR"));
  std::filesystem::create_symlink(outside / "gone.txt", Host("LOST.DAT"));
  std::filesystem::create_symlink(Host("real.dat"), Host("IN.DAT"));
  std::filesystem::create_symlink(Host("sub"), Host("INDIR"));

  // Hidden entries and directories are asked for as well, so what is absent from the list is not
  // merely filtered out by its attributes.
  EXPECT_EQ(FoundNames(files_, machine_, "*.*", kAttributeDirectory | kAttributeHidden),
            (std::vector<std::string>{"IN.DAT", "INDIR", "REAL.DAT", "SUB"}));
  EXPECT_EQ(ReadText(OpenOk("IN.DAT", 0), 10), "real");
  EXPECT_EQ(ReadText(OpenOk("INDIR\\INNER.TXT", 0), 10), "inner");
  EXPECT_EQ(files_.Open(kParent, "PW.DAT", 0).error(), DosError::kFileNotFound);
  EXPECT_EQ(files_.Open(kParent, "OUTDIR\\SECRET.TXT", 0).error(), DosError::kPathNotFound);
  // SSH~1 is the alias that ".ssh" would get by the usual rule. Guessing it must not reach a
  // directory that the listing leaves out.
  EXPECT_EQ(files_.Open(kParent, "SSH~1\\ID.PUB", 0).error(), DosError::kPathNotFound);
  EXPECT_EQ(files_.FindFirst(MakeFar(0x5000, 0), "C:\\SSH~1\\*.PUB", 0).error(),
            DosError::kPathNotFound);
  // A name taken on the host by what the drive does not show is never created through.
  EXPECT_EQ(files_.Create(kParent, "PW.DAT", 0).error(), DosError::kAccessDenied);
  EXPECT_EQ(files_.Create(kParent, "LOST.DAT", 0).error(), DosError::kAccessDenied);
  EXPECT_EQ(ReadHostFile(outside / "secret.txt"), "secret");
  // Creating through the dangling link would have made this file outside the drive.
  EXPECT_FALSE(std::filesystem::exists(outside / "gone.txt"));
  std::filesystem::remove_all(outside);
}

TEST_F(FilesNames, PatternsAlsoMatchLongHostNames) {
  for (int i = 1; i <= 12; ++i) WriteHostFile("longname_" + std::to_string(100 + i) + ".dat", "x");
  WriteHostFile("longname.txt", "x");
  // The aliases of the last three files are LONGN~10 to LONGN~12, which don't fit LONGNA*. They
  // are counted because the long host name matches as well.
  EXPECT_EQ(FoundNames(files_, machine_, "LONGNA*.DAT").size(), 12u);
  EXPECT_EQ(FoundNames(files_, machine_, "long*.d?t").size(), 12u);
  EXPECT_EQ(FoundNames(files_, machine_, "LONGNA?.DAT").size(), 0u);  // no '*': no longer name
  // Without a "*" in the base the pattern means exactly LONGNAME, so longname_101.dat and the
  // others stay out.
  EXPECT_EQ(FoundNames(files_, machine_, "LONGNAME.*"), (std::vector<std::string>{"LONGNAME.TXT"}));
}

TEST_F(FilesNames, LookupsSeeWhatChangesInTheDirectoryMeanwhile) {
  WriteHostFile("first.txt", "1");
  EXPECT_EQ(ReadText(OpenOk("FIRST.TXT", 0), 10), "1");
  // This miss must not be remembered, because the same name has to be found once the file exists.
  EXPECT_EQ(files_.Open(kParent, "LATER.TXT", 0).error(), DosError::kFileNotFound);
  WriteHostFile("later.txt", "22");
  EXPECT_EQ(ReadText(OpenOk("LATER.TXT", 0), 10), "22");
  std::filesystem::remove(Host("first.txt"));
  // The handle opened on the first file is still open, but a new lookup goes by the directory,
  // where the name is gone.
  EXPECT_EQ(files_.Open(kParent, "FIRST.TXT", 0).error(), DosError::kFileNotFound);
  auto made = files_.Create(kParent, "MADE.TXT", 0);
  ASSERT_TRUE(made.ok());
  ASSERT_TRUE(files_.Close(kParent, made.value()).ok());
  EXPECT_EQ(FoundNames(files_, machine_, "*.TXT"),
            (std::vector<std::string>{"LATER.TXT", "MADE.TXT"}));
}

TEST_F(FilesNames, NamesInOtherCasesAreFoundAsTheListingNamesThem) {
  // Long names are looked for in the listing, and so are short ones in a
  // directory of one block.
  for (const std::string stem : {"Qvx.Msg", "NoteBook.Txt"}) {
    // Two host files that differ only in case compete for one DOS name. Capitals sort first, so
    // "Qvx.Msg" keeps QVX.MSG and "qvx.msg" becomes QVX~1.MSG.
    std::string lower = stem;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string upper = UpperCase(stem);
    WriteHostFile(lower, "lower");
    WriteHostFile(stem, "mixed");  // sorts first: keeps the name
    EXPECT_EQ(ReadText(OpenOk(upper, 0), 10), "mixed") << stem;
    // Changing the second letter gives a name of the same shape that no file has, such as QXX.MSG,
    // so a lookup that was too loose would show up here.
    EXPECT_EQ(files_.Open(kParent, upper.substr(0, 1) + "X" + upper.substr(2), 0).error(),
              DosError::kFileNotFound);
  }
  EXPECT_EQ(FoundNames(files_, machine_, "*.*"),
            (std::vector<std::string>{"NOTEBOOK.TXT", "NOTEBO~1.TXT", "QVX.MSG", "QVX~1.MSG"}));
  EXPECT_EQ(ReadText(OpenOk("QVX~1.MSG", 0), 10), "lower");
  // A directory of more blocks than one is asked spelling by spelling.
  for (int i = 0; i < 200; ++i)
    WriteHostFile("a-name-long-enough-to-fill-blocks-" + std::to_string(i) + ".dat", "");
  // The 200 long names make the directory big enough for the other way of looking up. It must
  // choose the same file of the two and still miss the absent one.
  EXPECT_EQ(ReadText(OpenOk("QVX.MSG", 0), 10), "mixed");
  EXPECT_EQ(files_.Open(kParent, "QXX.MSG", 0).error(), DosError::kFileNotFound);
}

}  // namespace
}  // namespace platform::dos::testing
