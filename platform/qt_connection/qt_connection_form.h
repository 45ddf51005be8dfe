/*
 * Declares the Qt widget that serves as the connection window and implements ConnectionView, so
 * code written against that interface can drive it with plain strings, DetailField and FormControl
 * values while the widget maps them onto its Qt controls. User actions go back through the
 * ConnectionViewEvents pointer passed to SetEvents, which stays null until that call. The Make*
 * helpers build one control from a ConnectionControl row. Control and Detail find a control again
 * by FormControl or DetailField.
 */
#ifndef KV_PLATFORM_QT_CONNECTION_QT_CONNECTION_FORM_H_
#define KV_PLATFORM_QT_CONNECTION_QT_CONNECTION_FORM_H_

#include <QWidget>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/ui/connection_view.h"

// Forward declarations keep the Qt widget headers out of every file that includes this one,
// because the members below only hold pointers to these types.
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kv {

// Twips per pixel at 96 dots per inch.
inline constexpr int kTwipsPerPixel = 15;

// The connection window's form: a thin widget view. Places and sizes come
// from the form's twip layout; every control carries its form name as its
// object name ("cmdAction", "txtProxy(1)", "Label3(0)", ...).
struct ConnectionControl;

class QtConnectionForm : public QWidget, public ConnectionView {
 public:
  explicit QtConnectionForm(QWidget* parent = nullptr);
  ~QtConnectionForm() override;

  void SetEvents(ConnectionViewEvents* events) override { events_ = events; }
  void AddEntry(const std::string& name) override;
  std::string EntryText() override;
  void SetEntryText(const std::string& text) override;
  std::string DetailText(DetailField field) override;
  void SetDetailText(DetailField field, const std::string& text) override;
  void SelectDetailText(DetailField field, std::int32_t start, std::int32_t length) override;
  void SetStatus(const std::string& text) override;
  bool AutoUpdateChecked() override;
  void SetAutoUpdateChecked(bool checked) override;
  void SetEnabled(FormControl control, bool enabled) override;
  bool IsEnabled(FormControl control) override;
  void SetActionCaption(const std::string& caption) override;
  void SetTabOrder(const std::vector<FormControl>& order) override;
  void Focus(FormControl control) override;
  bool IsVisible() override;
  void Show() override;
  void SetOuterHeightTwips(std::int32_t twips) override;
  void CloseWindow() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class DetailEdit;

  QWidget* Control(FormControl control) const;
  DetailEdit* Detail(DetailField field) const;
  void DockStatusPanel();
  QWidget* MakeControl(const ConnectionControl& row);
  QWidget* MakeTextBox(const ConnectionControl& row);
  QWidget* MakeEntryBox();
  QWidget* MakeButton(const ConnectionControl& row);

  ConnectionViewEvents* events_ = nullptr;
  bool closing_ = false;
  QComboBox* comboPhoneEntry_ = nullptr;
  // Keyed by DetailField, so each field has at most one edit.
  std::map<DetailField, DetailEdit*> details_;
  QLabel* LabelStatus_ = nullptr;
  QCheckBox* chkAutoUpdate_ = nullptr;
  QPushButton* cmdAction_ = nullptr;
  QPushButton* cmdClose_ = nullptr;
  QPushButton* cmdOptions_ = nullptr;
  QLineEdit* txtProxyServer_ = nullptr;
  QLineEdit* txtProxyPort_ = nullptr;
};

}  // namespace kv

#endif  // KV_PLATFORM_QT_CONNECTION_QT_CONNECTION_FORM_H_
