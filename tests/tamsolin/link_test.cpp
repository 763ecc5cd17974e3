// LinkANSM: loading once per run, the resident library found again by the
// next program with the same record, the refusal of a library holding
// another record, image word 2, and the program's procedures in the
// imported slots.
#include "interfaces/link_module.h"
#include "tamsolin/screen_program.h"

namespace libraries::tamsolin::testing {
namespace {

// Runs two programs one after the other on a single harness, so that a library left resident by
// the first meets the second. QVINITIA.EXE has ANSM linked before its body runs and hands over
// with ChainProgram; SECOND.EXE gets its modules unlinked, and its body must call Link itself.
// Results leave the bodies through captured variables and are compared after RunWithKeys returns.
// The last test needs no second program: it calls the procedures in the library's slots by far
// calls, as the library would.
struct TwoPrograms {
  test_support::RunHarness harness;
  // Only fills the catalogue; nothing runs until the test calls RunWithKeys on the harness. The
  // second body is held by the lambda and copied into each image it creates.
  TwoPrograms(ScreenBody first, ScreenBody second) {
    AddImages(harness.catalog());
    harness.catalog().Add(qv::programs::QvTerminationImage());
    harness.catalog().Add(ScreenProgramDescription("QVINITIA.EXE", std::move(first)));
    harness.catalog().Add(
        {"SecondTest", "SECOND.EXE", kScreenProgramParagraphs,
         [second](platform::ImageSpace& space) -> std::unique_ptr<platform::ProgramImage> {
           return std::make_unique<SecondImage>(space, second);
         }});
  }

  // The second program links only after its body has set up its record.
  class SecondImage : public platform::ProgramImage {
   public:
    SecondImage(platform::ImageSpace& space, ScreenBody body)
        : program_(space), body_(std::move(body)) {}
    // Goes straight to the body without linking, unlike LinkedProgramImage, so that the record can
    // be set first.
    void Enter(platform::Registers&) override { body_(program_); }

   private:
    ScreenProgram program_;
    ScreenBody body_;
  };
};

TEST(LinkTest, NextProgramWithTheSameRecordLinksTheResidentLibrary) {
  platform::FarPtr record, first_entry, second_entry, second_hook;
  uint16_t word2 = 0, word_before = 0, data_segment = 0;
  std::string kept_text;
  TwoPrograms run(
      [&](ScreenProgram& p) {
        // The far pointer to the record is handed to the second program through this captured
        // variable.
        record = p.screen_definition.screen_record();
        first_entry = p.ansm.entry();
        p.ansm.DefineField(1, 2, 0, 1, 10, 1, 0);
        p.ansm.SetFieldText(1, "kept");
        p.core.deceiver.ChainProgram("SECOND");
      },
      [&](ScreenProgram& p) {
        // Has to come before Link, which compares this record with the one the resident library
        // holds; left NIL, the link would be refused as in the next test.
        p.screen_definition.set_screen_record(record);
        p.link.Link();
        second_entry = p.ansm.entry();
        // The record outlives the first program, but its hook must now be the second program's own
        // procedure.
        second_hook = p.record().key_hook;
        EXPECT_EQ(second_hook, p.ansm.hook_procedure());
        word2 = p.memory().Word(second_entry.Plus(2));
        word_before = p.memory().Word(platform::MakeFar(second_entry.segment, 0xFE));
        // The program's data starts 0x10 paragraphs, or 256 bytes, after its PSP: a PSP at 0x2000
        // would give 0x2010. Both words read above from the library's segment must hold this value
        // of the second program, not that of the first.
        data_segment = static_cast<uint16_t>(p.space.psp() + 0x10);
        uint16_t field = 1;
        // ChangedField takes the field number by reference, hence the variable. The second program
        // defined no field, so the text can only come from the record set up by the first.
        kept_text = p.ansm.ChangedField(field);
      });
  const auto result = run.harness.RunWithKeys({}, "");
  ASSERT_EQ(result.status, 0) << result.report;
  EXPECT_EQ(first_entry, second_entry);
  EXPECT_EQ(word2, data_segment);
  EXPECT_EQ(word_before, data_segment);
  EXPECT_EQ(kept_text, "kept");
  // Loaded once; the termination program unloads it.
  size_t loads = 0;
  // Each search starts one character past the last hit, so every mention of "Loading" is counted
  // once.
  for (size_t at = result.errors.find("Loading"); at != std::string::npos;
       at = result.errors.find("Loading", at + 1))
    ++loads;
  EXPECT_EQ(loads, 1u) << result.errors;
  auto blocks = run.harness.loader().dos().arena().Blocks();
  ASSERT_TRUE(blocks.ok());
  // A DOS block that owns itself is a program's own block, starting with its PSP. None of these
  // may still carry the link marker, which shows that the library did not stay in memory after the
  // run.
  for (const auto& block : blocks.value())
    EXPECT_FALSE(block.owner == block.segment &&
                 run.harness.loader().machine().memory().String(
                     platform::MakeFar(block.segment, qv::interfaces::kLinkMarkerOffset), 12) ==
                     qv::interfaces::kLinkMarker);
}

TEST(LinkTest, ResidentLibraryHoldingAnotherRecordIsRefused) {
  bool linked = false;
  // The first program is linked before its body runs, so the library is already resident with that
  // program's record when SECOND starts.
  TwoPrograms run([&](ScreenProgram& p) { p.core.deceiver.ChainProgram("SECOND"); },
                  [&](ScreenProgram& p) {
                    p.link.Link();  // its record is NIL: not the one the library holds
                    // Stays out of reach: the refusal ends the program inside Link, which does not
                    // return.
                    linked = true;
                  });
  const auto result = run.harness.RunWithKeys({}, "");
  EXPECT_EQ(result.status, m::kIllegalLibraryExitCode);
  EXPECT_FALSE(linked);
  EXPECT_NE(result.errors.find("Illegal ANSM.  execute sweepRLM\r\n"), std::string::npos)
      << result.errors;
}

TEST(LinkTest, ImportedSlotsHoldTheProgramsProcedures) {
  std::vector<std::string> texts;
  std::vector<int> numbers;
  platform::FarPtr allocated, vector21, dos_vector21;
  const auto run = RunScreen(
      [&](ScreenProgram& p) {
        platform::Machine& machine = p.space.machine();
        platform::Memory& memory = p.memory();
        const platform::FarPtr image = p.ansm.entry();
        // A slot holds a far pointer, which is read from the library image and then called.
        auto slot = [&](uint16_t n) {
          return memory.Pointer(qv::interfaces::SlotAddress(image, n));
        };
        // Each text has 16 bytes and is passed with its HIGH, the last index, which is 15. The
        // target t is used again by later calls, so its text is taken after each one.
        const platform::FarPtr a = p.space.Reserve(16), b = p.space.Reserve(16),
                               t = p.space.Reserve(16);
        memory.SetString(a, "abc", 16);
        memory.SetString(b, "xbcd", 16);
        auto text = [&] { texts.push_back(memory.String(t, 16)); };

        machine.FarCall<qv::interfaces::HeapProcedureSignature>(slot(qv::interfaces::kAllocateSlot),
                                                                allocated, uint16_t{40});
        // "abc" and "xbcd" make seven characters, but HIGH 5 leaves room for six: "abcxbc".
        machine.FarCall<qv::interfaces::ConcatenateProcedure>(
            slot(qv::interfaces::kConcatenateSlot), a, uint16_t{15}, b, uint16_t{15}, t,
            uint16_t{5});
        text();  // cut to the target's room of 6, no NUL needed
        numbers.push_back(machine.FarCall<qv::interfaces::CompareProcedure>(
            slot(qv::interfaces::kCompareSlot), a, uint16_t{15}, b, uint16_t{15}));
        numbers.push_back(machine.FarCall<qv::interfaces::LengthProcedure>(
            slot(qv::interfaces::kLengthSlot), b, uint16_t{15}));
        // HIGH 1 limits the pattern to the first two characters of a, so "ab" is sought and not
        // "abc".
        numbers.push_back(machine.FarCall<qv::interfaces::PositionProcedure>(
            slot(qv::interfaces::kPositionSlot), a, uint16_t{1}, b, uint16_t{15}));
        // Positions count from 0: two characters from position 1 of "xbcd" are "bc".
        machine.FarCall<qv::interfaces::SubstringProcedure>(slot(qv::interfaces::kCopySlot), b,
                                                            uint16_t{15}, uint16_t{1}, uint16_t{2},
                                                            t, uint16_t{15});
        text();
        // Deletes in place and turns "xbcd" into "cd", so the calls that need the full text of b
        // come before it.
        machine.FarCall<qv::interfaces::DeleteProcedure>(slot(qv::interfaces::kDeleteSlot), b,
                                                         uint16_t{15}, uint16_t{0}, uint16_t{2});
        texts.push_back(memory.String(b, 16));
        machine.FarCall<qv::interfaces::NumberToTextProcedure>(
            slot(qv::interfaces::kNumberToTextSlot), uint16_t{42}, uint16_t{5}, t, uint16_t{15});
        text();
        // A leading blank is accepted, a trailing letter is not, and 70000 is more than the 65535
        // a 16-bit word can hold.
        for (const char* digits : {" 123", "12x", "70000"}) {
          memory.SetString(t, digits, 16);
          uint16_t value = 0;
          uint8_t done = 0;
          machine.FarCall<qv::interfaces::TextToNumberProcedure>(
              slot(qv::interfaces::kTextToNumberSlot), t, uint16_t{15}, value, done);
          // The value counts only when done is set; -1 cannot be mistaken for a 16-bit result.
          numbers.push_back(done ? value : -1);
        }
        machine.FarCall<qv::interfaces::GetVectorProcedure>(slot(qv::interfaces::kGetVectorSlot),
                                                            uint16_t{0x21}, vector21);
        dos_vector21 = machine.Vector(0x21);
        machine.FarCall<qv::interfaces::WriteStringProcedure>(
            slot(qv::interfaces::kWriteStringSlot), a, uint16_t{15});
        machine.FarCall<qv::interfaces::NoArguments>(slot(qv::interfaces::kWriteLineEndSlot));
        // Must stay last, because Halt ends the program; its argument 5 becomes the status of the
        // run.
        machine.FarCall<qv::interfaces::HaltProcedure>(slot(qv::interfaces::kHaltSlot),
                                                       uint16_t{5});
      },
      "");
  EXPECT_EQ(run.status, 5);
  EXPECT_FALSE(allocated.IsNil());
  EXPECT_EQ(texts, (std::vector<std::string>{"abcxbc", "bc", "cd", "   42"}));
  // Compare, length, position of "ab" in "xbcd" (none: HIGH + 1), then the
  // numbers read (-1: not a number).
  EXPECT_EQ(numbers, (std::vector<int>{-1, 4, 16, 123, -1, -1}));
  EXPECT_EQ(vector21, dos_vector21);
  EXPECT_NE(run.errors.find("abc\r\n"), std::string::npos) << run.errors;
}

}  // namespace
}  // namespace libraries::tamsolin::testing
