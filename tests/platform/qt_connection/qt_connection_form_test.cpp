/*
 * Tests QtConnectionForm in a real QApplication. Most tests use it as the view of a frmMain whose
 * logic runs over a fake dialer with two entries. MakeWindow builds the form and the dialer and
 * keeps raw pointers to both. It then moves both into LoadWindowOver with the fixture's settings
 * and hands back the window. The tests check control places against the design in twips, what the
 * loaded entry shows, the focus order, access and default keys, settings stored in a private
 * config folder, opening on a live connection, and the check box's colours.
 */
#include "platform/qt_connection/qt_connection_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "connection/frm_main.h"
#include "fakes/recording_view_events.h"
#include "platform/qt/qt_app_settings.h"
#include "support/connection_form_places.h"
#include "support/window_over_fakes.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

// A window on the private X server shows within this, however loaded the
// machine; the wait ends as soon as it does.
constexpr int kExposeLimitMs = 60000;

// Divides each design value by 15 with integer division, so values truncate; 5340 gives 356.
QRect Pixels(int left, int top, int width, int height) {
  return QRect(left / 15, top / 15, width / 15, height / 15);
}

// A control sits at its place; a label sized to its text may only have
// grown to the left to fit this machine's font.
void ExpectAtPlace(QWidget& form, const ControlPlace& place, const char* when) {
  // ASSERT_NE returns from this void function when the control is missing, so nothing below runs
  // on a null widget.
  QWidget* widget = form.findChild<QWidget*>(QString::fromLatin1(place.name));
  ASSERT_NE(widget, nullptr) << place.name;
  const QRect expected = Pixels(place.left, place.top, place.width, place.height);
  const QRect actual = widget->geometry();
  // A control of fixed size must match its design rectangle exactly.
  if (!place.sized_to_text) {
    EXPECT_EQ(actual, expected) << place.name << when;
    return;
  }
  // A label sized to its text keeps its right edge, top and height. Only its width may grow: at
  // least the design width and at least its size hint, so the text fits.
  EXPECT_EQ(actual.right(), expected.right()) << place.name << when;
  EXPECT_EQ(actual.top(), expected.top()) << place.name << when;
  EXPECT_EQ(actual.height(), expected.height()) << place.name << when;
  EXPECT_GE(actual.width(), expected.width()) << place.name << when;
  EXPECT_GE(actual.width(), widget->sizeHint().width()) << place.name << when;
}

class QtConnectionFormTest : public ::testing::Test, protected WindowOverFakes {
 protected:
  // XDG_CONFIG_HOME is set before QApplication exists, so Qt's settings path resolves into this
  // folder; the process id keeps parallel runs apart.
  static void SetUpTestSuite() {
    // Settings go to a private folder, set before Qt reads the variable.
    config_home_ = fs::temp_directory_path() / ("kv-qtform-" + std::to_string(::getpid()));
    fs::create_directories(config_home_);
    ::setenv("XDG_CONFIG_HOME", config_home_.c_str(), 1);
    static int argc = 1;
    static char name[] = "qt_connection_form_test";
    static char* argv[] = {name, nullptr};
    app_ = new QApplication(argc, argv);
  }
  // Deletes the application made in SetUpTestSuite and removes the folder along with any settings
  // file written into it.
  static void TearDownTestSuite() {
    delete app_;
    app_ = nullptr;
    fs::remove_all(config_home_);
  }

  // A real form driven by the window's logic over a fake dialer;
  // `configure` may change the dialer before the window loads.
  std::unique_ptr<frmMain> MakeWindow(QtConnectionForm** form,
                                      const std::function<void(FakeDialer&)>& configure = {}) {
    // The raw pointers are taken before the moves below, after which `view` and `dialer` are
    // empty.
    auto view = std::make_unique<QtConnectionForm>();
    *form = view.get();
    auto dialer = TwoEntryDialer(configure);
    dialer_ = dialer.get();
    return LoadWindowOver(std::move(view), std::move(dialer), settings_);
  }

  template <typename T = QWidget>
  static T* Find(QWidget& form, const char* name) {
    T* widget = form.findChild<T*>(QString::fromLatin1(name));
    // EXPECT rather than ASSERT, because gtest's ASSERT needs a function returning void; a missing
    // name is reported and nullptr returned.
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }

  // Opens the window as the connect program does and waits until it has
  // the keyboard.
  static void OpenAndWaitForKeyboard(frmMain& window, QWidget& form) {
    window.OpenForSignOn();
    // Keystrokes sent before the window is active could reach another window, so the wait is for
    // activation, not just exposure.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form, 10000));
  }

  static std::string FocusName() {
    QWidget* focus = QApplication::focusWidget();
    // "(none)" makes a lost focus appear in a comparison instead of crashing the test.
    return focus ? focus->objectName().toStdString() : std::string("(none)");
  }

  // The focus after each of `presses` presses of `key`, starting where it is.
  static std::vector<std::string> FocusWalk(Qt::Key key, int presses) {
    std::vector<std::string> seen;
    for (int i = 0; i < presses; ++i) {
      // Each press goes to whichever widget holds the focus at that moment, so the walk follows
      // the focus chain as a user's presses would.
      QTest::keyClick(QApplication::focusWidget(), key);
      seen.push_back(FocusName());
    }
    return seen;
  }

  static void SaveScreenshot(QWidget& form, const char* file) {
    QApplication::processEvents();
    // The folder comes from a build-time macro, so the pictures land where the build expects them.
    const fs::path path = fs::path(KV_SCREENSHOT_DIR) / file;
    EXPECT_TRUE(form.grab().save(QString::fromStdString(path.string()))) << path;
  }

  static inline QApplication* app_ = nullptr;
  static inline fs::path config_home_;
  // Shared by every window a test makes, and read back directly in the settings test.
  QtAppSettings settings_;
  // Points at the dialer of the most recent MakeWindow.
  FakeDialer* dialer_ = nullptr;
};

TEST_F(QtConnectionFormTest, ControlsSitWhereTheLayoutPutsThemBeforeAndAfterOptions) {
  QtConnectionForm* form = nullptr;
  auto window = MakeWindow(&form);
  form->Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form, kExposeLimitMs));

  EXPECT_EQ(form->size(), QSize(475, 206));
  EXPECT_EQ(form->windowTitle(), "KORVANDEL");
  for (const ControlPlace& place : kSignOnFormPlaces) ExpectAtPlace(*form, place, "");
  EXPECT_EQ(Find(*form, "LabelStatus")->geometry(), QRect(0, 187, 475, 19));
  SaveScreenshot(*form, "connection-window.png");

  QTest::mouseClick(Find(*form, "cmdOptions"), Qt::LeftButton);
  QTest::mouseClick(Find(*form, "cmdOptions"), Qt::LeftButton);
  QApplication::processEvents();
  // After the two clicks the outer frame is 5340 twips, 356 pixels, tall; frameGeometry includes
  // the frame, while the status line below is placed against the inner height().
  EXPECT_EQ(form->frameGeometry().height(), 5340 / 15);
  EXPECT_EQ(form->width(), 475);
  EXPECT_EQ(Find(*form, "LabelStatus")->geometry(), QRect(0, form->height() - 19, 475, 19));
  for (const ControlPlace& place : kSignOnFormPlaces) {
    ExpectAtPlace(*form, place, " after Options");
    // Every designed control must end above the 19-pixel status line, so none is hidden behind it.
    EXPECT_LE(Find(*form, place.name)->geometry().bottom(), form->height() - 19)
        << place.name << " in view";
  }
  SaveScreenshot(*form, "connection-window-options.png");
}

TEST_F(QtConnectionFormTest, FormShowsTheLoadedEntryAndStarsForThePassword) {
  QtConnectionForm* form = nullptr;
  auto window = MakeWindow(&form);
  auto* combo = Find<QComboBox>(*form, "comboPhoneEntry");
  EXPECT_EQ(combo->count(), 2);
  EXPECT_EQ(combo->currentText(), "Office");
  auto* password = Find<QLineEdit>(*form, "editPassword");
  // displayText gives what password mode shows, so the stored password itself is never compared.
  EXPECT_EQ(password->displayText(), "******");
  EXPECT_EQ(Find<QPushButton>(*form, "cmdAction")->text(), "&Connect");
  EXPECT_EQ(Find<QLabel>(*form, "LabelStatus")->text(), "Disconnected");
  // Loading an entry is not itself a change of details.
  EXPECT_FALSE(window->DetailsChanged());
}

TEST_F(QtConnectionFormTest, TypingAndChoosingAnEntryReachTheWindowLogic) {
  QtConnectionForm* form = nullptr;
  auto window = MakeWindow(&form);
  form->Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form, kExposeLimitMs));
  auto* password = Find<QLineEdit>(*form, "editPassword");
  password->setFocus();
  password->selectAll();
  // Emptying the password disables the action button; one typed character enables it again and
  // counts as a change.
  QTest::keyClick(password, Qt::Key_Backspace);
  EXPECT_FALSE(Find(*form, "cmdAction")->isEnabled());
  QTest::keyClicks(password, "x");
  EXPECT_TRUE(Find(*form, "cmdAction")->isEnabled());
  EXPECT_TRUE(window->DetailsChanged());

  auto* combo = Find<QComboBox>(*form, "comboPhoneEntry");
  combo->setCurrentIndex(1);
  // setCurrentIndex does not emit activated, the signal for a user's choice, so it is emitted by
  // hand for the form to react to.
  emit combo->activated(1);
  EXPECT_EQ(dialer_->current, "Home");
  EXPECT_EQ(Find<QLineEdit>(*form, "editUserName")->text(), "bob");
  // Choosing another entry loads its details and clears the changed state.
  EXPECT_FALSE(window->DetailsChanged());

  auto* user = Find<QLineEdit>(*form, "editUserName");
  // Focus is moved away and back, so entering the name box by focus selects all of its text.
  Find(*form, "editDomain")->setFocus();
  user->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(user->selectedText(), "bob");
}

TEST_F(QtConnectionFormTest, CheckBoxStateRoundTripsThroughTheSettingsFile) {
  {
    QtConnectionForm* form = nullptr;
    auto window = MakeWindow(&form);
    form->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form, kExposeLimitMs));
    auto* box = Find<QCheckBox>(*form, "chkAutoUpdate");
    EXPECT_FALSE(box->isChecked());
    // The click lands near the left edge, on the indicator, so it toggles the box whatever the
    // width of its text.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    EXPECT_TRUE(box->isChecked());
  }
  // Read after the window of the block above is gone; a missing key would read "absent", which
  // tells an unwritten setting from a stored "0".
  EXPECT_EQ(settings_.GetSetting("ORB NetGlider", "Settings", "AutoUpdate", "absent"), "1");
  // The file lies in the private folder, which shows the XDG override took effect.
  EXPECT_TRUE(fs::exists(config_home_ / "ORB NetGlider.conf"));
  {
    QtConnectionForm* form = nullptr;
    auto window = MakeWindow(&form);
    auto* box = Find<QCheckBox>(*form, "chkAutoUpdate");
    EXPECT_TRUE(box->isChecked()) << "the next load shows the stored state";
    // Turns the box back off; the "0" is checked after this window is gone.
    box->click();
  }
  EXPECT_EQ(settings_.GetSetting("ORB NetGlider", "Settings", "AutoUpdate", "absent"), "0");
}

// ---- Keyboard ----------------------------------------------------------------

TEST_F(QtConnectionFormTest, TabWalksTheVisibleControlsInOrderAndOptionsAddsTheLowerRows) {
  QtConnectionForm* form = nullptr;
  auto window = MakeWindow(&form);
  OpenAndWaitForKeyboard(*window, *form);
  // With name and password filled, focus starts on the password box.
  EXPECT_EQ(FocusName(), "editPassword") << "member name and password are filled";

  const std::vector<std::string> before = {"chkAutoUpdate", "cmdAction", "cmdClose",
                                           "cmdOptions",    "editUserName", "editPassword"};
  // Before Options only these six controls take focus, and the walk wraps back to the password
  // after six presses in either direction.
  EXPECT_EQ(FocusWalk(Qt::Key_Tab, 6), before);
  EXPECT_EQ(FocusWalk(Qt::Key_Backtab, 6),
            (std::vector<std::string>{"editUserName", "cmdOptions", "cmdClose", "cmdAction",
                                      "chkAutoUpdate", "editPassword"}));

  QTest::mouseClick(Find(*form, "cmdOptions"), Qt::LeftButton);
  // Focus is put on the name box so the walk starts from a known place after the click on Options.
  Find(*form, "editUserName")->setFocus();
  const std::vector<std::string> after = {
      "editPassword", "editDomain", "editPhoneNumber", "txtProxy(0)",     "txtProxy(1)",
      "chkAutoUpdate", "cmdAction", "cmdClose",        "cmdOptions",      "comboPhoneEntry",
      "editUserName"};
  // With Options open there are eleven stops: the domain, number and proxy boxes follow the
  // password, and the entry list comes just before the name box.
  EXPECT_EQ(FocusWalk(Qt::Key_Tab, 11), after);
}

TEST_F(QtConnectionFormTest, FirstKeystrokesGoIntoTheFirstEmptyBox) {
  QtConnectionForm* form = nullptr;
  auto window = MakeWindow(&form, [](FakeDialer& dialer) {
    // With no name or password stored, focus starts in the name box and Tab moves it on to the
    // password.
    dialer.entries[0].user_name.clear();
    dialer.entries[0].password.clear();
  });
  OpenAndWaitForKeyboard(*window, *form);
  QTest::keyClicks(QApplication::focusWidget(), "bob");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  QTest::keyClicks(QApplication::focusWidget(), "pw");
  EXPECT_EQ(Find<QLineEdit>(*form, "editUserName")->text(), "bob");
  EXPECT_EQ(Find<QLineEdit>(*form, "editPassword")->text(), "pw");
  // The other boxes keep the fake entry's values, so no keystroke leaked into them.
  const std::pair<const char*, const char*> untouched[] = {{"txtProxy(0)", ""},
                                                            {"txtProxy(1)", ""},
                                                            {"editPhoneNumber", "555-0100"},
                                                            {"editDomain", "CORP"}};
  for (const auto& [name, text] : untouched) {
    EXPECT_EQ(Find<QLineEdit>(*form, name)->text(), text) << name;
  }
  EXPECT_EQ(Find<QComboBox>(*form, "comboPhoneEntry")->currentText(), "Office");
}

TEST_F(QtConnectionFormTest, AccessKeysReachTheNumberAndDomainOnlyOnceTheyShow) {
  QtConnectionForm* form = nullptr;
  auto window = MakeWindow(&form);
  OpenAndWaitForKeyboard(*window, *form);
  // Alt+N and Alt+D do nothing while the number and domain rows are hidden; focus stays on the
  // password.
  for (const Qt::Key key : {Qt::Key_N, Qt::Key_D}) {
    QTest::keyClick(QApplication::focusWidget(), key, Qt::AltModifier);
    EXPECT_EQ(FocusName(), "editPassword") << "before Options";
  }
  QTest::mouseClick(Find(*form, "cmdOptions"), Qt::LeftButton);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::AltModifier);
  EXPECT_EQ(FocusName(), "editPhoneNumber");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_D, Qt::AltModifier);
  EXPECT_EQ(FocusName(), "editDomain");
}

TEST_F(QtConnectionFormTest, EnterAndEscapeReachTheRightAction) {
  struct Case {
    const char* focus;
    const char* typed;
    Qt::Key key;
    std::vector<std::string> seen;
  };
  // Return and Enter run the default key from text boxes and the check box, but on a button they
  // run that button; Escape runs the cancel key wherever the focus is.
  const Case cases[] = {
      {"editPassword", "", Qt::Key_Return, {"default key"}},
      {"editUserName", "", Qt::Key_Enter, {"default key"}},
      {"chkAutoUpdate", "", Qt::Key_Return, {"default key"}},
      {"cmdAction", "", Qt::Key_Return, {"action"}},
      {"cmdClose", "", Qt::Key_Return, {"close"}},
      {"cmdOptions", "", Qt::Key_Return, {"options"}},
      {"editPassword", "", Qt::Key_Escape, {"cancel key"}},
      {"cmdAction", "", Qt::Key_Escape, {"cancel key"}},
      // Typing a name in the entry box and pressing Enter runs nothing.
      {"comboPhoneEntry", "Home", Qt::Key_Return, {}},
      {"comboPhoneEntry", "Home", Qt::Key_Enter, {}},
  };
  for (const Case& c : cases) {
    // Each case builds a bare form without window logic; the recorder leaves out detail changes,
    // so typing into the entry box cannot add events.
    QtConnectionForm form;
    // What the form reports, without the detail boxes' changes.
    RecordingViewEvents events(RecordingViewEvents::DetailChanges::kIgnored);
    form.SetEvents(&events);
    form.AddEntry("Office");
    form.AddEntry("Home");
    // There is no window logic here to set the focus order, so it is set by hand.
    form.SetTabOrder({FormControl::kPhoneEntry, FormControl::kUserName, FormControl::kPassword,
                      FormControl::kAutoUpdate, FormControl::kAction, FormControl::kClose,
                      FormControl::kOptions});
    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form, 10000));
    QWidget* target = Find(form, c.focus);
    target->setFocus();
    QTest::keyClicks(target, c.typed);
    QTest::keyClick(target, c.key);
    EXPECT_EQ(events.seen, c.seen) << c.focus << " " << c.typed << " key " << c.key;
    // The recorder is detached before closing, so closing the form reports nothing to a recorder
    // about to go out of scope.
    form.SetEvents(nullptr);
    form.CloseWindow();
  }
}

TEST_F(QtConnectionFormTest, EnterInThePasswordBoxConnectsAndTheActionButtonIsTheDefault) {
  QtConnectionForm* form = nullptr;
  auto window = MakeWindow(&form);
  dialer_->on_dial = [] { return 5; };  // a failed dial keeps the process
  OpenAndWaitForKeyboard(*window, *form);
  EXPECT_TRUE(Find<QPushButton>(*form, "cmdAction")->isDefault());
  QTest::keyClick(Find(*form, "editPassword"), Qt::Key_Return);
  EXPECT_EQ(dialer_->CountCalls("Dial"), 1);
  // The dial failure is shown through the fake message boxes and names the current entry.
  EXPECT_EQ(boxes_.Prompts(), std::vector<std::string>{"Unable to connect to Office"});
}

TEST_F(QtConnectionFormTest, TypingAnEntryNameAndEnterLeaveTheCurrentEntry) {
  QtConnectionForm* form = nullptr;
  auto window = MakeWindow(&form);
  OpenAndWaitForKeyboard(*window, *form);
  QTest::mouseClick(Find(*form, "cmdOptions"), Qt::LeftButton);
  auto* combo = Find<QComboBox>(*form, "comboPhoneEntry");
  combo->setFocus();
  combo->lineEdit()->selectAll();
  QTest::keyClicks(combo, "Home");
  // Enter in the entry box neither changes the entry nor dials, and Tab leaves the box without
  // taking the typed name as a choice.
  QTest::keyClick(combo, Qt::Key_Return);
  QTest::keyClick(combo, Qt::Key_Tab);  // and leaving the box
  EXPECT_EQ(FocusName(), "editUserName");
  EXPECT_EQ(dialer_->current, "Office");
  EXPECT_EQ(Find<QLineEdit>(*form, "editUserName")->text(), "alice");
  EXPECT_EQ(dialer_->CountCalls("Dial"), 0);
  EXPECT_EQ(combo->itemText(0), "Office") << "the list keeps its names";

  combo->setFocus();
  // The down arrow on the focused list changes the current item, which does switch the entry.
  QTest::keyClick(combo, Qt::Key_Down);  // choosing from the list still works
  EXPECT_EQ(dialer_->current, "Home");
  EXPECT_EQ(Find<QLineEdit>(*form, "editUserName")->text(), "bob");
}

// ---- The window opened on an online machine -----------------------------------

TEST_F(QtConnectionFormTest, OnAnOnlineMachineTheOpenWindowShowsTheLiveConnection) {
  // The fixture's fake main state reports the machine as online before the window loads.
  main_.online = true;
  QtConnectionForm* form = nullptr;
  auto window = MakeWindow(&form, [](FakeDialer& dialer) {
    dialer.state = 2;
    dialer.connected = true;
    dialer.current = "Home";
  });
  // Before the window opens the list is empty; OpenForSignOn fills it and selects the live entry.
  EXPECT_EQ(Find<QComboBox>(*form, "comboPhoneEntry")->count(), 0) << "hidden, as before";
  OpenAndWaitForKeyboard(*window, *form);
  auto* combo = Find<QComboBox>(*form, "comboPhoneEntry");
  EXPECT_EQ(combo->count(), 2);
  EXPECT_EQ(combo->currentText(), "Home");
  EXPECT_EQ(Find<QLabel>(*form, "LabelStatus")->text(), "Connected");
  auto* action = Find<QPushButton>(*form, "cmdAction");
  EXPECT_EQ(action->text(), "&Disconnect");
  EXPECT_TRUE(action->isEnabled());
  EXPECT_EQ(FocusName(), "cmdAction");
  // Opening over a live connection must not hang it up.
  EXPECT_EQ(dialer_->CountCalls("HangUp"), 0);
}

// ---- Drawing ---------------------------------------------------------------

TEST_F(QtConnectionFormTest, CheckBoxIsWhiteLikeTheForm) {
  QtConnectionForm* form = nullptr;
  auto window = MakeWindow(&form);
  form->Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
  QApplication::processEvents();
  auto* box = Find<QCheckBox>(*form, "chkAutoUpdate");
  // Grabbing with the box's geometry takes just that rectangle of the form.
  const QImage image = form->grab(box->geometry()).toImage();
  // The box's edges carry neither the indicator nor the text.
  int grey = 0;
  // The top and bottom rows and then the rightmost column are scanned, and each pixel that is not
  // pure white adds one.
  for (int x = 0; x < image.width(); ++x) {
    for (const int y : {0, image.height() - 1}) {
      grey += image.pixelColor(x, y) != QColor(Qt::white) ? 1 : 0;
    }
  }
  for (int y = 0; y < image.height(); ++y) {
    grey += image.pixelColor(image.width() - 1, y) != QColor(Qt::white) ? 1 : 0;
  }
  EXPECT_EQ(grey, 0) << "pixels of another colour on the check box's edges";
}

}  // namespace
}  // namespace kv
