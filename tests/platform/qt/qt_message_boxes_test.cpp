/*
 * Drives QtMessageBoxes inside a real QApplication. Show installs a before-show hook that records
 * the box's title, the label's text as the accessibility interface gives it, and the default
 * button's text. The hook then queues a click on the requested button so that the modal run
 * returns. The prompt table checks that text that looks like markup is shown as written and that
 * carriage returns become line breaks. The other tests check the Yes/No default, the mapping of
 * results and the fallback title.
 */
#include "platform/qt/qt_message_boxes.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "support/quoted_text.h"

namespace kv {
namespace {

class QtMessageBoxesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "qt_message_boxes_test";
    static char* argv[] = {name, nullptr};
    // Creates the application only if none exists yet and keeps it for the rest of the run, since
    // Qt allows a single instance per process.
    if (QApplication::instance() == nullptr) app_ = new QApplication(argc, argv);
  }

  // What the box shows: its title, its prompt as a reader of the screen
  // gets it, and the default button's text. The box is answered with
  // `press` once it runs modally.
  struct Seen {
    QString title, prompt, default_button;
  };
  MessageResult Show(const std::string& prompt, MessageButtons buttons, const std::string& title,
                     QMessageBox::StandardButton press, Seen& seen) {
    QtMessageBoxes boxes;
    boxes.SetBeforeShow([&](QMessageBox& box) {
      seen.title = box.windowTitle();
      // If no child label has this name, or it has no accessible interface, `prompt` stays empty
      // and the prompt tests fail.
      if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        if (QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(label)) {
          seen.prompt = shown->text(QAccessible::Name);
        }
      }
      if (box.defaultButton() != nullptr) seen.default_button = box.defaultButton()->text();
      // The click is queued with a zero timer so that it runs once the box's own event loop is
      // processing events, which is what lets boxes.Show return with that button's result.
      QTimer::singleShot(0, &box, [&box, press] { box.button(press)->click(); });
    });
    return boxes.Show(prompt, buttons, MessageIcon::kInformation, title);
  }

  static inline QApplication* app_ = nullptr;
};

struct PromptCase {
  const char* prompt;
  const char* shown;  // line breaks as the box shows them
};

void PrintTo(const PromptCase& c, std::ostream* os) { PrintQuoted(c.prompt, os); }

class QtMessageBoxPromptTest : public QtMessageBoxesTest,
                               public ::testing::WithParamInterface<PromptCase> {};

TEST_P(QtMessageBoxPromptTest, ShowsThePromptAsWrittenEvenWhenItLooksLikeMarkup) {
  Seen seen;
  Show(GetParam().prompt, MessageButtons::kOk, "", QMessageBox::Ok, seen);
  EXPECT_EQ(seen.prompt.toStdString(), GetParam().shown);
}

// The last row shows that each lone carriage return becomes a line break, so "\r\r" gives an empty
// line between the two parts.
INSTANTIATE_TEST_SUITE_P(
    Prompts, QtMessageBoxPromptTest,
    ::testing::Values(PromptCase{"Unable to update software.", "Unable to update software."},
                      // A server's own error description is shown, never interpreted.
                      PromptCase{"Error: 550 - <b>/upd/kv32.upd</b>: no such file",
                                 "Error: 550 - <b>/upd/kv32.upd</b>: no such file"},
                      PromptCase{"<html><img src=\"/etc/x.png\">&amp;</html>",
                                 "<html><img src=\"/etc/x.png\">&amp;</html>"},
                      PromptCase{"Error: 10060 - <timed out>\r\rFirewall",
                                 "Error: 10060 - <timed out>\n\nFirewall"}));

TEST_F(QtMessageBoxesTest, YesNoBoxDefaultsToYesAndReportsTheAnswer) {
  for (const auto& [press, expected] : {std::pair{QMessageBox::Yes, MessageResult::kYes},
                                        std::pair{QMessageBox::No, MessageResult::kNo}}) {
    Seen seen;
    EXPECT_EQ(
        Show("Update?", MessageButtons::kYesNo, "KORVANDEL\u2122 - Version Check", press, seen),
        expected);
    EXPECT_EQ(seen.title, QStringLiteral("KORVANDEL\u2122 - Version Check"));
    // remove('&') drops the mnemonic marker, so the check holds whether the text is "&Yes" or
    // "Yes".
    EXPECT_EQ(seen.default_button.remove('&'), QStringLiteral("Yes"));
  }
}

TEST_F(QtMessageBoxesTest, ABoxWithoutATitleShowsTheApplicationTitle) {
  Seen seen;
  EXPECT_EQ(Show("Done.", MessageButtons::kOk, "", QMessageBox::Ok, seen), MessageResult::kOk);
  // An empty title is replaced by a fixed application title rather than left blank.
  EXPECT_EQ(seen.title, QStringLiteral("KVAutoUpdate"));
}

}  // namespace
}  // namespace kv
