// The transform library as the chart editor uses it: linked through QvLink,
// then Evaluate once per row and observation.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "modules/modu_loader_fixture.h"
#include "modules/transform_library.h"

namespace qv::modules::testing {
namespace {

class QvTransfTest : public ModuleFixture {
 protected:
  // Runs `body` in a caller that has linked the library.
  void WithLinkedLibrary(std::function<void(Caller&, FarPtr entry)> body) {
    // The body runs as a program of its own, started by RunDriver below. If an ASSERT fails in
    // here, the body is skipped, which is why tests that collect results check how many they got.
    DefineCaller("CALLER.EXE", [&, body](Caller& c) {
      ASSERT_FALSE(c.link.linked());
      // Before Link there is no library to enter, so the call must fault rather than return a
      // value.
      EXPECT_THROW(Evaluate(c, 1, 1.0f, 1.0f), platform::MachineFault);
      c.link.Link();
      ASSERT_TRUE(c.link.linked());
      ASSERT_EQ(ResidentModules().size(), 1u);
      // The library's entry lies at offset 0x100 of its segment; tests reach the image and its
      // slots from this address.
      body(c, MakeFar(ResidentModules()[0], 0x100));
    });
    RunDriver([&] { EXPECT_EQ(Run("CALLER.EXE"), 0); });
  }

  // The starting value is passed in as the result, so an operation that writes nothing gives back
  // 123.5. The code comes first here but after both operands in the library call.
  static float Evaluate(Caller& c, uint16_t code, float a, float b, float before = 123.5f) {
    float result = before;
    c.link.Evaluate(result, a, b, code, MakeFar(0x1234, 0x10), 3, MakeFar(0x1234, 0x14), 2);
    return result;
  }
};

TEST_F(QvTransfTest, LinkHandsTheProgramsFunctionsAndDataSegment) {
  WithLinkedLibrary([&](Caller& c, FarPtr entry) {
    auto& image = memory().At<TransformLibraryImage>(entry);
    // A DOS program segment prefix takes 256 bytes, which is 0x10 paragraphs, so the segment
    // behind it is psp + 0x10. Link must store this value both in the image and in the word just
    // below the entry.
    const uint16_t program_data = static_cast<uint16_t>(c.space.psp() + 0x10);
    EXPECT_EQ(image.caller_data_segment, program_data);
    EXPECT_EQ(memory().Word(MakeFar(entry.segment, 0xFE)), program_data);
    // The library's data segment opens with its module header.
    EXPECT_EQ(memory().String(MakeFar(image.data_segment, 2), 8), "QvTransf");
    // Slot numbers count from 1 while the array counts from 0.
    auto call = [&](uint16_t slot, float x) {
      return machine().FarCall<RealFunction>(image.slots[slot - 1], x);
    };
    EXPECT_FLOAT_EQ(call(kSquareRootSlot, 16.0f), 4.0f);
    EXPECT_FLOAT_EQ(call(kExponentialSlot, 0.0f), 1.0f);
    EXPECT_FLOAT_EQ(call(kLogarithmSlot, 1.0f), 0.0f);
    EXPECT_FLOAT_EQ(call(kSineSlot, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(call(kCosineSlot, 0.0f), 1.0f);
    EXPECT_FLOAT_EQ(call(kArcTangentSlot, 1.0f), 0.785398163f);
    EXPECT_EQ(machine().FarCall<WholeToReal>(image.slots[kWholeToRealSlot - 1], int16_t{-7}),
              -7.0f);
    // The fraction is cut off towards zero: -2.9 gives -2, where rounding down would give -3.
    EXPECT_EQ(machine().FarCall<IntegerPart>(image.slots[kIntegerPartSlot - 1], -2.9f), -2);
  });
}

// Codes 1 to 5 combine a and b; codes 6 to 13 work on b alone, so their rows leave a at 0.
struct EvaluateCase {
  uint16_t code;
  float a, b;
  float expected;
};

TEST_F(QvTransfTest, EvaluatesTheThirteenOperations) {
  const float pi = 3.14159265f;
  // Code 5 raises a to the power b, but a base of zero or less gives 0: 2 and 3 give 8, while -2
  // and 3 give 0, not -8.
  const std::vector<EvaluateCase> cases = {
      {1, 1.5f, 2.25f, 3.75f},      {2, 3.0f, -2.0f, -6.0f},  {3, 1.0f, 4.0f, 0.25f},
      {4, 5.0f, 7.0f, -2.0f},       {5, 2.0f, 3.0f, 8.0f},    {5, 9.0f, 0.5f, 3.0f},
      {5, 0.0f, 3.0f, 0.0f},        {5, -2.0f, 3.0f, 0.0f},   {6, 0.0f, 1.0f, 2.71828183f},
      {7, 0.0f, 2.71828183f, 1.0f}, {8, 0.0f, 9.0f, 3.0f},    {9, 0.0f, 0.0f, 0.0f},
      {9, 0.0f, pi / 4, 1.0f},      {10, 0.0f, 1.0f, pi / 4}, {11, 0.0f, pi / 2, 1.0f},
      {12, 0.0f, pi, -1.0f},        {13, 0.0f, -3.5f, 3.5f},  {13, 0.0f, 2.0f, 2.0f},
      {13, 0.0f, 0.0f, 0.0f},
  };
  std::vector<float> results;
  WithLinkedLibrary([&](Caller& c, FarPtr) {
    for (const auto& row : cases) results.push_back(Evaluate(c, row.code, row.a, row.b));
  });
  ASSERT_EQ(results.size(), cases.size());
  // The tolerance is relative for expected values above 1 and absolute below: 8 allows 3.2e-5, and
  // 0.25 allows 4e-6.
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_NEAR(results[i], cases[i].expected, 4e-6f * std::max(1.0f, std::fabs(cases[i].expected)))
        << "code " << cases[i].code << " a " << cases[i].a << " b " << cases[i].b;
}

TEST_F(QvTransfTest, CodesWithoutAnOperationLeaveTheResult) {
  std::vector<float> results;
  WithLinkedLibrary([&](Caller& c, FarPtr) {
    // 0 and 14 lie just outside the valid range of 1 to 13, and 0xFFFF is the largest code that
    // fits. The extra call with another starting value shows that the old result is kept, not
    // replaced by a fixed number.
    for (uint16_t code : {0, 14, 15, 99, 0xFFFF}) results.push_back(Evaluate(c, code, 2.0f, 3.0f));
    results.push_back(Evaluate(c, 14, 2.0f, 3.0f, -0.0f));
  });
  EXPECT_EQ(results, (std::vector<float>{123.5f, 123.5f, 123.5f, 123.5f, 123.5f, -0.0f}));
}

TEST_F(QvTransfTest, TangentWhereTheCallersCosineIsExactlyZero) {
  // Slot 5 is the caller's: a cosine that is exactly 0.0 at 1.0 shows the
  // library's own test, and that it asks the caller rather than itself.
  float tangent = 0, cosine = 1;
  WithLinkedLibrary([&](Caller& c, FarPtr entry) {
    // The slot must be replaced after linking, since Link is what fills the slots with the
    // program's functions.
    memory().SetPointer(interfaces::SlotAddress(entry, kCosineSlot),
                        c.space.BindProcedure<RealFunction>(
                            [](float x) { return x == 1.0f ? 0.0f : std::cos(x); }));
    tangent = Evaluate(c, 9, 0.0f, 1.0f);
    cosine = Evaluate(c, 12, 0.0f, 1.0f);
  });
  // The true cosine of 1.0 is about 0.54, which would give a tangent near 1.56. The large constant
  // therefore appears only if the library took its cosine from the replaced slot and tested it for
  // zero. Code 12 reads the same slot.
  EXPECT_EQ(tangent, 1.9E34f);
  EXPECT_EQ(cosine, 0.0f);
}

TEST_F(QvTransfTest, CallerFunctionThatEntersTheLibraryAgainIsAFault) {
  WithLinkedLibrary([&](Caller& c, FarPtr entry) {
    // Kept so that the working function can be put back after the fault.
    const FarPtr square_root = memory().Pointer(interfaces::SlotAddress(entry, kSquareRootSlot));
    memory().SetPointer(interfaces::SlotAddress(entry, kSquareRootSlot),
                        c.space.BindProcedure<RealFunction>([&](float x) {
                          return Evaluate(c, 6, 0.0f, x);  // through the library again
                        }));
    // Code 8 calls the square root slot, whose replacement calls Evaluate with code 6 while the
    // first call is still active. The fault passes out through both calls.
    EXPECT_THROW(Evaluate(c, 8, 0.0f, 4.0f), platform::MachineFault);
    // The library is usable again once the fault has passed.
    memory().SetPointer(interfaces::SlotAddress(entry, kSquareRootSlot), square_root);
    EXPECT_FLOAT_EQ(Evaluate(c, 8, 0.0f, 4.0f), 2.0f);
  });
}

TEST_F(QvTransfTest, SecondProgramLinksTheResidentLibraryQuietly) {
  // This program only links and ends, leaving the library resident for the next one.
  DefineCaller("FIRST.EXE", [&](Caller& c) { c.link.Link(); });
  float result = 0;
  DefineCaller("SECOND.EXE", [&](Caller& c) {
    c.link.Link();
    c.link.Evaluate(result, 2.0f, 10.0f, 5, platform::kNil, 0, platform::kNil, 0);
    // Linking again must store the second program's segment, otherwise the library would keep
    // pointing at the program that has ended.
    EXPECT_EQ(memory().Word(MakeFar(ResidentModules()[0], 0x102)), c.space.psp() + 0x10);
  });
  RunDriver([&] {
    EXPECT_EQ(Run("FIRST.EXE"), 0);
    EXPECT_EQ(Run("SECOND.EXE"), 0);
    EXPECT_NEAR(result, 1024.0f, 1e-3f);
    // A single loading line for two links proves that the second one reused the resident copy. The
    // result checked above is 2 to the power 10.
    EXPECT_EQ(TakeErrors(), "Loading            Q:\\QVXLIB.RLM\r\n");
    EXPECT_EQ(ResidentModules().size(), 1u);
  });
}

}  // namespace
}  // namespace qv::modules::testing
