/*
 * Runs a form in a loop: `Edit()` reads keys until a command key ends it, `Command()` acts on the
 * exit code, and the loop goes round again until that returns false. The help key takes another
 * path, through the hook, while `Edit()` is still running. All texts live in the screen library's
 * fields, so the class keeps no copy of them and reads them back with `ChangedField()`. `End()`
 * gives up the display before it reports to the console.
 */
#include "tamsolin/demo_program.h"

#include <cctype>
#include <string>

#include "interfaces/key_codes.h"
#include "tamsolin/screen_program.h"

namespace libraries::tamsolin::testing {
namespace {

constexpr uint16_t kLabelColour = 0x07;
// The colour menu's items, the separator included, as its choices count them.
constexpr const char* kColours[] = {"Red", "Green", "Blue", "", "Other"};

// A label's field number is one below that of the input field it stands beside, on the same row:
// "City" is field 3 on row 5, its input field 4.
struct Label {
  uint16_t field;
  uint16_t row;
  const char* text;
};
constexpr Label kLabels[] = {{1, 3, "Name"}, {3, 5, "City"},    {5, 7, "Amount"},
                             {7, 9, "Code"}, {9, 11, "Colour"}, {11, 13, "Remark"}};

class Demo {
 public:
  explicit Demo(ScreenProgram& p) : p_(p), ansm_(p.ansm) {}

  void Run() {
    BuildForm();
    // The hook captures `this`, so it may be called only while the `Demo` exists; the temporary in
    // `DemoImage()` lasts until `Run()` returns.
    ansm_.SetKeyHook([this](uint8_t& key) { Hook(key); });
    for (;;) {
      uint16_t changed = 0, first = 0, exit = 0;
      ansm_.Edit(changed, first, exit);
      if (!Command(exit, changed, first)) {
        End(exit);
        return;
      }
    }
  }

 private:
  void BuildForm() {
    ansm_.SetLine(" Tamsolin demo - a form of fields", 0);
    // Apart from the literal F1, the numbers are exit codes, which the screen shows as the names
    // of their keys: "2:Save" appears as "F2:Save" and "13:Quit" as "F10:Quit".
    ansm_.SetLine(" F1:Help 2:Save 3:Leave 4:Remark 5:Colour 13:Quit", 1);
    for (const Label& label : kLabels) {
      // After the field number come row, column, height, width, kind and colour; kind 0 is shown
      // only, 1 can be edited, and 2 is replaced by the first character typed.
      ansm_.DefineField(label.field, label.row, 3, 1, 10, 0, kLabelColour);
      ansm_.SetFieldText(label.field, label.text);
    }
    ansm_.DefineField(kDemoName, 3, 15, 1, 30, 1, 0);
    ansm_.DefineField(kDemoCity, 5, 15, 1, 20, 2, 0);
    ansm_.DefineField(kDemoAmount, 7, 15, 1, 10, 1, 0);
    ansm_.DefineField(kDemoCode, 9, 15, 1, 10, 1, 0);
    ansm_.SetFieldText(kDemoCode, "A-113");
    // Mode 0 protects the field, which was defined as an editable one, so the cursor passes over
    // it.
    ansm_.SetFieldMode(kDemoCode, 0);
    ansm_.SetFieldColour(kDemoCode, 0x0E);
    ansm_.DefineField(kDemoColour, 11, 15, 1, 12, 1, 0);
    ansm_.DefineField(kDemoRemark, 13, 15, 2, 40, 1, 0);
    ansm_.DefineField(kDemoStatus, 22, 1, 1, 78, 0, 0x0B);
    ansm_.SetFieldText(kDemoStatus, "Type into the fields; F1 tells what each is for.");
    ansm_.SetFieldCursor(kDemoName, 1, 0);
  }

  // Runs inside `Edit()`, so it may show a window but must not start another edit, which ends the
  // run as a machine fault.
  void Hook(uint8_t& key) {
    if (key != qv::interfaces::kHelpCode) return;
    const char* help = "No help here.";
    switch (ansm_.CurrentField()) {
      case kDemoName:
        help = "The customer's name, as it should be printed.";
        break;
      case kDemoCity:
        help = "The city: the first letter typed replaces the old text.";
        break;
      case kDemoAmount:
        help = "An amount in whole units.";
        break;
      case kDemoColour:
        help = "A colour; F5 offers a menu of them.";
        break;
      case kDemoRemark:
        help = "A remark of up to two lines; F4 asks for one.";
        break;
      default:
        break;
    }
    ansm_.ShowWindow(4, help);
    // Zero consumes the key, so the edit goes on as if it had not been pressed.
    key = 0;
  }

  // Acts on an exit code; false when the demo ends.
  bool Command(uint16_t exit, uint16_t changed, uint16_t first) {
    switch (exit) {
      case 2: {
        std::string status = "saved:";
        uint16_t field = first;
        while (field != 0) {
          // `ChangedField()` returns the text and moves its argument on to the next changed field,
          // or to 0 after the last, so the number is saved first. Fields 2, 4 and 6 give "saved:
          // 2=Ada 4=Paris 6=12".
          const uint16_t taken = field;
          status += " " + std::to_string(taken) + "=" + ansm_.ChangedField(field);
        }
        ansm_.SetFieldText(kDemoStatus, changed == 0 ? "nothing changed" : status);
        ansm_.ShowWindow(3, std::to_string(changed) + " field(s) saved.");
        return true;
      }
      case 3: {
        const uint8_t answer = ansm_.ShowWindow(7, "Leave the demo? (Y/N)");
        const int upper = std::toupper(answer);
        return !(upper == 'Y' || upper == 'O' || upper == 'S');
      }
      case 4: {
        uint16_t field = kDemoRemark;
        // Reads the present text whether or not it was changed; the advanced field number is not
        // used.
        std::string remark = ansm_.ChangedField(field);
        ansm_.ReadLine("Remark for the record:", remark);
        ansm_.SetFieldText(kDemoRemark, remark);
        return true;
      }
      case 5: {
        uint16_t choice = 0;
        // Choices count from 0 and include the separator: Blue is 2, the empty item 3 and Other 4.
        // The items here and `kColours` must keep the same order.
        if (ansm_.Menu(choice, 10, 30, " Colour |Red|Green|Blue||Other"))
          ansm_.SetFieldText(kDemoColour, kColours[choice]);
        else
          ansm_.SetFieldText(kDemoStatus, "menu cancelled");
        return true;
      }
      case 13:
      case 23:
        return false;
      default:
        ansm_.SetFieldText(kDemoStatus, "command " + std::to_string(exit) + " does nothing here");
        return true;
    }
  }

  void End(uint16_t exit) {
    ansm_.EndScreen();
    ansm_.ReleaseDisplay();
    p_.core.console.WriteLine("demo ended by command " + std::to_string(exit));
    for (const uint16_t n :
         {kDemoName, kDemoCity, kDemoAmount, kDemoCode, kDemoColour, kDemoRemark}) {
      // A copy, because `ChangedField()` writes to its argument and `n` is const.
      uint16_t field = n;
      p_.core.console.WriteLine(std::to_string(n) + "=" + ansm_.ChangedField(field));
    }
  }

  ScreenProgram& p_;
  qv::modules::ANSM& ansm_;
};

}  // namespace

platform::ImageDescription DemoImage(const std::string& file_name) {
  return ScreenProgramDescription(file_name, [](ScreenProgram& p) { Demo(p).Run(); });
}

}  // namespace libraries::tamsolin::testing
